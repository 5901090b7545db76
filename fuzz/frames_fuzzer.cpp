// Drives the frame decoder and the kept-frame conversions directly, without a tag around
// them, so that every content length reaches them, down to a single byte.
//
// Input: byte 0 chooses the identifier (from the list below, or, past its end, the next
// three or four input bytes as read from a tag); byte 1 holds the format a collected frame
// carries (bit 0 compressed, bit 1 encrypted, bit 2 written as ID3v2.4), followed by four
// bytes of decompressed size and one method byte when those bits ask for them; the rest is
// the frame content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "mdlID3/kept_frames.h"
#include "mdlID3/primitives.h"

namespace {

using namespace mdlID3;

// The identifiers whose content some code path interprets: the decoder's layouts, the
// conversions of kept frames, the renames of ID3v2.4 output, and a few it only carries.
const wchar_t* const kIDs[] = {
    L"TIT2", L"TPE1", L"TALB", L"TYER", L"TDRC", L"TDRL", L"TCON", L"TRCK", L"TXXX", L"TXX", L"TT2", L"TCO",
    L"COMM", L"COM ", L"COM", L"USLT", L"ULT", L"WXXX", L"WXX", L"WOAR", L"WAR", L"SEEK", L"PIC", L"LNK",
    L"APIC", L"LINK", L"TDOR", L"TOR", L"TORY", L"TIPL", L"IPL", L"IPLS", L"CRM", L"PRIV", L"UFID", L"GEOB",
    L"T", L"W", L"", L"T\u0000\u0000\u0000",
};
constexpr size_t kIDCount = sizeof kIDs / sizeof kIDs[0];

struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    bool has(size_t n) const { return n <= size - pos; }
    uint8_t byte() { return has(1) ? data[pos++] : 0; }
};

void CheckKept(const char* step) {
    for (const KeptFrame& k : KeptFrames)
        if (k.Size < 1 || size_t(k.Size) > k.Data.size())
            fuzzutil::Finding(std::string(step) + ": kept frame of Size " + std::to_string(k.Size) + " holds " +
                              std::to_string(k.Data.size()) + " bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const uint8_t choice = in.byte();
    Text id;
    if (choice < kIDCount) {
        id = kIDs[choice];
    } else {
        const size_t n = choice % 2 ? 3 : 4;
        if (!in.has(n)) return 0;
        id = BytesToText(ByteView(data + in.pos, n), kLatin1, false);
        in.pos += n;
    }
    const uint8_t flags = in.byte();
    KeptFormat format;
    if (flags & 1) {
        format.Compressed = true;
        int32_t s = 0;
        for (int i = 0; i < 4; ++i) s = (s << 8) | in.byte();
        format.DecompressedSize = s & 0x7FFFFFFF;
    }
    if (flags & 2) {
        format.Encrypted = true;
        format.EncryptionMethod = in.byte();
    }
    // An exact copy on the heap: a read one byte past the content is caught by the sanitizer
    // even where a ByteView check is missing.
    const std::vector<uint8_t> content(data + in.pos, data + size);
    const ByteView view(content.data(), content.size());

    fuzzutil::Require(savecheck::Run([&] {
                          (void)DecodeFrameText(view, id);
                          return true;
                      }),
                      "DecodeFrameText");

    KeptFrames.clear();
    if (content.empty()) return 0;  // the parser keeps no empty frame
    fuzzutil::Require(savecheck::Run([&] {
                          AddKeptFrame(id, view, format);
                          return true;
                      }),
                      "AddKeptFrame");
    if (KeptCount() != 1) fuzzutil::Finding("AddKeptFrame did not append exactly one entry");
    CheckKept("AddKeptFrame");

    // Indexes outside the list change nothing.
    const KeptFrame before = KeptFrames[0];
    fuzzutil::Require(savecheck::Run([&] {
                          UpgradeKeptFrame(-1);
                          UpgradeKeptFrame(1);
                          UpgradeKeptFrame(INT32_MIN);
                          return true;
                      }),
                      "UpgradeKeptFrame");
    if (KeptFrames[0].ID != before.ID || KeptFrames[0].Size != before.Size || KeptFrames[0].Data != before.Data)
        fuzzutil::Finding("UpgradeKeptFrame changed an entry it was not asked to");
    return 0;
}
