#include "kept_frames.h"

#include <zlib.h>

#include <algorithm>

#include "frame_layout.h"
#include "frame_table.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

Text AsciiUpper(Text s) {
    for (wchar_t& c : s)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return s;
}

Text AsciiLower(Text s) {
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return s;
}

void Replace(KeptFrame& frame, std::vector<uint8_t> content) {
    frame.Size = Checked(static_cast<int64_t>(content.size()));
    frame.Data = std::move(content);
    frame.Key = KeyOf(frame);
}

// v2.2 PIC: e, format[3], type, description, data  ->  v2.3 APIC: e, MIME type, 0, type, ...
void PictureToV23(KeptFrame& frame, ByteView content) {
    if (content.size() < 4) return;  // no room for an image format: kept as it is
    const Text format = AsciiUpper(BytesToText(content.sub(1, 3), kLatin1, true));
    Text mime;
    if (format == L"PNG") mime = L"image/png";
    else if (format == L"JPG") mime = L"image/jpeg";
    else if (format == L"-->") mime = L"-->";  // the picture is given by URL
    else mime = L"image/" + AsciiLower(format);
    std::vector<uint8_t> out = {content[0]};
    const std::vector<uint8_t> mimeBytes = TextToBytes(mime, 0, true);
    out.insert(out.end(), mimeBytes.begin(), mimeBytes.end());
    const ByteView rest = content.from(4);
    out.insert(out.end(), rest.begin(), rest.end());
    Replace(frame, std::move(out));
}

// v2.2 LNK: linked id[3], URL, 0, data  ->  v2.3 LINK: linked id[4], URL, 0, data
void LinkToV23(KeptFrame& frame, ByteView content) {
    if (content.size() < 3) return;  // no room for a linked identifier: kept as it is
    const Text linked = UpgradeFrameID(BytesToText(content.sub(0, 3), kLatin1, true));
    std::vector<uint8_t> out(4, 0);  // an identifier with no four-letter form ends in zeros
    TextToBytes(linked, 4, out, false);
    const ByteView rest = content.from(3);
    out.insert(out.end(), rest.begin(), rest.end());
    Replace(frame, std::move(out));
}

// The bytes of the first n characters of a text in an ID3v2 encoding, a UTF-16 byte-order
// mark included.
size_t LeadingCharsSize(ByteView text, int32_t encoding, int n) {
    if (encoding == kUtf16Bom || encoding == kUtf16BE) {
        const bool bom = encoding == kUtf16Bom && text.size() >= 2 &&
                         ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF));
        return (bom ? 2 : 0) + 2 * static_cast<size_t>(n);
    }
    if (encoding != kUtf8) return static_cast<size_t>(n);
    size_t at = 0;
    for (int i = 0; i < n && at < text.size(); ++i) {
        const uint8_t lead = text[at];
        at += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    return at;
}

// v2.4 TDOR (a timestamp) becomes v2.3 TORY, which holds the year alone: the encoding byte
// and the first four characters, in the frame's own encoding (a UTF-16 year is eight bytes).
void OriginalDateToYear(KeptFrame& frame, ByteView content) {
    if (content.empty()) return;
    const size_t keep = 1 + LeadingCharsSize(content.from(1), content[0], 4);
    if (content.size() < keep) return;  // shorter than a year: kept with its own length
    const ByteView year = content.sub(0, keep);
    Replace(frame, std::vector<uint8_t>(year.begin(), year.end()));
}

}  // namespace

void AddKeptFrame(std::vector<KeptFrame>& list, Text id, ByteView content, const KeptFormat& format) {
    if (content.empty()) return;  // a frame without content is never written
    KeptFrame frame;
    frame.ID = std::move(id);
    frame.Size = Checked(static_cast<int64_t>(content.size()));
    frame.Data.assign(content.begin(), content.end());
    frame.Format = format;
    UpgradeKeptFrame(frame);
    list.push_back(std::move(frame));
}

void AddStandIn(std::vector<KeptFrame>& list, const Text& id) {
    KeptFrame frame;
    frame.ID = KeptFrameID(id);
    frame.Key = KeyOf(frame);
    list.push_back(std::move(frame));
}

void UpgradeKeptFrame(KeptFrame& frame) {
    // Compressed or encrypted content cannot be rearranged; it travels as stored.
    if (!frame.Format.Compressed && !frame.Format.Encrypted) {
        const ByteView content = ByteView(frame.Data).first(static_cast<size_t>(std::max(frame.Size, 0)));
        if (frame.ID == L"PIC") PictureToV23(frame, content);
        else if (frame.ID == L"LNK") LinkToV23(frame, content);
    }
    frame.ID = KeptFrameID(std::move(frame.ID));
    frame.Key = KeyOf(frame);
}

std::optional<PlainContent> Decompress(const KeptFrame& frame, size_t limit) {
    if (!frame.Format.Compressed || frame.Format.Encrypted || limit == 0) return std::nullopt;
    const ByteView in = ByteView(frame.Data).first(static_cast<size_t>(std::max(frame.Size, 0)));
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_in = const_cast<Bytef*>(in.data());  // zlib's input is not const, but is only read
    z.avail_in = static_cast<uInt>(in.size());  // a frame's size is below 2^31
    // The size the header declares is a first guess, never a promise: the room grows as the
    // stream gives more, up to limit.
    const size_t declared = static_cast<size_t>(std::max(frame.Format.DecompressedSize, 0));
    PlainContent out;
    out.bytes.resize(std::clamp<size_t>(declared > 0 ? declared : 4 * in.size(), std::min<size_t>(64, limit), limit));
    size_t produced = 0;
    for (;;) {
        z.next_out = out.bytes.data() + produced;
        z.avail_out = static_cast<uInt>(out.bytes.size() - produced);
        const int r = inflate(&z, Z_NO_FLUSH);
        produced = out.bytes.size() - z.avail_out;
        if (r == Z_STREAM_END) {
            out.whole = true;
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) return std::nullopt;  // not zlib data
        if (z.avail_out > 0) return std::nullopt;                // the stream stops short
        if (out.bytes.size() == limit) break;
        out.bytes.resize(std::min(limit, 2 * out.bytes.size()));
    }
    out.bytes.resize(produced);
    return out;
}

namespace {

// True when the parts a key is made of (everything in front of the value) end within the
// plain content's start that was decompressed.
bool KeyWithin(const FrameLayout& layout, const PlainContent& plain) {
    if (plain.whole) return true;
    const FrameParts parts = SplitFrame(layout, plain.bytes);
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const Part p = layout.parts[i];
        if (p == Part::Strings || p == Part::Url || p == Part::Binary)
            return parts.part[i].data() < plain.bytes.data() + plain.bytes.size();
    }
    return true;
}

}  // namespace

Text KeyOf(const KeptFrame& frame) {
    if (frame.Format.Encrypted) return frame.ID;
    if (frame.Format.Compressed) {
        const FrameLayout* layout = LayoutOf(frame.ID);
        if (layout == nullptr || !layout->keyed) return frame.ID;  // nothing to decompress for
        const std::optional<PlainContent> plain = Decompress(frame, kPlainHead);
        if (!plain || !KeyWithin(*layout, *plain)) return frame.ID;
        return FrameKeyOf(frame.ID, plain->bytes);
    }
    return FrameKeyOf(frame.ID, ByteView(frame.Data).first(static_cast<size_t>(std::max(frame.Size, 0))));
}

bool IsWritableFrameID(const Text& id) {
    return id.size() == 4 &&
           std::all_of(id.begin(), id.end(), [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'); });
}

namespace {

bool Convertible(const KeptFrame& k) { return !IsStandIn(k) && !k.Format.Compressed && !k.Format.Encrypted; }

ByteView ContentOf(const KeptFrame& k) { return ByteView(k.Data).first(static_cast<size_t>(std::max(k.Size, 0))); }

Text TextOf(const KeptFrame& k) {
    const FrameLayout* layout = LayoutOf(k.ID);
    return layout ? FieldTextOf(SplitFrame(*layout, ContentOf(k))) : Text();
}

KeptFrame TextFrame(const Text& id, const Text& value, const KeptFrame& like) {
    KeptFrame k;
    k.ID = id;
    k.Data = ComposeFieldContent(*LayoutOf(id), V23EncodingFor({value}), value, Text(), ByteView());
    k.Size = Checked(static_cast<int64_t>(k.Data.size()));
    k.Format.Status = like.Format.Status;
    k.Fills = like.Fills;
    k.Key = KeyOf(k);
    return k;
}

bool Has(const std::vector<KeptFrame>& frames, const Text& id) {
    return std::any_of(frames.begin(), frames.end(), [&](const KeptFrame& k) { return !IsStandIn(k) && k.ID == id; });
}

bool AllDigits(const Text& s, size_t n) {
    return s.size() == n && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// v2.3 strings: single bytes or UTF-16 with a byte-order mark (v2.3 has neither UTF-8 nor
// encoding 2, UTF-16BE without a mark), and a text list as one string joined with "/".
void ToV23Strings(KeptFrame& k) {
    const FrameLayout* layout = ConversionLayoutOf(k.ID);
    if (layout == nullptr || layout->parts.empty() || layout->parts[0] != Part::Encoding) return;
    const FrameParts parts = SplitFrame(*layout, ContentOf(k));
    const bool foreign = parts.encoding == kUtf8 || parts.encoding == kUtf16BE;
    // A list read from a tag of an older version stays a list, its separators those of the
    // new encoding when it is re-encoded: its readers take it as it stands (mutagen: as a
    // list). A v2.4 list, or one the writer made, becomes one string joined with "/", as
    // v2.3 has it.
    const bool older = k.Format.Version == 2 || k.Format.Version == 3;
    const bool joins = !older && layout->list && layout->kind != Kind::People &&
                       StringsOf(parts.Of(Part::Strings), parts.encoding).size() > 1;
    if (!foreign && !joins) return;
    const int32_t encoding = foreign ? V23EncodingFor(AllStrings(parts)) : parts.encoding;
    k.Data = Reencode(parts, encoding, !older);
    k.Size = Checked(static_cast<int64_t>(k.Data.size()));
    k.Key = KeyOf(k);
}

// A text of an older version than the one written loses the terminators it ends in beyond
// its last string's own ("1\0\0"): its writers padded with them, and a later version would
// read each as an empty list item. Only the end of the content goes.
void DropPaddingStrings(KeptFrame& k, int32_t major) {
    if (k.Format.Version == 0 || k.Format.Version >= major) return;
    const FrameLayout* layout = LayoutOf(k.ID);
    if (layout == nullptr || !layout->list || layout->parts.empty() || layout->parts[0] != Part::Encoding) return;
    const FrameParts parts = SplitFrame(*layout, ContentOf(k));
    if (parts.encoding < kLatin1 || parts.encoding > kUtf8) return;
    const size_t cut = EmptyStringsAtEnd(parts.Of(Part::Strings), parts.encoding);
    if (cut == 0) return;
    k.Size = CheckedSub(k.Size, static_cast<int64_t>(cut));
    k.Data.resize(static_cast<size_t>(k.Size));
    k.Key = KeyOf(k);
}

// The most a compressed frame is decompressed to for a conversion: a stream that gives more
// stays as stored, so that memory follows the file, not what a stream unpacks to. Nor more
// than a frame can hold: sizes are 28-bit synchsafe numbers, the tag's and the frame's.
constexpr size_t kMostFrameContent = 0x0FFFFFFF - 10 - 10;
size_t PlainLimit(const KeptFrame& k) {
    return std::min(kMostFrameContent, (size_t{1} << 20) + 2 * static_cast<size_t>(std::max(k.Size, 0)));
}

// A compressed frame made plain, to be converted as any other; it is written uncompressed.
void MakePlain(KeptFrame& k) {
    std::optional<PlainContent> plain = Decompress(k, PlainLimit(k));
    if (!plain || !plain->whole || plain->bytes.empty()) return;  // kept as stored
    k.Size = Checked(static_cast<int64_t>(plain->bytes.size()));
    k.Data = std::move(plain->bytes);
    k.Format.Compressed = false;
    k.Format.DecompressedSize = 0;
    k.Key = KeyOf(k);
}

// True for a compressed frame whose strings v2.3 cannot hold: UTF-8, UTF-16 without mark.
bool HoldsForeignStrings(const KeptFrame& k) {
    const FrameLayout* layout = ConversionLayoutOf(k.ID);
    if (layout == nullptr || layout->parts.empty() || layout->parts[0] != Part::Encoding) return false;
    const std::optional<PlainContent> head = Decompress(k, 1);
    return head && !head->bytes.empty() && (head->bytes[0] == kUtf8 || head->bytes[0] == kUtf16BE);
}

// Text frames one version has and the other lacks. A tag of the other version carries such
// a frame in a TXXX of this description: Picard's name where it has one, else the
// identifier. A TXXX named by an identifier is this module's own and becomes the frame again
// in a tag of its version; one of Picard's names stays a TXXX there, as other programs
// (foobar2000) write TXXX:MOOD in v2.4 too.
struct CarriedText {
    const wchar_t* id;
    int32_t major;  // the version that has the frame
    const wchar_t* description;
};
constexpr CarriedText kCarried[] = {
    {L"TDEN", 4, L"TDEN"}, {L"TDRL", 4, L"TDRL"}, {L"TDTG", 4, L"TDTG"}, {L"TMOO", 4, L"MOOD"},
    {L"TPRO", 4, L"TPRO"}, {L"TSST", 4, L"TSST"}, {L"TRDA", 3, L"TRDA"}, {L"TSIZ", 3, L"TSIZ"},
    // what ToV24 leaves of them: a TYER beside a TDRC, a date or time that is no number
    {L"TYER", 3, L"TYER"}, {L"TDAT", 3, L"TDAT"}, {L"TIME", 3, L"TIME"},
};

const CarriedText* CarriedById(const Text& id) {
    for (const CarriedText& c : kCarried)
        if (id == c.id) return &c;
    return nullptr;
}

const CarriedText* CarriedByKey(const Text& key) {
    for (const CarriedText& c : kCarried)
        if (key == Text(L"TXXX:") + c.description) return &c;
    return nullptr;
}

bool ComesBack(const CarriedText& c) { return Text(c.description) == c.id; }

// True for a frame the conversion to major changes into a TXXX or back.
bool Carried(const KeptFrame& k, int32_t major) {
    if (k.ID != L"TXXX") {
        const CarriedText* c = CarriedById(k.ID);
        return c != nullptr && c->major != major;
    }
    const CarriedText* c = CarriedByKey(k.Key);
    return c != nullptr && c->major == major && ComesBack(*c);
}

// A compressed frame stays as stored unless the version written needs its content changed.
void MakePlainWhereConverted(std::vector<KeptFrame>& frames, int32_t version) {
    const int32_t major = version == 0 ? 3 : 4;
    for (KeptFrame& k : frames)
        if (k.Format.Compressed && !k.Format.Encrypted && ((major == 3 && HoldsForeignStrings(k)) || Carried(k, major)))
            MakePlain(k);
}

// A text frame as the TXXX that carries it: encoding, description, the strings as stored.
KeptFrame AsUserText(const KeptFrame& k, const Text& description) {
    const FrameParts parts = SplitFrame(*LayoutOf(k.ID), ContentOf(k));
    KeptFrame u = k;
    u.ID = L"TXXX";
    std::vector<uint8_t> content = {static_cast<uint8_t>(parts.encoding)};
    const std::vector<uint8_t> d = EncodeText(description, parts.encoding);
    content.insert(content.end(), d.begin(), d.end());
    content.resize(content.size() + static_cast<size_t>(TerminatorSize(parts.encoding)), 0);
    const ByteView strings = parts.Of(Part::Strings);
    content.insert(content.end(), strings.begin(), strings.end());
    Replace(u, std::move(content));
    return u;
}

// The frame a TXXX carries, back under its identifier: encoding, the strings as stored.
void FromUserText(KeptFrame& u, const Text& id) {
    const FrameParts parts = SplitFrame(*LayoutOf(u.ID), ContentOf(u));
    std::vector<uint8_t> content = {static_cast<uint8_t>(parts.encoding)};
    const ByteView strings = parts.Of(Part::Strings);
    content.insert(content.end(), strings.begin(), strings.end());
    u.ID = id;
    Replace(u, std::move(content));
}

bool HasTextEncoding(const KeptFrame& k) { return k.Size > 0 && k.Data[0] <= kUtf8; }

// Every identifier of the tag written is one its version has: a text frame of the other
// version goes into its TXXX, in the place of an old TXXX of that description (the frame
// of its own kind is the one a reader's field shows), and such a TXXX becomes the frame
// again where the tag holds none of its identifier.
void CarryOtherVersionsTexts(std::vector<KeptFrame>& frames, int32_t major) {
    for (KeptFrame& k : frames) {
        if (!Convertible(k) || k.ID != L"TXXX" || !HasTextEncoding(k)) continue;
        const CarriedText* c = CarriedByKey(k.Key);
        if (c != nullptr && c->major == major && ComesBack(*c) && !Has(frames, c->id)) FromUserText(k, c->id);
    }
    std::vector<std::vector<KeptFrame>> placedAt(frames.size());
    std::vector<bool> gone(frames.size(), false);
    for (size_t i = 0; i < frames.size(); ++i) {
        const KeptFrame& k = frames[i];
        const CarriedText* c = Convertible(k) && HasTextEncoding(k) ? CarriedById(k.ID) : nullptr;
        if (c == nullptr || c->major == major) continue;
        KeptFrame carrier = AsUserText(k, c->description);
        size_t place = i;
        for (size_t j = 0; j < frames.size(); ++j) {
            if (frames[j].ID != L"TXXX" || frames[j].Key != carrier.Key) continue;
            if (place == i) place = j;  // the first old TXXX of its key
            gone[j] = true;
        }
        gone[i] = true;
        placedAt[place].push_back(std::move(carrier));
    }
    std::vector<KeptFrame> out;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!gone[i]) out.push_back(std::move(frames[i]));
        for (KeptFrame& carrier : placedAt[i]) out.push_back(std::move(carrier));
    }
    frames = std::move(out);
}

// TIPL and TMCL (held as IPLS and TMCL): one IPLS with every role and name, where the
// first of them stood; the involved people first, then the musicians, whatever order the
// frames stand in, so that the merged frame saved again comes out the same.
void MergePeople(std::vector<KeptFrame>& frames) {
    std::vector<Text> strings;
    size_t first = frames.size();
    size_t count = 0;
    for (const wchar_t* kind : {L"IPLS", L"TMCL"}) {
        for (size_t i = 0; i < frames.size(); ++i) {
            const KeptFrame& k = frames[i];
            if (!Convertible(k) || k.ID != kind) continue;
            const FrameParts parts = SplitFrame(*LayoutOf(k.ID), ContentOf(k));
            std::vector<Text> s = StringsOf(parts.Of(Part::Strings), parts.encoding);
            // Role and name pairs: a role left without a name (a field's one string, a name cut
            // off with the trailing zeros) takes an empty one, so that the next frame's pairs
            // stay pairs.
            if (s.size() % 2 != 0) s.emplace_back();
            // A pair already held is not added again: credits merged by an earlier save and set
            // once more would otherwise grow the frame with every save.
            for (size_t p = 0; p + 1 < s.size(); p += 2) {
                bool held = false;
                for (size_t q = 0; q + 1 < strings.size() && !held; q += 2) held = strings[q] == s[p] && strings[q + 1] == s[p + 1];
                if (!held) strings.insert(strings.end(), {s[p], s[p + 1]});
            }
            first = std::min(first, i);
            ++count;
        }
    }
    const bool credits = std::any_of(frames.begin(), frames.end(), [](const KeptFrame& k) { return Convertible(k) && k.ID == L"TMCL"; });
    if (count == 0 || !credits) return;  // a lone IPLS (or TIPL held as one) stays as stored
    KeptFrame merged = frames[first];
    merged.ID = L"IPLS";
    const int32_t e = V23EncodingFor(strings);
    merged.Data = {static_cast<uint8_t>(e)};
    for (const Text& s : strings) {
        const std::vector<uint8_t> b = EncodeText(s, e);
        merged.Data.insert(merged.Data.end(), b.begin(), b.end());
        merged.Data.resize(merged.Data.size() + static_cast<size_t>(TerminatorSize(e)), 0);
    }
    merged.Size = Checked(static_cast<int64_t>(merged.Data.size()));
    merged.Key = KeyOf(merged);
    std::vector<KeptFrame> out;
    for (size_t i = 0; i < frames.size(); ++i) {
        const KeptFrame& k = frames[i];
        const bool person = Convertible(k) && (k.ID == L"IPLS" || k.ID == L"TMCL");
        if (i == first) out.push_back(merged);
        else if (!person) out.push_back(std::move(frames[i]));
    }
    frames = std::move(out);
}

// A TDRC as the v2.3 frames that hold it: yyyy-MM-ddTHH:mm:ss, as far as it goes, is
// TYER yyyy, TDAT DDMM, TIME HHMM.
std::vector<KeptFrame> SplitTimestamp(const KeptFrame& k) {
    const Text t = TextOf(k);
    std::vector<KeptFrame> parts;
    if (t.size() >= 4) parts.push_back(TextFrame(L"TYER", t.substr(0, 4), k));
    if (t.size() >= 10) parts.push_back(TextFrame(L"TDAT", t.substr(8, 2) + t.substr(5, 2), k));
    if (t.size() >= 16) parts.push_back(TextFrame(L"TIME", t.substr(11, 2) + t.substr(14, 2), k));
    for (KeptFrame& p : parts)
        if (p.ID != L"TYER") p.Fills = -1;
    return parts;
}

bool IsDateFrame(const KeptFrame& k) { return k.ID == L"TYER" || k.ID == L"TDAT" || k.ID == L"TIME"; }

void ToV23(std::vector<KeptFrame>& frames) {
    // The year a reader shows is that of the last TYER or TDRC (both fill Year), and v2.3's
    // TYER, TDAT and TIME must all be of it. A TDRC shown gives all three, and the others,
    // of another year, go; with a TYER shown, a TDRC of another year goes, and one of the
    // same year gives the date and time the tag lacks.
    const KeptFrame* shown = nullptr;
    for (const KeptFrame& k : frames)
        if (Convertible(k) && (k.ID == L"TYER" || k.ID == L"TDRC")) shown = &k;
    const bool stampShown = shown != nullptr && shown->ID == L"TDRC";
    const Text year = shown != nullptr ? TextOf(*shown).substr(0, 4) : Text();
    bool hasDate = Has(frames, L"TDAT"), hasTime = Has(frames, L"TIME");
    std::vector<KeptFrame> out;
    for (KeptFrame& k : frames) {
        if (!Convertible(k)) {
            out.push_back(std::move(k));
            continue;
        }
        if (stampShown && IsDateFrame(k)) continue;
        if (k.ID == L"TDRC") {
            if (&k != shown && (stampShown || TextOf(k).substr(0, 4) != year)) continue;  // of another year
            for (KeptFrame& p : SplitTimestamp(k)) {
                if (&k != shown) {
                    // Of the year a TYER shows: only the date and time the tag lacks.
                    bool& had = p.ID == L"TDAT" ? hasDate : hasTime;
                    if (p.ID == L"TYER" || had) continue;
                    had = true;
                }
                out.push_back(std::move(p));
            }
            continue;
        }
        if (k.ID == L"TORY" && TextOf(k).size() > 4) OriginalDateToYear(k, ContentOf(k));
        DropPaddingStrings(k, 3);
        ToV23Strings(k);
        out.push_back(std::move(k));
    }
    frames = std::move(out);
    MergePeople(frames);
}

void ToV24(std::vector<KeptFrame>& frames) {
    // TYER, TDAT (DDMM) and TIME (HHMM) become one TDRC, yyyy-MM-ddTHH:mm as far as they go.
    const auto find = [&](const wchar_t* id) {
        return std::find_if(frames.begin(), frames.end(), [&](const KeptFrame& k) { return Convertible(k) && k.ID == id; });
    };
    const auto year = find(L"TYER");
    if (year != frames.end() && !Has(frames, L"TDRC")) {
        Text stamp = TextOf(*year);
        const auto date = find(L"TDAT");
        const auto time = find(L"TIME");
        bool dropDate = false, dropTime = false;
        if (AllDigits(stamp, 4) && date != frames.end() && AllDigits(TextOf(*date), 4)) {
            const Text d = TextOf(*date);
            stamp += L"-" + d.substr(2, 2) + L"-" + d.substr(0, 2);
            dropDate = true;
            if (time != frames.end() && AllDigits(TextOf(*time), 4)) {
                const Text t = TextOf(*time);
                stamp += L"T" + t.substr(0, 2) + L":" + t.substr(2, 2);
                dropTime = true;
            }
        }
        *year = TextFrame(L"TDRC", stamp, *year);
        std::vector<KeptFrame> out;
        for (KeptFrame& k : frames) {
            if (Convertible(k) && ((dropDate && k.ID == L"TDAT") || (dropTime && k.ID == L"TIME"))) continue;
            out.push_back(std::move(k));
        }
        frames = std::move(out);
    }
    for (KeptFrame& k : frames)
        if (Convertible(k)) DropPaddingStrings(k, 4);
    for (KeptFrame& k : frames) {
        // The list holds v2.3 names; these two frames have other names in v2.4.
        if (k.ID == L"TORY") k.ID = L"TDOR";
        else if (k.ID == L"IPLS") k.ID = L"TIPL";
        else continue;
        k.Key = KeyOf(k);
    }
}

}  // namespace

void ConvertForVersion(std::vector<KeptFrame>& frames, int32_t version) {
    MakePlainWhereConverted(frames, version);
    if (version == 0) ToV23(frames);
    else ToV24(frames);
    CarryOtherVersionsTexts(frames, version == 0 ? 3 : 4);
}

Text CounterpartKey(const Text& key, int32_t major) {
    const CarriedText* c = CarriedById(key);
    if (c != nullptr && (c->major != major || ComesBack(*c))) return Text(L"TXXX:") + c->description;
    c = CarriedByKey(key);
    if (c != nullptr && (c->major != major || ComesBack(*c))) return c->id;
    return {};
}

}  // namespace mdlID3
