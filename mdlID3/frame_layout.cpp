#include "frame_layout.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "primitives.h"

namespace mdlID3 {

namespace {

using enum Part;

// ID3v2.3 and 2.4, sections 4.2 to 4.16: the content of each kind the module takes apart.
constexpr Part kTextParts[] = {Encoding, Strings};                                // T...
constexpr Part kUserTextParts[] = {Encoding, Description, Strings};               // TXXX
constexpr Part kCommentParts[] = {Encoding, Language, Description, Strings};      // COMM, USLT
constexpr Part kUrlParts[] = {Url};                                               // W...
constexpr Part kUserUrlParts[] = {Encoding, Description, Url};                    // WXXX
constexpr Part kPictureParts[] = {Encoding, Latin1, Byte, Description, Binary};   // APIC
constexpr Part kObjectParts[] = {Encoding, Latin1, Description, Description, Binary};  // GEOB
constexpr Part kOwnerParts[] = {Latin1, Binary};                                  // UFID, PRIV
// time stamp format, content type, content descriptor, synchronised text
constexpr Part kSyncedParts[] = {Encoding, Language, Byte, Byte, Description, Synced};  // SYLT
constexpr Part kTermsParts[] = {Encoding, Language, Strings};                     // USER
// POPM (4.17 of ID3v2.3): the rater's e-mail in ISO-8859-1 ended by a NUL, the rating 1
// (worst) to 255 (best) or 0 for none, then a play counter that may be left out.
constexpr Part kRatingParts[] = {Latin1, Byte, Binary};
constexpr Part kCounterParts[] = {Binary};                                         // PCNT

constexpr FrameLayout kText{Kind::Text, kTextParts, true, false};
constexpr FrameLayout kUserText{Kind::UserText, kUserTextParts, true, true};
constexpr FrameLayout kComment{Kind::Comment, kCommentParts, false, true};
constexpr FrameLayout kUrl{Kind::Url, kUrlParts, false, false};
constexpr FrameLayout kUserUrl{Kind::UserUrl, kUserUrlParts, false, true};
// IPLS (v2.3), TIPL and TMCL (v2.4): pairs of strings, role and name, that are a list in
// every version, so a v2.3 IPLS keeps its separators.
constexpr FrameLayout kPeople{Kind::People, kTextParts, true, false};
constexpr FrameLayout kPicture{Kind::Picture, kPictureParts, false, true};
constexpr FrameLayout kObject{Kind::Object, kObjectParts, false, true};
constexpr FrameLayout kOwner{Kind::Owner, kOwnerParts, false, true};
constexpr FrameLayout kSynced{Kind::Synced, kSyncedParts, false, false};
constexpr FrameLayout kTerms{Kind::Terms, kTermsParts, false, false};
// A tag holds one POPM for each e-mail (4.17): the e-mail tells ratings apart.
constexpr FrameLayout kRating{Kind::Rating, kRatingParts, false, true};
constexpr FrameLayout kCounter{Kind::Counter, kCounterParts, false, false};

Text StringOf(ByteView bytes, int32_t encoding) { return BytesToText(bytes, encoding, true); }

void Put(std::vector<uint8_t>& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void Terminate(std::vector<uint8_t>& out, int32_t encoding) {
    out.resize(out.size() + static_cast<size_t>(TerminatorSize(encoding)), 0);
}

// A string in an encoding, ended by the encoding's terminator. UTF-16 strings, even empty
// ones, carry their byte-order mark.
void PutString(std::vector<uint8_t>& out, const Text& text, int32_t encoding) {
    Put(out, EncodeText(text, encoding));
    Terminate(out, encoding);
}

// A range test on the encoding byte, which SplitFrame stores unchecked. FieldTextOf gives no text
// for a byte outside the range.
bool IsTextEncoding(int32_t e) { return e >= kLatin1 && e <= kUtf8; }

}  // namespace

namespace {

// An identifier of three or four characters as one number, so that a look-up that runs for
// every frame compares numbers, not strings; 0 for anything else.
constexpr uint32_t IdCode(const wchar_t* id, size_t n) {
    if (n < 3 || n > 4) return 0;
    uint32_t code = static_cast<uint32_t>(n) << 28;
    for (size_t i = 0; i < n; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) return 0;
        code |= static_cast<uint32_t>(id[i] - 0x20) << (7 * i);
    }
    return code;
}
constexpr uint32_t IdCode(const wchar_t* id) { return IdCode(id, std::char_traits<wchar_t>::length(id)); }

struct NamedLayout {
    uint32_t code;
    const FrameLayout* layout;
};

// The kinds told apart by name (v2.2 names and the misspelt "COM " among them); other text
// frames are told by their first letter, T, and URL frames by W.
constexpr NamedLayout kNamed[] = {
    {IdCode(L"TXXX"), &kUserText}, {IdCode(L"TXX"), &kUserText}, {IdCode(L"TIPL"), &kPeople},
    {IdCode(L"TMCL"), &kPeople},   {IdCode(L"COMM"), &kComment}, {IdCode(L"COM "), &kComment},
    {IdCode(L"COM"), &kComment},   {IdCode(L"USLT"), &kComment}, {IdCode(L"ULT"), &kComment},
    {IdCode(L"WXXX"), &kUserUrl},  {IdCode(L"WXX"), &kUserUrl},  {IdCode(L"IPLS"), &kPeople},
    {IdCode(L"IPL"), &kPeople},    {IdCode(L"APIC"), &kPicture},  // v2.2 PIC has a three-byte format instead
    {IdCode(L"GEOB"), &kObject},   {IdCode(L"GEO"), &kObject},   {IdCode(L"UFID"), &kOwner},
    {IdCode(L"UFI"), &kOwner},     {IdCode(L"PRIV"), &kOwner},   {IdCode(L"POPM"), &kRating},
    {IdCode(L"POP"), &kRating},    {IdCode(L"PCNT"), &kCounter}, {IdCode(L"CNT"), &kCounter},
};
// The same by code, for a binary search: every frame's layout is looked up several times
// on a read.
constexpr auto kNamedByCode = [] {
    std::array<NamedLayout, std::size(kNamed)> sorted{};
    std::copy(std::begin(kNamed), std::end(kNamed), sorted.begin());
    std::sort(sorted.begin(), sorted.end(), [](const NamedLayout& a, const NamedLayout& b) { return a.code < b.code; });
    return sorted;
}();

}  // namespace

const FrameLayout* LayoutOf(const Text& id) {
    if (id.empty()) return nullptr;
    const uint32_t code = IdCode(id.data(), id.size());
    const auto named = std::lower_bound(kNamedByCode.begin(), kNamedByCode.end(), code,
                                        [](const NamedLayout& n, uint32_t c) { return n.code < c; });
    if (code != 0 && named != kNamedByCode.end() && named->code == code) return named->layout;
    if (id[0] == L'T') return &kText;
    if (id[0] == L'W') return &kUrl;
    return nullptr;
}

const FrameLayout* ConversionLayoutOf(const Text& id) {
    if (const FrameLayout* layout = LayoutOf(id)) return layout;
    if (id == L"SYLT") return &kSynced;
    if (id == L"USER") return &kTerms;
    return nullptr;
}

// A layout with the same part twice gives up only the first one here.
ByteView FrameParts::Of(Part p) const {
    if (layout == nullptr) return {};
    for (size_t i = 0; i < layout->parts.size(); ++i)
        if (layout->parts[i] == p) return part[i];
    return {};
}

Text FrameParts::Description() const {
    if (layout == nullptr) return {};
    // As stored, line ends included: a description tells frames apart, and one read with its
    // line feeds widened would name another frame.
    switch (layout->kind) {
        case Kind::Owner:
        case Kind::Rating:
            return DecodeStoredText(Of(Latin1), kLatin1);
        case Kind::Object:
            return DecodeStoredText(part[3], encoding);  // behind the file name
        case Kind::UserText:
        case Kind::UserUrl:
        case Kind::Comment:
        case Kind::Picture:
            return DecodeStoredText(Of(Part::Description), encoding);
        default:
            return {};
    }
}

Text FrameParts::Language() const {
    if (layout == nullptr || layout->kind != Kind::Comment) return {};
    return StringOf(Of(Part::Language), kLatin1);
}

FrameParts SplitFrame(const FrameLayout& layout, ByteView content) {
    FrameParts f;
    f.layout = &layout;
    size_t at = 0;
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const ByteView rest = content.from(at);
        switch (layout.parts[i]) {
            case Encoding:
                f.part[i] = rest.first(1);
                if (!rest.empty()) f.encoding = rest[0];
                at += f.part[i].size();
                break;
            case Language:
                f.part[i] = rest.first(3);
                at += f.part[i].size();
                break;
            case Byte:
                f.part[i] = rest.first(1);
                at += f.part[i].size();
                break;
            case Latin1:
            case Description: {
                // A string is stepped over by its terminator in the stored bytes, so that
                // what it holds cannot shift the parts behind it.
                const int32_t e = layout.parts[i] == Latin1 ? kLatin1 : f.encoding;
                const size_t n = TerminatedLength(rest, e);
                const size_t t = static_cast<size_t>(TerminatorSize(e));
                const bool ended = n >= t && std::all_of(rest.begin() + (n - t), rest.begin() + n, [](uint8_t b) { return b == 0; });
                f.part[i] = rest.first(ended ? n - t : n);
                at += n;
                break;
            }
            case Strings: {
                f.part[i] = rest;
                const size_t t = static_cast<size_t>(TerminatorSize(f.encoding));
                f.stringsTerminated = rest.size() >= t && TerminatedLength(rest.from(rest.size() - t), f.encoding) == t &&
                                      std::all_of(rest.end() - t, rest.end(), [](uint8_t b) { return b == 0; });
                at = content.size();
                break;
            }
            case Url:
            case Binary:
            case Synced:
                f.part[i] = rest;
                at = content.size();
                break;
        }
    }
    return f;
}

Text FrameKeyOf(const Text& id, ByteView content) {
    const FrameLayout* layout = LayoutOf(id);
    if (layout == nullptr || !layout->keyed) return id;
    const FrameParts parts = SplitFrame(*layout, content);
    const Text description = parts.Description();
    const ByteView language = layout->kind == Kind::Comment ? parts.Of(Language) : ByteView();
    Text key;
    key.reserve(id.size() + 1 + description.size() + (layout->kind == Kind::Comment ? 1 + language.size() : 0));
    key.append(id).append(1, L':').append(description);
    if (layout->kind == Kind::Comment) {
        key += L':';
        for (uint8_t b : language) key += static_cast<wchar_t>(b);
    }
    return key;
}

// Answers without decoding anything. For GEOB the first Description is the file name, so that is
// what is tested.
bool HasEmptyDescription(const FrameLayout& layout, ByteView content) {
    int32_t e = kLatin1;
    size_t at = 0;
    for (Part p : layout.parts) {
        const ByteView rest = content.from(at);
        switch (p) {
            case Encoding:
                if (!rest.empty()) e = rest[0];
                at += 1;
                break;
            case Language:
                at += 3;
                break;
            case Byte:
                at += 1;
                break;
            case Latin1:
                at += TerminatedLength(rest, kLatin1);
                break;
            case Description: {
                // Outside UTF-16 one zero byte ends a string, so a first byte of zero, or no byte
                // at all, means no character.
                if (e != kUtf16Bom && e != kUtf16BE) return rest.empty() || rest[0] == 0;
                // A byte-order mark is not a character: FF FE 00 00 is an empty description. The
                // mark is skipped only for the encoding that carries one; in plain big-endian
                // UTF-16 the same bytes count as text.
                const bool bom = e == kUtf16Bom && rest.size() >= 2 &&
                                 ((rest[0] == 0xFF && rest[1] == 0xFE) || (rest[0] == 0xFE && rest[1] == 0xFF));
                const ByteView text = rest.from(bom ? 2 : 0);
                return text.size() < 2 || (text[0] == 0 && text[1] == 0);
            }
            // Strings, Url and Binary take the rest of the content, so no description can follow
            // them.
            default:
                return true;
        }
    }
    return true;
}

namespace {

// The decoder is a parameter because StringsOf wants the text as stored, while FieldTextOf reads
// each string through StringOf. Empty strings between others are kept, so role and name pairs stay
// in step; only those at the end are dropped. Latin-1 bytes "a", 0, 0, "b", 0 give "a", "" and
// "b".
template <class Decode>
std::vector<Text> SplitStrings(ByteView strings, int32_t encoding, Decode decode) {
    std::vector<Text> out;
    const size_t t = static_cast<size_t>(TerminatorSize(encoding));
    for (size_t at = 0; at < strings.size();) {
        const ByteView rest = strings.from(at);
        const size_t n = TerminatedLength(rest, encoding);
        const bool ended = n >= t && std::all_of(rest.begin() + (n - t), rest.begin() + n, [](uint8_t b) { return b == 0; });
        out.push_back(decode(rest.first(ended ? n - t : n)));
        at += n;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();  // terminators, padding
    return out;
}

// A "/" inside a string is not marked in any way, so "A/B" joined with "C" gives "A/B/C", which
// cannot be split back for certain.
Text Join(const std::vector<Text>& strings) {
    Text out;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (i > 0) out += L'/';  // the separator v2.3 itself uses for such lists
        out += strings[i];
    }
    return out;
}

}  // namespace

std::vector<Text> StringsOf(ByteView strings, int32_t encoding) {
    return SplitStrings(strings, encoding, [&](ByteView b) { return DecodeStoredText(b, encoding); });
}

size_t EmptyStringsAtEnd(ByteView strings, int32_t encoding) {
    // The stretch each string takes, its terminator included, and whether it holds nothing.
    std::vector<std::pair<size_t, bool>> spans;
    for (size_t at = 0; at < strings.size();) {
        const ByteView rest = strings.from(at);
        const size_t n = TerminatedLength(rest, encoding);
        spans.emplace_back(n, std::all_of(rest.begin(), rest.begin() + n, [](uint8_t b) { return b == 0; }));
        at += n;
    }
    size_t cut = 0;
    while (spans.size() > 1 && spans.back().second) {
        cut += spans.back().first;
        spans.pop_back();
    }
    return cut;
}

Text FieldTextOf(const FrameParts& parts) {
    if (parts.layout == nullptr) return {};
    const FrameLayout& layout = *parts.layout;
    if (std::find(layout.parts.begin(), layout.parts.end(), Url) != layout.parts.end())
        return StringOf(parts.Of(Url), kLatin1);  // single bytes whatever the encoding byte says
    if (std::find(layout.parts.begin(), layout.parts.end(), Strings) == layout.parts.end()) return {};
    const ByteView strings = parts.Of(Strings);
    // Comes before TerminatedLength, so that a byte naming no known encoding is never used to
    // measure or decode the strings.
    if (!IsTextEncoding(parts.encoding)) return {};
    // One string, terminated or not, is the common case and needs no list.
    if (!layout.list || TerminatedLength(strings, parts.encoding) >= strings.size()) return StringOf(strings, parts.encoding);
    // Reached only by a list with bytes behind its first terminator. Latin-1 "Rock", 0, "Pop" is
    // eight bytes with the first string taking five, and reads "Rock/Pop"; "Rock" with two zeros
    // also comes here and loses its empty end.
    return Join(SplitStrings(strings, parts.encoding, [&](ByteView b) { return StringOf(b, parts.encoding); }));
}

std::vector<uint8_t> ComposeFieldContent(const FrameLayout& layout, int32_t encoding, const Text& value,
                                         const Text& description, ByteView language) {
    std::vector<uint8_t> out;
    for (Part p : layout.parts) {
        switch (p) {
            case Encoding:
                out.push_back(static_cast<uint8_t>(encoding));
                break;
            case Language:
                if (language.size() == 3) Put(out, language);
                else out.insert(out.end(), {'e', 'n', 'g'});
                break;
            case Description:
                PutString(out, description, encoding);
                break;
            case Strings:
                PutString(out, value, encoding);
                break;
            case Url:
                Put(out, TextToBytes(value, 0, true));
                break;
            case Latin1:
            case Byte:
            case Binary:
            case Synced:
                break;  // no field frame has these
        }
    }
    return out;
}

namespace {

// One string of SYLT's synchronised text, and the time stamp behind it (cut short where the
// content ends early).
struct SyncedString {
    Text text;
    bool ended = false;  // its terminator stood there
    ByteView stamp;
};

std::vector<SyncedString> SyncedStringsOf(ByteView synced, int32_t encoding) {
    std::vector<SyncedString> out;
    const size_t t = static_cast<size_t>(TerminatorSize(encoding));
    for (size_t at = 0; at < synced.size();) {
        const ByteView rest = synced.from(at);
        const size_t n = TerminatedLength(rest, encoding);
        SyncedString s;
        s.ended = n >= t && std::all_of(rest.begin() + (n - t), rest.begin() + n, [](uint8_t b) { return b == 0; });
        s.text = DecodeStoredText(rest.first(s.ended ? n - t : n), encoding);
        s.stamp = rest.from(n).first(4);
        at += n + s.stamp.size();
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

std::vector<uint8_t> Reencode(const FrameParts& parts, int32_t encoding, bool joinLists) {
    std::vector<uint8_t> out;
    const FrameLayout& layout = *parts.layout;
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const ByteView raw = parts.part[i];
        switch (layout.parts[i]) {
            case Encoding:
                out.push_back(static_cast<uint8_t>(encoding));
                break;
            case Latin1:
                Put(out, raw);
                out.push_back(0);
                break;
            case Description:
                PutString(out, DecodeStoredText(raw, parts.encoding), encoding);
                break;
            case Strings: {
                std::vector<Text> strings = StringsOf(raw, parts.encoding);
                // Role and name pairs stay pairs: v2.3's IPLS is a list of them too.
                if (joinLists && layout.list && layout.kind != Kind::People && strings.size() > 1) strings = {Join(strings)};
                for (size_t k = 0; k < strings.size(); ++k) {
                    Put(out, EncodeText(strings[k], encoding));
                    if (k + 1 < strings.size() || parts.stringsTerminated) Terminate(out, encoding);
                }
                break;
            }
            case Synced:
                for (const SyncedString& s : SyncedStringsOf(raw, parts.encoding)) {
                    Put(out, EncodeText(s.text, encoding));
                    if (s.ended) Terminate(out, encoding);
                    Put(out, s.stamp);
                }
                break;
            case Language:
            case Byte:
            case Url:
            case Binary:
                Put(out, raw);
                break;
        }
    }
    return out;
}

std::optional<uint64_t> CounterOf(ByteView counter) {
    if (counter.empty()) return std::nullopt;
    uint64_t n = 0;
    for (uint8_t b : counter) {
        if (n >> 56) return std::nullopt;
        n = n << 8 | b;
    }
    return n;
}

void PutCounter(std::vector<uint8_t>& out, uint64_t count) {
    size_t bytes = 4;
    while (bytes < 8 && (count >> (8 * bytes)) != 0) ++bytes;
    for (size_t i = bytes; i-- > 0;) out.push_back(static_cast<uint8_t>(count >> (8 * i)));
}

std::optional<uint64_t> CountOfText(const Text& text) {
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - L'0');
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

namespace {

// The least rating of 0 to 5 stars; a reader shows N stars from the Nth step on.
constexpr uint8_t kStars[] = {0, 1, 64, 128, 196, 255};

}  // namespace

int32_t StarsOfRating(int32_t rating) {
    int32_t stars = 0;
    for (size_t n = 1; n < std::size(kStars); ++n) stars += rating >= kStars[n] ? 1 : 0;
    return stars;
}

std::optional<uint8_t> RatingOfText(const Text& text) {
    if (text.size() == 3 && text[1] == L'/' && text[2] == L'5' && text[0] >= L'0' && text[0] <= L'5')
        return kStars[text[0] - L'0'];
    const std::optional<uint64_t> n = CountOfText(text);
    if (!n || *n > 255) return std::nullopt;
    return static_cast<uint8_t>(*n);
}

int32_t V23EncodingFor(const std::vector<Text>& strings) {
    // One string that does not fit moves the whole frame to UTF-16, since a frame has a single
    // encoding byte. An empty list counts as fitting and gives Latin-1.
    return std::all_of(strings.begin(), strings.end(), IsLatin1Safe) ? kLatin1 : kUtf16Bom;
}

std::vector<Text> AllStrings(const FrameParts& parts) {
    std::vector<Text> out;
    const FrameLayout& layout = *parts.layout;
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        if (layout.parts[i] == Description) out.push_back(DecodeStoredText(parts.part[i], parts.encoding));
        if (layout.parts[i] == Strings) {
            const std::vector<Text> s = StringsOf(parts.part[i], parts.encoding);
            out.insert(out.end(), s.begin(), s.end());
        }
        if (layout.parts[i] == Synced)
            for (const SyncedString& s : SyncedStringsOf(parts.part[i], parts.encoding)) out.push_back(s.text);
    }
    return out;
}

}  // namespace mdlID3
