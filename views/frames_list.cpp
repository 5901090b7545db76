/*
 * Turns the parsed frames of a tag into rows of display text. FrameRows walks the tag in its
 * stored order, and RowOf chooses by the frame's kind how its content reads, leaving pictures to
 * the picture helpers and using the two local functions for owner data and opaque frames. The
 * frames themselves are only read.
 */
#include "frames_list.h"

#include <algorithm>

#include "pictures.h"
#include "texts.h"

namespace {

// Owner data that is printable ASCII is shown as text (MusicBrainz ids are); anything else
// as its first bytes in hex.
constexpr size_t kHexShown = 16;

// Empty data must be ruled out first, since all_of is true for an empty range; it reads "0 bytes".
// The bytes 00 1F FF give "3 bytes: 00 1f ff", and beyond 16 bytes an ellipsis follows.
QString OwnerData(const std::vector<uint8_t>& data) {
    const bool printable =
        !data.empty() && std::all_of(data.begin(), data.end(), [](uint8_t b) { return b >= 0x20 && b < 0x7F; });
    if (printable) return QString::fromLatin1(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QStringList hex;
    for (size_t i = 0; i < data.size() && i < kHexShown; ++i) hex << QStringLiteral("%1").arg(data[i], 2, 16, QChar(u'0'));
    QString text = QStringLiteral("%1 bytes").arg(qulonglong(data.size()));
    if (!hex.isEmpty()) text += QStringLiteral(": ") + hex.join(u' ') + (data.size() > kHexShown ? QStringLiteral(" …") : QString());
    return text;
}

// Encryption is tested first, so a frame both encrypted and compressed is called encrypted.
QString StoredNote(const mdlID3::Frame& frame) {
    if (frame.Encrypted) return QStringLiteral(", stored encrypted");
    if (frame.Compressed) return QStringLiteral(", stored compressed");
    return {};
}

}  // namespace

FrameRow RowOf(const mdlID3::Frame& frame) {
    FrameRow row{ToQString(frame.Key), {}};
    switch (frame.Kind) {
    case mdlID3::FrameKind::Text:
    case mdlID3::FrameKind::Url:
        for (const mdlID3::Text& value : frame.Values) row.values << ToQString(value);
        break;
    case mdlID3::FrameKind::Picture:
        // The MIME type "-->" means that the data holds a URL, so it is shown as text and not
        // probed as an image.
        row.values << PictureTypeName(frame.Image.Type) + QStringLiteral(": ") +
                          (frame.Image.MimeType == "-->"
                               ? QStringLiteral("a link to ") +
                                     QString::fromLatin1(reinterpret_cast<const char*>(frame.Image.Data.data()),
                                                         qsizetype(frame.Image.Data.size()))
                               : PictureSummary(frame.Image));
        break;
    case mdlID3::FrameKind::Owner:
        row.values << OwnerData(frame.Data);
        break;
    case mdlID3::FrameKind::Binary:
        row.values << QStringLiteral("%1 bytes").arg(frame.Size) + StoredNote(frame);
        break;
    }
    return row;
}

QList<FrameRow> FrameRows(const mdlID3::FrameTag& tag) {
    QList<FrameRow> rows;
    for (const mdlID3::Frame& frame : tag.Frames) rows << RowOf(frame);
    return rows;
}
