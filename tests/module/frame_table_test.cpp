/*
 * Checks the table that ties frame identifiers to the fields of ID3v2Tag, from the reading side
 * and from GetV2Field, and then the renaming of identifiers by UpgradeFrameID. kWritingOrder is
 * the shared reference: one test pins GetV2Field's identifiers to it, and another builds a frame
 * for each entry with ContentFor, reads it through ReadTag and looks at all 58 indices. Positions
 * in that list are indices of the table, so an entry added or moved shifts the literal indices 8,
 * 9 and 58 used in the tests.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "mdlID3/file.h"
#include "mdlID3/id3v2_read.h"
#include "support.h"

using namespace mdlID3;

namespace {

// Cuts each wide character to a char, which keeps the text only for ASCII such as the frame
// identifiers.
std::string Narrow(const Text& t) { return std::string(t.begin(), t.end()); }

// The order in which a writer emits the fields: the text frames alphabetically with TYER
// just before TDRC, then COMM, the URL frames, and USLT.
const std::vector<std::wstring> kWritingOrder = {
    L"TALB", L"TBPM", L"TCOM", L"TCON", L"TCOP", L"TDEN", L"TDLY", L"TDOR", L"TYER", L"TDRC", L"TDRL", L"TDTG",
    L"TENC", L"TEXT", L"TFLT", L"TIPL", L"TIT1", L"TIT2", L"TIT3", L"TKEY", L"TLAN", L"TLEN", L"TMCL", L"TMED",
    L"TMOO", L"TOAL", L"TOFN", L"TOLY", L"TOPE", L"TOWN", L"TPE1", L"TPE2", L"TPE3", L"TPE4", L"TPOS", L"TPRO",
    L"TPUB", L"TRCK", L"TRSN", L"TRSO", L"TSOA", L"TSOP", L"TSOT", L"TSRC", L"TSSE", L"TSST", L"TXXX", L"COMM",
    L"WCOM", L"WCOP", L"WOAF", L"WOAR", L"WOAS", L"WORS", L"WPAY", L"WPUB", L"WXXX", L"USLT"};

// The content of a frame of the given kind that carries value (encoding 0).
Bytes ContentFor(const std::wstring& id, const std::string& value) {
    // The description "d" must not turn up in the value read back, so a reader that fails to skip
    // it is noticed.
    if (id == L"TXXX") return Concat({{0, 'd', 0}, Ascii(value)});  // e, description, text
    if (id == L"COMM" || id == L"USLT") return Concat({{0, 'e', 'n', 'g', 0}, Ascii(value)});
    if (id == L"WXXX") return Concat({{0, 0}, Ascii(value)});  // e, empty description, URL
    // Must come after the WXXX test, because WXXX also starts with W but has an encoding byte and
    // a description before its URL. The other W frames are the bare URL.
    if (id[0] == L'W') return Ascii(value);
    return Latin1Text(value);
}

ID3v2Tag ReadTag(const Bytes& bytes) {
    // The check is an EXPECT because ASSERT macros can only be used in functions returning void.
    // When no tag is found the failure is recorded and the caller still gets a record to compare.
    const Read r = ReadBytes(bytes);
    EXPECT_TRUE(r.found);
    return r.record;
}

}  // namespace

TEST(FrameTable, EnumeratesFiftyEightEntriesInWritingOrder) {
    // An empty record is enough, since the identifier must depend on the index alone and not on
    // whether the field is filled.
    const ID3v2Tag record;
    Text id, value;
    for (int32_t i = 0; i < static_cast<int32_t>(kWritingOrder.size()); ++i) {
        GetV2Field(i, record, id, value);
        EXPECT_EQ(id, kWritingOrder[static_cast<size_t>(i)]) << "index " << i;
    }
    // 58 is the first index past the end, where the empty identifier tells a caller that counts
    // upwards to stop.
    GetV2Field(58, record, id, value);
    EXPECT_EQ(id, L"");
}

TEST(FrameTable, GivesTheYearUnderBothVersionsIdentifiers) {
    ID3v2Tag record;
    record.Year = L"1999";
    Text id, value;
    // TYER at 8 and TDRC at 9 are two names for the one field Year, so setting it once must show
    // at both indices.
    GetV2Field(8, record, id, value);
    EXPECT_EQ(id, L"TYER");
    EXPECT_EQ(value, L"1999");
    GetV2Field(9, record, id, value);
    EXPECT_EQ(id, L"TDRC");
    EXPECT_EQ(value, L"1999");
}

TEST(FrameTable, IndexOutsideTheTableGivesTwoEmptyTexts) {
    ID3v2Tag record;
    record.Album = L"x";
    for (int32_t index : {58, -1, 1000, INT32_MAX, INT32_MIN}) {
        // Both outputs start with leftover text, so GetV2Field has to overwrite them even when it
        // finds no entry. Otherwise a caller reusing its variables would see the previous field
        // again.
        Text id = L"stale", value = L"stale";
        GetV2Field(index, record, id, value);
        EXPECT_EQ(id, L"") << index;
        EXPECT_EQ(value, L"") << index;
    }
}

// Reading and writing use the same table: a frame written under an index's identifier is
// read into the field that index gives back, and into no other.
TEST(FrameTable, FrameReadUnderAnIdentifierComesBackAtItsIndexAlone) {
    for (int32_t i = 0; i < 58; ++i) {
        const std::wstring& fid = kWritingOrder[static_cast<size_t>(i)];
        SCOPED_TRACE(Narrow(fid));
        // The value differs from index to index, "v0", "v1" and so on, so a text that lands in the
        // wrong field can be traced to its frame. TDRC and TDRL get a full date because reading
        // cuts them to the year.
        const std::string stored = (fid == L"TDRC" || fid == L"TDRL") ? "2001-05-04" : "v" + std::to_string(i);
        const ID3v2Tag record = ReadTag(Tag(3, {Frame23(Narrow(fid), ContentFor(fid, stored))}));

        // TDOR and TIPL are read under their v2.3 names, which fill no field.
        std::wstring expected(stored.begin(), stored.end());
        // An empty expectation means that every index must come back empty, so the frame may not
        // leak into another field either.
        if (fid == L"TDOR" || fid == L"TIPL") expected.clear();
        if (fid == L"TDRC" || fid == L"TDRL") expected = L"2001";
        for (int32_t j = 0; j < 58; ++j) {
            Text id, value;
            GetV2Field(j, record, id, value);
            // Indices 8 and 9 share Year. A TYER frame holding "v8" must therefore show at both,
            // while a TDRC frame holding "2001-05-04" shows as "2001" at both.
            const bool sameField = j == i || (i == 8 && j == 9) || (i == 9 && j == 8);
            EXPECT_EQ(value, sameField ? expected : L"") << "index " << j;
        }
    }
}

TEST(FrameTable, VersionTwoTwoNamesFillTheirFields) {
    // COM and WXX carry a description like their four-letter successors, so the upgraded name must
    // also select the right content layout: "h" is skipped and only the URL reaches Link.
    const ID3v2Tag r = ReadTag(Tag(2, {Frame22("TT2", Latin1Text("Title")), Frame22("TP1", Latin1Text("Artist")),
                                       Frame22("COM", Concat({{0, 'e', 'n', 'g', 0}, Ascii("Note")})),
                                       Frame22("TCO", Latin1Text("Rock")), Frame22("TYE", Latin1Text("1999")),
                                       Frame22("WXX", Concat({{0, 'h', 0}, Ascii("http://x")})),
                                       Frame22("TOA", Latin1Text("Original"))}));
    EXPECT_EQ(r.Title, L"Title");
    EXPECT_EQ(r.Artist, L"Artist");
    EXPECT_EQ(r.Comment, L"Note");
    EXPECT_EQ(r.Genre, L"Rock");
    EXPECT_EQ(r.Year, L"1999");
    EXPECT_EQ(r.Link, L"http://x");
    EXPECT_EQ(r.OrigArtist, L"Original");
}

TEST(FrameTable, OriginalReleaseAndInvolvedPeopleAreNeverRead) {
    ID3v2Tag record;
    record.Title = L"from before";
    TempDir dir;
    WriteFile(dir / "a.mp3", Tag(4, {Frame24("TDOR", Latin1Text("2001-05-06")), Frame24("TIPL", Latin1Text("a"))}));
    // The read must succeed although neither frame fills a field: finding a tag is what counts,
    // not finding a value.
    ASSERT_TRUE(ReadID3v2(dir / "a.mp3", record));
    EXPECT_EQ(record.OrigReleaseTime, L"");
    EXPECT_EQ(record.InvolvedPeople, L"");
    EXPECT_EQ(record.Title, L"");  // not an update: the record was cleared first
}

TEST(FrameUpgrade, RenamesOnlyWholeExactIdentifiers) {
    // Length and case both count: "TT", "TT2 " and "tt2" pass through unchanged. "COM " with a
    // space is an entry of its own and becomes COMM, whereas "COM" followed by a zero character
    // does not. That case gives its length 4 explicitly, since a plain literal would end at the
    // zero.
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"TT2", L"TIT2"},  {L"TIT2", L"TIT2"}, {L"TDOR", L"TORY"}, {L"TOR", L"TORY"},
        {L"TIPL", L"IPLS"}, {L"IPL", L"IPLS"},  {L"COM", L"COMM"},  {L"COM ", L"COMM"},
        {std::wstring(L"COM\0", 4), std::wstring(L"COM\0", 4)},      {L"tt2", L"tt2"},
        {L"CRM", L"CRM"},   {L"", L""},         {L"PIC", L"APIC"},  {L"LNK", L"LINK"},
        {L"TOA", L"TOPE"},  {L"TT", L"TT"},     {L"TT2 ", L"TT2 "}, {L"CRA", L"AENC"},
    };
    for (const auto& c : cases) EXPECT_EQ(UpgradeFrameID(c.in), c.out) << Narrow(c.in);
}

// Every frame of the ID3v2.2 standard (section 4) with its ID3v2.3 counterpart; CRM, the
// encrypted meta frame, has none.
TEST(FrameUpgrade, GivesEveryVersionTwoTwoFrameItsVersionTwoThreeName) {
    const struct {
        const wchar_t *v22, *v23;
    } frames[] = {
        {L"BUF", L"RBUF"}, {L"CNT", L"PCNT"}, {L"COM", L"COMM"}, {L"CRA", L"AENC"}, {L"CRM", L"CRM"},
        {L"ETC", L"ETCO"}, {L"EQU", L"EQUA"}, {L"GEO", L"GEOB"}, {L"IPL", L"IPLS"}, {L"LNK", L"LINK"},
        {L"MCI", L"MCDI"}, {L"MLL", L"MLLT"}, {L"PIC", L"APIC"}, {L"POP", L"POPM"}, {L"REV", L"RVRB"},
        {L"RVA", L"RVAD"}, {L"SLT", L"SYLT"}, {L"STC", L"SYTC"}, {L"TAL", L"TALB"}, {L"TBP", L"TBPM"},
        {L"TCM", L"TCOM"}, {L"TCO", L"TCON"}, {L"TCR", L"TCOP"}, {L"TDA", L"TDAT"}, {L"TDY", L"TDLY"},
        {L"TEN", L"TENC"}, {L"TFT", L"TFLT"}, {L"TIM", L"TIME"}, {L"TKE", L"TKEY"}, {L"TLA", L"TLAN"},
        {L"TLE", L"TLEN"}, {L"TMT", L"TMED"}, {L"TOA", L"TOPE"}, {L"TOF", L"TOFN"}, {L"TOL", L"TOLY"},
        {L"TOR", L"TORY"}, {L"TOT", L"TOAL"}, {L"TP1", L"TPE1"}, {L"TP2", L"TPE2"}, {L"TP3", L"TPE3"},
        {L"TP4", L"TPE4"}, {L"TPA", L"TPOS"}, {L"TPB", L"TPUB"}, {L"TRC", L"TSRC"}, {L"TRD", L"TRDA"},
        {L"TRK", L"TRCK"}, {L"TSI", L"TSIZ"}, {L"TSS", L"TSSE"}, {L"TT1", L"TIT1"}, {L"TT2", L"TIT2"},
        {L"TT3", L"TIT3"}, {L"TXT", L"TEXT"}, {L"TXX", L"TXXX"}, {L"TYE", L"TYER"}, {L"UFI", L"UFID"},
        {L"ULT", L"USLT"}, {L"WAF", L"WOAF"}, {L"WAR", L"WOAR"}, {L"WAS", L"WOAS"}, {L"WCM", L"WCOM"},
        {L"WCP", L"WCOP"}, {L"WPB", L"WPUB"}, {L"WXX", L"WXXX"},
    };
    for (const auto& f : frames) EXPECT_EQ(UpgradeFrameID(f.v22), f.v23) << Narrow(f.v22);
}

TEST(FrameUpgrade, LeavesTheTablesFourLetterNamesAloneButTdorAndTipl) {
    const ID3v2Tag record;
    for (int32_t i = 0; i < 58; ++i) {
        Text id, value;
        GetV2Field(i, record, id, value);
        // TDOR and TIPL go back to their v2.3 names TORY and IPLS, which is why the reading test
        // above expects nothing from them. All other names in the table must map to themselves, or
        // a frame would miss its own field.
        const Text expected = id == L"TDOR" ? L"TORY" : id == L"TIPL" ? L"IPLS" : id;
        EXPECT_EQ(UpgradeFrameID(id), expected) << Narrow(id);
    }
}
