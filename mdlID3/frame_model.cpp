#include "frame_model.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "frame_layout.h"
#include "frame_table.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

ByteView ContentOf(const KeptFrame& k) { return ByteView(k.Data).first(static_cast<size_t>(std::max(k.Size, 0))); }

bool Readable(const KeptFrame& k) { return !k.Format.Compressed && !k.Format.Encrypted; }

std::string Narrow(const Text& text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c < 0x80 ? c : '?');
    return out;
}

// A text as the words of a message show it: a control character (a NUL above all, which
// would end the words for every caller that takes them as a C string) as \xNN.
std::string Shown(const Text& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (wchar_t c : text) {
        if (c < 0x20 || c == 0x7F) out += {'\\', 'x', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
        else out += static_cast<char>(c < 0x80 ? c : '?');
    }
    return out;
}

// The two frames that ID3v2.4 names apart from ID3v2.3; the kept list holds the 2.3 names.
struct VersionName {
    const wchar_t* v23;
    const wchar_t* v24;
};
constexpr VersionName kRenamed[] = {{L"TORY", L"TDOR"}, {L"IPLS", L"TIPL"}};

Text NameFor(const Text& keptId, int32_t major) {
    if (major == 4)
        for (const VersionName& r : kRenamed)
            if (keptId == r.v23) return r.v24;
    return keptId;
}

// How a key of each kind is made, and what it holds after the identifier.
enum class KeyForm { Id, Description, DescriptionLanguage };

KeyForm FormOf(const FrameLayout* layout) {
    if (layout == nullptr) return KeyForm::Id;
    switch (layout->kind) {
        case Kind::UserText:
        case Kind::UserUrl:
        case Kind::Picture:
        case Kind::Object:
        case Kind::Owner:
        case Kind::Rating:
            return KeyForm::Description;
        case Kind::Comment:
            return KeyForm::DescriptionLanguage;
        default:
            return KeyForm::Id;
    }
}

Text KeyText(const Text& id, KeyForm form, const Text& description, const Text& language) {
    switch (form) {
        case KeyForm::Id: return id;
        case KeyForm::Description: return id + L":" + description;
        case KeyForm::DescriptionLanguage:
            // A frame keys its language as stored, and an empty language is stored as three
            // zero bytes: "COMM:d:" names the frame written for it.
            return id + L":" + description + L":" + (language.empty() ? Text(3, L'\0') : language);
    }
    return id;
}

bool IsIdChar(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'); }

// Text kinds are written in single bytes where every string fits, else in UTF-8; the
// conversion for ID3v2.3, which knows no UTF-8, turns that into UTF-16.
int32_t EncodingFor(const std::vector<Text>& strings) {
    return std::all_of(strings.begin(), strings.end(), IsLatin1Safe) ? kLatin1 : kUtf8;
}

void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void PutString(std::vector<uint8_t>& out, const Text& text, int32_t encoding) {
    PutBytes(out, EncodeText(text, encoding));
    out.resize(out.size() + static_cast<size_t>(TerminatorSize(encoding)), 0);
}

void PutLanguage(std::vector<uint8_t>& out, const Text& language) {
    // An empty language stands for the three zero bytes some writers store.
    for (size_t i = 0; i < 3; ++i) out.push_back(i < language.size() ? static_cast<uint8_t>(language[i]) : 0);
}

KeptFrame Made(const Text& keptId, std::vector<uint8_t> content) {
    KeptFrame k;
    k.ID = keptId;
    k.Size = Checked(static_cast<int64_t>(content.size()));
    k.Data = std::move(content);
    k.Key = KeyOf(k);
    return k;
}

Report Bad(std::string why) {
    Report r{Status::BadRequest, 0};
    r.detail = std::move(why);
    return r;
}

bool IsDateId(const Text& id) { return id == L"TYER" || id == L"TDAT" || id == L"TIME" || id == L"TDRC"; }
// The frames that carry a year: a new one replaces the whole old date, day and time included.
bool IsYearId(const Text& id) { return id == L"TYER" || id == L"TDRC"; }

// POPM's rating and play count, PCNT's count, in decimal: {rating}, {rating, count} or
// {count}; none for a frame cut short or a counter past 64 bits.
std::vector<Text> CounterValues(const FrameParts& parts) {
    const ByteView counter = parts.Of(Part::Binary);
    const std::optional<uint64_t> count = CounterOf(counter);
    if (parts.layout->kind == Kind::Counter) return count ? std::vector<Text>{std::to_wstring(*count)} : std::vector<Text>{};
    const ByteView rating = parts.Of(Part::Byte);
    if (rating.empty() || (!counter.empty() && !count)) return {};
    std::vector<Text> out{std::to_wstring(rating[0])};
    if (count) out.push_back(std::to_wstring(*count));
    return out;
}

}  // namespace

void FillPictureBytes(Picture& p, const KeptFrame& k, const FrameParts& parts, bool withData) {
    const ByteView data = parts.Of(Part::Binary);
    // A listing holds the frame's start alone: the picture is the rest of what was stored.
    const int64_t inFront = static_cast<int64_t>(ContentOf(k).size() - data.size());
    p.StoredSize = k.StoredSize != 0 ? CheckedSub(k.StoredSize, inFront) : Checked(static_cast<int64_t>(data.size()));
    const ByteView head = data.first(std::min(data.size(), kPictureHeadBytes));
    p.Head.assign(head.begin(), head.end());
    if (withData) p.Data.assign(data.begin(), data.end());
}

Frame ToFrame(const KeptFrame& k, int32_t major, bool withPicture) {
    Frame f;
    f.ID = NameFor(k.ID, major);
    const size_t keyRest = std::min(k.Key.size(), k.ID.size());
    f.Key.reserve(f.ID.size() + k.Key.size() - keyRest);
    f.Key.append(f.ID).append(k.Key, keyRest);
    f.Status = k.Format.Status;
    f.Size = k.StoredSize != 0 ? k.StoredSize : k.Size;
    f.Compressed = k.Format.Compressed;
    f.Encrypted = k.Format.Encrypted;
    const ByteView content = ContentOf(k);
    const FrameLayout* layout = Readable(k) ? LayoutOf(k.ID) : nullptr;
    if (layout == nullptr) {
        f.Data.assign(content.begin(), content.end());
        return f;
    }
    const FrameParts parts = SplitFrame(*layout, content);
    // The key holds the description, decoded once when the frame was read.
    if (layout->keyed && k.Key.size() > k.ID.size()) {
        const size_t from = k.ID.size() + 1;
        // A comment's key ends in ':' and the language bytes as stored, which may hold a ':'.
        const size_t language = layout->kind == Kind::Comment ? parts.Of(Part::Language).size() + 1 : 0;
        const size_t to = k.Key.size() >= language ? k.Key.size() - language : 0;
        f.Description = k.Key.substr(from, to > from ? to - from : 0);
    } else {
        f.Description = parts.Description();
    }
    f.Language = parts.Language();
    switch (layout->kind) {
        case Kind::Text:
        case Kind::UserText:
        case Kind::Comment:
        case Kind::People:
            f.Kind = FrameKind::Text;
            f.Values = StringsOf(parts.Of(Part::Strings), parts.encoding);
            break;
        case Kind::Url:
        case Kind::UserUrl:
            f.Kind = FrameKind::Url;
            f.Values = {DecodeStoredText(parts.Of(Part::Url), kLatin1)};
            while (!f.Values[0].empty() && f.Values[0].back() == 0) f.Values[0].pop_back();
            break;
        case Kind::Picture: {
            f.Kind = FrameKind::Picture;
            const ByteView type = parts.Of(Part::Byte);
            f.Image.MimeType = Narrow(BytesToText(parts.Of(Part::Latin1), kLatin1, true));
            f.Image.Type = type.empty() ? 0 : type[0];
            f.Image.Description = f.Description;
            FillPictureBytes(f.Image, k, parts, withPicture);
            break;
        }
        case Kind::Owner: {
            f.Kind = FrameKind::Owner;
            const ByteView data = parts.Of(Part::Binary);
            f.Data.assign(data.begin(), data.end());
            break;
        }
        case Kind::Rating:
        case Kind::Counter:
            // As stored, and the numbers as a change gives them.
            f.Data.assign(content.begin(), content.end());
            f.Values = CounterValues(parts);
            break;
        case Kind::Object:
        case Kind::Synced:  // not LayoutOf's: read as stored
        case Kind::Terms:
            f.Data.assign(content.begin(), content.end());
            break;
    }
    return f;
}

const Frame* FindFrame(const FrameTag& tag, const Text& key) {
    for (const Frame& f : tag.Frames)
        if (f.Key == key) return &f;
    // "TXXX" is the key of the TXXX frame without description, written "TXXX:" as well.
    FrameKey parsed;
    std::string why;
    if (!ParseFrameKey(key, parsed, why)) return nullptr;
    const Text normal = KeyText(parsed.ID, FormOf(LayoutOf(KeptFrameID(parsed.ID))), parsed.Description, parsed.Language);
    for (const Frame& f : tag.Frames)
        if (f.Key == normal) return &f;
    // A frame the tag's version lacks stands in the TXXX that carries it (TMOO in v2.3).
    const Text counterpart = CounterpartKey(normal, tag.Version == 4 ? 4 : 3);
    for (const Frame& f : tag.Frames)
        if (!counterpart.empty() && f.Key == counterpart) return &f;
    return nullptr;
}

bool ParseFrameKey(const Text& key, FrameKey& parsed, std::string& why) {
    const size_t colon = key.find(L':');
    const Text id = key.substr(0, colon);
    if (id.size() != 4 || !std::all_of(id.begin(), id.end(), IsIdChar)) {
        why = "\"" + Shown(key) + "\" names no frame: an identifier is four characters A-Z or 0-9";
        return false;
    }
    FrameKey out;
    out.ID = id;
    const bool hasRest = colon != Text::npos;
    const Text rest = hasRest ? key.substr(colon + 1) : Text();
    switch (FormOf(LayoutOf(KeptFrameID(id)))) {
        case KeyForm::Id:
            if (hasRest) {
                why = "\"" + Shown(key) + "\" names no frame: " + Shown(id) + " frames have no description";
                return false;
            }
            break;
        case KeyForm::Description:
            out.Description = rest;
            break;
        case KeyForm::DescriptionLanguage: {
            // The language is the last part; the description may hold colons of its own.
            const size_t last = rest.rfind(L':');
            out.Language = L"eng";
            if (last == Text::npos) {
                out.Description = rest;
            } else {
                out.Description = rest.substr(0, last);
                out.Language = rest.substr(last + 1);
                if (out.Language.size() != 3 && !out.Language.empty()) {
                    why = "\"" + Shown(key) + "\" names no frame: a language is three letters, such as eng";
                    return false;
                }
            }
            break;
        }
    }
    parsed = std::move(out);
    return true;
}

namespace {

// The content of the frame a change sets, in the kept list's form; empty with why when the
// kind cannot be set from text.
// A character a tag's encodings can hold: no NUL (the terminator), no lone surrogate half,
// nothing past U+10FFFF.
bool Storable(const Text& text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t c) {
        const auto u = static_cast<uint32_t>(c);
        return u != 0 && !(u >= 0xD800 && u <= 0xDFFF) && u <= 0x10FFFF;
    });
}

// POPM: the e-mail, the rating and, where given, the play count; PCNT: the count.
std::vector<uint8_t> ComposeCounted(const FrameKey& key, const FrameLayout& layout, const std::vector<Text>& values,
                                    std::string& why) {
    const bool rating = layout.kind == Kind::Rating;
    if (values.size() > (rating ? 2u : 1u)) {
        why = rating ? "a rating holds a rating and a play count, no more" : "a play count is one number";
        return {};
    }
    std::optional<uint64_t> count;
    if (!rating || values.size() == 2) {
        if (!(count = CountOfText(values.back()))) {
            why = "a play count is a whole number";
            return {};
        }
    }
    std::vector<uint8_t> out;
    if (rating) {
        const std::optional<uint8_t> stored = RatingOfText(values[0]);
        if (!stored) {
            why = "a rating is 0 to 255, or stars from 0/5 to 5/5";
            return {};
        }
        if (!IsLatin1Safe(key.Description)) {
            why = "a rater's e-mail is written in ISO-8859-1 characters";
            return {};
        }
        PutBytes(out, TextToBytes(key.Description, 0, true));
        out.push_back(*stored);
    }
    if (count) PutCounter(out, *count);
    return out;
}

std::vector<uint8_t> ComposeContent(const FrameKey& key, const FrameLayout* layout, const std::vector<Text>& values,
                                    std::string& why) {
    for (const Text& v : values)
        if (!Storable(v)) {
            why = "a value cannot hold a NUL character, a lone surrogate or a code point past U+10FFFF";
            return {};
        }
    if (!Storable(key.Description) && !key.Description.empty()) {
        why = "a description cannot hold a NUL character, a lone surrogate or a code point past U+10FFFF";
        return {};
    }
    // id3lib stores an unknown language as three zero bytes: a key may name them.
    if (!std::all_of(key.Language.begin(), key.Language.end(), [](wchar_t c) { return c == 0 || (c >= 0x20 && c < 0x7F); })) {
        why = "a language is three ASCII letters";
        return {};
    }
    std::vector<uint8_t> out;
    if (layout == nullptr) {
        why = Shown(key.ID) + " frames cannot be set from text";
        return {};
    }
    std::vector<Text> strings = values;
    switch (layout->kind) {
        case Kind::Text:
        case Kind::People:
        case Kind::UserText:
        case Kind::Comment: {
            std::vector<Text> all = strings;
            all.push_back(key.Description);
            const int32_t e = EncodingFor(all);
            out.push_back(static_cast<uint8_t>(e));
            if (layout->kind == Kind::Comment) PutLanguage(out, key.Language);
            if (layout->kind == Kind::UserText || layout->kind == Kind::Comment) PutString(out, key.Description, e);
            for (const Text& s : strings) PutString(out, s, e);
            return out;
        }
        case Kind::Url:
        case Kind::UserUrl: {
            if (strings.size() != 1) {
                why = Shown(key.ID) + " frames hold one URL";
                return {};
            }
            // A URL is stored in single bytes, ISO-8859-1: one that needs more is not a URL
            // a tag can hold, and '?' in its place would be another address.
            if (!IsLatin1Safe(strings[0])) {
                why = "a URL is written in ISO-8859-1 characters (non-ASCII ones percent-encoded)";
                return {};
            }
            if (layout->kind == Kind::UserUrl) {
                const int32_t e = EncodingFor({key.Description});
                out.push_back(static_cast<uint8_t>(e));
                PutString(out, key.Description, e);
            }
            PutBytes(out, TextToBytes(strings[0], 0, false));
            return out;
        }
        case Kind::Owner: {
            if (strings.size() != 1) {
                why = Shown(key.ID) + " frames hold one value";
                return {};
            }
            if (!IsLatin1Safe(key.Description)) {
                why = "an owner is written in ISO-8859-1 characters";
                return {};
            }
            PutBytes(out, TextToBytes(key.Description, 0, true));
            // The data is bytes; text given for it (a MusicBrainz id) is stored as UTF-8, which
            // keeps every character.
            PutBytes(out, EncodeText(strings[0], kUtf8));
            return out;
        }
        case Kind::Picture:
            why = "pictures are set as pictures, not by key";
            return {};
        case Kind::Rating:
        case Kind::Counter:
            return ComposeCounted(key, *layout, strings, why);
        case Kind::Object:
        case Kind::Synced:
        case Kind::Terms:
            break;
    }
    why = Shown(key.ID) + " frames cannot be set from text";
    return {};
}

// A rating set without a play count keeps the count its frame held: players keep counting
// in it, and a new rating is no reason to lose the plays.
void KeepCount(KeptFrame& made, const KeptFrame& old, const FrameChange& change) {
    if (made.ID != L"POPM" || old.ID != L"POPM" || change.Values.size() != 1 || !Readable(old)) return;
    const ByteView counter = SplitFrame(*LayoutOf(old.ID), ContentOf(old)).Of(Part::Binary);
    if (counter.empty()) return;
    made.Data.insert(made.Data.end(), counter.begin(), counter.end());
    made.Size = Checked(static_cast<int64_t>(made.Data.size()));
}

}  // namespace

bool ApplyFrameChanges(std::vector<KeptFrame>& frames, const std::vector<FrameChange>& changes, int32_t major,
                       Report& report) {
    // A frame removed by one change leaves its place for a later change of the same key, so
    // that removing and setting a key in one request puts it where it stood, as the request
    // run again does.
    struct Slot {
        KeptFrame frame;
        bool gone = false;
    };
    std::vector<Slot> out;
    out.reserve(frames.size());
    for (const KeptFrame& k : frames) out.push_back({k});
    for (const FrameChange& change : changes) {
        FrameKey key;
        std::string why;
        if (!ParseFrameKey(change.Key, key, why)) {
            report = Bad(why);
            return false;
        }
        const Text keptId = KeptFrameID(key.ID);
        const FrameLayout* layout = LayoutOf(keptId);
        const Text target = KeyText(keptId, FormOf(layout), key.Description, key.Language);
        const Text counterpart = CounterpartKey(target, major);
        std::optional<KeptFrame> made;
        if (!change.Values.empty()) {
            std::vector<uint8_t> content = ComposeContent(key, layout, change.Values, why);
            if (content.empty()) {
                report = Bad("\"" + Shown(change.Key) + "\" cannot be set: " + why);
                return false;
            }
            made = Made(keptId, std::move(content));
        }
        const bool date = IsYearId(keptId);
        bool placed = false;
        for (Slot& s : out) {
            // A new date carries its own day and time: those of the old one go with it.
            const bool same = s.frame.Key == target || (!counterpart.empty() && s.frame.Key == counterpart) ||
                              (date && IsDateId(s.frame.ID));
            if (!same || (s.gone && (!made || placed))) continue;
            if (made && !placed) {
                KeepCount(*made, s.frame, change);
                made->Format.Status = static_cast<uint8_t>(s.frame.Format.Status & ~kDiscardOnTagAlter);
                made->Format.Grouped = s.frame.Format.Grouped;  // it still belongs with its group
                made->Format.Group = s.frame.Format.Group;
                s.frame = std::move(*made);
                s.gone = false;
                placed = true;
            } else {
                s.gone = true;
            }
        }
        if (made && !placed) out.push_back({std::move(*made)});
    }
    frames.clear();
    for (Slot& s : out)
        if (!s.gone) frames.push_back(std::move(s.frame));
    return true;
}

namespace {

// The picture type of an APIC frame, a compressed one's too, or -1.
int32_t PictureType(const KeptFrame& k) {
    if (k.ID != L"APIC" || k.Format.Encrypted) return -1;
    std::optional<PlainContent> plain;
    if (k.Format.Compressed && !(plain = Decompress(k, kPlainHead))) return -1;
    const ByteView type = SplitFrame(*LayoutOf(k.ID), plain ? ByteView(plain->bytes) : ContentOf(k)).Of(Part::Byte);
    return type.empty() ? -1 : type[0];
}

}  // namespace

bool ApplyPictures(std::vector<KeptFrame>& frames, const std::vector<int32_t>& removeTypes,
                   const std::vector<Picture>& pictures, Report& report) {
    for (const Picture& p : pictures) {
        if (p.MimeType.empty() || p.Data.empty() || p.Type < 0 || p.Type > 255 ||
            p.MimeType.find('\0') != std::string::npos || p.Description.find(L'\0') != Text::npos) {
            report = Bad("a picture needs a MIME type, a type from 0 to 255 and its bytes");
            return false;
        }
    }
    std::vector<KeptFrame> out;
    for (KeptFrame& k : frames) {
        const int32_t type = PictureType(k);
        const bool removed = type >= 0 && std::any_of(removeTypes.begin(), removeTypes.end(),
                                                      [&](int32_t t) { return t == -1 || t == type; });
        if (!removed) out.push_back(std::move(k));
    }
    // The pictures set for one type take the place of the first old picture of that type,
    // together and in their order; the other old ones of that type go.
    std::vector<int32_t> types;
    for (const Picture& p : pictures)
        if (std::find(types.begin(), types.end(), p.Type) == types.end()) types.push_back(p.Type);
    for (const int32_t type : types) {
        std::vector<KeptFrame> made;
        for (const Picture& p : pictures) {
            if (p.Type != type) continue;
            const int32_t e = EncodingFor({p.Description});
            std::vector<uint8_t> content = {static_cast<uint8_t>(e)};
            content.insert(content.end(), p.MimeType.begin(), p.MimeType.end());
            content.push_back(0);
            content.push_back(static_cast<uint8_t>(p.Type));
            PutString(content, p.Description, e);
            content.insert(content.end(), p.Data.begin(), p.Data.end());
            made.push_back(Made(L"APIC", std::move(content)));
        }
        std::vector<KeptFrame> next;
        bool placed = false;
        size_t lastPicture = 0;
        for (KeptFrame& k : out) {
            if (PictureType(k) == type) {
                if (!placed) std::move(made.begin(), made.end(), std::back_inserter(next));
                placed = true;
                lastPicture = next.size();
                continue;
            }
            next.push_back(std::move(k));
            if (next.back().ID == L"APIC") lastPicture = next.size();
        }
        if (!placed)
            next.insert(next.begin() + static_cast<std::ptrdiff_t>(lastPicture ? lastPicture : next.size()),
                        std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
        out = std::move(next);
    }
    frames = std::move(out);
    return true;
}

}  // namespace mdlID3
