// The tag document: a file's tags in memory, edited by key or by everyday name under the
// fields' rules, previewed by the save's own code, and saved.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <iterator>

#include "field_rules.h"
#include "file_tags.h"
#include "frame_model.h"
#include "id3v2_write.h"
#include "kept_frames.h"
#include "primitives.h"
#include "document.h"
#include "mdlID3.h"
#include "report.h"
#include "save.h"

namespace mdlID3 {


namespace {

bool SameIgnoringCase(const Text& a, const Text& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

const FrameChange* PendingOf(const TagDocument& d, const Text& key) {
    for (const FrameChange& c : d.Changes)
        if (c.Key == key) return &c;
    return nullptr;
}

const Frame* StoredFrame(const TagDocument& d, const Text& key) {
    const Text normal = NormalFrameKey(key);
    for (const Frame& f : d.Read.Tag.Frames)
        if (NormalFrameKey(f.Key) == normal) return &f;
    // Either name of a frame the versions name apart.
    return FindFrame(d.Read.Tag, key);
}

std::vector<Text> StoredValues(const Frame& f) {
    if (f.Kind == FrameKind::Text || f.Kind == FrameKind::Url) return f.Values;
    if (f.Kind == FrameKind::Owner) return {DecodeStoredText(f.Data, kUtf8)};
    return f.Values;  // a rating's and a play count's numbers; none for other kinds
}

// An ID3v2.3 tag's date, from its three frames, as one timestamp.
std::vector<Text> DateOfParts(const TagDocument& d) {
    std::vector<FrameChange> merged{{L"TYER", {}}};
    const Frame* year = StoredFrame(d, L"TYER");
    if (!year || year->Values.empty()) return {};
    merged[0].Values = {year->Values[0]};
    MergeDateParts(merged, d.Read.Tag.Frames);
    return merged[0].Values;
}

// The fields the ID3v1 block holds, by the key of the frame that carries the same value.
struct V1Slot {
    Text ID3v1Tag::*member;
    const wchar_t* id;
};
constexpr V1Slot kV1Slots[] = {
    {&ID3v1Tag::Title, L"TIT2"}, {&ID3v1Tag::Artist, L"TPE1"}, {&ID3v1Tag::Album, L"TALB"},
    {&ID3v1Tag::Year, L"TDRC"},  {&ID3v1Tag::Track, L"TRCK"},  {&ID3v1Tag::Genre, L"TCON"},
    {&ID3v1Tag::Comment, L"COMM"},
};

Text FirstOrJoined(const std::vector<Text>& values) {
    Text out;
    for (const Text& v : values) out += (out.empty() ? L"" : L"/") + v;
    return out;
}

// The block's value for a frame's values, within what the block holds.
Text V1ValueOf(const Text& id, const std::vector<Text>& values) {
    const Text value = FirstOrJoined(values);
    if (id == L"TDRC") return value.substr(0, 4);
    if (id == L"TRCK") return value.substr(0, value.find(L'/'));  // the block holds a bare number
    if (id == L"TCON") return values.empty() ? Text() : DecodeGenre(values[0]);
    return value;
}

// The comment key of the document: the comment without description in the file's language.
Text CommentKey(const TagDocument& d) {
    for (const Frame& f : d.Read.Tag.Frames)
        if (f.ID == L"COMM" && f.Description.empty() && !f.Compressed && !f.Encrypted)
            return L"COMM::" + (f.Language.empty() ? Text(3, L'\0') : f.Language);
    return L"COMM::eng";
}

bool IsPlainComment(const TagDocument& d, const Text& key) { return key == CommentKey(d); }

// The values the ID3v1 block lends a new ID3v2 tag (the block as it will be written): those of
// its fields that no edit names, a year only where it is four digits.
void StartFromV1(const TagDocument& d, std::vector<FrameChange>& changes) {
    std::vector<FrameChange> lent;
    for (FrameChange& c : FramesFromV1(d.V1 == TagAction::Write ? d.V1Tag : d.Read.V1)) {
        if (IdOfKey(c.Key) == L"COMM") c.Key = CommentKey(d);
        const Text& value = c.Values[0];
        if (PendingOf(d, c.Key)) continue;
        if (c.Key == L"TDRC" && (value.size() != 4 || !std::all_of(value.begin(), value.end(), iswdigit))) continue;
        lent.push_back(std::move(c));
    }
    changes.insert(changes.begin(), lent.begin(), lent.end());
}

bool V1Follows(const TagDocument& d) { return d.V1 == TagAction::Keep && d.V1InStep && d.Read.HasV1; }

bool TakesSlot(const TagDocument& d, const FrameChange& c, const V1Slot& s) {
    return s.id == Text(L"COMM") ? IsPlainComment(d, c.Key) : IdOfKey(c.Key) == s.id;
}

// The block with the edits of the fields it holds; false when no edit touches one.
bool V1InStep(const TagDocument& d, ID3v1Tag& v1) {
    v1 = d.Read.V1;
    bool touched = false;
    for (const FrameChange& c : d.Changes)
        for (const V1Slot& s : kV1Slots)
            if (TakesSlot(d, c, s)) {
                v1.*s.member = V1ValueOf(IdOfKey(c.Key), c.Values);
                touched = true;
            }
    return touched;
}

bool Unstamped(const TagDocument& d) { return !d.Stamped; }

}  // namespace

Text JoinValues(const std::vector<Text>& values) {
    Text out;
    for (size_t i = 0; i < values.size(); ++i) out += (i ? kListSeparator : L"") + values[i];
    return out;
}

std::vector<Text> SplitValues(const Text& shown) {
    std::vector<Text> out;
    if (shown.empty()) return out;
    const Text sep = kListSeparator;
    for (size_t from = 0;;) {
        const size_t at = shown.find(sep, from);
        out.push_back(shown.substr(from, at == Text::npos ? Text::npos : at - from));
        if (at == Text::npos) break;
        from = at + sep.size();
    }
    return out;
}

std::vector<FrameChange> FramesFromV1(const ID3v1Tag& block) {
    std::vector<FrameChange> frames;
    for (const V1Slot& s : kV1Slots) {
        const Text& value = block.*s.member;
        if (TrimSpaces(value).empty()) continue;
        frames.push_back({s.id == Text(L"COMM") ? Text(L"COMM::eng") : Text(s.id), {value}});
    }
    return frames;
}

std::vector<Text> MergedValues(const TagDocument& d, const std::string& given) {
    FieldKey key;
    std::string why;
    if (!DocumentKey(d, given, key, why)) return {};
    std::vector<Text> values = ValuesOf(d, key.Key);
    if (!values.empty() || !d.Read.HasV1) return values;
    for (FrameChange& c : FramesFromV1(d.Read.V1))
        if (c.Key == key.Key) return std::move(c.Values);
    return values;
}

bool HoldsList(const FieldKey& key) {
    static const wchar_t* const kOneValue[] = {L"COMM", L"USLT", L"UFID", L"PRIV", L"POPM", L"PCNT", L"TRCK", L"TPOS",
                                               L"TBPM", L"TLEN", L"TCMP", L"TYER", L"TDAT", L"TIME", L"TORY", L"TDRC",
                                               L"TDOR", L"TDRL", L"TDEN", L"TDTG"};
    const Text id = IdOfKey(key.Key);
    return !id.empty() && id[0] != L'W' &&
           std::none_of(std::begin(kOneValue), std::end(kOneValue), [&](const wchar_t* o) { return id == o; });
}

std::vector<Text> TypedValues(const FieldKey& key, const Text& typed) {
    if (typed.empty()) return {};
    return HoldsList(key) ? SplitValues(typed) : std::vector<Text>{typed};
}

bool ReadDocument(const std::filesystem::path& path, TagDocument& document, Report& report, const ReadOptions& options) {
    TagDocument read;
    auto stored = std::make_shared<DocumentFrames>();
    stored->options = options;
    const bool done = RunRead(path, report, Status::Done, [&](const File& file) {
        struct stat st {};
        read.Stamped = file.Stat(st);
        if (read.Stamped) read.Stamp = StampOf(st);
        ReadTagsFrom(file, read.Read, stored->kept, options);
        return true;
    });
    if (!done) return false;
    read.Path = path;
    read.Stored = std::move(stored);
    document = std::move(read);
    return true;
}

int32_t OutputVersion(const TagDocument& d) {
    if (d.Version >= 0) return d.Version == 0 ? 0 : 1;
    return d.Read.Tag.Version == 4 ? 1 : 0;
}

bool DocumentKey(const TagDocument& d, const std::string& given, FieldKey& key, std::string& why) {
    if (!ResolveFieldKey(given, key, why)) return false;
    if (key.Key == L"COMM::eng" && given.find(':') == std::string::npos) key.Key = CommentKey(d);
    if (key.LooseDescription) {
        const Text description = key.Key.substr(5);
        for (const Frame& f : d.Read.Tag.Frames)
            if (f.ID == L"TXXX" && SameIgnoringCase(f.Description, description)) {
                key.Key = NormalFrameKey(f.Key);
                break;
            }
    }
    return true;
}

std::vector<Text> ValuesOf(const TagDocument& d, const Text& key) {
    const Text normal = NormalFrameKey(key);
    if (const FrameChange* c = PendingOf(d, normal)) return c->Values;
    if (const Frame* f = StoredFrame(d, normal)) return StoredValues(*f);
    if (IdOfKey(normal) == L"TDRC") return DateOfParts(d);
    return {};
}

std::vector<Text> FieldValues(const TagDocument& d, const std::string& given) {
    FieldKey key;
    std::string why;
    return DocumentKey(d, given, key, why) ? ValuesOf(d, key.Key) : std::vector<Text>{};
}

namespace {

// Sets a resolved key; the values are checked first, the document unchanged on a refusal.
bool SetResolved(TagDocument& d, const FieldKey& key, std::vector<Text> values, std::string& why) {
    values = NormaliseFieldValues(key, std::move(values));
    // A comment or lyrics frame holds one text: several given are that text as a box shows it.
    const Text id = IdOfKey(key.Key);
    if ((id == L"COMM" || id == L"USLT") && values.size() > 1) values = {JoinValues(values)};
    if (std::string bad = CheckFieldValues(key, values); !bad.empty()) {
        why = std::move(bad);
        return false;
    }
    // What the frame can hold, refused as the save would refuse it.
    if (!values.empty()) {
        std::vector<KeptFrame> probe;
        Report r;
        if (!ApplyFrameChanges(probe, {{key.Key, values}}, OutputVersion(d) == 0 ? 3 : 4, r)) {
            why = r.detail;
            return false;
        }
    }
    std::erase_if(d.Changes, [&](const FrameChange& c) { return c.Key == key.Key; });
    // A value equal to what the file holds is no change: the frame stays as stored.
    const Frame* f = StoredFrame(d, key.Key);
    std::vector<Text> stored = f ? StoredValues(*f) : (IdOfKey(key.Key) == L"TDRC" ? DateOfParts(d) : std::vector<Text>{});
    const std::vector<Text> asStored = ValuesForVersion(key.Key, values, OutputVersion(d));
    if (key.YearOnly && values.size() == 1 && stored.size() == 1 && stored[0].substr(0, 4) == values[0]) return true;
    if (asStored == stored) return true;
    d.Changes.push_back({key.Key, std::move(values)});
    return true;
}

}  // namespace

bool SetField(TagDocument& d, const std::string& given, std::vector<Text> values, std::string& why) {
    FieldKey key;
    if (!DocumentKey(d, given, key, why)) return false;
    return SetResolved(d, key, std::move(values), why);
}

bool SetFrame(TagDocument& d, const FrameChange& change, std::string& why) {
    FrameKey parsed;
    if (!ParseFrameKey(change.Key, parsed, why)) return false;
    FieldKey key{NormalFrameKey(change.Key), MessageText(change.Key)};
    return SetResolved(d, key, change.Values, why);
}

void SetPicture(TagDocument& d, const Picture& picture) {
    std::erase_if(d.SetPictures, [&](const Picture& p) { return p.Type == picture.Type; });
    std::erase(d.RemovePictures, picture.Type);
    d.SetPictures.push_back(picture);
}

void RemovePicturesOf(TagDocument& d, int32_t type) {
    std::erase_if(d.SetPictures, [&](const Picture& p) { return type == -1 || p.Type == type; });
    const bool held = std::any_of(d.Read.Tag.Frames.begin(), d.Read.Tag.Frames.end(), [&](const Frame& f) {
        return f.Kind == FrameKind::Picture && (type == -1 || f.Image.Type == type);
    });
    if (held && std::find(d.RemovePictures.begin(), d.RemovePictures.end(), type) == d.RemovePictures.end())
        d.RemovePictures.push_back(type);
}

SaveRequest RequestOf(const TagDocument& d) {
    SaveRequest request;
    request.CheckStamp = !Unstamped(d);
    request.Expected = d.Stamp;
    const int32_t version = OutputVersion(d);
    const int32_t own = d.Read.Tag.Version == 4 ? 1 : 0;
    for (const FrameChange& c : d.Changes) {
        // A removal of what the file does not hold asks nothing of it; a date goes with any
        // of the frames that hold one.
        if (c.Values.empty() && !StoredFrame(d, c.Key) && !(IdOfKey(c.Key) == L"TDRC" && !DateOfParts(d).empty()))
            continue;
        std::vector<Text> values = ValuesForVersion(c.Key, c.Values, version);
        // What the frame already holds in the form of the version written is no change (the
        // version may have been chosen after the edit).
        if (const Frame* f = StoredFrame(d, c.Key); f && !values.empty() && StoredValues(*f) == values) continue;
        request.Frames.push_back({c.Key, std::move(values)});
    }
    MergeDateParts(request.Frames, d.Read.Tag.Frames);
    request.SetPictures = d.SetPictures;
    request.RemovePictures = d.RemovePictures;
    request.ClearOld = d.ClearOld;
    const bool edits = !request.Frames.empty() || !request.SetPictures.empty() || !request.RemovePictures.empty();
    if (d.RemoveV2) {
        request.V2 = TagAction::Remove;
    } else if (edits || d.ClearOld || (d.Version >= 0 && d.Read.Tag.Version != 0 && version != own) ||
               (d.Version >= 0 && d.Read.Tag.Version == 2)) {
        request.V2 = TagAction::Write;
        request.Version = version;
        if (d.V2FromV1 && d.Read.Tag.Version == 0 && d.Read.HasV1 && !d.ClearOld) {
            std::vector<FrameChange> lent;
            StartFromV1(d, lent);
            for (FrameChange& c : lent) c.Values = ValuesForVersion(c.Key, c.Values, version);
            request.Frames.insert(request.Frames.begin(), lent.begin(), lent.end());
        }
    }
    if (d.V1 != TagAction::Keep) {
        request.V1 = d.V1;
        request.V1Tag = d.V1Tag;
    } else if (ID3v1Tag v1; V1Follows(d) && V1InStep(d, v1)) {
        request.V1 = TagAction::Write;
        request.V1Tag = std::move(v1);
    }
    return request;
}

bool HasEdits(const TagDocument& d) {
    const SaveRequest r = RequestOf(d);
    return r.V1 != TagAction::Keep || r.V2 != TagAction::Keep;
}

bool SaveDocument(TagDocument& d, Report& report, const DocumentSaveOptions& options) {
    SaveRequest request = RequestOf(d);
    if (request.V1 == TagAction::Keep && request.V2 == TagAction::Keep) {
        report = {};
        return true;
    }
    request.RefuseReadOnly = options.RefuseReadOnly;
    request.MakeWritable = options.MakeWritable;
    request.DeferFlush = options.DeferFlush;
    request.AllowNotAudio = options.AllowNotAudio;
    if (!SaveFile(d.Path, request, report)) return false;
    // The document shows the file as it now is; the save's report stands (a flush that failed).
    TagDocument now;
    Report reread;
    const ReadOptions readOptions = d.Stored ? d.Stored->options : ReadOptions{};
    if (ReadDocument(d.Path, now, reread, readOptions)) d = std::move(now);
    return true;
}

bool EditDocument(const std::filesystem::path& path, const std::function<bool(TagDocument&)>& edit, Report& report,
                  const DocumentSaveOptions& options, const ReadOptions& readOptions) {
    return Reporting(report, [&]() -> Report {
        SaveTarget t;
        const Report opened = OpenSaveTarget(path, options.MakeWritable, nullptr, t);
        if (!Succeeded(opened)) {
            // A file its owner keeps read-only is said to be so, as the save says it.
            struct stat st {};
            if (opened.status == Status::CannotOpen && opened.error == EACCES && options.RefuseReadOnly &&
                ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) == 0)
                return {Status::ReadOnly, 0};
            return opened;
        }
        TagDocument d;
        auto stored = std::make_shared<DocumentFrames>();
        stored->options = readOptions;
        ReadTagsFrom(*t.file, d.Read, stored->kept, readOptions);
        if (t.file->HadReadError()) return ReadFailure(*t.file);
        d.Path = path;
        d.Stamped = true;
        d.Stamp = StampOf(t.found);
        d.Stored = std::move(stored);
        if (!edit(d)) return {};
        SaveRequest request = RequestOf(d);
        if (request.V1 == TagAction::Keep && request.V2 == TagAction::Keep) return {};
        // The file is held open and locked since the read: the save's own check that it is
        // unchanged stands for the stamp.
        request.CheckStamp = false;
        request.RefuseReadOnly = options.RefuseReadOnly;
        request.MakeWritable = options.MakeWritable;
        request.DeferFlush = options.DeferFlush;
        request.AllowNotAudio = options.AllowNotAudio;
        return SaveOnTarget(t, request, SaveExtras{});
    });
}

}  // namespace mdlID3
