// Every frame of a file's tag, editable: text, link, comment, lyrics and user frames added,
// changed or removed by key, and pictures of every type set, removed and saved as files. The
// edits go into the tag document given (or into each of several: the library's selection),
// checked by the module as a save would check them; nothing is written here (saving the
// documents does that). The editor knows no window: the single-file window and the library
// view hand it their documents and their seams alike.
#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "mdlID3/mdlID3.h"
#include "seams.h"

class QWidget;

// The pictures a save of the document stores, in their order: those read (with their bytes
// where the document was read with them), without the types removed, a set picture in the
// place of the first old one of its type or behind the others. Pictures given by URL left out.
std::vector<mdlID3::Picture> EditedPictures(const mdlID3::TagDocument& document);

class FrameEditor {
public:
    // The picture types APIC names, 0 (other) to 20 (publisher logotype).
    static constexpr int kPictureTypes = 21;

    FrameEditor(mdlID3::TagDocument& document, const frmMainSeams& seams);
    // Several files' documents edited together, the first standing for them where one must
    // (the folder a dialog starts in, a picture saved as a file). There is at least one.
    FrameEditor(std::vector<mdlID3::TagDocument*> documents, const frmMainSeams& seams);

    // The frames as a save of the document stores them, in the list's form (FrameRows): the
    // frames read, changed in their place or left out when removed, then the frames added.
    // Of several documents, every frame any of them has, in the order they are first met; one
    // that some lack or whose values differ shows kDifferentValues.
    QList<FrameRow> rows() const;
    // What the frame of key holds, as the value box shows it: a list joined with "; "; the
    // empty text where the documents differ.
    QString valueOf(const QString& key) const;
    // True when the documents do not all hold the same values in the frame of key.
    bool differs(const QString& key) const;

    // Sets the frame of key ("TXXX:MusicBrainz Album Id", "COMM:note:deu") to the value as
    // typed, in every document: a list split on "; " (a comment, lyrics, a link and owner data
    // hold one text); the empty value removes the frame. False with the module's reason when
    // any document refuses it, every document then unchanged.
    bool setFrame(const QString& key, const QString& value, QString& why);
    bool removeFrame(const QString& key, QString& why);

    // The types the pictures of the document are of, in their order (one entry a picture).
    QList<int> pictureTypes() const;
    // A picture of the type from a picture file, replacing those of its type (in every
    // document, each with a description of its own as below): refused, with
    // why, as a cover is (it must decode and be at most 16 MB). Its description is the old
    // one of its type, or one that no other picture has: ID3v2 allows one picture of a
    // description, and tools that key pictures by it replace one with the other as they write.
    bool setPicture(int type, const QString& path, QString& why);
    void removePictures(int type);
    // Writes the first picture of the type, its bytes as stored. False with why.
    bool savePicture(int type, const QString& path, QString& why) const;
    // The same through the seams' file dialogs, with what went wrong in a message.
    void choosePicture(QWidget* parent, int type);
    void savePictureAs(QWidget* parent, int type);

    // True when the editor changed the document.
    bool edited() const { return edited_; }
    const mdlID3::TagDocument& document() const { return *documents_.front(); }

private:
    std::vector<mdlID3::TagDocument*> documents_;
    const frmMainSeams& seams_;
    bool edited_ = false;
};

// The desktop's editor: the frames in a table, a key and a value box with Set and Remove, a
// picture type with its picture's actions, OK and Cancel. True on OK.
bool EditFramesDialog(QWidget* parent, const QString& title, FrameEditor& editor);
