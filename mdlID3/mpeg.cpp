#include "mpeg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "file_reads.h"
#include "id3v2_read.h"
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

// Fills what the frame header at p and the first frame tell; false for a reserved version
// or layer, which ends the analysis: the first sync decides, no later one is tried.
bool AnalyseFrame(const File& file, int32_t p, int32_t size, MpegInfo& info) {
    const auto front = ReadBlock<kFrameFront>(file, p);
    const ByteView h = ByteView(front).first(4);

    const VersionRow& version = kVersions[(h[1] >> 3) & 3];
    if (version.text == nullptr) return false;
    info.Version = version.text;
    const int32_t layerBits = (h[1] >> 1) & 3;
    if (layerBits == 0) return false;
    const int32_t layer = 4 - layerBits;
    info.Version += L" layer " + std::to_wstring(layer);

    info.UsesCRC = (h[1] & 1) == 0;
    const uint8_t mode = h[3] >> 6;
    info.ChannelMode = kChannelModes[mode];
    info.Frequency = kBaseSampleRates[(h[2] >> 2) & 3] / version.rateDivisor;

    const int32_t samplesPerFrame = kSamplesPerFrame[version.family][layer - 1];
    const VbrCounts vbr = ReadVbrCounts(ByteView(front), mode == kMono ? version.sideInfoMono : version.sideInfo);
    if (vbr.frames != 0 && vbr.bytes != 0) {
        info.IsVBR = true;
        // Evaluated left to right, as the figures are defined.
        info.Bitrate = Rounded(double(vbr.bytes) / vbr.frames / samplesPerFrame / 125 * info.Frequency);
        if (info.Frequency != 0) info.Duration = Rounded(double(vbr.frames) / info.Frequency * samplesPerFrame);
    } else {
        info.IsVBR = false;
        const int32_t index = h[2] >> 4;
        const int32_t kbps = kBitrates[kBitrateRow[version.family][layer - 1]][index];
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

}  // namespace

int32_t FindFrameSync(const File& file, int32_t start, int32_t size, int32_t blockSize) {
    if (blockSize < 1) throw std::invalid_argument("FindFrameSync: block size below 1");
    // start is examined even past size - 4: its bytes beyond the end read as zero.
    const int64_t last = std::max<int64_t>(start, int64_t{size} - 4);
    // Not zeroed first: every read fills what it is given, zeros past the end included.
    std::unique_ptr<uint8_t[]> buffer;
    size_t capacity = 0;
    int64_t block = std::min(blockSize, kSyncScanFirstBlock);
    for (int64_t b = start; b <= last; b += block, block = blockSize) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(block, last - b + 1));
        // One byte more than the positions of a block, so that a sync across its edge is seen.
        if (capacity < n + 1) {
            capacity = std::max(n + 1, static_cast<size_t>(block) + 1);
            buffer = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        }
        file.ReadAt(b, MutableBytes(buffer.get(), n + 1));
        const ByteView view(buffer.get(), n + 1);
        const ByteView positions = view.first(n);
        // Junk in front of the audio rarely holds 0xFF: searching for it keeps the scan near
        // the speed of the reads.
        for (size_t i = NextFF(positions, 0); i < n; i = NextFF(positions, i + 1))
            if (view[i + 1] >= 0xE0) return Checked(b + static_cast<int64_t>(i));
    }
    return -1;
}

bool ReadMpegInfoFrom(const File& file, MpegInfo& info) {
    // Taken first, while the file's read-ahead still holds its start: the scan and the
    // ID3v1 block move it on.
    const auto header = ReadBlock<10>(file, 0);
    // Only the one tag at the start is skipped; audio behind a second tag is scanned for.
    const int32_t start = LeadingTagSize(file, 0);
    const int64_t fileSize = file.Size();
    if (fileSize < 4) return false;
    const int32_t size = Checked(fileSize);

    const int32_t p = FindFrameSync(file, start, size);
    const bool analysed = p >= 0 && AnalyseFrame(file, p, size, info);
    ReadTagVersions(file, size, ByteView(header), info);
    return analysed;
}

bool ReadMpegInfo(const std::filesystem::path& path, MpegInfo& info) {
    const std::optional<File> file = File::OpenRead(path);
    return file && ReadMpegInfoFrom(*file, info);
}

}  // namespace mdlID3
