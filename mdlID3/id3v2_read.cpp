#include "id3v2_read.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kept_frames.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

// ---- The frame table ---------------------------------------------------------------------

enum class Rule {
    Whole,      // stored as decoded
    FirstFour,  // a timestamp cut to its year
    Genre,      // "(17)" notation turned into the name
};

struct FieldRow {
    const wchar_t* id;        // what GetV2Field gives for this row's index
    Text ID3v2Tag::*field;
    const wchar_t* readID;    // the upgraded identifier whose frames fill the field, or none
    Rule rule;
};

// Row i is enumeration index i. Year has two rows, one per version's frame. TDOR and TIPL
// fill nothing: the upgrade renames them TORY and IPLS before the look-up, so such frames
// reach a new tag only as kept frames.
constexpr std::array<FieldRow, 58> kFrameTable = {{
    {L"TALB", &ID3v2Tag::Album, L"TALB", Rule::Whole},
    {L"TBPM", &ID3v2Tag::BPM, L"TBPM", Rule::Whole},
    {L"TCOM", &ID3v2Tag::Composer, L"TCOM", Rule::Whole},
    {L"TCON", &ID3v2Tag::Genre, L"TCON", Rule::Genre},
    {L"TCOP", &ID3v2Tag::Copyright, L"TCOP", Rule::Whole},
    {L"TDEN", &ID3v2Tag::EncodingTime, L"TDEN", Rule::Whole},
    {L"TDLY", &ID3v2Tag::PlaylistDelay, L"TDLY", Rule::Whole},
    {L"TDOR", &ID3v2Tag::OrigReleaseTime, nullptr, Rule::Whole},
    {L"TYER", &ID3v2Tag::Year, L"TYER", Rule::Whole},
    {L"TDRC", &ID3v2Tag::Year, L"TDRC", Rule::FirstFour},
    {L"TDRL", &ID3v2Tag::ReleaseTime, L"TDRL", Rule::FirstFour},
    {L"TDTG", &ID3v2Tag::TaggingTime, L"TDTG", Rule::Whole},
    {L"TENC", &ID3v2Tag::Encoder, L"TENC", Rule::Whole},
    {L"TEXT", &ID3v2Tag::Lyricist, L"TEXT", Rule::Whole},
    {L"TFLT", &ID3v2Tag::FileType, L"TFLT", Rule::Whole},
    {L"TIPL", &ID3v2Tag::InvolvedPeople, nullptr, Rule::Whole},
    {L"TIT1", &ID3v2Tag::ContentGroup, L"TIT1", Rule::Whole},
    {L"TIT2", &ID3v2Tag::Title, L"TIT2", Rule::Whole},
    {L"TIT3", &ID3v2Tag::Subtitle, L"TIT3", Rule::Whole},
    {L"TKEY", &ID3v2Tag::InitialKey, L"TKEY", Rule::Whole},
    {L"TLAN", &ID3v2Tag::Language, L"TLAN", Rule::Whole},
    {L"TLEN", &ID3v2Tag::Length, L"TLEN", Rule::Whole},
    {L"TMCL", &ID3v2Tag::MusicianCredits, L"TMCL", Rule::Whole},
    {L"TMED", &ID3v2Tag::MediaType, L"TMED", Rule::Whole},
    {L"TMOO", &ID3v2Tag::Mood, L"TMOO", Rule::Whole},
    {L"TOAL", &ID3v2Tag::OrigAlbum, L"TOAL", Rule::Whole},
    {L"TOFN", &ID3v2Tag::OrigFilename, L"TOFN", Rule::Whole},
    {L"TOLY", &ID3v2Tag::OrigLyricist, L"TOLY", Rule::Whole},
    {L"TOPE", &ID3v2Tag::OrigArtist, L"TOPE", Rule::Whole},
    {L"TOWN", &ID3v2Tag::FileOwner, L"TOWN", Rule::Whole},
    {L"TPE1", &ID3v2Tag::Artist, L"TPE1", Rule::Whole},
    {L"TPE2", &ID3v2Tag::Band, L"TPE2", Rule::Whole},
    {L"TPE3", &ID3v2Tag::Conductor, L"TPE3", Rule::Whole},
    {L"TPE4", &ID3v2Tag::RemixedBy, L"TPE4", Rule::Whole},
    {L"TPOS", &ID3v2Tag::PartOfSet, L"TPOS", Rule::Whole},
    {L"TPRO", &ID3v2Tag::ProducedNotice, L"TPRO", Rule::Whole},
    {L"TPUB", &ID3v2Tag::Publisher, L"TPUB", Rule::Whole},
    {L"TRCK", &ID3v2Tag::Track, L"TRCK", Rule::Whole},
    {L"TRSN", &ID3v2Tag::RadioStation, L"TRSN", Rule::Whole},
    {L"TRSO", &ID3v2Tag::RadioStationOwner, L"TRSO", Rule::Whole},
    {L"TSOA", &ID3v2Tag::AlbumSortOrder, L"TSOA", Rule::Whole},
    {L"TSOP", &ID3v2Tag::PerformerSortOrder, L"TSOP", Rule::Whole},
    {L"TSOT", &ID3v2Tag::TitleSortOrder, L"TSOT", Rule::Whole},
    {L"TSRC", &ID3v2Tag::ISRC, L"TSRC", Rule::Whole},
    {L"TSSE", &ID3v2Tag::EncodingSettings, L"TSSE", Rule::Whole},
    {L"TSST", &ID3v2Tag::SetSubtitle, L"TSST", Rule::Whole},
    {L"TXXX", &ID3v2Tag::UserText, L"TXXX", Rule::Whole},
    {L"COMM", &ID3v2Tag::Comment, L"COMM", Rule::Whole},
    {L"WCOM", &ID3v2Tag::CommercialURL, L"WCOM", Rule::Whole},
    {L"WCOP", &ID3v2Tag::CopyrightURL, L"WCOP", Rule::Whole},
    {L"WOAF", &ID3v2Tag::AudioFileURL, L"WOAF", Rule::Whole},
    {L"WOAR", &ID3v2Tag::ArtistURL, L"WOAR", Rule::Whole},
    {L"WOAS", &ID3v2Tag::AudioSourceURL, L"WOAS", Rule::Whole},
    {L"WORS", &ID3v2Tag::RadioStationURL, L"WORS", Rule::Whole},
    {L"WPAY", &ID3v2Tag::PaymentURL, L"WPAY", Rule::Whole},
    {L"WPUB", &ID3v2Tag::PublisherURL, L"WPUB", Rule::Whole},
    {L"WXXX", &ID3v2Tag::Link, L"WXXX", Rule::Whole},
    {L"USLT", &ID3v2Tag::Lyrics, L"USLT", Rule::Whole},
}};

const FieldRow* FieldFilledBy(const Text& key) {
    for (const FieldRow& row : kFrameTable)
        if (row.readID != nullptr && key == row.readID) return &row;
    return nullptr;
}

Text ApplyRule(Rule rule, const Text& value) {
    switch (rule) {
        case Rule::FirstFour:
            return value.substr(0, 4);
        case Rule::Genre:
            return DecodeGenre(value);
        case Rule::Whole:
            break;
    }
    return value;
}

// ---- The identifier upgrade --------------------------------------------------------------

struct Rename {
    const wchar_t* from;
    const wchar_t* to;
};

// ID3v2.2 names to their v2.3 forms, and the v2.4 and misspelt names handled as v2.3 ones.
constexpr std::array<Rename, 64> kUpgrades = {{
    {L"UFI", L"UFID"}, {L"TT1", L"TIT1"}, {L"TT2", L"TIT2"}, {L"TT3", L"TIT3"},
    {L"TP1", L"TPE1"}, {L"TP2", L"TPE2"}, {L"TP3", L"TPE3"}, {L"TP4", L"TPE4"},
    {L"TCM", L"TCOM"}, {L"TXT", L"TEXT"}, {L"TLA", L"TLAN"}, {L"TCO", L"TCON"},
    {L"TAL", L"TALB"}, {L"TPA", L"TPOS"}, {L"TRK", L"TRCK"}, {L"TRC", L"TSRC"},
    {L"TYE", L"TYER"}, {L"TDA", L"TDAT"}, {L"TIM", L"TIME"}, {L"TRD", L"TRDA"},
    {L"TMT", L"TMED"}, {L"TFT", L"TFLT"}, {L"TBP", L"TBPM"}, {L"TCR", L"TCOP"},
    {L"TPB", L"TPUB"}, {L"TEN", L"TENC"}, {L"TSS", L"TSSE"}, {L"TOF", L"TOFN"},
    {L"TLE", L"TLEN"}, {L"TSI", L"TSIZ"}, {L"TDY", L"TDLY"}, {L"TKE", L"TKEY"},
    {L"TOT", L"TOAL"}, {L"TOL", L"TOLY"}, {L"TDOR", L"TORY"}, {L"TOR", L"TORY"},
    {L"TXX", L"TXXX"}, {L"WAF", L"WOAF"}, {L"WAR", L"WOAR"}, {L"WAS", L"WOAS"},
    {L"WCM", L"WCOM"}, {L"WCP", L"WCOP"}, {L"WPB", L"WPUB"}, {L"WXX", L"WXXX"},
    {L"TIPL", L"IPLS"}, {L"IPL", L"IPLS"}, {L"MCI", L"MCDI"}, {L"ETC", L"ETCO"},
    {L"MLL", L"MLLT"}, {L"STC", L"SYTC"}, {L"ULT", L"USLT"}, {L"SLT", L"SYLT"},
    {L"COM ", L"COMM"}, {L"COM", L"COMM"}, {L"RVA", L"RVAD"}, {L"EQU", L"EQUA"},
    {L"REV", L"RVRB"}, {L"PIC", L"APIC"}, {L"GEO", L"GEOB"}, {L"CNT", L"PCNT"},
    {L"POP", L"POPM"}, {L"BUF", L"RBUF"}, {L"CRA", L"AENC"}, {L"LNK", L"LINK"},
}};

template <size_t N>
ByteView View(const std::array<uint8_t, N>& bytes) {
    return ByteView(bytes.data(), bytes.size());
}

// ---- Identifier look-up --------------------------------------------------------------------

// What a frame identifier, as stored, means to the reading walk: the field it fills once
// upgraded, or the seek frame. Built once, through UpgradeFrameID and FieldFilledBy, from
// every name the two tables hold, so it cannot disagree with them: any other identifier is
// left as it is by the upgrade and fills no field. A tag of thousands of frames is thus not
// searched through both tables frame by frame.
struct IdMeaning {
    const FieldRow* row = nullptr;
    size_t slot = 0;  // one per record field; Year has two rows
    bool seek = false;
};

// The identifier's bytes with their count: v2.2 names have three, later versions four.
uint64_t IdKey(ByteView raw) {
    uint64_t bytes = 0;
    for (uint8_t b : raw.first(4)) bytes = bytes << 8 | b;
    return uint64_t{raw.size()} << 32 | bytes;
}

// An open-addressing table: the look-up runs once per frame.
class IdIndex {
public:
    void Add(uint64_t key, const IdMeaning& meaning) {
        size_t i = Home(key);
        while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) % kSlots;
        keys_[i] = key;
        meanings_[i] = meaning;
    }
    const IdMeaning* Find(uint64_t key) const {
        for (size_t i = Home(key); keys_[i] != 0; i = (i + 1) % kSlots)
            if (keys_[i] == key) return &meanings_[i];
        return nullptr;
    }

private:
    static constexpr size_t kSlots = 512;  // a power of two, four times the names there are
    static size_t Home(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 55); }
    std::array<uint64_t, kSlots> keys_{};  // 0 is free: every key holds its byte count
    std::array<IdMeaning, kSlots> meanings_{};
};

const IdIndex& IdMeanings() {
    static const IdIndex index = [] {
        std::vector<const wchar_t*> names = {L"SEEK"};
        for (const FieldRow& row : kFrameTable)
            if (row.readID != nullptr) names.push_back(row.readID);
        for (const Rename& r : kUpgrades) names.push_back(r.from);
        if (names.size() > 128) throw std::logic_error("identifier index too small");
        IdIndex meanings;
        for (const wchar_t* name : names) {
            const Text upgraded = UpgradeFrameID(name);
            IdMeaning m;
            m.seek = upgraded == L"SEEK";
            m.row = FieldFilledBy(upgraded);
            if (m.row != nullptr) {
                while (kFrameTable[m.slot].field != m.row->field) ++m.slot;
            }
            if (m.seek || m.row != nullptr) meanings.Add(IdKey(TextToBytes(name, 0, false)), m);
        }
        return meanings;
    }();
    return index;
}

// ---- Tag data ----------------------------------------------------------------------------

// The tag is read into its buffer at once, and ReadAt zeroes whatever it cannot fill, so
// the buffer is not zeroed before: for a large tag that costs as much as the frame walk.
template <class T>
struct UnzeroedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnzeroedAllocator<U>;
    };
    UnzeroedAllocator() = default;
    template <class U>
    UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using TagBytes = std::vector<uint8_t, UnzeroedAllocator<uint8_t>>;

// The tag data as the frame walk sees it: the bytes that the file holds, followed by zeros
// up to the length that the header declares. Only the bytes of the file take memory, so a
// header that claims 256 MB in a small file costs nothing; the zeros it claims read as
// padding, exactly as if they had been read.
class TagData {
public:
    TagData(TagBytes bytes, int32_t length) : bytes_(std::move(bytes)), length_(length) {}

    int32_t Length() const { return length_; }

    // N bytes from pos; those the file does not hold read as zero.
    template <size_t N>
    std::array<uint8_t, N> Peek(int32_t pos) const {
        std::array<uint8_t, N> out{};
        if (InFile(pos, static_cast<int32_t>(N))) {
            const ByteView held = ByteView(bytes_).sub(static_cast<size_t>(pos), N);
            std::copy(held.begin(), held.end(), out.begin());
            return out;
        }
        for (size_t i = 0; i < N; ++i) {
            const int64_t at = int64_t{pos} + static_cast<int64_t>(i);
            if (at >= 0 && at < Held()) out[i] = bytes_[static_cast<size_t>(at)];
        }
        return out;
    }

    // True when the n bytes from pos are all bytes of the file, not zeros it lacks.
    bool InFile(int32_t pos, int32_t n) const { return pos >= 0 && n >= 0 && int64_t{pos} + n <= Held(); }

    // A view of the n bytes from pos (none when n <= 0). A stretch that runs past the
    // bytes of the file is copied into spill with a few of the zeros behind it: every text
    // ends at the first zeros it meets and a seek offset needs four bytes, so the decoders
    // give the same result as with all the zeros.
    ByteView View(int32_t pos, int32_t n, std::vector<uint8_t>& spill) const {
        if (n <= 0) return {};
        if (InFile(pos, n)) return ByteView(bytes_).sub(static_cast<size_t>(pos), static_cast<size_t>(n));
        constexpr int64_t kZeros = 4;
        const int64_t held = pos < Held() ? Held() - pos : 0;
        spill.assign(bytes_.begin() + static_cast<ptrdiff_t>(Held() - held), bytes_.end());
        spill.resize(static_cast<size_t>(held + std::min<int64_t>(int64_t{n} - held, kZeros)), 0);
        return ByteView(spill);
    }

    // Undoes unsynchronisation in place over the n bytes from pos, zeros the file lacks
    // included, and returns the number of bytes removed.
    int32_t RemoveUnsyncAt(int32_t pos, int32_t n) {
        if (n <= 0 || pos >= Held()) return 0;  // zeros hold no FF 00 pairs
        const size_t end = static_cast<size_t>(std::min<int64_t>(Held(), int64_t{pos} + n));
        const MutableBytes held = MutableBytes(bytes_).subspan(static_cast<size_t>(pos), end - static_cast<size_t>(pos));
        const bool runsPastFile = int64_t{pos} + n > Held();
        const bool endsWithFF = held.back() == 0xFF;
        int32_t removed = RemoveUnsync(held);
        if (runsPastFile) {
            // The restored bytes moved down, and the zeros behind them with them.
            std::fill(held.end() - removed, held.end(), uint8_t{0});
            // A last FF is followed by the first zero the file lacks, which goes too.
            if (endsWithFF) ++removed;
        }
        return removed;
    }

    // Whole-tag unsynchronisation: the data shrinks by what was removed.
    void RemoveUnsyncAll() {
        length_ = CheckedSub(length_, RemoveUnsyncAt(0, length_));
        if (Held() > length_) bytes_.resize(static_cast<size_t>(length_));  // no stale bytes behind the data
    }

private:
    int64_t Held() const { return static_cast<int64_t>(bytes_.size()); }

    TagBytes bytes_;
    int32_t length_;
};

void ReadOrFault(const File& file, int64_t offset, MutableBytes dest) {
    if (!file.ReadAt(offset, dest)) throw ReadFault("cannot read the tag from the file");
}

bool HasSignature(const File& file, int64_t offset, const wchar_t* signature) {
    std::array<uint8_t, 3> bytes{};
    ReadOrFault(file, offset, bytes);
    return BytesToText(View(bytes), kLatin1, true) == signature;
}

// ---- Frames ------------------------------------------------------------------------------

// What a v2.3/v2.4 frame's format flags say about its content.
struct FrameFormat {
    bool grouped = false;     // a group identifier byte precedes the data
    bool compressed = false;  // zlib data: not readable here
    bool encrypted = false;   // a method byte precedes the data: not readable here
    bool unsync = false;      // v2.4: this frame alone is unsynchronised
    bool lengthIndicator = false;  // v2.4: four synchsafe bytes of data length precede the data
};

FrameFormat FormatOf(uint8_t version, uint8_t flags) {
    FrameFormat f;
    if (version == 3) {  // %ijk00000
        f.compressed = flags & 0x80;
        f.encrypted = flags & 0x40;
        f.grouped = flags & 0x20;
    } else {  // %0h00kmnp
        f.grouped = flags & 0x40;
        f.compressed = flags & 0x08;
        f.encrypted = flags & 0x04;
        f.unsync = flags & 0x02;
        f.lengthIndicator = flags & 0x01;
    }
    return f;
}

// Where the bytes that the format flags add stand in front of the data, in the order of
// each version: v2.3 decompressed size, method, group; v2.4 group, method, data length.
struct FrameExtras {
    int32_t size = 0;       // bytes in front of the data
    int32_t lengthAt = -1;  // the four-byte decompressed size or data length indicator
    int32_t methodAt = -1;  // the encryption method byte
};

FrameExtras ExtrasOf(uint8_t version, const FrameFormat& f) {
    FrameExtras x;
    auto add = [&x](bool present, int32_t count, int32_t* at) {
        if (!present) return;
        if (at != nullptr) *at = x.size;
        x.size += count;
    };
    if (version == 3) {
        add(f.compressed, 4, &x.lengthAt);
        add(f.encrypted, 1, &x.methodAt);
        add(f.grouped, 1, nullptr);
    } else {
        add(f.grouped, 1, nullptr);
        add(f.encrypted, 1, &x.methodAt);
        add(f.lengthIndicator, 4, &x.lengthAt);
    }
    return x;
}

// The state of one parse.
struct Walk {
    Walk(int32_t tagEnd, ID3v2Tag& record, bool collect, TagData data)
        : tagEnd(tagEnd), record(record), collect(collect), data(std::move(data)) {}

    int32_t tagEnd;  // seek offsets count from here
    ID3v2Tag& record;
    bool collect;
    TagData data;
    std::vector<uint8_t> spill;
    int32_t result = -1;

    // Reading mode: each frame's text replaces the one its field held, so only the last
    // frame for each field is decoded, once the walk is done. Its content stays in the tag
    // data, which no later frame changes; content copied into spill is decoded at once.
    struct Pending {
        const FieldRow* row = nullptr;  // none: no frame for this field yet
        uint64_t key = 0;               // the identifier as stored, see IdKey
        ByteView content;
        bool decoded = false;
        Text value;
    };
    std::array<Pending, kFrameTable.size()> pending;

    static Text IdText(ByteView rawId) { return BytesToText(rawId, kLatin1, false); }
    static Text IdText(uint64_t key) {
        std::array<uint8_t, 4> bytes{};
        const size_t n = static_cast<size_t>(key >> 32);
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(key >> (8 * (n - 1 - i)));
        return IdText(ByteView(bytes.data(), n));
    }

    void Note(ByteView rawId, ByteView content, bool inTagData) {
        const uint64_t key = IdKey(rawId);
        const IdMeaning* found = IdMeanings().Find(key);
        if (found == nullptr) return;
        if (found->seek) {
            const Text id = IdText(rawId);
            Store(id, DecodeFrameText(content, id));
            return;
        }
        Pending& p = pending[found->slot];
        p.row = found->row;
        p.key = key;
        p.content = content;
        p.decoded = !inTagData;
        if (p.decoded) p.value = DecodeFrameText(content, IdText(rawId));
    }

    void StorePending() {
        for (Pending& p : pending) {
            if (p.row == nullptr) continue;
            const Text value = p.decoded ? p.value : DecodeFrameText(p.content, IdText(p.key));
            record.*(p.row->field) = ApplyRule(p.row->rule, value);
            p.row = nullptr;
        }
    }

    void Store(const Text& id, const Text& value) {
        const Text key = UpgradeFrameID(id);
        if (key == L"SEEK") {
            if (value.empty()) return;
            if (const std::optional<int32_t> offset = NumericTextToInt(value)) result = CheckedAdd(tagEnd, *offset);
            return;
        }
        if (const FieldRow* row = FieldFilledBy(key)) record.*(row->field) = ApplyRule(row->rule, value);
    }

    void Frames22(int32_t p) {
        const int32_t end = data.Length();
        while (p <= end - 6) {
            const auto h = data.Peek<6>(p);  // id[3] size[3]
            p += 6;
            if (h[0] == 0 && h[1] == 0 && h[2] == 0) break;  // padding
            const ByteView rawId = View(h).sub(0, 3);
            const int32_t n = (int32_t{h[3]} << 16) | (int32_t{h[4]} << 8) | int32_t{h[5]};
            if (CheckedAdd(p, n) > end) break;
            if (collect) {
                const Text id = IdText(rawId);
                // CRM holds encrypted meta data that no later version has a frame for.
                if (id != L"CRM" && n > 0 && data.InFile(p, n)) AddKeptFrame(id, data.View(p, n, spill));
                Store(id, Text());
            } else {
                Note(rawId, data.View(p, n, spill), n <= 0 || data.InFile(p, n));
            }
            p += n;
        }
    }

    void Frames23(int32_t p, uint8_t version, bool tagUnsync) {
        const int32_t end = data.Length();
        while (p <= end - 10) {
            const auto h = data.Peek<10>(p);  // id[4] size[4] status format
            p += 10;
            if (h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] == 0) break;  // padding
            const ByteView rawId = View(h).sub(0, 4);
            const ByteView sizeBytes = View(h).sub(4, 4);
            int32_t n = ReadSizeInt(sizeBytes, version == 4);
            if (CheckedAdd(p, n) > end) break;
            // v2.4 sizes are synchsafe, but some writers store plain ones: when the bytes
            // behind the frame are no frame identifier, the plain reading is taken.
            if (version == 4 && CheckedAdd(p, n) <= end - 4) {
                const auto next = data.Peek<4>(p + n);
                if (!LooksLikeFrameID(View(next))) {
                    n = ReadSizeInt(sizeBytes, false);
                    if (CheckedAdd(p, n) > end) break;
                }
            }
            const FrameFormat f = FormatOf(version, h[9]);
            const FrameExtras x = ExtrasOf(version, f);
            const bool inFile = data.InFile(p, n);
            // v2.4 unsynchronises frame by frame; the tag's flag stands for every frame.
            const int32_t removed = version == 4 && (f.unsync || tagUnsync) ? data.RemoveUnsyncAt(p, n) : 0;
            const int32_t start = CheckedAdd(p, x.size);
            const int32_t m = CheckedSub(CheckedSub(n, x.size), removed);
            const bool readable = !f.compressed && !f.encrypted;
            if (collect) {
                const Text id = IdText(rawId);
                Text value;
                if (id != L"SEEK") {
                    // A seek frame is never kept: its offset means nothing in another tag.
                    if (m > 0 && inFile) Keep(id, p, x, m, f, version);
                } else if (readable) {
                    value = DecodeFrameText(data.View(start, m, spill), id);
                }
                Store(id, value);
            } else {
                Note(rawId, readable ? data.View(start, m, spill) : ByteView(), m <= 0 || data.InFile(start, m));
            }
            p += n;  // the stored size, whatever was skipped or removed
        }
    }

    // Hands a frame to the kept list. A compressed or encrypted one goes as it is stored,
    // with what its flags put in front of the data moved into its format.
    void Keep(const Text& id, int32_t front, const FrameExtras& x, int32_t m, const FrameFormat& f, uint8_t version) {
        KeptFormat format;
        if (f.compressed || f.encrypted) {
            format.Compressed = f.compressed;
            format.Encrypted = f.encrypted;
            if (x.methodAt >= 0) format.EncryptionMethod = data.Peek<1>(front + x.methodAt)[0];
            if (x.lengthAt >= 0) {
                const auto b = data.Peek<4>(front + x.lengthAt);
                if (b[0] >= 0x80) return;  // a length no 32-bit size can hold: not a frame to carry on
                format.DecompressedSize = ReadSizeInt(View(b), version == 4);
            }
        }
        AddKeptFrame(id, data.View(front + x.size, m, spill), format);
    }
};

}  // namespace

int32_t LeadingTagSize(const File& file, int32_t offset) {
    std::array<uint8_t, 10> header{};
    file.ReadAt(offset, header);  // bytes past the end read as zero: no signature
    if (BytesToText(ByteView(header.data(), 3), kLatin1, true) != L"ID3") return 0;
    int32_t n = CheckedAdd(ReadSizeInt(ByteView(header.data() + 6, 4), true), 10);
    if (header[3] >= 4 && (header[5] & 0x10) != 0) n = CheckedAdd(n, 10);  // v2.4 footer
    return n;
}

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

Text UpgradeFrameID(const Text& id) {
    for (const Rename& r : kUpgrades)
        if (id == r.from) return r.to;
    return id;
}

Text DecodeFrameText(ByteView content, const Text& frameID) {
    if (content.empty()) return {};
    const int32_t e = content[0];
    auto text = [&](size_t offset, int32_t encoding) { return BytesToText(content.from(offset), encoding, true); };
    // A description is stepped over by its terminator in the stored bytes, so that what it
    // holds (a line feed, a character outside the BMP) cannot shift the value behind it.
    auto behindDescription = [&](size_t offset) { return offset + TerminatedLength(content.from(offset), e); };
    auto is = [&](std::initializer_list<const wchar_t*> ids) {
        return std::any_of(ids.begin(), ids.end(), [&](const wchar_t* s) { return frameID == s; });
    };
    const wchar_t first = frameID.empty() ? L'\0' : frameID[0];

    if (first == L'T') {  // e, text; TXXX: e, description, text
        if (is({L"TXXX", L"TXX"})) return text(behindDescription(1), e);
        return text(1, e);
    }
    if (is({L"COMM", L"COM ", L"COM"})) return text(behindDescription(4), e);  // e, language[3], description, text
    if (first == L'W') {  // the URL is single bytes; WXXX: e, description, URL
        if (is({L"WXXX", L"WXX"})) return text(behindDescription(1), kLatin1);
        return text(0, kLatin1);
    }
    if (is({L"USLT", L"ULT"})) return text(behindDescription(4), e);
    if (frameID == L"SEEK") {  // offset of the next tag from the end of this one, plain
        if (content.size() < 4) return {};
        return std::to_wstring(ReadSizeInt(content.sub(0, 4), false));
    }
    return {};
}

int32_t ParseID3v2Tag(const File& file, int32_t offset, ID3v2Tag& record, bool collect) {
    if (offset < 0) return -1;
    std::array<uint8_t, 10> header{};  // "ID3" major revision flags size[4]
    ReadOrFault(file, offset, header);
    const uint8_t version = header[3];
    if (version < 2 || version > 4) return -1;
    const int32_t size = ReadSizeInt(View(header).sub(6, 4), true);
    const uint8_t flags = header[5];
    const bool unsync = flags & 0x80;
    const bool extended = version >= 3 && (flags & 0x40);
    const bool footer = version == 4 && (flags & 0x10);  // never part of the frame area
    const int32_t dataStart = CheckedAdd(offset, 10);
    const int32_t tagEnd = CheckedAdd(CheckedAdd(dataStart, size), footer ? 10 : 0);

    const int64_t fileSize = file.Size();
    if (fileSize < 0) throw ReadFault("cannot take the size of the file");
    TagBytes bytes(static_cast<size_t>(std::clamp<int64_t>(fileSize - dataStart, 0, size)));
    ReadOrFault(file, dataStart, bytes);

    Walk walk(tagEnd, record, collect, TagData(std::move(bytes), size));
    if (unsync && version <= 3) walk.data.RemoveUnsyncAll();

    int32_t first = 0;
    bool update = false;
    if (extended && size > 0) {
        const auto x = walk.data.Peek<6>(0);
        const ByteView xSize = View(x).sub(0, 4);
        if (version == 3) {
            first = CheckedAdd(ReadSizeInt(xSize, false), 4);  // the size leaves out its own four bytes
        } else {
            first = ReadSizeInt(xSize, true);  // size[4] flag-byte count, flags: %0bcd0000
            update = x[5] & 0x40;
        }
    }
    if (!update) record = ID3v2Tag{};

    try {
        if (version == 2) walk.Frames22(first);
        else walk.Frames23(first, version, unsync);
    } catch (...) {
        walk.StorePending();  // the frames before a fault give their fields, as if stored one by one
        throw;
    }
    walk.StorePending();
    return walk.result;
}

bool ReadID3v2(const std::filesystem::path& path, ID3v2Tag& record) {
    const std::optional<File> file = File::OpenRead(path);
    if (!file) return false;
    bool found = false;

    // Tags at the start, each naming the next through a seek frame. A seek offset counts
    // from the end of its tag, so the chain only moves forward.
    for (int32_t p = 0; p != -1 && HasSignature(*file, p, L"ID3");) {
        found = true;
        p = ParseID3v2Tag(*file, p, record, false);
    }

    // A tag appended at the end, found through its footer, in front of an ID3v1 tag if any.
    if (!found) {
        const int64_t n = file->Size();
        if (n < 0) throw ReadFault("cannot take the size of the file");
        int64_t e = n - 10;
        if (n >= 128 && HasSignature(*file, n - 128, L"TAG")) e = n - 138;
        e = std::max<int64_t>(e, 0);
        std::array<uint8_t, 10> footer{};
        ReadOrFault(*file, e, footer);
        if (BytesToText(View(footer).sub(0, 3), kLatin1, true) == L"3DI") {
            const int32_t start = CheckedSub(CheckedSub(e, ReadSizeInt(View(footer).sub(6, 4), true)), 10);
            if (start >= 0) {
                found = true;
                ParseID3v2Tag(*file, start, record, false);  // no chain is followed from here
            }
        }
    }
    return found;
}

}  // namespace mdlID3
