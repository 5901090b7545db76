// The everyday fields: the names people give frames, the checks of values that have a form
// of their own, and the form each tag version stores them in.
#include "field_rules.h"

#include <algorithm>
#include <iterator>

#include "frame_layout.h"
#include "primitives.h"

namespace mdlID3 {
namespace {

// The names of other taggers (mutagen's EasyID3, Picard, beets) for the frames they fill.
// Picard's MusicBrainz identifiers are TXXX frames, the recording's is its UFID.
constexpr NamedField kNames[] = {
    {"title", L"TIT2"},
    {"artist", L"TPE1"},
    {"album", L"TALB"},
    {"albumartist", L"TPE2"},
    {"date", L"TDRC"},
    {"year", L"TDRC"},
    {"originaldate", L"TDOR"},
    {"releasedate", L"TDRL"},
    {"track", L"TRCK"},
    {"tracknumber", L"TRCK"},
    {"disc", L"TPOS"},
    {"discnumber", L"TPOS"},
    {"genre", L"TCON"},
    {"comment", L"COMM::eng"},
    {"lyrics", L"USLT::eng"},
    {"composer", L"TCOM"},
    {"lyricist", L"TEXT"},
    {"conductor", L"TPE3"},
    {"remixer", L"TPE4"},
    {"grouping", L"TIT1"},
    {"subtitle", L"TIT3"},
    {"bpm", L"TBPM"},
    {"key", L"TKEY"},
    {"language", L"TLAN"},
    {"isrc", L"TSRC"},
    {"publisher", L"TPUB"},
    {"label", L"TPUB"},
    {"copyright", L"TCOP"},
    {"encodedby", L"TENC"},
    {"encoder", L"TENC"},
    {"encodersettings", L"TSSE"},
    {"media", L"TMED"},
    {"mood", L"TMOO"},
    {"compilation", L"TCMP"},
    {"length", L"TLEN"},
    {"originalartist", L"TOPE"},
    {"originalalbum", L"TOAL"},
    {"albumsort", L"TSOA"},
    {"artistsort", L"TSOP"},
    {"titlesort", L"TSOT"},
    {"albumartistsort", L"TSO2"},
    {"composersort", L"TSOC"},
    {"url", L"WXXX:"},
    {"website", L"WOAR"},
    {"musicbrainz_trackid", L"UFID:http://musicbrainz.org"},
    {"musicbrainz_recordingid", L"UFID:http://musicbrainz.org"},
    {"musicbrainz_releasetrackid", L"TXXX:MusicBrainz Release Track Id"},
    {"musicbrainz_albumid", L"TXXX:MusicBrainz Album Id"},
    {"musicbrainz_artistid", L"TXXX:MusicBrainz Artist Id"},
    {"musicbrainz_albumartistid", L"TXXX:MusicBrainz Album Artist Id"},
    {"musicbrainz_releasegroupid", L"TXXX:MusicBrainz Release Group Id"},
    {"musicbrainz_workid", L"TXXX:MusicBrainz Work Id"},
    {"musicbrainz_discid", L"TXXX:MusicBrainz Disc Id"},
    {"releasetype", L"TXXX:MusicBrainz Album Type"},
    {"releasestatus", L"TXXX:MusicBrainz Album Status"},
    {"releasecountry", L"TXXX:MusicBrainz Album Release Country"},
    {"asin", L"TXXX:ASIN"},
    {"barcode", L"TXXX:BARCODE"},
    {"catalognumber", L"TXXX:CATALOGNUMBER"},
    {"script", L"TXXX:SCRIPT"},
    {"acoustid_id", L"TXXX:Acoustid Id"},
    {"replaygain_track_gain", L"TXXX:REPLAYGAIN_TRACK_GAIN"},
    {"replaygain_track_peak", L"TXXX:REPLAYGAIN_TRACK_PEAK"},
    {"replaygain_album_gain", L"TXXX:REPLAYGAIN_ALBUM_GAIN"},
    {"replaygain_album_peak", L"TXXX:REPLAYGAIN_ALBUM_PEAK"},
};

// Tells whether n characters from position from exist and are all ASCII digits. The first test
// keeps the unsigned subtraction from wrapping, and a text that is too short gives false instead
// of throwing. The checks below lean on this: a successful call also proves the length.
bool Digits(const Text& s, size_t from, size_t n) {
    if (from > s.size() || s.size() - from < n) return false;
    return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(from + n),
                       [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}
// Precondition: Digits() has accepted the same range, or a wider one. std::stoi throws on text
// that is not a number, so callers place this call after that test in a short-circuit chain.
int Number(const Text& s, size_t from, size_t n) { return std::stoi(s.substr(from, n)); }

// Empty text counts as not numeric, which is why IsPosition() refuses "3/" and "/12".
bool AllDigits(const Text& s) { return !s.empty() && Digits(s, 0, s.size()); }

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The year matters for February alone: 29 February passes for 2024 and 2000 but not for 2023 or
// 1900. The month is tested before it indexes the table.
bool ValidDay(int year, int month, int day) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    return day <= days[month - 1] + (month == 2 && Leap(year) ? 1 : 0);
}

// ID3v2.4 timestamps (4.2.5 of its frame list): yyyy, yyyy-MM, yyyy-MM-dd, yyyy-MM-ddTHH,
// yyyy-MM-ddTHH:mm, yyyy-MM-ddTHH:mm:ss.
bool IsTimestamp(const Text& t) {
    // Each stage checks one more part and accepts if the text ends there. The digit test of one
    // stage proves the length up to the separator, and the size test after it proves that the
    // separator exists, so the indexing stays in range. "2024-5" fails at the month, which needs
    // two digits.
    if (!Digits(t, 0, 4)) return false;
    if (t.size() == 4) return true;
    if (t[4] != L'-' || !Digits(t, 5, 2) || Number(t, 5, 2) < 1 || Number(t, 5, 2) > 12) return false;
    if (t.size() == 7) return true;
    if (t[7] != L'-' || !Digits(t, 8, 2) || !ValidDay(Number(t, 0, 4), Number(t, 5, 2), Number(t, 8, 2))) return false;
    if (t.size() == 10) return true;
    if (t[10] != L'T' || !Digits(t, 11, 2) || Number(t, 11, 2) > 23) return false;
    if (t.size() == 13) return true;
    if (t[13] != L':' || !Digits(t, 14, 2) || Number(t, 14, 2) > 59) return false;
    if (t.size() == 16) return true;
    // Nothing may follow the seconds, because the size must be exactly 19. A leap second, written
    // as 60, is refused.
    return t.size() == 19 && t[16] == L':' && Digits(t, 17, 2) && Number(t, 17, 2) <= 59;
}

// "3", "3/12": a position, and the count it is of.
bool IsPosition(const Text& t) {
    const size_t slash = t.find(L'/');
    if (slash == Text::npos) return AllDigits(t);
    // A second slash ends up in the part after the first one and fails the digit test, so "3/12/4"
    // is refused.
    return AllDigits(t.substr(0, slash)) && AllDigits(t.substr(slash + 1));
}

// What a 2.3 genre holds: references "(17)", "(RX)" remix, "(CR)" cover, then a name.
struct GenreParts {
    std::vector<Text> refs;  // "17", "RX", "CR"
    Text name;
    // When false, refs may still hold the references read before the bad one and name is empty, so
    // callers test this before using either.
    bool valid = true;
};
GenreParts SplitGenre(const Text& value) {
    GenreParts parts;
    size_t at = 0;
    // Takes references off the front until something else starts: "(17)(RX)Live" gives the refs
    // "17" and "RX" and the name "Live". A value without a leading bracket is all name.
    while (at < value.size() && value[at] == L'(') {
        if (at + 1 < value.size() && value[at + 1] == L'(') {  // "((" escapes a name that starts with "("
            // Dropping one bracket leaves the other as the start of the name: "(17)((Live)" gives
            // the ref "17" and the name "(Live)".
            ++at;
            break;
        }
        const size_t close = value.find(L')', at);
        if (close == Text::npos) {
            parts.valid = false;
            return parts;
        }
        const Text inner = value.substr(at + 1, close - at - 1);
        // The order of the tests protects std::stoi: it sees digits only, and at most three of
        // them, so it can neither fail to parse nor overflow. A number without a genre name makes
        // the whole value invalid.
        if (inner != L"RX" && inner != L"CR" && (!AllDigits(inner) || inner.size() > 3 || mdlID3::GenreName(std::stoi(inner)).empty())) {
            parts.valid = false;
            return parts;
        }
        parts.refs.push_back(inner);
        at = close + 1;
    }
    parts.name = value.substr(at);
    return parts;
}

// Takes only references that SplitGenre() has accepted; other text could make std::stoi throw.
Text RefName(const Text& ref) {
    if (ref == L"RX") return L"Remix";
    if (ref == L"CR") return L"Cover";
    return mdlID3::GenreName(std::stoi(ref));
}

// A genre given by its number, as ID3v2.4 allows it: "17".
bool KnownNumber(const Text& v) { return AllDigits(v) && v.size() <= 3 && !mdlID3::GenreName(std::stoi(v)).empty(); }

std::string Utf8(const Text& t) {
    const std::vector<uint8_t> bytes = EncodeText(t, kUtf8);
    return std::string(bytes.begin(), bytes.end());
}

// Goes through MessageText() so that a NUL in a refused value is visible in the message.
std::string Quote(const Text& t) { return "\"" + MessageText(t) + "\""; }

std::string Lower(std::string s) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // the bytes of non-ASCII UTF-8 text are where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool Latin1(const Text& t) {
    // The cast to unsigned matters where wchar_t is signed: a negative value would otherwise
    // compare as below 0xFF.
    return std::all_of(t.begin(), t.end(), [](wchar_t c) { return static_cast<uint32_t>(c) <= 0xFF; });
}

bool IsTimestampId(const Text& id) {
    return id == L"TDRC" || id == L"TDOR" || id == L"TDRL" || id == L"TDEN" || id == L"TDTG";
}

// The frames a key may be set for from text: text frames, links, and the kinds with text parts.
bool SettableId(const Text& id) {
    static const wchar_t* const kSettable[] = {L"COMM", L"USLT", L"UFID", L"PRIV", L"IPLS", L"POPM", L"PCNT"};
    return id[0] == L'T' || id[0] == L'W' ||
           std::any_of(std::begin(kSettable), std::end(kSettable), [&](const wchar_t* s) { return id == s; });
}

// The reason a value of the key cannot be stored, or "".
std::string CheckOne(const FieldKey& key, const Text& id, const Text& v) {
    const bool url = id[0] == L'W';
    if (url && !Latin1(v))
        return key.Given + ": " + Quote(v) + " is not a URL a tag can hold: ISO-8859-1 characters, others percent-encoded";
    // In ID3v2 a NUL ends or separates strings, so one inside a value would split it when the
    // frame is read back.
    if (v.find(L'\0') != Text::npos) return key.Given + ": a value cannot hold a NUL character";
    // This must come before the timestamp branch: "year" resolves to TDRC as "date" does, and that
    // branch would let "2024-05" through.
    if (key.YearOnly) {
        if (!Digits(v, 0, 4) || v.size() != 4) return "year: " + Quote(v) + " is not a year of four digits";
    } else if (IsTimestampId(id)) {
        if (!IsTimestamp(v))
            return key.Given + ": " + Quote(v) + " is not a date: YYYY, YYYY-MM, YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS";
    } else if (id == L"TYER" || id == L"TORY") {
        if (!Digits(v, 0, 4) || v.size() != 4) return key.Given + ": " + Quote(v) + " is not a year of four digits";
    } else if (id == L"TDAT") {
        // The day comes first, so "1705" is 17 May. The frame carries no year, so a leap year
        // stands in and "2902" is accepted, while "3102" is not.
        if (v.size() != 4 || !Digits(v, 0, 4) || !ValidDay(2000, Number(v, 2, 2), Number(v, 0, 2)))
            return key.Given + ": " + Quote(v) + " is not a day and month, DDMM";
    } else if (id == L"TIME") {
        if (v.size() != 4 || !Digits(v, 0, 4) || Number(v, 0, 2) > 23 || Number(v, 2, 2) > 59)
            return key.Given + ": " + Quote(v) + " is not a time of day, HHMM";
    } else if (id == L"TRCK" || id == L"TPOS") {
        if (!IsPosition(v)) return key.Given + ": " + Quote(v) + " is not a number, or a number and a count such as 3/12";
    } else if (id == L"TBPM" || id == L"TLEN") {
        if (!AllDigits(v)) return key.Given + ": " + Quote(v) + " is not a whole number";
    } else if (id == L"TCMP") {
        if (v != L"0" && v != L"1") return key.Given + ": " + Quote(v) + " is neither 1 (part of a compilation) nor 0";
    } else if (id == L"TCON") {
        if (v.empty()) return key.Given + ": an empty genre";
        // Digits alone are read as a genre number. SplitGenre() would accept "999" as a plain
        // name, so the unknown number has to be refused here first.
        if (AllDigits(v) && !KnownNumber(v)) return key.Given + ": " + Quote(v) + " is the number of no genre (0 to 147)";
        if (!SplitGenre(v).valid)
            return key.Given + ": " + Quote(v) + " is not a genre: a name, a number, or references such as (17)";
    }
    // Keys without a form of their own, such as TIT2, get here with any value free of NULs, the
    // empty one included.
    return {};
}

// POPM: a rating, and a play count where one is given; PCNT: a play count.
std::string CheckCounted(const FieldKey& key, const Text& id, const std::vector<Text>& values) {
    const bool rating = id == L"POPM";
    if (values.empty()) return {};  // the frame goes
    if (values.size() > (rating ? 2u : 1u))
        return key.Given + (rating ? ": a rating holds a rating and a play count, no more" : ": a play count is one number");
    // The five characters skipped are the id and its colon. substr() throws on a shorter key, so
    // the key must carry the colon even when no e-mail follows it.
    if (rating && !Latin1(key.Key.substr(5))) return key.Given + ": a rater's e-mail is written in ISO-8859-1 characters";
    if (rating && !RatingOfText(values[0]))
        return key.Given + ": " + Quote(values[0]) + " is not a rating: 0 to 255, or stars from 0/5 to 5/5";
    // The last value is the play count both for PCNT, where it is the only one, and for a POPM
    // with two values. A POPM with a rating alone skips the test.
    if ((!rating || values.size() == 2) && !CountOfText(values.back()))
        return key.Given + ": " + Quote(values.back()) + " is not a play count: a whole number";
    return {};
}

struct DateParts {
    Text year, date, time;  // YYYY, DDMM, HHMM
};

// Gathers the date from either form, the separate ID3v2.3 frames or the single TDRC. Where several
// frames give the same part, the later one in the list wins.
DateParts DateOf(const std::vector<Frame>& frames) {
    DateParts d;
    for (const Frame& f : frames) {
        if (f.Kind != FrameKind::Text || f.Values.empty()) continue;
        const Text& v = f.Values[0];
        if (f.ID == L"TYER") d.year = v.substr(0, 4);
        else if (f.ID == L"TDAT") d.date = v;
        else if (f.ID == L"TIME") d.time = v;
        else if (f.ID == L"TDRC") {
            d.year = v.substr(0, 4);
            // Turns the timestamp back into DDMM and HHMM: "2024-05-17T21:30" gives "1705" and
            // "2130". The length tests keep substr() in range; a month without a day or an hour
            // without minutes gives no part, and seconds are dropped.
            if (v.size() >= 10) d.date = v.substr(8, 2) + v.substr(5, 2);
            if (v.size() >= 16) d.time = v.substr(11, 2) + v.substr(14, 2);
        }
    }
    return d;
}

}  // namespace

std::string MessageText(const Text& text) {
    std::string out;
    size_t from = 0;
    // The condition allows from to equal the size so that a text ending in NUL gets one last pass,
    // which appends an empty piece and leaves through the break. Each NUL comes out as a backslash
    // and a zero.
    for (size_t nul = text.find(L'\0'); from <= text.size(); nul = text.find(L'\0', from)) {
        out += Utf8(text.substr(from, nul == Text::npos ? Text::npos : nul - from));
        if (nul == Text::npos) break;
        out += "\\0";
        from = nul + 1;
    }
    return out;
}

std::span<const NamedField> NamedFields() { return kNames; }

// Gives a key one spelling, so that the document can compare keys with ==. A key that does not
// parse comes back unchanged, and the reason is dropped.
Text NormalFrameKey(const Text& key) {
    FrameKey parts;
    std::string why;
    if (!ParseFrameKey(key, parts, why)) return key;
    // "ID:" parses only for the kinds that have a description, and gives a language for
    // those that have that too.
    FrameKey probe;
    if (!ParseFrameKey(parts.ID + L":", probe, why)) return parts.ID;
    if (probe.Language.empty()) return parts.ID + L":" + parts.Description;
    return parts.ID + L":" + parts.Description + L":" + parts.Language;
}

// Tries the everyday names first, in any letter case, then reads the text as a frame key in the
// case it was typed. The spelling given is kept for messages, and resolved is written only on
// success.
bool ResolveFieldKey(const std::string& given, FieldKey& resolved, std::string& why) {
    const std::string lower = Lower(given);
    for (const NamedField& n : kNames)
        if (lower == n.Name) {
            resolved = FieldKey{n.Key, given};
            // Only an everyday name sets this. It lets DocumentKey() settle on a TXXX frame
            // already in the file whose description differs in letter case, instead of adding a
            // second one.
            resolved.LooseDescription = IdOfKey(resolved.Key) == L"TXXX";
            // "year" and "date" share TDRC, and this flag tells them apart. Besides the stricter
            // check, it lets SetResolved() leave a stored "2024-05-17" alone when the year is set
            // to 2024.
            resolved.YearOnly = lower == "year";
            return true;
        }
    const Text key = DecodeStoredText(ByteView(reinterpret_cast<const uint8_t*>(given.data()), given.size()), kUtf8);
    FrameKey parts;
    if (!ParseFrameKey(key, parts, why)) {
        // A lower-case word is an everyday name misspelt more likely than a frame.
        if (given.find(':') == std::string::npos && lower == given) why = "no such key: " + given;
        return false;
    }
    if (!SettableId(parts.ID)) {
        why = "\"" + given + "\" cannot be set from text: keys name text frames (T...), links (W...), COMM, USLT, UFID, PRIV, POPM and PCNT";
        return false;
    }
    resolved = FieldKey{NormalFrameKey(key), given};
    return true;
}

// Returns the first reason for refusal, or "" when the values can be stored. An empty list passes,
// because it asks for the field's removal.
std::string CheckFieldValues(const FieldKey& key, const std::vector<Text>& values) {
    const Text id = IdOfKey(key.Key);
    const bool url = id[0] == L'W', owner = id == L"UFID" || id == L"PRIV";
    if ((url || owner) && values.size() > 1) return key.Given + ": the frame holds one value, not a list";
    if (owner && !Latin1(key.Key.substr(5))) return key.Given + ": an owner is written in ISO-8859-1 characters";
    // A rating and a play count are checked as a list, since what a value must look like depends
    // on its position there.
    if (id == L"POPM" || id == L"PCNT") return CheckCounted(key, id, values);
    for (const Text& v : values)
        if (std::string why = CheckOne(key, id, v); !why.empty()) return why;
    return {};
}

// Has to run before CheckFieldValues(), as SetResolved() does, because IsTimestamp() accepts only
// the T: "2024-05-17 21:30" becomes "2024-05-17T21:30".
std::vector<Text> NormaliseFieldValues(const FieldKey& key, std::vector<Text> values) {
    if (IsTimestampId(IdOfKey(key.Key)))
        for (Text& v : values)
            if (v.size() > 10 && v[10] == L' ') v[10] = L'T';  // as mutagen prints them
    return values;
}

// Only genres differ between versions; other keys return their values as given. version is 1 for
// ID3v2.4, and other values are treated as ID3v2.3. SetResolved() compares the result with the
// stored values to recognise an edit that changes nothing.
std::vector<Text> ValuesForVersion(const Text& key, const std::vector<Text>& values, int32_t version) {
    if (IdOfKey(key) != L"TCON" || values.empty()) return values;
    if (version == 1) {
        // ID3v2.4: names, or numbers as given; references become the names they stand for.
        std::vector<Text> out;
        for (const Text& v : values) {
            const GenreParts parts = SplitGenre(v);
            if (!parts.valid) {
                // A value whose brackets are no valid references is passed on whole, so no text is
                // lost.
                out.push_back(v);
                continue;
            }
            // One value can become several: "(17)(CR)" gives "Rock" and "Cover". A bare "17" has
            // no references, counts as the name and stays "17".
            for (const Text& r : parts.refs) out.push_back(RefName(r));
            // "(17)Rock": the name that refines the reference is the reference's own.
            if (!parts.name.empty() && (parts.refs.empty() || RefName(parts.refs.back()) != parts.name)) out.push_back(parts.name);
        }
        return out;
    }
    // ID3v2.3: one string; the listed genres by number, a name of the list with its number
    // in front ("(17)Rock"), other names behind the references.
    if (values.size() == 1) {
        const Text& v = values[0];
        // "17" becomes "(17)". A value that already starts with a bracket is taken to be in the
        // ID3v2.3 form and kept.
        if (KnownNumber(v)) return {L"(" + v + L")"};
        return {!v.empty() && v[0] == L'(' ? v : EncodeGenre(v)};
    }
    // References and names are collected apart because references must come first in the string,
    // whatever the order given: "My Mix", "17" and "Rain Songs" become "(17)My Mix/Rain Songs".
    Text refs, names;
    for (const Text& v : values) {
        // An index of 255 marks a name outside the genre list; such names are joined with "/".
        const int32_t index = GenreIndex(v);
        if (KnownNumber(v)) refs += L"(" + v + L")";
        else if (index != 255) refs += L"(" + std::to_wstring(index) + L")";
        else if (!v.empty() && v[0] == L'(' && SplitGenre(v).valid && SplitGenre(v).name.empty()) refs += v;
        else names += (names.empty() ? L"" : L"/") + v;
    }
    return {refs + names};
}

// Replaces changes to TYER, TDAT and TIME by one change to TDRC. The stored frames supply the
// parts that are not edited: with TYER 2023 and TDAT 1705 in the file, setting TYER to 2024 gives
// "2024-05-17". Without a change to one of the three, the list is left as it is.
void MergeDateParts(std::vector<FrameChange>& changes, const std::vector<Frame>& frames) {
    const auto part = [](const Text& key) { return key == L"TYER" || key == L"TDAT" || key == L"TIME"; };
    const auto first = std::find_if(changes.begin(), changes.end(), [&](const FrameChange& c) { return part(c.Key); });
    if (first == changes.end()) return;
    DateParts d = DateOf(frames);
    for (const FrameChange& c : changes) {
        // A removal arrives as an empty list and blanks the stored part, so that part drops out of
        // the timestamp.
        const Text v = c.Values.empty() ? Text() : c.Values[0];
        if (c.Key == L"TYER") d.year = v;
        else if (c.Key == L"TDAT") d.date = v;
        else if (c.Key == L"TIME") d.time = v;
    }
    // Without a year there is no timestamp, and the values left empty make this a removal of the
    // date.
    FrameChange merged{L"TDRC", {}};
    if (!d.year.empty()) {
        Text stamp = d.year;
        if (d.date.size() == 4) {
            stamp += L"-" + d.date.substr(2, 2) + L"-" + d.date.substr(0, 2);
            // Nested in the date's test because a timestamp cannot carry a time without a day: a
            // year and a time alone give just the year.
            if (d.time.size() == 4) stamp += L"T" + d.time.substr(0, 2) + L":" + d.time.substr(2, 2);
        }
        merged.Values = {stamp};
    }
    // The position is taken before the erase, which invalidates the iterator. Nothing ahead of the
    // first part is erased, so the merged change lands where that part stood; DateOfParts() relies
    // on this when it reads entry 0.
    const size_t at = static_cast<size_t>(first - changes.begin());
    std::erase_if(changes, [&](const FrameChange& c) { return part(c.Key); });
    changes.insert(changes.begin() + static_cast<std::ptrdiff_t>(std::min(at, changes.size())), merged);
}

}  // namespace mdlID3
