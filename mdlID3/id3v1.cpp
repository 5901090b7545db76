#include <algorithm>
#include <cerrno>
#include <array>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "file.h"
#include "frame_iter.h"
#include "id3v1.h"
#include "genres.h"
#include "mdlID3.h"
#include "primitives.h"
#include "save.h"

namespace mdlID3 {

namespace {

// The ID3v1 block: the last 128 bytes of the file. ID3v1.1 takes the last two comment
// bytes of ID3v1.0 for a zero byte and the track number; a block is ID3v1.1 when byte 125
// is 0 and byte 126 is not. Reader and writer both walk this one table, so the two cannot
// disagree on where a field lies.
constexpr int32_t kBlockSize = kV1BlockSize;

enum class Slot { Signature, Text, Comment, Zero, Track, Genre };
enum class Layout { Both, V10, V11 };  // which layout a row belongs to

struct BlockField {
    Slot slot;
    Text ID3v1Tag::*member;  // the record field, for the text and number slots
    int32_t offset;
    int32_t width;
    Layout layout;
};

constexpr std::array<BlockField, 10> kBlock = {{
    {Slot::Signature, nullptr, 0, 3, Layout::Both},  // "TAG"
    {Slot::Text, &ID3v1Tag::Title, 3, 30, Layout::Both},
    {Slot::Text, &ID3v1Tag::Artist, 33, 30, Layout::Both},
    {Slot::Text, &ID3v1Tag::Album, 63, 30, Layout::Both},
    {Slot::Text, &ID3v1Tag::Year, 93, 4, Layout::Both},
    {Slot::Comment, &ID3v1Tag::Comment, 97, 30, Layout::V10},
    {Slot::Comment, &ID3v1Tag::Comment, 97, 28, Layout::V11},
    {Slot::Zero, nullptr, 125, 1, Layout::V11},
    {Slot::Track, &ID3v1Tag::Track, 126, 1, Layout::V11},
    {Slot::Genre, &ID3v1Tag::Genre, 127, 1, Layout::Both},  // an index into the genre list
}};

constexpr bool RowsFitTheBlock() {
    for (const BlockField& f : kBlock)
        if (f.offset < 0 || f.width < 1 || f.width > kBlockSize - f.offset) return false;
    return true;
}
static_assert(RowsFitTheBlock());

using Block = std::array<uint8_t, kBlockSize>;

// The first row of a slot; for the one-byte slots the only one.
constexpr const BlockField& Row(Slot slot) {
    for (const BlockField& f : kBlock)
        if (f.slot == slot) return f;
    throw std::logic_error("no such ID3v1 field");
}

ByteView View(const Block& block) { return ByteView(block.data(), block.size()); }

ByteView FieldBytes(const Block& block, const BlockField& f) {
    return View(block).sub(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
}
MutableBytes FieldBytes(Block& block, const BlockField& f) {
    return MutableBytes(block).subspan(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
}

bool HasSignature(ByteView bytes) {
    static constexpr uint8_t kTag[] = {'T', 'A', 'G'};
    static_assert(std::size(kTag) == Row(Slot::Signature).width);
    const ByteView b = bytes.first(std::size(kTag));
    return std::equal(b.begin(), b.end(), std::begin(kTag), std::end(kTag));
}

Layout LayoutOf(const Block& block) {
    const bool v11 = FieldBytes(block, Row(Slot::Zero))[0] == 0 && FieldBytes(block, Row(Slot::Track))[0] != 0;
    return v11 ? Layout::V11 : Layout::V10;
}

// The track byte holds 1..255; anything else is not stored.
uint8_t TrackByte(const Text& track) {
    if (TrimSpaces(track).size() > 3) return 0;
    const std::optional<int32_t> n = NumericTextToInt(track);
    return (n && *n >= 1 && *n <= 255) ? static_cast<uint8_t>(*n) : 0;
}

// The comment field is a single line: each CR LF pair becomes one space.
Text CommentLine(const Text& comment) {
    Text out;
    out.reserve(comment.size());
    for (size_t i = 0; i < comment.size(); ++i) {
        if (comment[i] == L'\r' && i + 1 < comment.size() && comment[i + 1] == L'\n') {
            out += L' ';
            ++i;
        } else {
            out += comment[i];
        }
    }
    return out;
}

void ReadField(const Block& block, const BlockField& f, ID3v1Tag& tag) {
    switch (f.slot) {
        case Slot::Text:
        case Slot::Comment:
            tag.*f.member = TrimSpaces(BytesToText(FieldBytes(block, f), kLatin1, true));
            break;
        case Slot::Track:
            tag.*f.member = std::to_wstring(FieldBytes(block, f)[0]);
            break;
        case Slot::Genre:
            tag.*f.member = GenreName(FieldBytes(block, f)[0]);
            break;
        case Slot::Signature:
        case Slot::Zero:
            break;
    }
}

void WriteField(Block& block, const BlockField& f, const ID3v1Tag& tag) {
    switch (f.slot) {
        case Slot::Signature:
            TextToBytes(L"TAG", f.width, FieldBytes(block, f), false);
            break;
        case Slot::Text:
            TextToBytes(tag.*f.member, f.width, FieldBytes(block, f), false);
            break;
        case Slot::Comment:
            TextToBytes(CommentLine(tag.*f.member), f.width, FieldBytes(block, f), false);
            break;
        case Slot::Zero:
            FieldBytes(block, f)[0] = 0;
            break;
        case Slot::Track:
            FieldBytes(block, f)[0] = TrackByte(tag.*f.member);
            break;
        case Slot::Genre:
            FieldBytes(block, f)[0] = static_cast<uint8_t>(GenreIndex(tag.*f.member));
            break;
    }
}

// The size of an open file, or nullopt when it cannot be taken.
std::optional<int32_t> SizeOf(const File& file) {
    const int64_t size = file.Size();
    if (size < 0) return std::nullopt;
    return Checked(size);
}

}  // namespace

bool ReadID3v1From(const File& file, ID3v1Tag& tag) {
    Block block{};
    const std::optional<int32_t> size = SizeOf(file);
    if (!size || *size < kBlockSize) return false;
    if (!file.ReadAt(CheckedSub(*size, kBlockSize), block)) return false;
    if (!HasSignature(View(block))) return false;
    tag = ParseV1Block(block);
    return true;
}

ID3v1Tag ParseV1Block(const V1BlockBytes& block) {
    const Layout layout = LayoutOf(block);
    ID3v1Tag tag;
    for (const BlockField& f : kBlock)
        if (f.layout == Layout::Both || f.layout == layout) ReadField(block, f, tag);
    return tag;
}

std::span<const V1Field> V1Fields() {
    // The record's order; each width is what the ID3v1.1 block holds.
    static const std::array<V1Field, 7> fields = [] {
        constexpr std::pair<Text ID3v1Tag::*, const char*> labels[] = {
            {&ID3v1Tag::Artist, "Artist"}, {&ID3v1Tag::Album, "Album"},     {&ID3v1Tag::Title, "Title"},
            {&ID3v1Tag::Year, "Year"},     {&ID3v1Tag::Genre, "Genre"},     {&ID3v1Tag::Comment, "Comment"},
            {&ID3v1Tag::Track, "Track"},
        };
        std::array<V1Field, 7> out{};
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = {labels[i].first, labels[i].second, 0};
            for (const BlockField& f : kBlock)
                if (f.member == labels[i].first && f.layout != Layout::V10) out[i].Width = f.width;
        }
        return out;
    }();
    return fields;
}

bool ReadID3v1(const std::filesystem::path& path, ID3v1Tag& tag) {
    const std::optional<File> file = File::OpenRead(path);
    return file && ReadID3v1From(*file, tag);
}

V1BlockBytes ComposeV1Block(const ID3v1Tag& tag) {
    Block block{};
    for (const BlockField& f : kBlock)
        if (f.layout != Layout::V10) WriteField(block, f, tag);
    return block;
}

std::optional<V1BlockBytes> StoredV1Block(const File& file, int32_t size) {
    if (size < kBlockSize) return std::nullopt;
    Block old{};
    if (!file.ReadExact(CheckedSub(size, kBlockSize), old)) throw ReadFault("cannot read the ID3v1 block");
    if (!HasSignature(View(old))) return std::nullopt;
    return old;
}

// Always writes the ID3v1.1 layout, over the file's block when it has one, else appended.
// When the write fails the file is put back: an appended block is cut off again, an
// overwritten one is written back from the copy read before.
Report PutV1Block(File& file, int32_t size, const V1BlockBytes& block) {
    return PutV1Block(file, size, StoredV1Block(file, size), block);
}

Report PutV1Block(File& file, int32_t size, const std::optional<V1BlockBytes>& old, const V1BlockBytes& block) {
    const int32_t pos = old ? CheckedSub(size, kBlockSize) : size;
    CheckedAdd(pos, kBlockSize);  // the file must stay within the signed 32-bit range
    if (old && *old == block) return {};
    if (!file.WriteAt(pos, View(block))) {
        const Report failed = ReportOfErrno(errno);
        if (old)
            (void)file.WriteAt(pos, View(*old));
        else
            (void)file.SetEnd(size);
        (void)file.Sync();
        return failed;
    }
    return {};
}

Report CutV1Block(File& file, int32_t size) {
    if (!StoredV1Block(file, size)) return {Status::NoTag, 0};
    if (!file.SetEnd(CheckedSub(size, kBlockSize))) return ReportOfErrno(errno);
    return {};
}

namespace {

// The pinned ID3v1 calls as save requests: one open, one lock and the core's checks, the
// ID3v2 tag kept, any file tagged.
SaveRequest V1Request(TagAction action, bool makeWritable) {
    SaveRequest request;
    request.MakeWritable = makeWritable;
    request.AllowNotAudio = true;
    request.V2 = TagAction::Keep;
    request.V1 = action;
    return request;
}

}  // namespace

bool WriteV1Tag(const std::filesystem::path& path, const ID3v1Tag& tag, bool makeWritable, Report& report) {
    SaveRequest request = V1Request(TagAction::Write, makeWritable);
    request.V1Tag = tag;
    return Reporting(report, [&] { return SaveCore(path, request, SaveExtras{.v1OfAnyFile = true}); });
}

bool RemoveV1Tag(const std::filesystem::path& path, bool makeWritable, Report& report) {
    const SaveRequest request = V1Request(TagAction::Remove, makeWritable);
    return Reporting(report, [&]() -> Report {
        SaveTarget t;
        const Report opened = OpenSaveTarget(path, makeWritable, nullptr, t);
        if (!Succeeded(opened)) return opened;
        // A file too short to hold a block is no success, one without a block is.
        if (t.found.st_size < kBlockSize) return {Status::NoTag, 0};
        return SaveOnTarget(t, request, SaveExtras{.v1OfAnyFile = true});
    });
}

bool WriteID3v1(const std::filesystem::path& path, const ID3v1Tag& tag, bool makeWritable) {
    Report report;
    return WriteV1Tag(path, tag, makeWritable, report);
}

bool RemoveID3v1(const std::filesystem::path& path, bool makeWritable) {
    Report report;
    return RemoveV1Tag(path, makeWritable, report);
}

}  // namespace mdlID3
