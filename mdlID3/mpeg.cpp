#include "mpeg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "frame_iter.h"
#include "tag_location.h"
#include "mdlID3.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

// Frame header, four bytes:
//   AAAAAAAA AAABBCCD EEEEFFGH IIJJKLMM
//   A sync  B version  C layer  D protection (0: a CRC follows)  E bit-rate index
//   F sample-rate index  G padding  H private  I channel mode  J mode extension
//   K copyright  L original  M emphasis

// Per version field (bits B). The Xing or Info header begins where the side information
// ends, counted from the end of the header; a CRC after the header does not move it.
struct VersionRow {
    const wchar_t* text;  // nullptr: reserved
    int32_t family;       // 0: MPEG-1; 1: MPEG-2 and 2.5, which share the bit-rate rows
    int32_t rateDivisor;
    int32_t sideInfo;
    int32_t sideInfoMono;
};
constexpr std::array<VersionRow, 4> kVersions = {{
    {L"version 2.5", 1, 4, 17, 9},
    {nullptr, 0, 0, 0, 0},
    {L"version 2", 1, 2, 17, 9},
    {L"version 1", 0, 1, 32, 17},
}};

// Sample rates of MPEG-1 by index (bits F); the later versions divide them. Index 3 is
// reserved.
constexpr std::array<int32_t, 4> kBaseSampleRates = {44100, 48000, 32000, 0};

// Samples per frame by family and layer (1 to 3).
constexpr std::array<std::array<int32_t, 3>, 2> kSamplesPerFrame = {{
    {384, 1152, 1152},
    {384, 1152, 576},
}};

// Bit rates in kbit/s by index (bits E), as ISO/IEC 11172-3 and 13818-3 give them. Index 0
// (free format) and 15 (forbidden) have no value.
constexpr std::array<std::array<int32_t, 16>, 5> kBitrates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 layer 1
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 layer 2
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 layer 3
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2/2.5 layer 1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2/2.5 layers 2, 3
}};
// The row of kBitrates for a family and layer (1 to 3).
constexpr std::array<std::array<int32_t, 3>, 2> kBitrateRow = {{
    {0, 1, 2},
    {3, 4, 4},
}};

const VersionRow& VersionOf(ByteView h) { return kVersions[(h[1] >> 3) & 3]; }
// 1 to 3; 0 for the reserved layer bits.
int32_t LayerOf(ByteView h) {
    const int32_t bits = (h[1] >> 1) & 3;
    return bits == 0 ? 0 : 4 - bits;
}
int32_t BitrateIndexOf(ByteView h) { return h[2] >> 4; }
int32_t SampleRateIndexOf(ByteView h) { return (h[2] >> 2) & 3; }
bool PaddedOf(ByteView h) { return (h[2] & 0x02) != 0; }

// The tables read for a version row that is not reserved and a layer of 1 to 3.
constexpr int32_t SampleRate(const VersionRow& v, int32_t index) { return kBaseSampleRates[index] / v.rateDivisor; }
constexpr int32_t SamplesPerFrame(const VersionRow& v, int32_t layer) { return kSamplesPerFrame[v.family][layer - 1]; }
constexpr int32_t Bitrate(const VersionRow& v, int32_t layer, int32_t index) {
    return kBitrates[kBitrateRow[v.family][layer - 1]][index];
}

// The bytes of one frame: its samples / 8 bits x the bit rate / the sample rate, in whole
// slots, one slot more when the padding bit is set. A slot is a byte, in layer 1 four.
constexpr int32_t FrameLength(const VersionRow& v, int32_t layer, int32_t kbps, int32_t sampleRate, bool padded) {
    const int32_t slot = layer == 1 ? 4 : 1;
    return (SamplesPerFrame(v, layer) / 8 / slot * kbps * 1000 / sampleRate + (padded ? 1 : 0)) * slot;
}

// The longest frame any valid header describes (MPEG-2 layer 2 at 160 kbit/s and 8000 Hz).
constexpr int32_t kLongestFrame = [] {
    int32_t longest = 0;
    for (const VersionRow& v : kVersions) {
        if (v.text == nullptr) continue;
        for (int32_t layer = 1; layer <= 3; ++layer)
            for (int32_t index = 1; index < 15; ++index)
                for (int32_t rate = 0; rate < 3; ++rate)
                    longest = std::max(longest, FrameLength(v, layer, Bitrate(v, layer, index), SampleRate(v, rate), true));
    }
    return longest;
}();

constexpr std::array<const wchar_t*, 4> kChannelModes = {L"Stereo", L"Joint stereo", L"Dual channel", L"Mono"};
constexpr uint8_t kMono = 3;

// The Xing/Info header sits behind the side information; the VBRI header, written by
// Fraunhofer's encoder, always 32 bytes behind the frame header.
constexpr int32_t kXingSize = 16;
constexpr int32_t kVbriOffset = 36;
constexpr int32_t kVbriSize = 18;
// The bytes of the first frame that the analysis looks at, read at once: the frame header,
// the longest side information with the Xing header behind it, and the VBRI header.
constexpr int32_t kLongestSideInfo = [] {
    int32_t longest = 0;
    for (const VersionRow& v : kVersions) longest = std::max({longest, v.sideInfo, v.sideInfoMono});
    return longest;
}();
constexpr size_t kFrameFront = std::max(4 + kLongestSideInfo + kXingSize, kVbriOffset + kVbriSize);

template <size_t N>
std::array<uint8_t, N> ReadBlock(const File& file, int32_t offset) {
    std::array<uint8_t, N> bytes{};
    file.ReadAt(offset, bytes);  // bytes past the end read as zero; the count is not needed
    return bytes;
}
// The same from bytes already read.
template <size_t N>
std::array<uint8_t, N> ReadBlock(const uint8_t* from) {
    std::array<uint8_t, N> bytes;
    std::copy_n(from, N, bytes.begin());
    return bytes;
}

// The signatures are ASCII, compared byte for byte.
bool SignatureIs(ByteView bytes, std::string_view signature) {
    const ByteView b = bytes.sub(0, signature.size());
    return std::equal(b.begin(), b.end(), signature.begin(), [](uint8_t x, char c) { return x == static_cast<uint8_t>(c); });
}

int32_t Rounded(double value) {
    const std::optional<int32_t> whole = RoundHalfEven(value);
    if (!whole) throw OverflowFault("audio figure outside the signed 32-bit range");
    return *whole;
}

// A frame header with every field a real frame can have: a version, a layer, a bit rate
// (not the forbidden index) and a sample rate that are not reserved. A free-format header
// (bit-rate index 0) tells no length: the stream keeps one, which freeLength gives (the
// length of an unpadded frame; 0: not known, and the header is not taken).
struct ValidFrame {
    int32_t stream;  // the version, layer and sample-rate bits and whether the rate is free,
                     // alike in every frame of a stream
    int32_t length;
};
std::optional<ValidFrame> ReadValidFrame(ByteView h, int32_t freeLength = 0) {
    if (h[0] != 0xFF || h[1] < 0xE0) return std::nullopt;
    const VersionRow& version = VersionOf(h);
    const int32_t layer = LayerOf(h);
    const int32_t index = BitrateIndexOf(h);
    const int32_t rateIndex = SampleRateIndexOf(h);
    if (version.text == nullptr || layer == 0 || index == 15 || rateIndex == 3) return std::nullopt;
    if (index == 0 && freeLength <= 0) return std::nullopt;
    const int32_t stream = (h[1] & 0x1E) << 8 | (h[2] & 0x0C) | (index == 0 ? 1 : 0);
    if (index == 0) return ValidFrame{stream, freeLength + (PaddedOf(h) ? (layer == 1 ? 4 : 1) : 0)};
    return ValidFrame{stream, FrameLength(version, layer, Bitrate(version, layer, index), SampleRate(version, rateIndex),
                                          PaddedOf(h))};
}

// Frame count and byte count from the headers that encoders put into the first frame;
// zero where a header does not give them.
struct VbrCounts {
    int32_t frames = 0;
    int32_t bytes = 0;
};

// front: the first kFrameFront bytes of the frame.
VbrCounts ReadVbrCounts(ByteView front, int32_t sideInfo) {
    VbrCounts counts;
    // "Xing" marks a variable bit rate. LAME writes the same header as "Info" into a
    // constant-rate file: its counts leave out the header's own frame, and the frame header
    // gives the rate, so they are not read.
    //   0 signature  4 flags (byte 7: 1 frame count, 2 byte count)  8 frames  12 bytes
    const ByteView x = front.sub(static_cast<size_t>(CheckedAdd(4, sideInfo)), kXingSize);
    if (SignatureIs(x, "Xing")) {
        if ((x[7] & 1) != 0) {
            counts.frames = ReadSizeInt(x.sub(8, 4), false);
            if ((x[7] & 2) != 0) counts.bytes = ReadSizeInt(x.sub(12, 4), false);
        }
    }
    //   0 signature  4 version, delay, quality  10 bytes  14 frames
    const ByteView v = front.sub(kVbriOffset, kVbriSize);
    if (SignatureIs(v, "VBRI")) {
        counts.bytes = ReadSizeInt(v.sub(10, 4), false);
        counts.frames = ReadSizeInt(v.sub(14, 4), false);
    }
    return counts;
}

// The bit rate of a free-format stream, from the length of its unpadded frames: 8 bits a
// byte over the samples of a frame at the sample rate. 0 when the length is not known.
int32_t FreeBitrate(int32_t freeLength, int32_t samplesPerFrame, int32_t sampleRate) {
    if (freeLength <= 0) return 0;
    return Rounded(double(freeLength) * 8 * sampleRate / samplesPerFrame / 1000);
}

// Fills what the frame header at p and the first frame tell; false for a reserved version
// or layer, which ends the analysis: the first sync decides, no later one is tried.
// freeLength: the unpadded frame length of a free-format stream, 0 when not known.
bool AnalyseFrame(const File& file, int32_t p, int32_t size, int32_t freeLength, MpegInfo& info) {
    const auto front = ReadBlock<kFrameFront>(file, p);
    const ByteView h = ByteView(front).first(4);

    const VersionRow& version = VersionOf(h);
    if (version.text == nullptr) return false;
    info.Version = version.text;
    const int32_t layer = LayerOf(h);
    if (layer == 0) return false;
    info.Version += L" layer " + std::to_wstring(layer);

    info.UsesCRC = (h[1] & 1) == 0;
    const uint8_t mode = h[3] >> 6;
    info.ChannelMode = kChannelModes[mode];
    info.Frequency = SampleRate(version, SampleRateIndexOf(h));

    const int32_t samplesPerFrame = SamplesPerFrame(version, layer);
    const VbrCounts vbr = ReadVbrCounts(ByteView(front), mode == kMono ? version.sideInfoMono : version.sideInfo);
    if (vbr.frames != 0 && vbr.bytes != 0) {
        info.IsVBR = true;
        // Evaluated left to right, as the figures are defined.
        info.Bitrate = Rounded(double(vbr.bytes) / vbr.frames / samplesPerFrame / 125 * info.Frequency);
        if (info.Frequency != 0) info.Duration = Rounded(double(vbr.frames) / info.Frequency * samplesPerFrame);
    } else {
        info.IsVBR = false;
        const auto rateOf = [&](ByteView header) {
            const int32_t index = BitrateIndexOf(header);
            return index == 0 ? FreeBitrate(freeLength, samplesPerFrame, info.Frequency) : Bitrate(version, layer, index);
        };
        int32_t kbps = rateOf(h);
        // An Info frame is written at the lowest rate that holds it, which need not be the
        // stream's (ffmpeg copying a 48 kbit/s MPEG-2 stream writes it at 64): the frame
        // behind it tells the rate of the stream.
        const ByteView x = ByteView(front).sub(static_cast<size_t>(4 + (mode == kMono ? version.sideInfoMono : version.sideInfo)), kXingSize);
        const std::optional<ValidFrame> info0 = ReadValidFrame(h, freeLength);
        if (SignatureIs(x, "Info") && info0) {
            const auto next = ReadBlock<4>(file, CheckedAdd(p, info0->length));
            const std::optional<ValidFrame> stream = ReadValidFrame(ByteView(next), freeLength);
            if (stream && stream->stream == info0->stream) kbps = rateOf(ByteView(next));
        }
        if (kbps != 0) info.Bitrate = kbps;
        // kbit/s x 125 is bytes per second. Everything from the first header on counts,
        // a trailing ID3v1 tag included.
        const int32_t bytesPerSecond = CheckedMul(info.Bitrate, 125);
        if (bytesPerSecond != 0) info.Duration = Rounded(double(CheckedSub(size, p)) / bytesPerSecond);
    }

    info.Copyrighted = (h[3] & 0x08) != 0;
    info.Original = (h[3] & 0x04) != 0;
    info.Emphasis = (h[3] & 0x03) != 0;
    return true;
}

// header: the file's first ten bytes.
void ReadTagVersions(const File& file, int32_t size, ByteView header, MpegInfo& info) {
    info.V1Version = -1;
    if (size >= 128) {
        const auto block = ReadBlock<128>(file, CheckedSub(size, 128));
        const ByteView b(block);
        // ID3v1.1 keeps a zero byte before the track number in the comment's last two bytes.
        if (SignatureIs(b, "TAG")) info.V1Version = (b[125] == 0 && b[126] != 0) ? 1 : 0;
    }
    info.V2Version = -1;
    if (SignatureIs(header, "ID3")) info.V2Version = header[3];
    info.FileSize = size;
}

// The index of the first 0xFF byte of bytes from offset on, or bytes.size().
size_t NextFF(ByteView bytes, size_t offset) {
    const ByteView rest = bytes.from(offset);
    const void* hit = std::memchr(rest.data(), 0xFF, rest.size());
    return hit == nullptr ? bytes.size() : offset + static_cast<size_t>(static_cast<const uint8_t*>(hit) - rest.data());
}

// The first of the positions first to last with a frame sync (byte 0xFF, then 0xE0 or
// more) that accept(position, bytes) takes, where bytes are the reach (>= 2) bytes from the
// position on, zeros past the end of the file; -1 when it takes none. blockSize (>= 1)
// positions are examined per read, after a first read of at most kSyncScanFirstBlock.
template <typename Accept>
int32_t ScanSyncs(const File& file, int64_t first, int64_t last, int32_t blockSize, size_t reach, Accept accept) {
    // Not zeroed first: every read fills what it is given, zeros past the end included.
    std::unique_ptr<uint8_t[]> buffer;
    size_t capacity = 0;
    int64_t block = std::min(blockSize, kSyncScanFirstBlock);
    for (int64_t b = first; b <= last; b += block, block = blockSize) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(block, last - b + 1));
        // reach - 1 bytes more than the positions of a block, so that what stands behind a
        // sync near its edge is seen.
        const size_t held = n + reach - 1;
        if (capacity < held) {
            capacity = std::max(held, static_cast<size_t>(block) + reach - 1);
            buffer = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        }
        file.ReadAt(b, MutableBytes(buffer.get(), held));
        const ByteView view(buffer.get(), held);
        const ByteView positions = view.first(n);
        // Junk in front of the audio rarely holds 0xFF: searching for it keeps the scan near
        // the speed of the reads.
        for (size_t i = NextFF(positions, 0); i < n; i = NextFF(positions, i + 1)) {
            const int64_t p = b + static_cast<int64_t>(i);
            if (view[i + 1] >= 0xE0 && accept(p, view.sub(i, reach))) return Checked(p);
        }
    }
    return -1;
}

// ---- Is it MPEG audio at all? -------------------------------------------------------------

// Formats that MPEG audio is mistaken for, by the signature at the start of their bytes:
// one part, or two that must both be there.
struct SignaturePart {
    size_t offset;
    std::string_view bytes;  // empty: no part
};
struct OtherFormat {
    const char* looksLike;
    SignaturePart part, alsoPart;
};
using namespace std::string_view_literals;
constexpr OtherFormat kOtherFormats[] = {
    {"a PNG image", {0, "\x89PNG\r\n\x1A\n"sv}, {}},
    {"a JPEG image", {0, "\xFF\xD8\xFF"sv}, {}},
    {"a GIF image", {0, "GIF8"sv}, {}},
    {"a WAV file", {0, "RIFF"sv}, {8, "WAVE"sv}},
    {"a RIFF file", {0, "RIFF"sv}, {}},  // any other form: RMP3 holds MPEG audio in its data chunk
    {"an AIFF file", {0, "FORM"sv}, {8, "AIFF"sv}},
    {"an AIFF file", {0, "FORM"sv}, {8, "AIFC"sv}},  // compressed AIFF
    {"a FLAC file", {0, "fLaC"sv}, {}},
    {"an Ogg file", {0, "OggS"sv}, {}},
    {"an MP4 file", {4, "ftyp"sv}, {}},  // behind the size of the first box
    {"a PDF document", {0, "%PDF"sv}, {}},
    {"a ZIP archive", {0, "PK\x03\x04"sv}, {}},
    {"a tar archive", {257, "ustar"sv}, {}},  // POSIX "ustar\0", GNU "ustar  \0", behind the first name
    {"a Core Audio file", {0, "caff"sv}, {}},
    {"a Matroska file", {0, "\x1A\x45\xDF\xA3"sv}, {}},  // the EBML header, WebM's too
};
// The bytes that hold every signature part.
constexpr size_t kSignatureReach = [] {
    size_t reach = 0;
    for (const OtherFormat& f : kOtherFormats)
        reach = std::max({reach, f.part.offset + f.part.bytes.size(), f.alsoPart.offset + f.alsoPart.bytes.size()});
    return reach;
}();

bool HasPart(ByteView bytes, const SignaturePart& part) {
    return SignatureIs(bytes.sub(part.offset, part.bytes.size()), part.bytes);
}

// The format whose signature stands at offset, or nullptr.
const char* OtherFormatAt(const File& file, int64_t offset) {
    std::array<uint8_t, kSignatureReach> bytes{};
    ReadOrFault(file, offset, bytes);
    for (const OtherFormat& f : kOtherFormats)
        if (HasPart(ByteView(bytes), f.part) && HasPart(ByteView(bytes), f.alsoPart)) return f.looksLike;
    return nullptr;
}

// More tags than this in a row at the start is no real file's layout; the bound keeps a file
// of nothing but tag headers cheap.
constexpr int32_t kMostLeadingTags = 16;

// The first position from `from` on, before `to`, that does not hold a zero byte; `to` when
// there is none. Audio mostly follows a tag at once: the first block is a few bytes, which
// the file's read-ahead holds, the others larger.
int64_t SkipZeros(const File& file, int64_t from, int64_t to) {
    std::array<uint8_t, 4096> block;
    constexpr int64_t kFirstBlock = 16;
    for (int64_t b = from, size = kFirstBlock; b < to; b += size, size = static_cast<int64_t>(block.size())) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(size, to - b));
        file.ReadAt(b, MutableBytes(block.data(), n));
        const ByteView view(block.data(), n);
        const auto hit = std::find_if(view.begin(), view.end(), [](uint8_t x) { return x != 0; });
        if (hit != view.end()) return b + (hit - view.begin());
    }
    return to;
}

// Where the bytes behind the ID3v2 tags at the start begin. Taggers chain several tags, and
// some leave zeros between or behind them (a tag that shrank in place). The result lies past
// the end of the file when a tag claims more than the file holds.
int64_t BehindLeadingTags(const File& file, int64_t size) {
    int64_t p = 0;
    for (int32_t tags = 0; tags < kMostLeadingTags && p < size; ++tags) {
        p = SkipZeros(file, p, std::min(size, p + kAudioSearchSpan));
        const int32_t n = LeadingTagSize(file, Checked(p));
        if (n == 0) break;
        p += n;
    }
    return p;
}

uint32_t Little32(ByteView b) {
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Where the audio ends: in front of an ID3v1 tag, and of an APE tag or a Lyrics3 v2 block
// in front of that; at the end of the file when it has none of them.
int64_t AudioEnd(const File& file, int64_t size) {
    int64_t end = size;
    std::array<uint8_t, 3> v1{};
    if (size >= 128 && (ReadOrFault(file, size - 128, v1), SignatureIs(ByteView(v1), "TAG"))) end = size - 128;
    // APE footer, integers little-endian: 0 "APETAGEX"  8 version  12 size of the items and
    // this footer  16 item count  20 flags (bit 31: a 32-byte header precedes the items).
    // Lyrics3 v2 ends in six digits, the size from "LYRICSBEGIN" on, and "LYRICS200".
    std::array<uint8_t, 32> back{};
    const size_t n = static_cast<size_t>(std::min<int64_t>(end, static_cast<int64_t>(back.size())));
    ReadOrFault(file, end - static_cast<int64_t>(n), MutableBytes(back.data(), n));
    const ByteView b(back.data(), n);
    if (n == 32 && SignatureIs(b, "APETAGEX")) {
        const int64_t length = int64_t{Little32(b.sub(12, 4))} + ((Little32(b.sub(20, 4)) >> 31) != 0 ? 32 : 0);
        if (length >= 32 && length <= end) end -= length;
    } else if (n >= 15 && SignatureIs(b.from(n - 9), "LYRICS200")) {
        const ByteView digits = b.sub(n - 15, 6);
        if (std::all_of(digits.begin(), digits.end(), [](uint8_t c) { return c >= '0' && c <= '9'; })) {
            int64_t length = 0;
            for (uint8_t c : digits) length = length * 10 + (c - '0');
            std::array<uint8_t, 11> begin{};
            const int64_t start = end - 15 - length;
            if (start >= 0 && (ReadOrFault(file, start, begin), SignatureIs(ByteView(begin), "LYRICSBEGIN"))) end = start;
        }
    }
    return end;
}

// Frames of a stream in a row that make it MPEG audio: a sync in junk, or a header that
// happens to be valid, is rarely followed by another exactly where its frame ends, and
// almost never by two.
constexpr int32_t kFramesInARun = 3;
// The bytes from a run's first frame on that hold the headers of the run.
constexpr size_t kRunReach = size_t{kFramesInARun - 1} * kLongestFrame + 4;

// The length of an unpadded frame of the free-format stream whose header starts bytes, 0
// when bytes start no free-format header or none follows it. No header tells the length,
// but the stream keeps one: it is the distance to the next header of the stream, less the
// first frame's padding. A layer III frame holds at least its side information. The next
// header is looked for no further than the longest frame of a fixed rate, so that a run's
// headers lie within kRunReach.
int32_t FreeFrameLength(ByteView bytes) {
    const ByteView h = bytes.first(4);
    if (h.size() < 4 || BitrateIndexOf(h) != 0) return 0;
    const std::optional<ValidFrame> first = ReadValidFrame(h, 1);
    if (!first) return 0;
    const VersionRow& version = VersionOf(h);
    const int32_t layer = LayerOf(h);
    const size_t shortest = 4 + (layer != 3 ? 1 : static_cast<size_t>((h[3] >> 6) == kMono ? version.sideInfoMono : version.sideInfo));
    const ByteView span = bytes.first(static_cast<size_t>(kLongestFrame) + 4);
    for (size_t q = NextFF(span, shortest); q + 4 <= span.size(); q = NextFF(span, q + 1)) {
        const std::optional<ValidFrame> next = ReadValidFrame(span.sub(q, 4), 1);
        if (next && next->stream == first->stream)
            return static_cast<int32_t>(q) - (PaddedOf(h) ? (layer == 1 ? 4 : 1) : 0);
    }
    return 0;
}

// The free-format headers whose frame length one verdict looks for. Each search reads up to a
// frame's length of headers, where a fixed rate costs one: junk dense with such headers would
// cost the scan that many times over. Real junk in front of a free-format stream holds few.
constexpr int32_t kMostFreeFormatTries = 1024;

// True when a run of frames of one stream starts with the bytes at p: kFramesInARun of them,
// or fewer that end exactly where the audio ends. freeLength receives the unpadded frame
// length of a free-format run, 0 for one of a fixed rate; freeTries counts the free-format
// headers tried, none beyond kMostFreeFormatTries.
// True when a run of frames of one stream (of the free format's unpadded frame length, 0 for
// a fixed rate) starts at p. header(at) gives the four bytes at p + at, at below kRunReach,
// as std::array<uint8_t, 4>.
template <typename HeaderAt>
bool RunOfFramesAt(int64_t p, int64_t audioEnd, int32_t freeLength, HeaderAt header) {
    const std::optional<ValidFrame> first = ReadValidFrame(ByteView(header(0)), freeLength);
    if (!first) return false;
    size_t at = 0;
    std::optional<ValidFrame> frame = first;
    for (int32_t frames = 1; frames < kFramesInARun; ++frames) {
        at += static_cast<size_t>(frame->length);
        if (p + static_cast<int64_t>(at) == audioEnd) return true;
        frame = ReadValidFrame(ByteView(header(at)), freeLength);
        if (!frame || frame->stream != first->stream) return false;
    }
    return true;
}

bool RunStartsAt(int64_t p, ByteView bytes, int64_t audioEnd, int32_t& freeLength, int32_t& freeTries) {
    freeLength = 0;
    if (BitrateIndexOf(bytes.first(4)) == 0 && freeTries < kMostFreeFormatTries) {
        ++freeTries;
        freeLength = FreeFrameLength(bytes);
    }
    // Headers past the bytes read read as none.
    return RunOfFramesAt(p, audioEnd, freeLength, [&](size_t at) {
        return bytes.has(at, 4) ? ReadBlock<4>(bytes.data() + at) : std::array<uint8_t, 4>{};
    });
}

}  // namespace

int32_t FindFrameSync(const File& file, int32_t start, int32_t size, int32_t blockSize) {
    if (blockSize < 1) throw std::invalid_argument("FindFrameSync: block size below 1");
    // start is examined even past size - 4: its bytes beyond the end read as zero. The frame
    // mostly stands there, behind the tag: two bytes tell, without a block that may reach
    // past what the file read ahead.
    const auto sync = ReadBlock<2>(file, start);
    if (sync[0] == 0xFF && sync[1] >= 0xE0) return start;
    const int64_t last = std::max<int64_t>(start, int64_t{size} - 4);
    if (start == last) return -1;
    return ScanSyncs(file, int64_t{start} + 1, last, blockSize, 2, [](int64_t, ByteView) { return true; });
}

AudioVerdict ExamineAudioFrom(const File& file) {
    const int64_t size = file.Size();
    if (size < 0) throw ReadFault("cannot take the size of the file");
    AudioVerdict verdict;
    if (size == 0) {
        verdict.looksLike = "an empty file";
        return verdict;
    }
    // Bytes at 0 that an ID3v2 tag holds are the tag's (a title can hold "ustar" at 257).
    const char* other = LeadingTagSize(file, 0) == 0 ? OtherFormatAt(file, 0) : nullptr;
    const int64_t start = BehindLeadingTags(file, size);
    if (other == nullptr && start != 0) other = OtherFormatAt(file, start);
    if (other != nullptr) {
        verdict.looksLike = other;
    } else {
        const int64_t audioEnd = AudioEnd(file, size);
        // The junk that real files hold in front of their audio (a damaged tag, a stray
        // header) is a few kilobytes; a megabyte of it makes no MP3 file. The span bounds the
        // cost: a large file of anything else costs a megabyte of reads, and each candidate
        // sync is checked in the bytes already read, so their number needs no bound of its own.
        const int64_t last = std::min(start + kAudioSearchSpan - 1, audioEnd - 4);
        // The run mostly starts behind the tags at once, and is looked for there before any
        // block is scanned, in one read of the run's reach (from what the file read ahead,
        // where it reads ahead).
        // A free-format stream, whose frame length no header tells, is left to the scan there.
        int32_t freeLength = 0, freeTries = 0;
        int64_t scanFrom = start + 1;
        if (start > last) {
            scanFrom = last + 1;
        } else if (file.ReadsAhead()) {
            const auto header = [&](size_t at) { return ReadBlock<4>(file, Checked(start + static_cast<int64_t>(at))); };
            if (BitrateIndexOf(ByteView(header(0))) == 0) scanFrom = start;
            else if (RunOfFramesAt(start, audioEnd, 0, header)) verdict.firstFrame = Checked(start);
        } else {
            std::array<uint8_t, kRunReach> reach{};
            file.ReadAt(start, reach);
            if (RunStartsAt(start, ByteView(reach.data(), reach.size()), audioEnd, freeLength, freeTries))
                verdict.firstFrame = Checked(start);
        }
        if (verdict.firstFrame < 0 && scanFrom <= last)
            verdict.firstFrame = ScanSyncs(file, scanFrom, last, kSyncScanBlock, kRunReach, [&](int64_t p, ByteView bytes) {
                return RunStartsAt(p, bytes, audioEnd, freeLength, freeTries);
            });
        verdict.mpeg = verdict.firstFrame >= 0;
        if (verdict.mpeg) verdict.freeLength = freeLength;
    }
    // The reads above take bytes they could not read for zeros, which would read as no audio.
    if (file.HadReadError()) throw ReadFault("cannot read the audio from the file");
    return verdict;
}

bool ReadMpegInfoFrom(const File& file, MpegInfo& info) {
    // The file's first bytes, which its read-ahead holds apart from those the scan and the
    // ID3v1 block read.
    const auto header = ReadBlock<10>(file, 0);
    // Only the one tag at the start is skipped; audio behind a second tag is scanned for.
    const int32_t start = LeadingTagSize(file, 0);
    const int64_t fileSize = file.Size();
    if (fileSize < 4) return false;
    const int32_t size = Checked(fileSize);

    const int32_t p = FindFrameSync(file, start, size);
    const bool analysed = p >= 0 && AnalyseFrame(file, p, size, 0, info);
    ReadTagVersions(file, size, ByteView(header), info);
    return analysed;
}

bool ReadMpegInfoAt(const File& file, const AudioVerdict& audio, MpegInfo& info) {
    const auto header = ReadBlock<10>(file, 0);
    const int64_t fileSize = file.Size();
    if (!audio.mpeg || fileSize < 4) return false;
    const int32_t size = Checked(fileSize);
    const bool analysed = AnalyseFrame(file, audio.firstFrame, size, audio.freeLength, info);
    ReadTagVersions(file, size, ByteView(header), info);
    return analysed;
}

bool ReadMpegInfo(const std::filesystem::path& path, MpegInfo& info) {
    const std::optional<File> file = File::OpenRead(path);
    return file && ReadMpegInfoFrom(*file, info);
}

}  // namespace mdlID3
