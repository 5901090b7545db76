/*
 * Words one file's audio facts as ten label texts, through small helpers for yes or no, a length
 * and a tag version; the result goes by position, so its order must stay that of kInfoLabelNames.
 */
#include "info_labels.h"

#include "views/texts.h"

namespace {

QString YesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// Hours are not split off: 3725 seconds gives 62 minutes and a rest of 5, padded to "62:05".
QString Length(int32_t seconds) {
    // Whole minutes, any number of digits; seconds with at least two.
    QString rest = QString::number(seconds % 60);
    if (rest.size() == 1) rest.prepend(u'0');
    return QString::number(seconds / 60) + u':' + rest;
}

// A found of -1 stands for no tag; otherwise major 2 and found 3 read "version 2.3".
QString TagVersion(int32_t major, int32_t found) {
    return found == -1 ? QStringLiteral("none") : QStringLiteral("version %1.%2").arg(major).arg(found);
}

}  // namespace

std::array<QString, 10> InfoLabelTexts(const mdlID3::MpegInfo& info) {
    return {
        ToQString(info.Version),
        QStringLiteral("Length: ") + Length(info.Duration),
        QStringLiteral("Bitrate: %1 kbit / sec, %2")
            .arg(info.Bitrate)
            .arg(info.IsVBR ? QStringLiteral("variable bit rate") : QStringLiteral("constant bit rate")),
        QStringLiteral("Frequency: %1 hz, %2").arg(info.Frequency).arg(ToQString(info.ChannelMode).toLower()),
        QStringLiteral("Copyrighted: ") + YesNo(info.Copyrighted),
        QStringLiteral("Original: ") + YesNo(info.Original),
        QStringLiteral("Uses checksums: ") + YesNo(info.UsesCRC),
        QStringLiteral("Uses emphasis: ") + YesNo(info.Emphasis),
        QStringLiteral("ID3 v1 tag: ") + TagVersion(1, info.V1Version),
        QStringLiteral("ID3 v2 tag: ") + TagVersion(2, info.V2Version),
    };
}
