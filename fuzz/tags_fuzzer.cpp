// Reads the input as a file through one open (ReadFileTagsEx), with and without the
// pictures' bytes, and holds it to the separate reads it stands for: each Has is what
// ReadID3v1, ReadID3v2 and ReadMpegInfo give, and each record holds what they fill; the
// listing is ReadID3v2Frames'; the frames read with pictures are those read without, their
// pictures' bytes added, and those bytes are ReadPictures'. FindFrame finds every frame's key.
// A fault is allowed where the separate reads fault too. Then the read runs once more with
// one of its file operations failing: it must say so (IOError) and leave the caller's
// record as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "mdlID3/file.h"
#include "mdlID3/mpeg.h"

namespace {

using namespace mdlID3;
using savecheck::Outcome;
using savecheck::Result;

bool SameV1(const ID3v1Tag& a, const ID3v1Tag& b) {
    for (const V1Field& f : V1Fields())
        if (a.*(f.Member) != b.*(f.Member)) return false;
    return true;
}

bool SameV2(const ID3v2Tag& a, const ID3v2Tag& b) {
    for (const V2Field& f : V2Fields())
        if (a.*(f.Member) != b.*(f.Member)) return false;
    return true;
}

bool SameAudio(const MpegInfo& a, const MpegInfo& b) {
    return a.Version == b.Version && a.UsesCRC == b.UsesCRC && a.Bitrate == b.Bitrate && a.Frequency == b.Frequency &&
           a.IsVBR == b.IsVBR && a.ChannelMode == b.ChannelMode && a.Copyrighted == b.Copyrighted &&
           a.Original == b.Original && a.Emphasis == b.Emphasis && a.Duration == b.Duration &&
           a.V1Version == b.V1Version && a.V2Version == b.V2Version && a.FileSize == b.FileSize;
}

bool SameListing(const std::vector<ID3v2Frame>& a, const std::vector<ID3v2Frame>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].ID != b[i].ID || a[i].Description != b[i].Description || a[i].Language != b[i].Language ||
            a[i].Size != b[i].Size || a[i].Modelled != b[i].Modelled)
            return false;
    return true;
}

// Every part of a frame but the picture's bytes.
bool SameFrame(const Frame& a, const Frame& b) {
    return a.ID == b.ID && a.Key == b.Key && a.Status == b.Status && a.Kind == b.Kind && a.Description == b.Description &&
           a.Language == b.Language && a.Values == b.Values && a.Image.MimeType == b.Image.MimeType &&
           a.Image.Type == b.Image.Type && a.Image.Description == b.Image.Description && a.Data == b.Data &&
           a.Compressed == b.Compressed && a.Encrypted == b.Encrypted && a.Size == b.Size;
}

// The separate reads, each on its own as the window calls them.
struct Separate {
    Outcome v1, v2, frames, mpeg, pictures;
    ID3v1Tag v1Tag;
    ID3v2Tag v2Tag;
    std::vector<ID3v2Frame> listing;
    MpegInfo audio;
    std::vector<Picture> pictureList;
    // Where the audio verdict finds a run of frames, the one-open read describes the audio
    // from that run, which the pinned ReadMpegInfo (its first sync) need not begin with.
    bool verdictAudio = false;
    bool hasVerdictAudio = false;
    MpegInfo fromVerdict;
    bool faulted() const {
        for (const Outcome* o : {&v1, &v2, &frames, &mpeg, &pictures})
            if (o->result != Result::True && o->result != Result::False) return true;
        return false;
    }
};

Separate ReadSeparately(const std::filesystem::path& path) {
    Separate s;
    s.v1 = savecheck::Run([&] { return ReadID3v1(path, s.v1Tag); });
    s.v2 = savecheck::Run([&] { return ReadID3v2(path, s.v2Tag); });
    s.frames = savecheck::Run([&] { return ReadID3v2Frames(path, s.listing); });
    s.mpeg = savecheck::Run([&] { return ReadMpegInfo(path, s.audio); });
    s.pictures = savecheck::Run([&] { return ReadPictures(path, s.pictureList); });
    for (const Outcome* o : {&s.v1, &s.v2, &s.frames, &s.mpeg, &s.pictures})
        fuzzutil::Require(*o, "a separate read");
    (void)savecheck::Run([&] {
        const std::optional<File> file = File::OpenRead(path);
        if (!file) return false;
        const AudioVerdict verdict = ExamineAudioFrom(*file);
        if (verdict.mpeg) {
            // One that cannot be described from that run is described as ReadMpegInfo does.
            try {
                s.fromVerdict = MpegInfo{};
                s.hasVerdictAudio = ReadMpegInfoAt(*file, verdict, s.fromVerdict);
                s.verdictAudio = true;
            } catch (const OverflowFault&) {
            }
        }
        return true;
    });
    return s;
}

void CheckAgainst(const Separate& s, const FileTags& t, const FileTags& withPictures) {
    if (t.HasV1 != (s.v1.result == Result::True) || (t.HasV1 && !SameV1(t.V1, s.v1Tag)))
        fuzzutil::Finding("ReadFileTagsEx and ReadID3v1 read the ID3v1 tag apart");
    if (t.HasV2 != (s.v2.result == Result::True) || !SameV2(t.V2, s.v2Tag))
        fuzzutil::Finding("ReadFileTagsEx and ReadID3v2 read the ID3v2 fields apart");
    if (s.verdictAudio ? t.HasAudio != s.hasVerdictAudio || !SameAudio(t.Audio, s.fromVerdict)
                       : t.HasAudio != (s.mpeg.result == Result::True) || !SameAudio(t.Audio, s.audio))
        fuzzutil::Finding("ReadFileTagsEx and ReadMpegInfo read the audio apart");
    if (s.frames.result == Result::True && !SameListing(t.Frames, s.listing))
        fuzzutil::Finding("ReadFileTagsEx and ReadID3v2Frames list the frames apart");
    if (s.frames.result == Result::True && t.Tag.Frames.size() != s.listing.size())
        fuzzutil::Finding("the tag as frames holds another number of frames than the listing");

    if (withPictures.Tag.Version != t.Tag.Version || withPictures.Tag.Frames.size() != t.Tag.Frames.size())
        fuzzutil::Finding("the pictures' bytes changed which frames were read");
    for (size_t i = 0; i < t.Tag.Frames.size(); ++i) {
        const Frame& f = t.Tag.Frames[i];
        if (!SameFrame(f, withPictures.Tag.Frames[i])) fuzzutil::Finding("the pictures' bytes changed frame " + std::to_string(i));
        if (!f.Image.Data.empty()) fuzzutil::Finding("a picture's bytes were read although not asked for");
        const Frame* found = FindFrame(t.Tag, f.Key);
        if (!found || found->Key != f.Key) fuzzutil::Finding("FindFrame does not find the key of frame " + std::to_string(i));
    }
    // ReadPictures leaves out pictures given by URL and frames too short for a type: its
    // list is what is left of the pictures of the leading tags, in their order.
    if (s.frames.result == Result::True) {
        size_t next = 0;
        for (const Frame& f : withPictures.Tag.Frames) {
            if (next == s.pictureList.size()) break;
            const Picture& p = s.pictureList[next];
            if (f.Kind == FrameKind::Picture && f.Image.Type == p.Type && f.Image.MimeType == p.MimeType &&
                f.Image.Description == p.Description && f.Image.Data == p.Data)
                ++next;
        }
        if (next != s.pictureList.size()) fuzzutil::Finding("ReadFileTagsEx and ReadPictures read the pictures apart");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path path = fuzzutil::ScratchDir() / "tags.mp3";
    savecheck::WriteBytes(path, data, size);
    const Separate separate = ReadSeparately(path);

    FileTags tags, withPictures;
    Report report, pictureReport;
    const Outcome o = savecheck::Run([&] { return ReadFileTagsEx(path, tags, report); });
    const Outcome p = savecheck::Run([&] { return ReadFileTagsEx(path, withPictures, pictureReport, ReadOptions{.Pictures = true}); });
    fuzzutil::Require(o, "ReadFileTagsEx");
    fuzzutil::Require(p, "ReadFileTagsEx with pictures");
    if (o.result != p.result) fuzzutil::Finding("ReadFileTagsEx ends otherwise when asked for the pictures");
    if (o.result == Result::False) fuzzutil::Finding("ReadFileTagsEx failed on a readable file: " + Describe(report));
    if (o.result != Result::True) {
        if (report.status != Status::Fault) fuzzutil::Finding("a fault of ReadFileTagsEx reported as " + Describe(report));
        // One open reads what the separate reads read; a fault of its own is a finding.
        if (!separate.faulted()) fuzzutil::Finding("ReadFileTagsEx faulted where every separate read ended: " + o.what);
        return 0;
    }
    if (!Succeeded(report)) fuzzutil::Finding("ReadFileTagsEx gave true with the report " + Describe(report));
    CheckAgainst(separate, tags, withPictures);

    // One operation failing: an IOError, and the caller's record untouched. A file opened
    // for reading answers every size asked after the open from the open's own fstat, with no
    // system call that could fail; those asks are passed over.
    int32_t ops = 0, stats = 0;
    const auto failable = [&stats](FileOp op) { return op != FileOp::Stat || ++stats == 1; };
    SetFileHook([&](FileOp op) { return ops += failable(op), true; });
    FileTags counted;
    (void)savecheck::Run([&] { return ReadFileTagsEx(path, counted, report); });
    SetFileHook({});
    if (ops == 0) return 0;
    const int32_t fail = int32_t(fuzzutil::Hash(data, size) % uint32_t(ops));
    int32_t seen = 0;
    stats = 0;
    FileTags untouched;
    untouched.V1.Title = L"as it was";
    SetFileHook([&](FileOp op) { return !failable(op) || seen++ != fail; });
    const Outcome f = savecheck::Run([&] { return ReadFileTagsEx(path, untouched, report); });
    SetFileHook({});
    fuzzutil::Require(f, "ReadFileTagsEx with a failing file operation");
    const std::string which = "with file operation " + std::to_string(fail) + " of " + std::to_string(ops) + " failing, ";
    if (f.result == Result::True) fuzzutil::Finding(which + "ReadFileTagsEx succeeded");
    if (f.result == Result::False && report.status != Status::IOError)
        fuzzutil::Finding(which + "ReadFileTagsEx reported " + Describe(report));
    if (untouched.V1.Title != L"as it was" || untouched.HasV2 || !untouched.Tag.Frames.empty())
        fuzzutil::Finding(which + "ReadFileTagsEx changed the caller's record");
    return 0;
}
