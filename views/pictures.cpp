/*
 * Describes, checks, converts and saves the pictures of a tag through Qt's image classes, and
 * reads what a drag or the clipboard carries. A new cover from a file passes two stages:
 * CoverFromFile limits how much is read, then CoverFromBytes proves that the bytes decode and
 * settles what is stored. Descriptions and suffixes go by the format found in the bytes, with the
 * stored MIME type as the fallback. No state is kept between calls; failures come back as a reason
 * or an empty result.
 */
#include "pictures.h"

#include <QBuffer>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <array>
#include <limits>

namespace {

// ID3v2's picture types, by number (APIC, "Picture type").
constexpr std::array<const char*, 21> kPictureTypes = {
    "Other",           "File icon",         "Other file icon",     "Front cover",         "Back cover",
    "Leaflet page",    "Media",             "Lead artist",         "Artist",              "Conductor",
    "Band",            "Composer",          "Lyricist",            "Recording location",  "During recording",
    "During performance", "Video screen capture", "A bright coloured fish", "Illustration", "Band logotype",
    "Publisher logotype",
};

// Qt's readers take their data as an int-sized buffer.
bool FitsQt(size_t size) { return size <= size_t(std::numeric_limits<int>::max()); }

// The array is a view of the picture's own data, not a copy, so the picture must outlive it and
// stay unchanged meanwhile. Data too large for Qt gives an empty array, in which the readers find
// no format.
QByteArray BytesOf(const mdlID3::Picture& picture) {
    if (!FitsQt(picture.Data.size())) return {};
    return QByteArray::fromRawData(reinterpret_cast<const char*>(picture.Data.data()), qsizetype(picture.Data.size()));
}

// The format Qt's readers find in the bytes ("jpeg", "png" ...), whatever MIME type is stored.
QByteArray FormatOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).format();
}

// Empty when the encoder fails; callers must test for that or pass the result to something that
// does.
QByteArray PngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? png : QByteArray();
}

QString TooLarge() { return QStringLiteral("it is larger than 16 MB"); }

}  // namespace

QString PictureTypeName(int32_t type) {
    // The number may lie outside the table: -1 and 21 both read "Picture type N". The sign is
    // tested before the cast, which would turn a negative number into a huge one.
    if (type >= 0 && size_t(type) < kPictureTypes.size()) return QString::fromLatin1(kPictureTypes[size_t(type)]);
    return QStringLiteral("Picture type %1").arg(type);
}

QString PictureSummary(const mdlID3::Picture& picture) {
    const QString size = QStringLiteral("%1 bytes").arg(qulonglong(picture.Data.size()));
    QBuffer buffer;
    buffer.setData(BytesOf(picture));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    // The dimensions stand in the picture's header: nothing is decoded for them.
    const QSize dimensions = format.isEmpty() ? QSize() : reader.size();
    // This covers bytes of no known format as well as a known format whose header gives no size.
    if (!dimensions.isValid()) {
        const QString mime = QString::fromStdString(picture.MimeType);
        return (mime.isEmpty() ? QStringLiteral("no MIME type") : mime) + QStringLiteral(", ") + size;
    }
    return QStringLiteral("%1, %2 × %3 pixels, %4")
        .arg(QString::fromLatin1(format).toUpper())
        .arg(dimensions.width())
        .arg(dimensions.height())
        .arg(size);
}

// The picture is decoded in full even when its bytes are then kept as they came, because finding a
// format only shows that the start looks right. Exactly 16777216 bytes pass; one more is refused.
NewCover CoverFromBytes(const QByteArray& bytes) {
    if (bytes.size() > kLargestCover) return {std::nullopt, TooLarge()};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    const QImage image = format.isEmpty() ? QImage() : reader.read();
    if (image.isNull()) return {std::nullopt, QStringLiteral("it is not a picture this program can read")};

    mdlID3::Picture picture;
    picture.Type = kFrontCover;
    QByteArray stored = bytes;
    if (format == "jpeg" || format == "png") {
        picture.MimeType = "image/" + format.toStdString();
    } else {
        // Other formats are encoded anew from the one image read() returned, so further frames of
        // an animation are not kept.
        stored = PngOf(image);
        if (stored.isEmpty()) return {std::nullopt, QStringLiteral("it could not be stored as PNG")};
        // The limit is tested again because PNG is lossless: a lossily compressed source well
        // below 16 MB can grow past it.
        if (stored.size() > kLargestCover) return {std::nullopt, TooLarge() + QStringLiteral(" as PNG")};
        picture.MimeType = "image/png";
    }
    picture.Data.assign(stored.begin(), stored.end());
    return {std::move(picture), {}};
}

NewCover CoverFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("it could not be read (%1)").arg(file.errorString().toLower())};
    if (file.size() > kLargestCover) return {std::nullopt, TooLarge()};
    // One byte more than the limit is asked for, so a file that grew after the size check yields
    // 16777217 bytes and CoverFromBytes refuses it, instead of a cut-off picture being taken.
    const QByteArray bytes = file.read(kLargestCover + 1);
    // A failed read may still return the bytes it got so far, so the error is checked apart from
    // the data.
    if (file.error() != QFile::NoError)
        return {std::nullopt, QStringLiteral("it could not be read (%1)").arg(file.errorString().toLower())};
    return CoverFromBytes(bytes);
}

bool WritePictureFile(const mdlID3::Picture& picture, const QString& path, QString& why) {
    // The steps below run in order and stop at the first failure. Without a commit the temporary
    // file is dropped when out goes away, and a file already at the path stays as it was.
    QSaveFile out(path);
    const qint64 size = qint64(picture.Data.size());
    if (out.open(QIODevice::WriteOnly) &&
        out.write(reinterpret_cast<const char*>(picture.Data.data()), size) == size && out.commit())
        return true;
    // Qt's error texts start with a capital; the window's sentences go on in lower case.
    why = out.errorString();
    if (!why.isEmpty()) why[0] = why[0].toLower();
    return false;
}

bool IsPictureFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    QImageReader reader(path);
    // Must be set before the format is asked for. A PNG named "x.jpg" then counts by its content,
    // and a text file of that name does not count.
    reader.setDecideFormatFromContent(true);
    return !reader.format().isEmpty();
}

std::optional<QByteArray> PictureBytesOf(const QMimeData* data) {
    if (!data) return std::nullopt;
    // Encoded bytes come before the decoded image below, so a JPEG is not encoded again
    // needlessly; with both on offer, PNG is taken.
    for (const char* mime : {"image/png", "image/jpeg"}) {
        const QString format = QString::fromLatin1(mime);
        if (data->hasFormat(format)) return data->data(format);
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // If encoding fails, this is an empty array and not nullopt; CoverFromBytes refuses it as
        // unreadable.
        if (!image.isNull()) return PngOf(image);
    }
    return std::nullopt;
}

QString PictureSuffix(const mdlID3::Picture& picture) {
    const QByteArray format = FormatOf(BytesOf(picture));
    if (format == "jpeg") return QStringLiteral("jpg");
    if (!format.isEmpty()) return QString::fromLatin1(format);
    // Not a picture Qt reads: the stored type names it, where it is one of the form "image/x".
    // A suffix goes into a file name: letters and digits only.
    const QString mime = QString::fromStdString(picture.MimeType).toLower();
    const QString subtype = mime.startsWith(QLatin1String("image/")) ? mime.mid(6) : QString();
    // The MIME type is free text from the tag, so only a short plain subtype may become a suffix.
    // For bytes Qt does not read, "image/jxl" gives "jxl", while "image/svg+xml" gives "bin"
    // because of the plus sign.
    const bool plain = !subtype.isEmpty() && subtype.size() <= 8 &&
                       std::all_of(subtype.begin(), subtype.end(), [](QChar c) {
                           return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
                       });
    return plain ? subtype : QStringLiteral("bin");
}

QString PictureFilter(const mdlID3::Picture& picture) {
    const QString suffix = PictureSuffix(picture);
    const QString all = QStringLiteral("All files (*)");
    if (suffix == u"jpg") return QStringLiteral("JPEG pictures (*.jpg *.jpeg);;") + all;
    if (suffix == u"bin") return all;
    // For "webp" this gives "WEBP pictures (*.webp);;All files (*)"; the two semicolons separate
    // filters in Qt's file dialogs.
    return QStringLiteral("%1 pictures (*.%2);;").arg(suffix.toUpper(), suffix) + all;
}

std::optional<QString> DraggedPath(const QMimeData* data, bool folder) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    // isDir is false for a path that does not exist, so such a path passes as a file; whoever
    // opens it must handle that.
    if (path.isEmpty() || QFileInfo(path).isDir() != folder) return std::nullopt;
    return path;
}

bool PictureOffered(const QMimeData* data) {
    return data && (data->hasImage() || data->hasFormat(QStringLiteral("image/png")) ||
                    data->hasFormat(QStringLiteral("image/jpeg")));
}

// Sets the action but does not accept the event. The caller then uses accept(), since
// acceptProposedAction() would put the source's proposed action back, which may be a move.
bool ChooseAction(QDropEvent* event) {
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            return true;
        }
    }
    return false;
}
