// Compressed frames in a whole file: every read and save that looks into them must stay within
// bounded memory, whatever the frame claims and however far its stream inflates.
//
// Input: byte 0 chooses the frame's identifier; byte 1 the form (bit 0 ID3v2.4, bit 1 the
// stream given as it stands rather than made by zlib from the rest, bits 2-3 how many
// megabytes of copies of the rest the made stream inflates to (more than the module inflates
// for a conversion), bit 6 a second frame: a title to change, bit 7 a grouped frame); bytes 2-5 the size the frame claims once inflated
// (big-endian); the rest is the stream or what it is made of.
//
// The fuzz script's limits are the check: no allocation above 64 MB, 512 MB in all. Beside
// them: the read gives true on the file, and a save either fails leaving the file as it was or
// reads back with the title it set.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builders.h"
#include "fuzz_util.h"
#include "mdlID3/mdlID3.h"

namespace {

using namespace mdlID3;
using savecheck::Bytes;

const char* const kIDs[] = {"TIT2", "TXXX", "COMM", "USLT", "APIC", "TDRC", "TCON", "PRIV", "GEOB", "SYLT", "USER", "TPE1"};

// A zlib stream that inflates to megabytes copies of unit (at least one byte), made a block at
// a time so that the input itself is never held whole.
Bytes Deflated(const Bytes& unit, int megabytes) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) fuzzutil::Finding("deflateInit");
    Bytes block;
    while (block.size() < 65536) block.insert(block.end(), unit.begin(), unit.end());
    const size_t total = megabytes == 0 ? unit.size() : size_t(megabytes) << 20;
    Bytes out(64 * 1024);
    Bytes stream;
    for (size_t done = 0; done < total;) {
        const size_t n = std::min(block.size(), total - done);
        done += n;
        z.next_in = const_cast<Bytef*>(block.data());
        z.avail_in = static_cast<uInt>(n);
        const int flush = done == total ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            stream.insert(stream.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return stream;
}

Bytes Tagged(int version, const std::string& id, uint32_t claimed, const Bytes& stream, bool grouped, bool title) {
    // v2.3: the decompressed size in front of the stream, format flag 0x80 (0x20 grouped);
    // v2.4: the data length indicator 0x01 with compression 0x08 (0x40 grouped).
    const Bytes size = version == 4 ? builders::Synchsafe(claimed & 0x0FFFFFFF) : builders::Plain32(claimed);
    // v2.3 stands the size before the group byte, v2.4 the group byte before the size.
    Bytes content;
    if (version == 3) content.insert(content.end(), size.begin(), size.end());
    if (grouped) content.push_back(7);
    if (version == 4) content.insert(content.end(), size.begin(), size.end());
    content.insert(content.end(), stream.begin(), stream.end());
    const uint8_t flags = version == 4 ? uint8_t(0x08 | 0x01 | (grouped ? 0x40 : 0)) : uint8_t(0x80 | (grouped ? 0x20 : 0));
    std::vector<Bytes> frames;
    if (title) frames.push_back(version == 4 ? builders::Frame24("TIT2", builders::Latin1Text("t")) : builders::Frame23("TIT2", builders::Latin1Text("t")));
    frames.push_back(version == 4 ? builders::Frame24(id, content, flags) : builders::Frame23(id, content, flags));
    return testutil::Concat({builders::Tag(uint8_t(version), frames, 64), builders::MpegFrames(4)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path path = fuzzutil::ScratchDir() / "compressed.mp3";
    if (size < 6) return 0;
    const std::string id = kIDs[data[0] % std::size(kIDs)];
    const uint8_t form = data[1];
    const uint32_t claimed = uint32_t(data[2]) << 24 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 8 | data[5];
    Bytes rest(data + 6, data + size);
    if (!(form & 2) && rest.empty()) rest.push_back('x');
    const Bytes stream = form & 2 ? rest : Deflated(rest, (form >> 2) & 0x03);
    const int version = form & 1 ? 4 : 3;
    const Bytes file = Tagged(version, id, claimed, stream, (form & 0x80) != 0, (form & 0x40) != 0);
    savecheck::WriteBytes(path, file);

    FileTags tags;
    Report report;
    const savecheck::Outcome read = savecheck::Run([&] { return ReadFileTagsEx(path, tags, report); });
    fuzzutil::Require(read, "ReadFileTagsEx");
    const savecheck::Outcome pictures =
        savecheck::Run([&] { return ReadFileTagsEx(path, tags, report, ReadOptions{.Pictures = true}); });
    fuzzutil::Require(pictures, "ReadFileTagsEx with pictures");

    // A save in the other version looks into the frame to re-encode it for ID3v2.3.
    TagDocument d;
    if (savecheck::Run([&] { return ReadDocument(path, d, report); }).result != savecheck::Result::True) return 0;
    d.Version = version == 4 ? 0 : 1;
    std::string why;
    if (!SetField(d, "title", {L"New"}, why)) fuzzutil::Finding("the title refused: " + why);
    SavePreview preview;
    fuzzutil::Require(savecheck::Run([&] { return PreviewSave(d, preview, report); }), "PreviewSave");
    bool saved = false;
    const savecheck::Outcome s = savecheck::Run([&] { return saved = SaveDocument(d, report); });
    fuzzutil::Require(s, "SaveDocument");
    const Bytes after = savecheck::ReadBytes(path);
    if (!saved && after != file) fuzzutil::Finding("a save that failed changed the file: " + Describe(report));
    if (saved && d.Changes.empty() && FieldValues(d, "title") != std::vector<Text>{L"New"})
        fuzzutil::Finding("the saved title does not read back");
    return 0;
}
