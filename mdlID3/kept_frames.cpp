#include "kept_frames.h"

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

Text KeyOf(const KeptFrame& frame) {
    if (frame.Format.Compressed || frame.Format.Encrypted) return frame.ID;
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
    const FrameLayout* layout = LayoutOf(k.ID);
    if (layout == nullptr || layout->parts.empty() || layout->parts[0] != Part::Encoding) return;
    const FrameParts parts = SplitFrame(*layout, ContentOf(k));
    const bool foreign = parts.encoding == kUtf8 || parts.encoding == kUtf16BE;
    // A list read from a tag of an older version stays as it was stored: its readers take it
    // as it stands (mutagen: as a list). A v2.4 list, or one the writer made, becomes one
    // string joined with "/", as v2.3 has it.
    const bool older = k.Format.Version == 2 || k.Format.Version == 3;
    const bool joins = !older && layout->list && layout->kind != Kind::People &&
                       StringsOf(parts.Of(Part::Strings), parts.encoding).size() > 1;
    if (!foreign && !joins) return;
    const int32_t encoding = foreign ? V23EncodingFor(AllStrings(parts)) : parts.encoding;
    k.Data = Reencode(parts, encoding, true);
    k.Size = Checked(static_cast<int64_t>(k.Data.size()));
    k.Key = KeyOf(k);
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
    if (version == 0) ToV23(frames);
    else ToV24(frames);
}

}  // namespace mdlID3
