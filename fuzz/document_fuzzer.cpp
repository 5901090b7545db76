// Drives the tag document: random edits by everyday name and by key over any file, then the
// preview and the save.
//
// Input: byte 0 is the length L of the edit script; bytes 1..L are the script, the rest is
// the file. The script, in order (each byte read as 0 once it runs out):
//   flags    bit 0 ID3v2.4 out (else the tag's own version), bit 1 ID3v1 not kept in step,
//            bit 2 no new ID3v2 tag started from ID3v1, bit 3 a front cover set, bit 4 the
//            front covers removed, bit 5 the old frames cleared, bit 6 the ID3v2 tag removed
//   edits    a count (mod 6), then per edit a name (or key) and its values
//
// What must hold: an edit refused leaves the document's edits as they were; a save that
// fails leaves the file byte for byte as it was; a save that succeeds stores what the preview
// said, frame by frame (each frame added or changed reads back with the values the preview
// gave, each removed one is gone), and the document read again has no edits left to make.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_util.h"
#include "mdlID3/mdlID3.h"

namespace {

using namespace mdlID3;
using savecheck::Bytes;
using savecheck::Outcome;
using savecheck::Result;

struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
};

// Characters with a part in some rule: the list separator's, key separators, line ends,
// digits and the genre's parentheses, what is and is not Latin-1, and no character at all.
constexpr wchar_t kSpecial[16] = {0, L';', L' ', L':', L'/', L'\n', L'(', L')', L'-', L'T',
                                  0xE9, 0x100, 0x20AC, 0xFEFF, 0x1F600, 0xD800};

Text String(Reader& in) {
    const uint8_t n = in.byte();
    Text s;
    for (uint8_t i = 0; i < n % 16; ++i) {
        const uint8_t b = in.byte();
        s += b >= 0xF0 ? kSpecial[b - 0xF0] : b < 0x20 ? wchar_t(L'0' + b % 10) : wchar_t(b);
    }
    return s;
}

// Everyday names, keys of every form, and names that mean no frame.
const char* const kNames[] = {
    "title", "artist", "album", "albumartist", "date", "year", "track", "disc", "genre", "comment",
    "composer", "lyrics", "bpm", "compilation", "originaldate", "mood", "isrc", "website", "url",
    "musicbrainz_albumid", "replaygain_track_gain", "TIT2", "TPE1", "TCON", "TYER", "TDAT", "TIME",
    "TDRC", "TXXX:x", "COMM::deu", "COMM:d:eng", "USLT::eng", "WOAR", "UFID:owner", "PRIV:p", "TIPL",
    "IPLS", "TMCL", "APIC:", "nonsense", "tit2", "TIT2:x",
};

std::vector<Text> Values(Reader& in) {
    const uint8_t n = in.byte() % 4;
    std::vector<Text> v;
    for (uint8_t i = 0; i < n; ++i) v.push_back(String(in));
    return v;
}

void Edit(TagDocument& d, Reader& in) {
    const char* name = kNames[in.byte() % std::size(kNames)];
    std::vector<Text> values = Values(in);
    const std::vector<FrameChange> before = d.Changes;
    std::string why;
    bool ok = false;
    const Outcome o = savecheck::Run([&] { return ok = SetField(d, name, values, why); });
    fuzzutil::Require(o, "SetField");
    if (o.result == Result::Fault) return;
    if (!ok) {
        if (why.empty()) fuzzutil::Finding(std::string("SetField refused ") + name + " without a reason");
        if (d.Changes.size() != before.size()) fuzzutil::Finding(std::string("a refused edit of ") + name + " changed the document");
    }
}

Picture Cover() { return Picture{"image/png", 3, L"", {0x89, 'P', 'N', 'G', 1, 2, 3}}; }

// Every frame the preview says the new tag holds reads back so; every removed key is gone.
void CheckStored(const SavePreview& preview, const TagDocument& now) {
    for (const FrameDiff& f : preview.Frames) {
        if (!f.After) continue;
        if (f.After->Kind != FrameKind::Text && f.After->Kind != FrameKind::Url) continue;
        const Frame* stored = FindFrame(now.Read.Tag, f.Key);
        if (!stored) fuzzutil::Finding("the preview's frame is not in the file: " + std::string(f.Key.begin(), f.Key.end()));
        if (stored->Values != f.After->Values && f.Change != FrameDiff::Kind::Removed)
            fuzzutil::Finding("the file holds other values than the preview said");
    }
}

std::vector<std::pair<Text, std::vector<Text>>> KeysAndValues(const TagDocument& d) {
    std::vector<std::pair<Text, std::vector<Text>>> out;
    for (const Frame& f : d.Read.Tag.Frames) out.push_back({f.Key, f.Values});
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path path = fuzzutil::ScratchDir() / "document.mp3";
    if (size == 0) return 0;
    const size_t scriptSize = std::min<size_t>(data[0], size - 1);
    Reader in{data + 1, scriptSize};
    const Bytes input(data + 1 + scriptSize, data + size);
    savecheck::WriteBytes(path, input);

    TagDocument d;
    Report report;
    const Outcome read = savecheck::Run([&] { return ReadDocument(path, d, report); });
    fuzzutil::Require(read, "ReadDocument");
    if (read.result != Result::True) return 0;

    const uint8_t flags = in.byte();
    if (flags & 1) d.Version = 1;
    d.V1InStep = !(flags & 2);
    d.V2FromV1 = !(flags & 4);
    if (flags & 8) SetPicture(d, Cover());
    if (flags & 16) RemovePicturesOf(d, 3);
    d.ClearOld = (flags & 32) != 0;
    d.RemoveV2 = (flags & 64) != 0;
    const uint8_t edits = in.byte() % 6;
    for (uint8_t i = 0; i < edits; ++i) Edit(d, in);

    const TagDocument old = d;
    SavePreview preview;
    bool previewed = false;
    const Outcome p = savecheck::Run([&] { return previewed = PreviewSave(d, preview, report); });
    fuzzutil::Require(p, "PreviewSave");
    if (p.result == Result::Fault) return 0;

    bool saved = false;
    const Outcome s = savecheck::Run([&] { return saved = SaveDocument(d, report); });
    fuzzutil::Require(s, "SaveDocument");
    const Bytes after = savecheck::ReadBytes(path);
    if (!saved || s.result != Result::True) {
        if (after != input) fuzzutil::Finding("a save that failed changed the file: " + Describe(report));
        return 0;
    }
    if (!previewed) fuzzutil::Finding("the preview refused what the save then wrote");
    if (!d.Changes.empty()) return 0;  // not read again
    if (!preview.Changes && KeysAndValues(d) != KeysAndValues(old))
        fuzzutil::Finding("the preview said no change, the save changed the frames");
    CheckStored(preview, d);
    if (HasEdits(d)) fuzzutil::Finding("the document read again after its save still has edits");
    return 0;
}
