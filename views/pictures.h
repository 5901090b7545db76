// Pictures of an ID3v2 tag as the window names them, and the bytes a new cover is made of.
#pragma once

class QDropEvent;

#include <QByteArray>
#include <QString>
#include <optional>

#include "mdlID3/mdlID3.h"

class QMimeData;

// APIC picture type 3.
inline constexpr int32_t kFrontCover = 3;

// The picture type's name as ID3v2 lists them ("Front cover", "Band logotype" ...), or
// "Picture type N" for a number the list does not have.
QString PictureTypeName(int32_t type);

// What a picture is, in a few words: "PNG, 300 × 200 pixels, 12 KB". A picture Qt cannot
// decode is given by its stored MIME type and size alone.
QString PictureSummary(const mdlID3::Picture& picture);

// The largest picture a cover may be: players and taggers load covers whole, and ID3v2.3
// frames of tens of megabytes are refused by some of them.
inline constexpr qint64 kLargestCover = qint64{16} * 1024 * 1024;

// A front cover made of a picture's bytes, or why they cannot be one (words to follow "cannot
// be the cover: "). JPEG and PNG, which every player shows, are kept byte for byte; any
// other picture Qt decodes is stored as PNG.
struct NewCover {
    std::optional<mdlID3::Picture> picture;
    QString why;
};
NewCover CoverFromBytes(const QByteArray& bytes);

// A cover from a picture file: refused unread when the file is larger than a cover may be.
NewCover CoverFromFile(const QString& path);

// Whether the file's bytes are a picture by their signature (not by the name's extension).
bool IsPictureFile(const QString& path);

// The picture that dragged or copied data carries as bytes (a browser's image, a drawing
// program's copy), in the form the source offers: PNG or JPEG bytes where it gives them.
std::optional<QByteArray> PictureBytesOf(const QMimeData* data);

// What a drag brings the windows. DraggedPath: its first URL when it names a local folder
// (folder) or a local file (not folder). PictureOffered: a picture given as its bytes, not as
// a file (a browser's or a drawing program's drag). ChooseAction: copy, or link where the
// source offers no copy, never move (a source told its file moved may delete it); false when
// it offers neither.
std::optional<QString> DraggedPath(const QMimeData* data, bool folder);
bool PictureOffered(const QMimeData* data);
bool ChooseAction(QDropEvent* event);

// Writes a picture's bytes, as stored, to a file: whole beside it and then put in its place,
// so that a failure leaves no half picture. False with Qt's reason, in lower case.
bool WritePictureFile(const mdlID3::Picture& picture, const QString& path, QString& why);

// The suffix and the file dialog's filter for saving a picture's bytes as they are.
QString PictureSuffix(const mdlID3::Picture& picture);
QString PictureFilter(const mdlID3::Picture& picture);
