#include "kept_frames.h"

#include <algorithm>

#include "primitives.h"

namespace mdlID3 {

thread_local std::vector<KeptFrame> KeptFrames;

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
    TextToBytes(linked, 4, out, false);
    const ByteView rest = content.from(3);
    out.insert(out.end(), rest.begin(), rest.end());
    Replace(frame, std::move(out));
}

// The bytes of the first n characters of a text in an ID3v2 encoding, a UTF-16 byte-order
// mark included.
size_t LeadingCharsSize(ByteView text, int32_t encoding, int n) {
    if (encoding == kUtf16Bom || encoding == kUtf16BE) {
        const bool bom = encoding == kUtf16Bom && text.size() >= 2 &&
                         ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF));
        return (bom ? 2 : 0) + 2 * static_cast<size_t>(n);
    }
    if (encoding != kUtf8) return static_cast<size_t>(n);
    size_t at = 0;
    for (int i = 0; i < n && at < text.size(); ++i) {
        const uint8_t lead = text[at];
        at += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    return at;
}

// v2.4 TDOR (a timestamp) becomes v2.3 TORY, which holds the year alone: the encoding byte
// and the first four characters, in the frame's own encoding (a UTF-16 year is eight bytes).
void OriginalDateToYear(KeptFrame& frame, ByteView content) {
    if (content.empty()) return;
    const size_t keep = 1 + LeadingCharsSize(content.from(1), content[0], 4);
    if (content.size() < keep) return;  // shorter than a year: kept with its own length
    const ByteView year = content.sub(0, keep);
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
