#include "id3v2_read.h"

#include <array>

#include "kept_frames.h"
#include "primitives.h"

namespace mdlID3 {

int32_t LeadingTagSize(const File& file, int32_t offset) {
    std::array<uint8_t, 10> header{};
    file.ReadAt(offset, header);  // bytes past the end read as zero: no signature
    if (BytesToText(ByteView(header.data(), 3), kLatin1, true) != L"ID3") return 0;
    int32_t n = CheckedAdd(ReadSizeInt(ByteView(header.data() + 6, 4), true), 10);
    if (header[3] >= 4 && (header[5] & 0x10) != 0) n = CheckedAdd(n, 10);  // v2.4 footer
    return n;
}

// Filled in with the frame table, the decoder and the parser.
void GetV2Field(int32_t, const ID3v2Tag&, Text& outID, Text& outValue) { outID.clear(), outValue.clear(); }
Text UpgradeFrameID(const Text& id) { return id; }
Text DecodeFrameText(ByteView, const Text&) { return {}; }
int32_t ParseID3v2Tag(const File&, int32_t, ID3v2Tag&, bool) { return -1; }
bool ReadID3v2(const std::filesystem::path&, ID3v2Tag&) { return false; }

}  // namespace mdlID3
