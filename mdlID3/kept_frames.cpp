#include "kept_frames.h"

#include <algorithm>

#include "primitives.h"

namespace mdlID3 {

std::vector<KeptFrame> KeptFrames;

namespace {

Text AsciiUpper(Text s) {
    for (wchar_t& c : s)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return s;
}

Text AsciiLower(Text s) {
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return s;
}

void Replace(KeptFrame& frame, std::vector<uint8_t> content) {
    frame.Size = Checked(static_cast<int64_t>(content.size()));
    frame.Data = std::move(content);
}

// v2.2 PIC: e, format[3], type, description, data  ->  v2.3 APIC: e, MIME type, 0, type, ...
void PictureToV23(KeptFrame& frame, ByteView content) {
    if (content.size() < 4) return;  // no room for an image format: kept as it is
    const Text format = AsciiUpper(BytesToText(content.sub(1, 3), kLatin1, true));
    Text mime;
    if (format == L"PNG") mime = L"image/png";
    else if (format == L"JPG") mime = L"image/jpeg";
    else if (format == L"-->") mime = L"-->";  // the picture is given by URL
    else mime = L"image/" + AsciiLower(format);
    std::vector<uint8_t> out = {content[0]};
    const std::vector<uint8_t> mimeBytes = TextToBytes(mime, 0, true);
    out.insert(out.end(), mimeBytes.begin(), mimeBytes.end());
    const ByteView rest = content.from(4);
    out.insert(out.end(), rest.begin(), rest.end());
    Replace(frame, std::move(out));
}

// v2.2 LNK: linked id[3], URL, 0, data  ->  v2.3 LINK: linked id[4], URL, 0, data
void LinkToV23(KeptFrame& frame, ByteView content) {
    if (content.size() < 3) return;  // no room for a linked identifier: kept as it is
    const Text linked = UpgradeFrameID(BytesToText(content.sub(0, 3), kLatin1, true));
    std::vector<uint8_t> out(4, 0);  // an identifier with no four-letter form ends in zeros
    TextToBytes(linked, 4, MutableBytes(out.data(), 4), false);
    const ByteView rest = content.from(3);
    out.insert(out.end(), rest.begin(), rest.end());
    Replace(frame, std::move(out));
}

// v2.4 TDOR (a timestamp) becomes v2.3 TORY, which holds the year alone: e, yyyy.
void OriginalDateToYear(KeptFrame& frame, ByteView content) {
    if (content.size() < 5) return;  // shorter than a year: kept with its own length
    const ByteView year = content.sub(0, 5);
    Replace(frame, std::vector<uint8_t>(year.begin(), year.end()));
}

}  // namespace

void AddKeptFrame(const Text& id, ByteView content, const KeptFormat& format) {
    if (content.empty()) return;  // a frame without content is never written
    KeptFrame frame;
    frame.ID = id;
    frame.Size = Checked(static_cast<int64_t>(content.size()));
    frame.Data.assign(content.begin(), content.end());
    frame.Format = format;
    KeptFrames.push_back(std::move(frame));
    UpgradeKeptFrame(KeptCount() - 1);
}

void UpgradeKeptFrame(int32_t index) {
    if (index < 0 || index >= KeptCount()) return;
    KeptFrame& frame = KeptFrames[static_cast<size_t>(index)];
    // Compressed or encrypted content cannot be rearranged; it travels as stored.
    if (!frame.Format.Compressed && !frame.Format.Encrypted) {
        const ByteView content = ByteView(frame.Data).first(static_cast<size_t>(std::max(frame.Size, 0)));
        if (frame.ID == L"PIC") PictureToV23(frame, content);
        else if (frame.ID == L"LNK") LinkToV23(frame, content);
        else if (frame.ID == L"TDOR") OriginalDateToYear(frame, content);
    }
    frame.ID = UpgradeFrameID(frame.ID);
}

}  // namespace mdlID3
