#include "id3v2_write.h"

#include <algorithm>
#include <array>
#include <optional>
#include <map>
#include <stdexcept>

#include "frame_layout.h"
#include "frame_table.h"
#include "id3v2_read.h"
#include "kept_frames.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

// The largest value a synchsafe size integer holds (28 bits).
constexpr int32_t kMaxSynchsafe = 0x0FFFFFFF;

bool IsVersion24(int32_t version) { return version != 0; }

// Field frames are laid out by the frame kind's layout (frame_layout.h): text "T...",
// user-defined text TXXX, comment and lyrics COMM/USLT, URL "W...", user-defined URL WXXX.
const FrameLayout* FieldLayoutOf(const Text& id) {
    const FrameLayout* layout = LayoutOf(id);
    if (layout == nullptr) return nullptr;
    switch (layout->kind) {
        case Kind::Text:
        case Kind::UserText:
        case Kind::Comment:
        case Kind::Url:
        case Kind::UserUrl:
            return layout;
        case Kind::People:
            return LayoutOf(L"TEXT");  // a field holds one value: written as one string
        default:
            return nullptr;
    }
}

// Empty: no characters, or spaces only; any other white space is content.
bool IsEmptyValue(const Text& value) {
    return std::all_of(value.begin(), value.end(), [](wchar_t c) { return c == L' '; });
}

int32_t EncodingFor(const FrameLayout& layout, const Text& value, const Text& description, int32_t version) {
    // A URL is single bytes whatever the encoding byte says.
    const bool url = layout.kind == Kind::Url || layout.kind == Kind::UserUrl;
    if ((url || IsLatin1Safe(value)) && IsLatin1Safe(description)) return kLatin1;
    return IsVersion24(version) ? kUtf8 : kUtf16Bom;
}

// The content of a field frame; empty when the field gives no frame. A field that replaces
// a frame of its kind takes that frame's description and language.
std::vector<uint8_t> FieldContent(const Text& id, const Text& value, int32_t version, const Text& description = {},
                                  ByteView language = {}) {
    const FrameLayout* layout = FieldLayoutOf(id);
    if (!layout || IsEmptyValue(value)) return {};
    return ComposeFieldContent(*layout, EncodingFor(*layout, value, description, version), value, description, language);
}

// Writes bytes at dest[offset...]; the room is checked.
void Put(MutableBytes dest, size_t offset, ByteView bytes) {
    if (offset > dest.size() || bytes.size() > dest.size() - offset) throw std::out_of_range("frame past the tag buffer");
    std::copy(bytes.begin(), bytes.end(), dest.begin() + static_cast<std::ptrdiff_t>(offset));
}

MutableBytes Tail(MutableBytes dest, size_t offset) {
    if (offset > dest.size()) throw std::out_of_range("position past the tag buffer");
    return dest.subspan(offset);
}

// A size as the version writes it; a synchsafe field holds only 28 bits.
void PutSize(int32_t value, bool synchsafe, MutableBytes dest4) {
    if (synchsafe && value > kMaxSynchsafe) throw OverflowFault("size too large for a synchsafe integer");
    WriteSizeInt(value, synchsafe, dest4);
}

// Frame header: identifier (4 bytes, zero-filled), size, status flags, format flags.
// status holds the three bits abc (tag alter, file alter, read only): v2.3 %abc00000,
// v2.4 %0abc0000.
std::array<uint8_t, 10> FrameHeader(const Text& id, int32_t size, uint8_t formatFlags, int32_t version,
                                    uint8_t status = 0) {
    std::array<uint8_t, 10> h{};
    TextToBytes(id, 4, MutableBytes(h.data(), 4), false);
    PutSize(size, IsVersion24(version), MutableBytes(h.data() + 4, 4));
    h[8] = static_cast<uint8_t>((status & 0x07) << (IsVersion24(version) ? 4 : 5));
    h[9] = formatFlags;
    return h;
}

// What stands between a kept frame's header and its stored content, and the format flags
// that announce it.
//   v2.3: flags %ijk00000 -- i compression (4-byte plain decompressed size), j encryption
//         (method byte), k grouping identity (group byte); the fields in flag order.
//   v2.4: flags %0h00kmnp -- h grouping identity (group byte), k compression, m encryption
//         (method byte), p data length indicator (4-byte synchsafe size of the plain data),
//         which compression demands; the fields in flag order, so the group byte comes
//         first and the method byte before the indicator.
struct KeptPrefix {
    uint8_t flags = 0;
    std::vector<uint8_t> bytes;
};

KeptPrefix PrefixOf(const KeptFormat& f, int32_t version) {
    KeptPrefix p;
    std::array<uint8_t, 4> size{};
    if (!IsVersion24(version)) {
        if (f.Compressed) {
            p.flags |= 0x80;
            PutSize(f.DecompressedSize, false, size);
            p.bytes.insert(p.bytes.end(), size.begin(), size.end());
        }
        if (f.Encrypted) {
            p.flags |= 0x40;
            p.bytes.push_back(f.EncryptionMethod);
        }
        if (f.Grouped) {
            p.flags |= 0x20;
            p.bytes.push_back(f.Group);
        }
        return p;
    }
    if (f.Grouped) {
        p.flags |= 0x40;
        p.bytes.push_back(f.Group);
    }
    // An encrypted frame that came with an indicator keeps it; v2.3 has no place for one.
    const bool indicator = f.Compressed || (f.Encrypted && f.DecompressedSize > 0);
    if (f.Compressed) p.flags |= 0x08;
    if (f.Encrypted) {
        p.flags |= 0x04;
        p.bytes.push_back(f.EncryptionMethod);
    }
    if (indicator) {
        p.flags |= 0x01;
        PutSize(f.DecompressedSize, true, size);
        p.bytes.insert(p.bytes.end(), size.begin(), size.end());
    }
    return p;
}

int32_t FrameSize(const KeptFrame& k, int32_t version) {
    const KeptPrefix prefix = PrefixOf(k.Format, version);
    return CheckedAdd(CheckedAdd(k.Size, static_cast<int64_t>(prefix.bytes.size())), 10);
}

int32_t EncodeFrame(MutableBytes dest, const KeptFrame& k, int32_t version) {
    const KeptPrefix prefix = PrefixOf(k.Format, version);
    const int32_t size = CheckedAdd(k.Size, static_cast<int64_t>(prefix.bytes.size()));
    const auto header = FrameHeader(k.ID, size, prefix.flags, version, k.Format.Status);
    Put(dest, 0, ByteView(header.data(), header.size()));
    Put(dest, 10, prefix.bytes);
    Put(dest, 10 + prefix.bytes.size(), ByteView(k.Data).sub(0, static_cast<size_t>(k.Size)));
    return CheckedAdd(size, 10);
}

ByteView ContentOf(const KeptFrame& k) { return ByteView(k.Data).first(static_cast<size_t>(std::max(k.Size, 0))); }

// The frame of a field, composed in the kept list's form (v2.3 names: TDOR is TORY, TIPL
// is IPLS), so that it takes the output version's form as the old frames do.
KeptFrame FieldFrame(const Text& rowID, const Text& value, int32_t version, const KeptFrame* replaced) {
    const Text id = KeptFrameID(rowID);
    Text description;
    ByteView language;
    const FrameLayout* layout = FieldLayoutOf(id);
    if (replaced != nullptr && layout != nullptr && layout->keyed && !replaced->Format.Compressed &&
        !replaced->Format.Encrypted) {
        const FrameParts parts = SplitFrame(*layout, ContentOf(*replaced));
        description = parts.Description();
        language = parts.Of(Part::Language);
    }
    KeptFrame f;
    f.ID = id;
    f.Data = FieldContent(id, value, version, description, language);
    f.Size = Checked(static_cast<int64_t>(f.Data.size()));
    f.Key = KeyOf(f);
    return f;
}

// The frames a field would be read from were its own frame not there: every frame of the
// field's kinds, or, for a kind told apart by description, those without one (an
// unreadable frame has none to show).
bool StandsBehind(const KeptFrame& k, const FieldRow& row) {
    const FieldRow* filled = FieldFilledBy(k.ID);
    if (filled == nullptr || filled->field != row.field) return false;
    const FrameLayout* layout = LayoutOf(k.ID);
    if (layout == nullptr || !layout->keyed || k.Format.Compressed || k.Format.Encrypted) return true;
    return HasEmptyDescription(*layout, ContentOf(k));
}

// A frame of a kind told apart by description that has one (iTunes' COMM iTunNORM, Picard's
// TXXX MusicBrainz Album Id): a field reads it only where no frame without one stands.
bool HasDescription(const KeptFrame& k) {
    const FrameLayout* layout = LayoutOf(k.ID);
    return layout != nullptr && layout->keyed && !k.Format.Compressed && !k.Format.Encrypted &&
           !HasEmptyDescription(*layout, ContentOf(k));
}

bool IsYearFrame(const Text& id) { return id == L"TYER" || id == L"TDRC" || id == L"TDAT" || id == L"TIME"; }

bool Listed(const std::vector<Text>& removed, const FieldRow& row) {
    for (const Text& r : removed)
        for (const FieldRow& other : kFrameTable)
            if (r == other.id && other.field == row.field) return true;
    return false;
}

}  // namespace

std::vector<KeptFrame> ApplyRecord(std::vector<KeptFrame> old, const ID3v2Tag& record, int32_t version, bool clearOld,
                                   const std::vector<Text>& removed) {
    const bool v24 = IsVersion24(version);
    std::vector<bool> keep(old.size(), !clearOld);
    std::vector<bool> written(old.size(), false);  // a field's frame now stands there
    struct Fresh {
        KeptFrame frame;
        const FieldRow* row;
    };
    std::vector<Fresh> front;
    auto dropAll = [&](auto&& pred, size_t except) {
        for (size_t j = 0; j < old.size(); ++j)
            if (j != except && !written[j] && pred(old[j])) keep[j] = false;
    };
    // Year is enumerated twice; each version writes it under its own name.
    const Text skipped = v24 ? L"TYER" : L"TDRC";
    for (const FieldRow& row : kFrameTable) {
        if (row.id == skipped) continue;
        const Text& value = record.*(row.field);
        size_t source = old.size();
        for (size_t j = 0; j < old.size(); ++j)
            if (old[j].Fills >= 0 && kFrameTable[static_cast<size_t>(old[j].Fills)].field == row.field) source = j;
        const bool hasSource = source < old.size();
        const bool year = row.field == &ID3v2Tag::Year;
        if (IsEmptyValue(value)) {
            // An empty field carries its old frames over, unless asked to remove it; date and
            // time go with the year they belong to.
            if (hasSource && (clearOld || Listed(removed, row))) {
                keep[source] = false;
                if (year && !clearOld) dropAll([](const KeptFrame& k) { return k.ID == L"TDAT" || k.ID == L"TIME"; }, source);
                // A field read from a frame that carries nothing shows, once that frame is gone,
                // what it overrode: a removal takes that too.
                if (!clearOld && IsStandIn(old[source])) {
                    if (year) dropAll([](const KeptFrame& k) { return IsYearFrame(k.ID); }, source);
                    else dropAll([&](const KeptFrame& k) { return StandsBehind(k, row); }, source);
                }
            }
            continue;
        }
        Text given = value;
        if (row.rule == Rule::Genre) given = EncodeGenre(value);
        // The rule of the row the frame was read by: Year's TDRC row takes the first four.
        // A frame to be discarded on any change of the tag goes, but the value the field
        // shows stays, in a frame of its own.
        if (hasSource && value == FieldValueOf(old[source], kFrameTable[static_cast<size_t>(old[source].Fills)]) &&
            !(old[source].Format.Status & kDiscardOnTagAlter)) {
            keep[source] = true;  // unchanged: the frame stays as stored
            continue;
        }
        // A new value of a field read from a described frame goes into a frame without
        // description: the described one holds what its writer keeps there, not the field.
        const bool inPlace = hasSource && !HasDescription(old[source]);
        KeptFrame fresh = FieldFrame(row.id, given, version, inPlace ? &old[source] : nullptr);
        fresh.Fills = static_cast<int32_t>(RowIndex(row));
        // A tag holds one frame a key: the written frame takes the place of every old one
        // of its key. A changed year replaces the date and time that belonged to the old one.
        if (year) dropAll([](const KeptFrame& k) { return IsYearFrame(k.ID); }, source);
        else dropAll([&](const KeptFrame& k) { return k.Key == fresh.Key; }, source);
        if (inPlace) {
            old[source] = std::move(fresh);
            keep[source] = true;
            written[source] = true;
        } else {
            if (hasSource) old[source].Fills = -1;
            front.push_back({std::move(fresh), &row});
        }
    }
    // ID3v2.3 and 2.4, 4.1.1 a: tag alter preservation -- discard when the tag is altered.
    for (size_t j = 0; j < old.size(); ++j)
        if (old[j].Format.Status & kDiscardOnTagAlter) keep[j] = false;
    // New field frames go first, but not in front of a kept frame the field would then be
    // read from: one no field was read from (in an earlier tag of the file, or behind a name
    // that ends the tag for readers) shows once the tag is written anew. The new frame goes
    // behind the last such frame, so that the field reads what was written.
    std::vector<std::vector<KeptFrame>> behind(old.size());
    std::vector<KeptFrame> plan;
    for (Fresh& f : front) {
        size_t last = old.size();
        for (size_t j = 0; j < old.size(); ++j)
            if (keep[j] && !written[j] && StandsBehind(old[j], *f.row)) last = j;
        if (last < old.size()) behind[last].push_back(std::move(f.frame));
        else plan.push_back(std::move(f.frame));
    }
    for (size_t j = 0; j < old.size(); ++j) {
        if (keep[j]) plan.push_back(std::move(old[j]));
        for (KeptFrame& k : behind[j]) plan.push_back(std::move(k));
    }
    return plan;
}

int32_t FieldEncoding(const Text& id, const Text& value, int32_t version) {
    const FrameLayout* layout = FieldLayoutOf(id);
    return layout ? EncodingFor(*layout, value, Text(), version) : kLatin1;
}

int32_t FieldFrameSize(const Text& id, const Text& value, bool withHeader, int32_t version) {
    const std::vector<uint8_t> content = FieldContent(id, value, version);
    if (content.empty()) return 0;
    const int32_t n = Checked(static_cast<int64_t>(content.size()));
    return withHeader ? CheckedAdd(n, 10) : n;
}

int32_t EncodeFieldFrame(MutableBytes dest, const Text& id, const Text& value, int32_t version) {
    const std::vector<uint8_t> content = FieldContent(id, value, version);
    if (content.empty()) return 0;
    const int32_t size = Checked(static_cast<int64_t>(content.size()));
    const auto header = FrameHeader(id, size, 0, version);
    Put(dest, 0, ByteView(header.data(), header.size()));
    Put(dest, header.size(), content);
    return CheckedAdd(size, 10);
}

int32_t KeptFrameSize(const KeptFrame& frame, int32_t version) { return FrameSize(frame, version); }

int32_t EncodeKeptFrame(MutableBytes dest, const KeptFrame& frame, int32_t version) {
    return EncodeFrame(dest, frame, version);
}

int32_t NewTagSize(int32_t contentTotal, int32_t oldSize) {
    if (contentTotal <= oldSize) return oldSize;
    const int32_t q = contentTotal / 2048;
    const int32_t r = contentTotal - 2048 * q;
    return CheckedAdd(CheckedMul(2048, r < 1024 ? int64_t{q} + 1 : int64_t{q} + 2), 10);
}

std::vector<KeptFrame> FramesAsWritten(std::vector<KeptFrame> frames, int32_t version) {
    ConvertForVersion(frames, version);
    // A name that is no four characters A-Z/0-9 ends the tag for every reader; a seek frame
    // names an offset from the end of the tag it stood in, which means nothing in this one.
    std::erase_if(frames, [](const KeptFrame& k) { return !IsWritableFrameID(k.ID) || k.ID == L"SEEK" || k.Size <= 0; });
    return frames;
}

namespace {

// Frames whose bytes a change of a text frame should not have to move: pictures, objects,
// private data, and anything else of more than 1 KiB.
constexpr int32_t kLargeFrame = 1024;

bool IsLarge(const KeptFrame& k) {
    return k.ID == L"APIC" || k.ID == L"GEOB" || k.ID == L"PRIV" || k.Size > kLargeFrame;
}

// The field whose reading walk a frame takes part in (as the reader looks it up, by the
// identifier's bytes), or none. Date and time count with the year they belong to.
std::optional<size_t> ReadSlotOf(const KeptFrame& k) {
    if (k.ID == L"TDAT" || k.ID == L"TIME") return FieldSlot(*FieldFilledBy(L"TYER"));
    std::array<uint8_t, 4> raw{};
    if (k.ID.size() != raw.size()) return std::nullopt;
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(k.ID[i]);
    const IdMeaning* m = MeaningOf(ByteView(raw.data(), raw.size()));
    if (m == nullptr || m->seek) return std::nullopt;
    return m->slot;
}

// Where a tag built anew puts a frame: the large ones first, then those a field of the record
// is hardly ever read from (of no field's kinds, or with a description: MusicBrainz's TXXX,
// iTunes' COMM), then the frames of the fields, which are what a user changes.
enum Part : size_t { kLarge, kUnread, kFields, kParts };

Part PartOf(const KeptFrame& k, const std::optional<size_t>& slot) {
    if (IsLarge(k)) return kLarge;
    return !slot || HasDescription(k) ? kUnread : kFields;
}

}  // namespace

std::vector<size_t> OrderBuiltAnew(const std::vector<KeptFrame>& frames) {
    std::array<std::vector<size_t>, kParts> parts;
    // The furthest part a frame of each identifier, and of each field's kinds, went to.
    std::map<Text, size_t> byId;
    std::array<size_t, kFrameTable.size()> bySlot{};
    for (size_t i = 0; i < frames.size(); ++i) {
        const KeptFrame& k = frames[i];
        const std::optional<size_t> slot = ReadSlotOf(k);
        // A frame passes only frames whose order against it tells a reader nothing: none of
        // its identifier (of several of one key some readers take the last; chapters and
        // their like are listed in the order they stand), none of the kinds its field is
        // read from (the later frame takes the field, TakesField).
        size_t part = PartOf(k, slot);
        const auto id = byId.find(k.ID);
        if (id != byId.end()) part = std::max(part, id->second);
        if (slot) part = std::max(part, bySlot.at(*slot));
        parts.at(part).push_back(i);
        byId[k.ID] = part;
        if (slot) bySlot.at(*slot) = part;
    }
    std::vector<size_t> order;
    for (const std::vector<size_t>& p : parts) order.insert(order.end(), p.begin(), p.end());
    return order;
}

std::vector<size_t> OrderAsGiven(const std::vector<KeptFrame>& frames) {
    std::vector<size_t> order(frames.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
}

std::vector<uint8_t> LayOutTag(std::vector<KeptFrame> frames, int32_t version, int32_t oldSize) {
    frames = FramesAsWritten(std::move(frames), version);
    return EncodeTag(frames, OrderBuiltAnew(frames), version, oldSize);
}

std::vector<uint8_t> EncodeTag(const std::vector<KeptFrame>& frames, const std::vector<size_t>& order, int32_t version,
                               int32_t oldSize) {
    if (order.size() != frames.size()) throw std::logic_error("a frame order that does not hold every frame once");
    int32_t total = 10;
    for (const KeptFrame& k : frames) total = CheckedAdd(total, FrameSize(k, version));

    const int32_t newSize = NewTagSize(total, oldSize);
    std::vector<uint8_t> tag(static_cast<size_t>(newSize), 0);
    const MutableBytes buffer(tag);
    // Header: "ID3", major version, revision 0, no flags, synchsafe size of what follows.
    const std::array<uint8_t, 6> head{'I', 'D', '3', static_cast<uint8_t>(IsVersion24(version) ? 4 : 3), 0, 0};
    Put(buffer, 0, ByteView(head.data(), head.size()));
    PutSize(newSize - 10, true, buffer.subspan(6, 4));
    size_t pos = 10;
    for (size_t i : order) pos += static_cast<size_t>(EncodeFrame(Tail(buffer, pos), frames.at(i), version));
    return tag;  // the rest is padding
}

std::vector<uint8_t> BuildTag(std::vector<KeptFrame> old, const ID3v2Tag& record, int32_t version, int32_t oldSize,
                              bool clearOld, const std::vector<Text>& removed) {
    return LayOutTag(ApplyRecord(std::move(old), record, version, clearOld, removed), version, oldSize);
}


}  // namespace mdlID3
