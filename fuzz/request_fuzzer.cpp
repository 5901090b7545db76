// Saves through the one request of both tag kinds (SaveFile): frames set and removed by key,
// pictures set and removed by type, the ID3v1 block kept, written or removed, the ID3v2 tag
// kept, written or removed, with or without the record's fields, over any file.
//
// Input: byte 0 is the length L of the request; bytes 1..L are the request, decoded below;
// the rest is the file. The request's bytes, in order (each read as 0 once they run out):
//   flags    bits 0-1 the ID3v1 action, bits 2-3 the ID3v2 action (0 keep, 1 write, 2 remove,
//            3 write), bit 4 ID3v2.4, bit 5 clear the old frames, bit 6 tag a file that is
//            not MPEG audio, bit 7 with the record's fields
//   more     bit 0 a second name linked to the file (the save then changes it where it
//            stands), bits 1-3 the size of the caller's block, 1 to 7 bytes, bits 4-5 how
//            many RemovedFields, bit 6 the ID3v1 fields from the input rather than fixed
//            ones, bit 7 the caller's block given (else the save uses its own)
//   changes  a count (mod 5), then per change a key and its values (see Key, Values)
//   pictures a count (mod 3), then per picture MIME type, type, description, data
//   removals a count (mod 3), then per removal a picture type (255: every picture)
//   fields   RemovedFields, then the ID3v1 fields when asked for
//
// What must hold: a save that fails leaves the file byte for byte as it was, and leaves
// nothing beside it. A save that succeeds leaves the bytes between the tags as they were,
// between the new ID3v2 tag and the ID3v1 block the request asked for; the file reads again
// through ReadFileTagsEx; every text frame set by key reads back by that key with the values
// set, every key removed finds no frame; no frame marked for discarding when the tag is
// altered survives a changed tag; the same request again changes nothing. Last, the request
// runs once more with one of its file operations failing: the file is then the old one, or
// the one the save makes.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "mdlID3/frame_layout.h"
#include "mdlID3/frame_table.h"
#include "mdlID3/id3v1.h"
#include "mdlID3/primitives.h"
#include "mdlID3/tag_location.h"

namespace {

using namespace mdlID3;
using savecheck::Bytes;

struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
};

// Characters with a part in some rule: separators of keys and lists, line ends, what is
// and is not Latin-1 or CP1252, the byte-order marks, a character outside the BMP, and two
// values that are no characters at all.
constexpr wchar_t kSpecial[16] = {0, L'/', L':', L'\n', L'\r', 0x80, 0x9F, 0xA0, 0xFF, 0x100, 0x20AC, 0x2603,
                                  0xFEFF, 0xFFFE, 0x1F600, 0xD800};

wchar_t CharOf(uint8_t b) {
    if (b >= 0xF0) return kSpecial[b - 0xF0];
    return b == 0 ? L' ' : wchar_t(b);
}

// A count byte, then as many characters. A count of 0xC0 or more repeats the characters,
// so that a short input can ask for a frame larger than the old tag's room.
Text String(Reader& in) {
    const uint8_t n = in.byte();
    Text s;
    for (uint8_t i = 0; i < n % 20; ++i) s += CharOf(in.byte());
    if (n >= 0xC0 && !s.empty()) {
        const Text once = s;
        for (int i = 0; i < (n - 0xBF) * 20; ++i) s += once;
    }
    return s;
}

// Keys of every form: plain identifiers, described and language-bound keys, the pairs that
// ID3v2.3 and 2.4 name apart, the date frames, kinds that cannot be set from text, and keys
// that name no frame.
const wchar_t* const kKeys[] = {
    L"TIT2", L"TPE1", L"TALB", L"TCON", L"TRCK", L"TCOM", L"TIT3", L"TLEN", L"TSSE", L"TXXX", L"TXXX:",
    L"TXXX:MusicBrainz Album Id", L"TXXX:REPLAYGAIN_TRACK_GAIN", L"COMM", L"COMM::eng", L"COMM::deu",
    L"COMM:iTunNORM:eng", L"COMM:desc:", L"USLT::eng", L"USLT:x:fra", L"WOAR", L"WCOM", L"WXXX:", L"WXXX:link",
    L"PRIV:owner", L"PRIV:WM/MediaClassPrimaryID", L"UFID:http://musicbrainz.org", L"TDRC", L"TYER", L"TDAT",
    L"TIME", L"TDOR", L"TORY", L"TIPL", L"IPLS", L"TMCL", L"APIC:", L"MCDI", L"GEOB:x", L"SEEK", L"ABC", L"tit2",
    L"TIT2:x", L"COMM:x:english", L"T", L"TXX",
};
constexpr size_t kKeyCount = std::size(kKeys);
// Identifiers that a description from the input is put behind.
const wchar_t* const kDescribed[] = {L"TXXX", L"COMM", L"USLT", L"WXXX", L"PRIV", L"UFID", L"APIC", L"TIT2"};

// A key from the table; one of the described identifiers with a description (and for COMM
// and USLT perhaps a language) from the input; or any string.
Text Key(Reader& in) {
    const uint8_t k = in.byte();
    if (k < kKeyCount) return kKeys[k];
    if (k < 0xC0) return Text(kDescribed[k % std::size(kDescribed)]) + L":" + String(in);
    return String(in);
}

std::vector<Text> Values(Reader& in) {
    std::vector<Text> values(in.byte() % 4);  // none: the frame goes
    for (Text& v : values) v = String(in);
    return values;
}

Picture PictureOf(Reader& in) {
    // A MIME type holding a NUL cannot be written.
    static const std::string kMime[] = {"image/jpeg", "image/png", "", "-->", "PNG", std::string("im\0g", 4)};
    Picture p;
    p.MimeType = kMime[in.byte() % std::size(kMime)];
    const uint8_t type = in.byte();
    p.Type = type == 0xFE ? 256 : type == 0xFD ? -2 : type;  // the two out of range
    p.Description = String(in);
    const uint8_t n = in.byte();
    // The data as a JPEG would begin, then repeated input bytes; n 0 gives none.
    if (n > 0) p.Data = {0xFF, 0xD8, 0xFF, 0xE0};
    const uint8_t fill = in.byte();
    p.Data.resize(size_t(n) * 37, fill);
    return p;
}

// Identifiers of RemovedFields, as GetV2Field names them, and one it does not.
const wchar_t* const kRemoved[] = {L"COMM", L"TIT2", L"TYER", L"TDRC", L"TPE1", L"WXXX", L"TXXX", L"XXXX"};

ID3v1Tag V1Of(Reader& in, bool fromInput) {
    if (!fromInput) return savecheck::SaveV1Record();
    ID3v1Tag t;
    for (Text* f : {&t.Title, &t.Artist, &t.Album, &t.Year, &t.Comment, &t.Track, &t.Genre}) *f = String(in);
    return t;
}

struct Decoded {
    SaveRequest request;
    bool linked = false;
    std::vector<uint8_t> block;  // the caller's block for copies and moves; empty: none
};

Decoded Decode(const uint8_t* data, size_t size) {
    Reader in{data, size};
    Decoded d;
    SaveRequest& r = d.request;
    const uint8_t flags = in.byte(), more = in.byte();
    constexpr TagAction kActions[] = {TagAction::Keep, TagAction::Write, TagAction::Remove, TagAction::Write};
    r.V1 = kActions[flags & 3];
    r.V2 = kActions[(flags >> 2) & 3];
    r.Version = (flags >> 4) & 1;
    r.ClearOld = flags & 0x20;
    r.AllowNotAudio = flags & 0x40;
    if (flags & 0x80) r.Record = savecheck::SaveRecord();
    d.linked = more & 1;
    if (more & 0x80) d.block.resize(((more >> 1) & 7) % 7 + 1);
    for (uint8_t n = in.byte() % 5; n > 0; --n) {
        FrameChange c;
        c.Key = Key(in);
        c.Values = Values(in);
        r.Frames.push_back(std::move(c));
    }
    for (uint8_t n = in.byte() % 3; n > 0; --n) r.SetPictures.push_back(PictureOf(in));
    for (uint8_t n = in.byte() % 3; n > 0; --n) {
        const uint8_t t = in.byte();
        r.RemovePictures.push_back(t == 0xFF ? -1 : t);
    }
    for (int n = (more >> 4) & 3; n > 0; --n) r.RemovedFields.push_back(kRemoved[in.byte() % std::size(kRemoved)]);
    r.V1Tag = V1Of(in, more & 0x40);
    return d;
}

// ---- what a successful save must have left --------------------------------------------

bool IsDateID(const Text& id) { return id == L"TYER" || id == L"TDAT" || id == L"TIME" || id == L"TDRC"; }

// The name a tag of this output version gives a kept identifier: ID3v2.4 names TORY and
// IPLS TDOR and TIPL.
Text VersionName(const Text& keptId, int32_t version) {
    if (version == 1) {
        if (keptId == L"TORY") return L"TDOR";
        if (keptId == L"IPLS") return L"TIPL";
    }
    return keptId;
}

// For messages: the text in ASCII, every other character as \u{...}; a long text cut short.
std::string Narrow(const Text& text) {
    std::string out;
    for (wchar_t c : text) {
        if (out.size() > 80) return out + "...";
        if (c >= 0x20 && c < 0x7F) out += char(c);
        else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\u{%X}", unsigned(c));
            out += hex;
        }
    }
    return out;
}

// What the encodings make of a text: a surrogate or a value past U+10FFFF, which no
// Unicode encoding holds, is written as U+FFFD.
Text AsEncoded(Text text) {
    for (wchar_t& c : text)
        if ((c >= 0xD800 && c <= 0xDFFF) || uint32_t(c) > 0x10FFFF) c = 0xFFFD;
    return text;
}

// Whether a key names its frame as the frame can store it and a reader gives it back: a
// description without NUL and without line ends (read with the line rule of the fields),
// in characters its encoding holds (an owner in single bytes, CP1252), and a language of
// single-byte characters. A key that cannot be stored so is written under another key,
// which the same key does not find again.
bool StoredAsGiven(const FrameKey& key) {
    const auto singleBytes = [](const Text& t) { return BytesToText(TextToBytes(t, 0, false), kLatin1, false) == t; };
    const FrameLayout* layout = LayoutOf(key.ID);
    for (const Text& part : {key.Description, key.Language})
        if (part.find_first_of(Text(L"\r\n\0", 3)) != Text::npos) return false;
    if (!singleBytes(key.Language)) return false;
    if (layout && layout->kind == Kind::Owner) return singleBytes(key.Description);
    return AsEncoded(key.Description) == key.Description;
}

Text Join(const std::vector<Text>& strings) {
    Text out;
    for (size_t i = 0; i < strings.size(); ++i) out += (i ? L"/" : L"") + strings[i];
    return out;
}

// What a change left for its key, after every later change of the request.
struct Expected {
    FrameChange change;
    FrameKey key;  // ID as the kept list names it
};

// The changes that decide what their key reads back as: the last of each key; a change of
// a date frame also drops the other date frames, so it decides for all of them. Only for a
// request that wrote its changes, which refuses a key that names no frame.
std::vector<Expected> LastChanges(const std::vector<FrameChange>& changes) {
    std::vector<Expected> out;
    for (const FrameChange& c : changes) {
        Expected e{c, {}};
        std::string why;
        if (!ParseFrameKey(c.Key, e.key, why)) fuzzutil::Finding("a save succeeded with a key ParseFrameKey refuses");
        e.key.ID = KeptFrameID(e.key.ID);
        std::erase_if(out, [&](const Expected& o) { return o.key == e.key || (IsDateID(o.key.ID) && IsDateID(e.key.ID)); });
        out.push_back(std::move(e));
    }
    return out;
}

// The values a text frame set to values reads back with in the output version; nothing
// where the version changes the frame into another (a full date split into ID3v2.3's
// year, day and time; ID3v2.3's date frames joined into ID3v2.4's TDRC; the people of
// TMCL merged into IPLS; an original date cut to its year). A day or time set beside a
// full date that ID3v2.3 splits comes from that date, whose year, day and time belong
// together.
std::optional<std::vector<Text>> ReadsBackAs(const Expected& e, int32_t version, bool creditsAround, bool stampAround) {
    const Text& id = e.key.ID;
    const FrameLayout* layout = LayoutOf(id);
    std::vector<Text> v = e.change.Values;
    for (Text& s : v) s = AsEncoded(s);
    if (layout->kind == Kind::Url || layout->kind == Kind::UserUrl) return v;  // one URL, as it stands
    // Empty strings at the end of a list cannot be told from its terminators.
    while (!v.empty() && v.back().empty()) v.pop_back();
    if (version == 0 && (id == L"TDRC" || id == L"TMCL")) return std::nullopt;
    if (version == 1 && IsDateID(id) && id != L"TDRC") return std::nullopt;
    if (version == 0 && id == L"IPLS" && creditsAround) return std::nullopt;
    if (version == 0 && (id == L"TDAT" || id == L"TIME") && stampAround) return std::nullopt;
    if (version == 0 && id == L"TORY" && Join(v).size() > 4) return std::nullopt;
    // ID3v2.3 has no lists: their strings are joined with "/", role and name pairs apart.
    if (version == 0 && layout && layout->list && layout->kind != Kind::People && v.size() > 1) v = {Join(v)};
    return v;
}

// Whether a full date (TDRC) stands in the old tag or is set by the request: ID3v2.3 output
// then takes its day and time from it.
bool StampAround(const FileTags& before, const SaveRequest& r) {
    for (const Frame& f : before.Tag.Frames)
        if (f.ID == L"TDRC") return true;
    for (const FrameChange& c : r.Frames)
        if (c.Key.rfind(L"TDRC", 0) == 0) return true;
    return false;
}

bool AllPrintableAscii(const std::vector<Text>& values) {
    for (const Text& v : values)
        for (wchar_t c : v)
            if (c < 0x20 || c > 0x7E) return false;
    return true;
}

void CheckFramesByKey(const SaveRequest& r, const FileTags& before, const FileTags& after) {
    const int32_t version = r.Version;
    bool credits = false;
    for (const Frame& f : before.Tag.Frames) credits |= f.ID == L"TMCL";
    for (const FrameChange& c : r.Frames) credits |= c.Key.rfind(L"TMCL", 0) == 0;
    const bool stamp = StampAround(before, r);
    for (const Expected& e : LastChanges(r.Frames)) {
        const FrameLayout* layout = LayoutOf(e.key.ID);
        if (!layout) continue;
        if (!StoredAsGiven(e.key)) continue;
        // The key as the caller gave it, with the identifier as the output version names it.
        const Text key = VersionName(e.key.ID, version) + e.change.Key.substr(std::min(e.change.Key.size(), size_t(4)));
        const Frame* got = FindFrame(after.Tag, key);
        const std::string what = "\"" + Narrow(e.change.Key) + "\" in ID3v2." + (version ? "4" : "3");
        if (e.change.Values.empty()) {
            if (got && !(IsDateID(e.key.ID) || (e.key.ID == L"IPLS" && credits)))
                fuzzutil::Finding(what + ": removed by key, but a frame of the key reads back");
            continue;
        }
        const bool text = layout->kind == Kind::Text || layout->kind == Kind::UserText ||
                          layout->kind == Kind::Comment || layout->kind == Kind::People;
        const bool url = (layout->kind == Kind::Url || layout->kind == Kind::UserUrl) && AllPrintableAscii(e.change.Values);
        if (!text && !url) continue;
        const std::optional<std::vector<Text>> want = ReadsBackAs(e, version, credits, stamp);
        if (!want) continue;
        if (!got) fuzzutil::Finding(what + ": set by key, but no frame of the key reads back");
        if (got->Values != *want)
            fuzzutil::Finding(what + ": set to " + Narrow(Join(*want)) + ", reads back as " +
                              Narrow(Join(got->Values)));
    }
}

// The bytes between the tags, as the save must keep them.
struct Layout {
    size_t lead = 0;       // the leading ID3v2 tag
    size_t leads = 0;      // the tags standing back to back from the start, which a removal takes
    size_t middleEnd = 0;  // the end of what lies between the tags
    bool v1 = false;       // an ID3v1 block ends the file
    // A whole tag appended in front of the ID3v1 block, behind the leading tag if any: a write
    // may move its frames to the front and drop it, a removal of the only ID3v2 tag drops it.
    std::optional<savecheck::Appended> appended;
};

Layout LayoutOfFile(const std::filesystem::path& path, const Bytes& bytes) {
    Layout l;
    l.lead = size_t(savecheck::LeadingSize(path).value_or(0));
    l.leads = l.lead;
    if (l.lead > 0 && l.lead <= bytes.size())
        (void)savecheck::Run([&] {
            const std::optional<File> file = File::OpenRead(path);
            if (file) l.leads = size_t(LeadingTagsEnd(*file, int32_t(l.lead), int32_t(bytes.size())));
            return true;
        });
    l.v1 = savecheck::HasV1(bytes) && bytes.size() - 128 >= l.lead;
    l.middleEnd = bytes.size() - (l.v1 ? 128 : 0);
    l.appended = savecheck::AppendedTag(bytes);
    if (l.appended && (l.appended->end != l.middleEnd || l.appended->start < l.lead)) l.appended.reset();
    return l;
}

std::string LayoutViolation(const SaveRequest& r, const Bytes& before, const Layout& layout, const Bytes& after) {
    // A removal takes every tag standing back to back at the start.
    Layout old = layout;
    if (r.V2 == TagAction::Remove && old.leads <= old.middleEnd) old.lead = old.leads;
    Bytes tail;
    if (r.V1 == TagAction::Keep && old.v1) tail.assign(before.end() - 128, before.end());
    if (r.V1 == TagAction::Write) {
        const V1BlockBytes block = ComposeV1Block(r.V1Tag);
        tail.assign(block.begin(), block.end());
    }
    if (after.size() < tail.size() || !std::equal(tail.begin(), tail.end(), after.end() - long(tail.size())))
        return "the file does not end in the ID3v1 block asked for";
    const size_t tailAt = after.size() - tail.size();
    const auto keeps = [&](size_t middleEnd) {
        const size_t middle = middleEnd - old.lead;
        return tailAt >= middle && savecheck::SameRange(after, tailAt - middle, before, old.lead, middle);
    };
    size_t middleEnd = old.middleEnd;
    // Moved to the front: the appended tag goes when the leading tag is written, and with the
    // ID3v2 tag removed where it is the only one.
    if (r.V2 != TagAction::Keep && old.appended && !keeps(middleEnd) && keeps(old.appended->start))
        middleEnd = old.appended->start;
    if (!keeps(middleEnd)) return "the bytes between the tags were not kept, right in front of the ID3v1 block";
    const size_t head = tailAt - (middleEnd - old.lead);
    switch (r.V2) {
        case TagAction::Keep:
            if (head != old.lead || !savecheck::SameRange(after, 0, before, 0, head)) return "the ID3v2 tag was to be kept";
            break;
        case TagAction::Remove:
            if (head != 0) return "the ID3v2 tag was to be removed";
            break;
        case TagAction::Write:
            if (head == 0) break;  // no frame to write, and no tag before
            if (head < 10 || after[0] != 'I' || after[1] != 'D' || after[2] != '3' || after[3] != (r.Version ? 4 : 3))
                return "the new ID3v2 tag does not start with the header of the version asked for";
            if (head < old.lead) return "the ID3v2 tag became smaller";
            break;
    }
    return {};
}

// ---- running a save --------------------------------------------------------------------

const std::filesystem::path& Path() {
    static const std::filesystem::path path = fuzzutil::ScratchDir() / "request.mp3";
    return path;
}
const std::filesystem::path& LinkPath() {
    static const std::filesystem::path path = fuzzutil::ScratchDir() / "link.mp3";
    return path;
}

struct Run {
    savecheck::Outcome outcome;
    Report report;
    Bytes after;
};

// Puts input in place and runs the request on it; hook is the file layer's during the save.
Run Save(const Decoded& d, const Bytes& input, FileHook hook = {}) {
    std::error_code ec;
    std::filesystem::remove(LinkPath(), ec);
    savecheck::WriteBytes(Path(), input);
    // A second name makes the save change the file where it stands rather than replace it.
    if (d.linked) std::filesystem::create_hard_link(Path(), LinkPath());
    SaveRequest request = d.request;
    std::vector<uint8_t> block = d.block;
    request.Scratch = block.empty() ? nullptr : block.data();
    request.ScratchSize = int32_t(block.size());
    Run run;
    SetFileHook(std::move(hook));
    run.outcome = savecheck::Run([&] { return SaveFile(Path(), request, run.report); });
    SetFileHook({});
    run.after = savecheck::ReadBytes(Path());
    if (run.outcome.result == savecheck::Result::True && !Succeeded(run.report))
        fuzzutil::Finding("SaveFile gave true with the report " + Describe(run.report));
    if (run.outcome.result == savecheck::Result::False && Succeeded(run.report))
        fuzzutil::Finding("SaveFile gave false with a report of success");
    if (d.linked && savecheck::ReadBytes(LinkPath()) != run.after)
        fuzzutil::Finding("the file's two names hold different bytes after the save");
    for (const auto& entry : std::filesystem::directory_iterator(fuzzutil::ScratchDir())) {
        const std::string name = entry.path().filename().string();
        if (name != Path().filename() && name != LinkPath().filename()) fuzzutil::Finding("a save left " + name + " behind");
    }
    return run;
}

// The file as ReadFileTagsEx reads it; nothing when the read faults, which is allowed where
// the read of the file before the save faulted too (the save keeps what it does not write).
std::optional<FileTags> ReadBack(bool faultedBefore) {
    FileTags tags;
    Report report;
    const savecheck::Outcome o = savecheck::Run([&] { return ReadFileTagsEx(Path(), tags, report); });
    if (o.result == savecheck::Result::True) return tags;
    if (o.result == savecheck::Result::Fault && faultedBefore) return std::nullopt;
    fuzzutil::Finding(std::string("after a successful save, ReadFileTagsEx gave ") + savecheck::Name(o.result) + " " +
                      o.what + " " + Describe(report));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t requestSize = std::min(size_t(data[0]), size - 1);
    const Decoded d = Decode(data + 1, requestSize);
    const Bytes input(data + 1 + requestSize, data + size);
    const SaveRequest& r = d.request;

    savecheck::WriteBytes(Path(), input);
    const Layout old = LayoutOfFile(Path(), input);
    FileTags before;
    Report beforeReport;
    const bool faultedBefore =
        savecheck::Run([&] { return ReadFileTagsEx(Path(), before, beforeReport); }).result != savecheck::Result::True;

    const Run run = Save(d, input);
    if (!savecheck::Allowed(run.outcome)) fuzzutil::Finding("SaveFile threw " + run.outcome.what);
    if (run.outcome.result != savecheck::Result::True) {
        if (run.after != input)
            fuzzutil::Finding(std::string("SaveFile gave ") + savecheck::Name(run.outcome.result) + " (" +
                              Describe(run.report) + ") but changed the file");
        return 0;
    }
    if (const std::string v = LayoutViolation(r, input, old, run.after); !v.empty())
        fuzzutil::Finding("after a successful save: " + v);
    const std::optional<FileTags> after = ReadBack(faultedBefore);
    if (after && r.V2 == TagAction::Write) {
        CheckFramesByKey(r, before, *after);
        // ID3v2.3 and 2.4, 4.1.1 a: tag alter preservation, discard the frame when the tag
        // is altered. Only the record's fields apply the rule so far; a request of frame
        // changes alone keeps such frames (see fuzz/README.md, findings).
        const bool changed = !savecheck::SameRange(run.after, 0, input, 0, old.lead) || savecheck::LeadingSize(Path()) != int64_t(old.lead);
        if (changed && r.Record)
            for (const Frame& f : after->Tag.Frames)
                if (f.Status & 4)
                    fuzzutil::Finding("a frame " + Narrow(f.Key) +
                                      " marked for discarding when the tag is altered survived a change of the tag");
    }

    // A request that is already carried out changes nothing; but a picture set where a
    // removal of its type went first lands behind the other pictures, wherever it stood, and
    // a key not stored as given names another frame than the one it wrote.
    bool resets = false;
    for (const Picture& p : r.SetPictures)
        for (int32_t t : r.RemovePictures) resets |= t == -1 || t == p.Type;
    // With the old frames cleared, a field of the record is written into the frame it reads
    // from, which may be the frame a change of the same request sets (the last comment of any
    // language): the next run writes the field there once more. Likewise a field the record
    // removes whose frame a change sets again: the next run removes it and adds it behind.
    if (r.V2 == TagAction::Write)
        for (const Expected& e : LastChanges(r.Frames))
            resets |= !StoredAsGiven(e.key) || (r.Record && (r.ClearOld || !r.RemovedFields.empty()) && FieldFilledBy(e.key.ID) != nullptr);
    // A day or time set beside a full date that ID3v2.3 splits gives way to that date's own;
    // the next run finds the date split, and keeps it.
    if (r.V2 == TagAction::Write && r.Version == 0 && StampAround(before, r))
        for (const FrameChange& c : r.Frames) resets |= c.Key.rfind(L"TDAT", 0) == 0 || c.Key.rfind(L"TIME", 0) == 0;
    // A removal leaves what stood behind the tag at the start of the file: where that begins
    // "ID3" (a second tag, or bytes that only look like one), the next removal is about that.
    resets |= r.V2 == TagAction::Remove && run.after.size() >= 3 && run.after[0] == 'I' && run.after[1] == 'D' &&
              run.after[2] == '3';
    // Likewise a removal of the ID3v1 block that leaves another one (a file tagged twice).
    resets |= r.V1 == TagAction::Remove && savecheck::HasV1(run.after);
    // Nor is the audio judged again: the test takes a frame sync inside the ID3v1 block for
    // audio, which a removal of the block takes away (see fuzz/README.md, findings).
    Decoded repeated = d;
    repeated.request.AllowNotAudio = true;
    const Run again = resets ? run : Save(repeated, run.after);
    if (again.outcome.result != savecheck::Result::True || again.after != run.after)
        fuzzutil::Finding(std::string("the same request again gave ") + savecheck::Name(again.outcome.result) + " (" +
                          Describe(again.report) + ")" + (again.after != run.after ? " and changed the file" : ""));

    // One file operation failing, as a full disk or a failing device makes it fail: the
    // old file or the new one, and a failure only with the old one.
    int32_t ops = 0;
    (void)Save(d, input, [&](FileOp) { return ++ops, true; });
    if (ops > 0) {
        const int32_t fail = int32_t(fuzzutil::Hash(data, size) % uint32_t(ops));
        int32_t seen = 0;
        const Run failed = Save(d, input, [&](FileOp) { return seen++ != fail; });
        const std::string which = "with file operation " + std::to_string(fail) + " of " + std::to_string(ops) + " failing";
        if (!savecheck::Allowed(failed.outcome)) fuzzutil::Finding(which + ", SaveFile threw " + failed.outcome.what);
        const bool ok = failed.outcome.result == savecheck::Result::True;
        // A save refused a new file changes the file where it stands, and leaves an appended
        // tag whose frames it moved to the front where it is.
        const bool keptAppended = old.appended && LayoutViolation(r, input, old, failed.after).empty();
        if (ok && failed.after != run.after && !keptAppended)
            fuzzutil::Finding(which + ", the save succeeded with another file");
        if (!ok && failed.after != input)
            fuzzutil::Finding(which + ", the save failed (" + Describe(failed.report) + ") but changed the file" +
                              (failed.after == run.after ? " into the new one" : ""));
    }
    return 0;
}
