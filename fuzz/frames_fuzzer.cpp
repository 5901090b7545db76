// Drives the frame decoder and the kept-frame conversions directly, without a tag around
// them, so that every content length reaches them, down to a single byte.
//
// Each kept frame is then encoded as the writer encodes it, and, where its identifier is one
// a tag can carry, put in a tag of its own and collected again: what comes back must be the
// same content with the same format.
//
// Input: byte 0 chooses the identifier (from the list below, or, past its end, the next
// three or four input bytes as read from a tag); byte 1 holds the format a collected frame
// carries (bit 0 compressed, bit 1 encrypted, bit 2 written as ID3v2.4, bit 3 grouped),
// followed by four bytes of decompressed size, one method byte and one group byte when those
// bits ask for them; the rest is the frame content.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "mdlID3/id3v2_read.h"
#include "mdlID3/id3v2_write.h"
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

void CheckKept(const std::vector<KeptFrame>& list, const char* step) {
    for (const KeptFrame& k : list)
        if (k.Size < 1 || size_t(k.Size) > k.Data.size())
            fuzzutil::Finding(std::string(step) + ": kept frame of Size " + std::to_string(k.Size) + " holds " +
                              std::to_string(k.Data.size()) + " bytes");
}

bool CarriedByATag(const Text& id) {
    if (id.size() != 4 || id == L"SEEK") return false;
    for (wchar_t c : id)
        if (!((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))) return false;
    return true;
}

bool SameFormat(const KeptFormat& a, const KeptFormat& b, int32_t version) {
    if (a.Compressed != b.Compressed || a.Encrypted != b.Encrypted || a.Grouped != b.Grouped) return false;
    if (a.Grouped && a.Group != b.Group) return false;
    if (a.Encrypted && a.EncryptionMethod != b.EncryptionMethod) return false;
    // v2.3 has no place for the data length of an encrypted frame that is not compressed.
    if ((a.Compressed || (a.Encrypted && version != 0)) && a.DecompressedSize != b.DecompressedSize) return false;
    return true;
}

// Encodes a kept frame and collects it again from a tag that holds only it.
void EncodeAndCollect(const KeptFrame& sent, int32_t version) {
    int32_t size = 0;
    fuzzutil::Require(savecheck::Run([&] {
                          size = KeptFrameSize(sent, version);
                          return true;
                      }),
                      "KeptFrameSize");
    if (size == 0) return;  // a fault: a size the version cannot write
    std::vector<uint8_t> tag = {'I', 'D', '3', uint8_t(version ? 4 : 3), 0, 0, 0, 0, 0, 0};
    tag.resize(tag.size() + size_t(size), 0);
    int32_t written = 0;
    fuzzutil::Require(savecheck::Run([&] {
                          written = EncodeKeptFrame(MutableBytes(tag.data() + 10, size_t(size)), sent, version);
                          return true;
                      }),
                      "EncodeKeptFrame");
    if (written != size) fuzzutil::Finding("EncodeKeptFrame wrote another size than KeptFrameSize gave");
    if (ReadSizeInt(ByteView(tag.data() + 14, 4), version != 0) != size - 10)
        fuzzutil::Finding("EncodeKeptFrame wrote a wrong frame size");
    if (!CarriedByATag(sent.ID)) return;

    tag.resize(tag.size() + 4, 0);  // padding: the frame is followed by what reads as an identifier
    WriteSizeInt(int32_t(tag.size() - 10), true, MutableBytes(tag.data() + 6, 4));
    static const std::filesystem::path path = fuzzutil::ScratchDir() / "frame.tag";
    savecheck::WriteBytes(path, tag);
    auto file = File::OpenRead(path);
    if (!file) fuzzutil::Finding("cannot open the scratch file");
    std::vector<KeptFrame> collected;
    fuzzutil::Require(savecheck::Run([&] {
                          TagOutcome outcome;
                          return CollectTag(*file, 0, collected, outcome) == -1;
                      }),
                      "CollectTag");
    if (collected.size() != 1)
        fuzzutil::Finding("an encoded kept frame was collected " + std::to_string(collected.size()) + " times");
    const KeptFrame& back = collected[0];
    if (back.ID != sent.ID || back.Size != sent.Size ||
        !std::equal(back.Data.begin(), back.Data.begin() + back.Size, sent.Data.begin()) ||
        !SameFormat(sent.Format, back.Format, version))
        fuzzutil::Finding("an encoded kept frame came back changed");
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
    if (flags & 8) {
        format.Grouped = true;
        format.Group = in.byte();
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

    if (content.empty()) return 0;  // the parser keeps no empty frame
    std::vector<KeptFrame> kept;
    fuzzutil::Require(savecheck::Run([&] {
                          AddKeptFrame(kept, id, view, format);
                          return true;
                      }),
                      "AddKeptFrame");
    if (kept.size() != 1) fuzzutil::Finding("AddKeptFrame did not append exactly one entry");
    CheckKept(kept, "AddKeptFrame");

    EncodeAndCollect(kept[0], flags & 4 ? 1 : 0);
    return 0;
}
