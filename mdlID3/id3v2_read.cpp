// The tag parser: the reading walk, which fills the record, and the collecting walk, which
// hands every frame to the kept list; both over one frame iterator.
#include "id3v2_read.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "frame_layout.h"
#include "frame_table.h"
#include "kept_frames.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

// COMM, USLT, TXXX and WXXX are told apart by description: a field takes the last frame
// of its kind with an empty description, or, when none has one, the last of its kind.
bool EmptyDescription(const IdMeaning& m, ByteView content) {
    if (m.keyed == nullptr) return false;
    // Single-byte and UTF-8 descriptions, the common case, end at their first zero byte.
    if (!content.empty() && (content[0] == kLatin1 || content[0] == kUtf8) && m.descriptionAt < content.size())
        return content[m.descriptionAt] == 0;
    return HasEmptyDescription(*m.keyed, content);
}

// Which frame fills a field, decided alike by the reading and the collecting walk, frame by
// frame in the order they stand: a later frame of the field's kinds takes the field from an
// earlier one, except that a frame without description keeps it against a later one with a
// description. Every frame counts whether or not it is kept for a save: one without content
// or whose bytes the file lacks gives the field what it holds.
struct FieldChoice {
    bool held = false;
    bool emptyDescription = false;
};

// content: what the walk can read of the frame, nothing for a compressed or encrypted one.
bool TakesField(FieldChoice& choice, const IdMeaning& m, ByteView content) {
    const bool empty = EmptyDescription(m, content);
    if (choice.held && m.keyed != nullptr && choice.emptyDescription && !empty) return false;
    choice = {true, empty};
    return true;
}

ByteView ReadableContent(const FrameIter& frames, const FrameRef& f, std::vector<uint8_t>& spill) {
    return f.readable ? frames.Content(f, spill) : ByteView();
}

// Reading mode: only the frame each field takes is decoded, once the walk is done. Its
// content stays in the tag data, which no later frame changes; content copied into spill
// is decoded at once.
struct Pending {
    const FieldRow* row = nullptr;  // none: no frame for this field yet
    std::array<uint8_t, 4> id{};
    size_t idLength = 0;
    ByteView content;
    bool decoded = false;
    FieldChoice choice;
    Text value;

    Text Id() const { return BytesToText(ByteView(id.data(), idLength), kLatin1, false); }
};

void StorePending(std::array<Pending, kFrameTable.size()>& pending, ID3v2Tag& record) {
    for (Pending& p : pending) {
        if (p.row == nullptr) continue;
        Text value = p.decoded ? std::move(p.value) : DecodeFrameText(p.content, p.Id());
        record.*(p.row->field) = ApplyRule(p.row->rule, std::move(value));
        p.row = nullptr;
    }
}

int32_t ReadingWalk(TagBlock& tag, ID3v2Tag& record) {
    FrameIter frames(tag);
    FrameRef f;
    std::vector<uint8_t> spill;
    std::array<Pending, kFrameTable.size()> pending;
    int32_t result = -1;
    try {
        while (frames.Next(f)) {
            const IdMeaning* meaning = MeaningOf(f.RawId());
            if (meaning == nullptr) continue;  // its content is never read
            frames.Load(f);
            const ByteView content = ReadableContent(frames, f, spill);
            if (meaning->seek) {
                const int32_t target = SeekTarget(tag.tagEnd, content);
                if (target != -1) result = target;
                continue;
            }
            Pending& p = pending[meaning->slot];
            if (!TakesField(p.choice, *meaning, content)) continue;
            p.row = meaning->row;
            p.id = f.idBytes;
            p.idLength = f.idLength;
            p.content = content;
            p.decoded = !(f.length <= 0 || frames.InFile(f));
            if (p.decoded) p.value = DecodeFrameText(content, p.Id());
        }
    } catch (...) {
        StorePending(pending, record);  // the frames before a fault give their fields, as if stored one by one
        throw;
    }
    StorePending(pending, record);
    return result;
}

bool IdIs(const FrameRef& f, std::string_view id) {
    return f.idLength == id.size() && std::equal(id.begin(), id.end(), f.idBytes.begin(),
                                                 [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

// What a listing reads of a picture: its MIME type, type and description, which stand in
// front of its data, come well within this.
constexpr int32_t kPictureHead = 1024;

// Hands a frame to the kept list. A compressed or encrypted one goes as it is stored; what
// the flags put in front of the data (a group byte among them) moves into its format. False when the
// frame is not kept.
bool Keep(std::vector<KeptFrame>& into, Text id, const FrameRef& f, TagBlock& tag, const FrameIter& frames,
          std::vector<uint8_t>& spill, bool heads) {
    KeptFormat format;
    // Status flags, v2.3 %abc00000 and v2.4 %0abc0000: a tag alter preservation, b file
    // alter preservation, c read only; kept as the three bits abc.
    format.Status = tag.version == 3 ? (f.status >> 5) & 0x07 : tag.version == 4 ? (f.status >> 4) & 0x07 : 0;
    format.Version = tag.version;
    if (f.format.grouped) {
        format.Grouped = true;
        format.Group = tag.data.Peek<1>(f.pos + f.extras.groupAt)[0];
    }
    if (f.format.compressed || f.format.encrypted) {
        format.Compressed = f.format.compressed;
        format.Encrypted = f.format.encrypted;
        if (f.extras.methodAt >= 0) format.EncryptionMethod = tag.data.Peek<1>(f.pos + f.extras.methodAt)[0];
        if (f.extras.lengthAt >= 0) {
            const auto b = tag.data.Peek<4>(f.pos + f.extras.lengthAt);
            if (b[0] >= 0x80) return false;  // a length no 32-bit size can hold: not a frame to carry on
            format.DecompressedSize = ReadSizeInt(ByteView(b.data(), b.size()), tag.version == 4);
        }
    }
    const size_t before = into.size();
    if (heads && f.readable && f.length > kPictureHead && (id == L"APIC" || id == L"PIC")) {
        AddKeptFrame(into, id, frames.Head(f, kPictureHead, spill), format);
        if (into.size() > before) {
            KeptFrame& k = into.back();
            const FrameParts parts = SplitFrame(*LayoutOf(k.ID), ByteView(k.Data).first(static_cast<size_t>(k.Size)));
            // A description that runs past the start read: the whole frame after all.
            if (!parts.Of(Part::Binary).empty()) {
                k.StoredSize = CheckedAdd(k.Size, f.length - kPictureHead);
                return true;
            }
            into.pop_back();
        }
    }
    AddKeptFrame(into, std::move(id), frames.Content(f, spill), format);
    return into.size() > before;
}

int32_t CollectingWalk(TagBlock& tag, std::vector<KeptFrame>& into, TagOutcome& outcome, bool heads) {
    // A tag that is no update takes the place of the tags before it: their frames are
    // still carried over, but no field is read from them any more.
    if (!tag.update)
        for (KeptFrame& k : into) k.Fills = -1;
    struct Pick {
        int32_t entry = -1;
        const FieldRow* row = nullptr;
        FieldChoice choice;
    };
    std::array<Pick, kFrameTable.size()> picks;
    FrameIter frames(tag);
    FrameRef f;
    std::vector<uint8_t> spill;
    int32_t result = -1;
    while (frames.Next(f)) {
        ++outcome.frames;
        frames.Load(f);
        // The identifier is made text only for a frame that is kept or stood in for.
        if (IdIs(f, "SEEK")) {
            // A seek frame is never kept: its offset means nothing in another tag.
            if (f.readable) {
                const int32_t target = SeekTarget(tag.tagEnd, frames.Content(f, spill));
                if (target != -1) result = target;
            }
            continue;
        }
        // v2.2 CRM holds encrypted meta data that no later version has a frame for.
        const bool kept = !IdIs(f, "CRM") && f.length > 0 && frames.InFile(f) && Keep(into, f.Id(), f, tag, frames, spill, heads);
        const IdMeaning* meaning = MeaningOf(f.RawId());
        if (meaning == nullptr || meaning->seek) continue;
        Pick& p = picks[meaning->slot];
        if (!TakesField(p.choice, *meaning, ReadableContent(frames, f, spill))) continue;
        if (!kept) AddStandIn(into, f.Id());  // the field reads it all the same
        p.entry = static_cast<int32_t>(into.size()) - 1;
        p.row = meaning->row;
    }
    // A field this tag fills is read from no frame of an earlier tag any more. The picks
    // are one per field, so one pass over the list does for all of them.
    std::array<bool, kFrameTable.size()> picked{};
    for (const Pick& p : picks)
        if (p.entry != -1) picked[FieldSlot(*p.row)] = true;
    for (KeptFrame& k : into)
        if (k.Fills >= 0 && picked[kFieldSlots[static_cast<size_t>(k.Fills)]]) k.Fills = -1;
    for (const Pick& p : picks)
        if (p.entry != -1) into[static_cast<size_t>(p.entry)].Fills = static_cast<int32_t>(RowIndex(*p.row));
    // A stand-in is there for the field read from it; no field is read from these any more.
    std::erase_if(into, [](const KeptFrame& k) { return IsStandIn(k) && k.Fills < 0; });
    return result;
}

}  // namespace

Text FieldValueOf(const KeptFrame& k, const FieldRow& row) {
    if (k.Format.Compressed || k.Format.Encrypted) return {};
    return ApplyRule(row.rule, DecodeFrameText(ByteView(k.Data).first(static_cast<size_t>(std::max(k.Size, 0))), k.ID));
}

bool RecordOf(const std::vector<KeptFrame>& kept, ID3v2Tag& record) {
    if (std::any_of(kept.begin(), kept.end(), [](const KeptFrame& k) { return IsStandIn(k) && k.Fills >= 0; })) return false;
    ID3v2Tag out;
    for (const KeptFrame& k : kept) {
        if (k.Fills < 0) continue;
        const FieldRow& row = kFrameTable[static_cast<size_t>(k.Fills)];
        out.*(row.field) = FieldValueOf(k, row);
    }
    record = std::move(out);
    return true;
}

int32_t SeekTarget(int32_t tagEnd, ByteView content) {
    const Text value = DecodeFrameText(content, L"SEEK");
    if (value.empty()) return -1;
    const std::optional<int32_t> offset = NumericTextToInt(value);
    return offset ? CheckedAdd(tagEnd, *offset) : -1;
}

Text DecodeFrameText(ByteView content, const Text& frameID) {
    if (content.empty()) return {};
    if (frameID == L"SEEK") {  // offset of the next tag from the end of this one, plain
        if (content.size() < 4) return {};
        return std::to_wstring(ReadSizeInt(content.sub(0, 4), false));
    }
    const FrameLayout* layout = LayoutOf(frameID);
    if (layout == nullptr) return {};
    switch (layout->kind) {
        case Kind::Picture:
        case Kind::Object:
        case Kind::Owner:
            return {};  // no text a field could show
        default:
            return FieldTextOf(SplitFrame(*layout, content));
    }
}

int32_t ParseID3v2Tag(const File& file, int32_t offset, ID3v2Tag& record) {
    std::optional<TagBlock> tag = ReadTagBlock(file, offset, true);
    if (!tag) return -1;
    if (!tag->update) record = ID3v2Tag{};
    return ReadingWalk(*tag, record);
}

int32_t CollectTag(const File& file, int32_t offset, std::vector<KeptFrame>& into, TagOutcome& outcome, bool heads) {
    std::optional<TagBlock> tag = ReadTagBlock(file, offset, heads);
    if (!tag) return -1;
    outcome.read = true;
    if (!heads) outcome.nonZero = tag->data.AnyNonZero(tag->firstFrame, CheckedSub(tag->data.Length(), tag->firstFrame));
    return CollectingWalk(*tag, into, outcome, heads);
}

}  // namespace mdlID3
