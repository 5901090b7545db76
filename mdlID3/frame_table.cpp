#include "frame_table.h"

#include <algorithm>
#include <vector>

#include "frame_layout.h"
#include "primitives.h"

namespace mdlID3 {

const FieldRow* FieldFilledBy(const Text& key) {
    for (const FieldRow& row : kFrameTable)
        if (row.readID != nullptr && key == row.readID) return &row;
    return nullptr;
}

Text ApplyRule(Rule rule, Text value) {
    switch (rule) {
        case Rule::FirstFour:
            value.resize(std::min<size_t>(value.size(), 4));
            return value;
        case Rule::Genre:
            return DecodeGenre(value);
        case Rule::Whole:
            break;
    }
    return value;
}

namespace {

// ---- The identifier upgrade --------------------------------------------------------------

struct Rename {
    const wchar_t* from;
    const wchar_t* to;
};

// ID3v2.2 names to their v2.3 forms, and the v2.4 and misspelt names handled as v2.3 ones.
constexpr std::array<Rename, 65> kUpgrades = {{
    {L"UFI", L"UFID"}, {L"TT1", L"TIT1"}, {L"TT2", L"TIT2"}, {L"TT3", L"TIT3"},
    {L"TP1", L"TPE1"}, {L"TP2", L"TPE2"}, {L"TP3", L"TPE3"}, {L"TP4", L"TPE4"},
    {L"TCM", L"TCOM"}, {L"TXT", L"TEXT"}, {L"TLA", L"TLAN"}, {L"TCO", L"TCON"},
    {L"TAL", L"TALB"}, {L"TPA", L"TPOS"}, {L"TRK", L"TRCK"}, {L"TRC", L"TSRC"},
    {L"TYE", L"TYER"}, {L"TDA", L"TDAT"}, {L"TIM", L"TIME"}, {L"TRD", L"TRDA"},
    {L"TMT", L"TMED"}, {L"TFT", L"TFLT"}, {L"TBP", L"TBPM"}, {L"TCR", L"TCOP"},
    {L"TPB", L"TPUB"}, {L"TEN", L"TENC"}, {L"TSS", L"TSSE"}, {L"TOF", L"TOFN"},
    {L"TLE", L"TLEN"}, {L"TSI", L"TSIZ"}, {L"TDY", L"TDLY"}, {L"TKE", L"TKEY"},
    {L"TOT", L"TOAL"}, {L"TOL", L"TOLY"}, {L"TOA", L"TOPE"}, {L"TDOR", L"TORY"},
    {L"TOR", L"TORY"}, {L"TXX", L"TXXX"}, {L"WAF", L"WOAF"}, {L"WAR", L"WOAR"},
    {L"WAS", L"WOAS"}, {L"WCM", L"WCOM"}, {L"WCP", L"WCOP"}, {L"WPB", L"WPUB"},
    {L"WXX", L"WXXX"}, {L"TIPL", L"IPLS"}, {L"IPL", L"IPLS"}, {L"MCI", L"MCDI"},
    {L"ETC", L"ETCO"}, {L"MLL", L"MLLT"}, {L"STC", L"SYTC"}, {L"ULT", L"USLT"},
    {L"SLT", L"SYLT"}, {L"COM ", L"COMM"}, {L"COM", L"COMM"}, {L"RVA", L"RVAD"},
    {L"EQU", L"EQUA"}, {L"REV", L"RVRB"}, {L"PIC", L"APIC"}, {L"GEO", L"GEOB"},
    {L"CNT", L"PCNT"}, {L"POP", L"POPM"}, {L"BUF", L"RBUF"}, {L"CRA", L"AENC"},
    {L"LNK", L"LINK"},
}};

// iTunes writes v2.2 frames that the v2.2 standard does not name: their v2.3/v2.4 forms.
// The frames keep these names and fill the fields those names fill.
constexpr std::array<Rename, 6> kItunes22 = {{
    {L"TCP", L"TCMP"}, {L"TST", L"TSOT"}, {L"TSA", L"TSOA"}, {L"TSP", L"TSOP"}, {L"TS2", L"TSO2"}, {L"TSC", L"TSOC"},
}};

// ---- Identifier look-up --------------------------------------------------------------------

// What a frame identifier, as stored, means to the reading walk: the field it fills once
// upgraded, or the seek frame. Built once, through UpgradeFrameID and FieldFilledBy, from
// every name the two tables hold, so it cannot disagree with them: any other identifier is
// left as it is by the upgrade and fills no field. A tag of thousands of frames is thus not
// searched through both tables frame by frame.
// The identifier's bytes with their count: v2.2 names have three, later versions four.
uint64_t IdKey(ByteView raw) {
    const uint8_t* b = raw.data();
    uint64_t bytes = 0;
    switch (raw.size()) {  // the look-up runs once a frame: no loop over the bytes
        case 0:
            break;
        case 1:
            bytes = b[0];
            break;
        case 2:
            bytes = uint64_t{b[0]} << 8 | b[1];
            break;
        case 3:
            bytes = uint64_t{b[0]} << 16 | uint64_t{b[1]} << 8 | b[2];
            break;
        default:
            bytes = uint64_t{b[0]} << 24 | uint64_t{b[1]} << 16 | uint64_t{b[2]} << 8 | b[3];
            break;
    }
    return uint64_t{raw.size()} << 32 | bytes;
}

// An open-addressing table: the look-up runs once per frame.
class IdIndex {
public:
    static constexpr size_t kMaxNames = 128;

    void Add(uint64_t key, const IdMeaning& meaning) {
        size_t i = Home(key);
        while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & (kSlots - 1);
        keys_[i] = key;
        meanings_[i] = meaning;
    }
    const IdMeaning* Find(uint64_t key) const {
        for (size_t i = Home(key); keys_[i] != 0; i = (i + 1) & (kSlots - 1))
            if (keys_[i] == key) return &meanings_[i];
        return nullptr;
    }

private:
    static constexpr size_t kSlots = 512;
    static_assert((kSlots & (kSlots - 1)) == 0 && kSlots >= 4 * kMaxNames,
                  "a power of two, four times the names there are, keeps the probes short");
    static size_t Home(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 55); }
    std::array<uint64_t, kSlots> keys_{};  // 0 is free: every key holds its byte count
    std::array<IdMeaning, kSlots> meanings_{};
};

// Every name the index is built from: SEEK, the table's read identifiers, the upgrade inputs.
constexpr size_t kReadNames =
    static_cast<size_t>(std::count_if(kFrameTable.begin(), kFrameTable.end(), [](const FieldRow& r) { return r.readID != nullptr; }));
static_assert(1 + kReadNames + kUpgrades.size() + kItunes22.size() <= IdIndex::kMaxNames, "identifier index too small");

const IdIndex& IdMeanings() {
    static const IdIndex index = [] {
        std::vector<const wchar_t*> names = {L"SEEK"};
        for (const FieldRow& row : kFrameTable)
            if (row.readID != nullptr) names.push_back(row.readID);
        for (const Rename& r : kUpgrades) names.push_back(r.from);
        for (const Rename& r : kItunes22) names.push_back(r.from);
        IdIndex meanings;
        for (const wchar_t* name : names) {
            const Text upgraded = KeptFrameID(name);
            IdMeaning m;
            m.seek = upgraded == L"SEEK";
            m.row = FieldFilledBy(upgraded);
            if (m.row != nullptr) {
                const FrameLayout* layout = LayoutOf(m.row->readID);
                if (layout != nullptr && layout->keyed) {
                    m.keyed = layout;
                    for (Part part : layout->parts) {
                        if (part == Part::Description) break;
                        m.descriptionAt += part == Part::Language ? 3 : 1;  // encoding byte, language
                    }
                }
                m.slot = FieldSlot(*m.row);
            }
            if (m.seek || m.row != nullptr) meanings.Add(IdKey(TextToBytes(name, 0, false)), m);
        }
        return meanings;
    }();
    return index;
}

}  // namespace

const IdMeaning* MeaningOf(ByteView rawId) { return IdMeanings().Find(IdKey(rawId)); }

void GetV2Field(int32_t index, const ID3v2Tag& record, Text& outID, Text& outValue) {
    if (index < 0 || index >= static_cast<int32_t>(kFrameTable.size())) {
        outID.clear();
        outValue.clear();
        return;
    }
    const FieldRow& row = kFrameTable[static_cast<size_t>(index)];
    outID = row.id;
    outValue = record.*(row.field);
}

namespace {

// Every frame of every tag passes through the upgrade: a four-character name that no table
// renames, the common case, is told at once.
bool RenamedByTheTables(const Text& id) {
    static const std::vector<Text> fourCharacterNames = [] {
        std::vector<Text> names;
        for (const Rename& r : kUpgrades)
            if (Text(r.from).size() == 4) names.emplace_back(r.from);
        for (const Rename& r : kItunes22)
            if (Text(r.from).size() == 4) names.emplace_back(r.from);
        return names;
    }();
    return id.size() != 4 || std::find(fourCharacterNames.begin(), fourCharacterNames.end(), id) != fourCharacterNames.end();
}

}  // namespace

Text UpgradeFrameID(const Text& id) {
    if (!RenamedByTheTables(id)) return id;
    for (const Rename& r : kUpgrades)
        if (id == r.from) return r.to;
    return id;
}

Text KeptFrameID(Text&& id) {
    if (!RenamedByTheTables(id)) return std::move(id);
    return KeptFrameID(static_cast<const Text&>(id));
}

Text KeptFrameID(const Text& id) {
    if (!RenamedByTheTables(id)) return id;
    const Text upgraded = UpgradeFrameID(id);
    for (const Rename& r : kItunes22)
        if (upgraded == r.from) return r.to;
    return upgraded;
}

}  // namespace mdlID3
