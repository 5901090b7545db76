#include "frame_iter.h"

#include <algorithm>

#include "primitives.h"

namespace mdlID3 {

namespace {

template <size_t N>
ByteView View(const std::array<uint8_t, N>& bytes) {
    return ByteView(bytes.data(), bytes.size());
}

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

// The bytes the format flags add in front of the data, in the order of each version:
// v2.3 decompressed size, method, group; v2.4 group, method, data length.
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
        add(f.grouped, 1, &x.groupAt);
    } else {
        add(f.grouped, 1, &x.groupAt);
        add(f.encrypted, 1, &x.methodAt);
        add(f.lengthIndicator, 4, &x.lengthAt);
    }
    return x;
}

// ReadSizeInt without the call for the sizes frames have; the rest (a plain size outside
// the signed range) goes to it, which says so.
int32_t SizeOf(ByteView b4, bool synchsafe) {
    const uint8_t* b = b4.data();
    const uint32_t v = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
    if (synchsafe && (v & 0x80808080u) == 0)
        return static_cast<int32_t>((v >> 3 & 0x0FE00000u) | (v >> 2 & 0x001FC000u) | (v >> 1 & 0x00003F80u) | (v & 0x7Fu));
    if (v & 0x80000000u) return ReadSizeInt(b4, false);
    return static_cast<int32_t>(v);
}

bool IsIdChar(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'); }

}  // namespace

void ReadOrFault(const File& file, int64_t offset, MutableBytes dest) {
    if (!file.ReadAt(offset, dest)) throw ReadFault("cannot read the tag from the file");
}

Text FrameRef::Id() const { return BytesToText(RawId(), kLatin1, false); }

void TagData::ReadWindow(int32_t pos, int32_t n) {
    if (n <= 0) return;
    const int64_t from = std::max<int64_t>(pos, 0);
    const int64_t to = std::min<int64_t>(held_, int64_t{pos} + n);
    if (from >= to || (from >= windowStart_ && to <= windowEnd_)) return;
    // Windows grow while the walk reads on, so that a tag of many small frames takes a few
    // reads; behind a skipped stretch they start small again. A frame's content as large as
    // the first window is read alone, and the window starts small behind it: a larger one
    // would reach into what follows, which may be a payload to skip. The first window is the
    // file's read-ahead and each ends on a multiple of it in the file: the tag's first frames
    // then come from the file's first read, and those behind a skipped picture from the read
    // that steps past it, which also holds the audio behind the tag.
    constexpr int32_t kSkipped = 16 << 10, kFirstWindow = kReadAheadSize, kLargestWindow = 4 << 20;
    int64_t end = to;
    if (to - from >= kFirstWindow) {
        window_ = 0;
    } else {
        const bool skipped = from - windowEnd_ >= kSkipped;
        window_ = skipped || window_ == 0 ? kFirstWindow : std::min(window_ * 4, kLargestWindow);
        const int64_t reach = fileOffset_ + from + window_;
        end = std::clamp<int64_t>(reach - reach % kReadAheadSize - fileOffset_, to, held_);
    }
    const size_t size = static_cast<size_t>(end - from);
    windows_.push_back(std::make_unique_for_overwrite<uint8_t[]>(size));
    // Marked empty first: a read that fails leaves no window to serve from.
    base_ = windows_.back().get();
    windowStart_ = windowEnd_ = static_cast<int32_t>(from);
    ReadOrFault(*file_, fileOffset_ + from, MutableBytes(base_, size));
    windowEnd_ = static_cast<int32_t>(end);
}

ByteView TagData::Spilled(int32_t pos, int32_t n, std::vector<uint8_t>& spill) {
    if (n <= 0) return {};
    constexpr int64_t kZeros = 4;
    const int64_t held = pos >= 0 && pos < held_ ? held_ - pos : 0;
    const MutableBytes tail = held > 0 ? HeldRun(pos, static_cast<int32_t>(held)) : MutableBytes();
    spill.assign(tail.begin(), tail.end());
    spill.resize(static_cast<size_t>(held + std::min<int64_t>(int64_t{n} - held, kZeros)), 0);
    return ByteView(spill);
}

bool TagData::AnyNonZero(int32_t pos, int32_t n) {
    if (pos < 0 || n <= 0 || pos >= held_) return false;
    Ensure(pos, n);
    const MutableBytes held = HeldRun(pos, n);
    return std::any_of(held.begin(), held.end(), [](uint8_t b) { return b != 0; });
}

int32_t TagData::RemoveUnsyncAt(int32_t pos, int32_t n) {
    if (n <= 0 || pos >= held_) return 0;  // zeros hold no FF 00 pairs
    Ensure(pos, n);
    const MutableBytes held = HeldRun(pos, n);
    const bool runsPastFile = int64_t{pos} + n > held_;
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

void TagData::RemoveUnsyncAll() {
    Ensure(0, length_);
    length_ = CheckedSub(length_, RemoveUnsyncAt(0, length_));
    held_ = std::min(held_, length_);  // no stale bytes behind the data
}

std::optional<TagBlock> ReadTagBlock(const File& file, int32_t offset, bool lazy) {
    if (offset < 0) return std::nullopt;
    std::array<uint8_t, 10> header{};  // "ID3" major revision flags size[4]
    ReadOrFault(file, offset, header);
    const uint8_t version = header[3];
    if (version < 2 || version > 4) return std::nullopt;
    const int32_t size = ReadSizeInt(View(header).sub(6, 4), true);
    const uint8_t flags = header[5];
    const bool unsync = flags & 0x80;
    const bool extended = version >= 3 && (flags & 0x40);
    const bool footer = version == 4 && (flags & 0x10);  // never part of the frame area
    const int32_t dataStart = CheckedAdd(offset, 10);

    const int64_t fileSize = file.Size();
    if (fileSize < 0) throw ReadFault("cannot take the size of the file");
    const int32_t held = static_cast<int32_t>(std::clamp<int64_t>(fileSize - dataStart, 0, size));
    // Whole-tag unsynchronisation in v2.2/v2.3 moves every byte behind the first FF 00:
    // such a tag is read whole.
    if (unsync && version <= 3) lazy = false;
    // Filled by the read, which zeros what it cannot fill, before any byte is looked at.
    std::unique_ptr<uint8_t[]> bytes;
    if (!lazy) {
        bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(held));
        ReadOrFault(file, dataStart, MutableBytes(bytes.get(), static_cast<size_t>(held)));
    }

    TagBlock tag{version, unsync, false, CheckedAdd(CheckedAdd(dataStart, size), footer ? 10 : 0), 0,
                 TagData(std::move(bytes), held, size, lazy ? &file : nullptr, dataStart)};
    if (unsync && version <= 3) tag.data.RemoveUnsyncAll();

    if (extended && size > 0) {
        const auto x = tag.data.Peek<10>(0);
        // Some writers set the flag with no extended header behind it: a frame header
        // standing where the header's size would be means the flag is not meant.
        uint32_t frameSize = 0;
        for (size_t i = 4; i < 8; ++i) frameSize = frameSize << 8 | x[i];
        const bool frameThere = std::all_of(x.begin(), x.begin() + 4, IsIdChar) &&
                                int64_t{frameSize} + 10 <= tag.data.Length();
        if (!frameThere) {
            const ByteView xSize = View(x).sub(0, 4);
            if (version == 3) {
                tag.firstFrame = CheckedAdd(ReadSizeInt(xSize, false), 4);  // the size leaves out its own four bytes
            } else {
                tag.firstFrame = ReadSizeInt(xSize, true);  // size[4] flag-byte count, flags: %0bcd0000
                tag.update = x[5] & 0x40;
            }
        }
    }
    return tag;
}

bool FrameIter::Next(FrameRef& frame) { return tag_.version == 2 ? Next22(frame) : Next23(frame); }

bool FrameIter::Next22(FrameRef& frame) {
    const int32_t end = tag_.data.Length();
    if (p_ > end - 6) return false;
    const auto h = tag_.data.Peek<6>(p_);  // id[3] size[3]
    if (h[0] == 0 && h[1] == 0 && h[2] == 0) return false;  // padding
    const int32_t p = p_ + 6;
    const int32_t n = (int32_t{h[3]} << 16) | (int32_t{h[4]} << 8) | int32_t{h[5]};
    if (CheckedAdd(p, n) > end) return false;
    frame = FrameRef{};
    frame.idBytes = {h[0], h[1], h[2], 0};
    frame.idLength = 3;
    frame.pos = p;
    frame.size = n;
    frame.start = p;
    frame.length = n;
    p_ = p + n;
    return true;
}

bool FrameIter::Next23(FrameRef& frame) {
    const uint8_t version = tag_.version;
    TagData& data = tag_.data;
    const int32_t end = data.Length();
    if (p_ > end - 10) return false;
    // id[4] size[4] status format; read in place when the file holds them, as it does for
    // every header but one that runs into the zeros behind the file's end.
    std::array<uint8_t, 10> copy;
    const uint8_t* h = data.HeldAt(p_, 10);
    if (h == nullptr) {
        copy = data.Peek<10>(p_);
        h = copy.data();
    }
    if (h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] == 0) return false;  // padding
    const int32_t p = p_ + 10;
    const ByteView sizeBytes(h + 4, 4);
    int32_t n = SizeOf(sizeBytes, version == 4);
    if (CheckedAdd(p, n) > end) return false;
    // v2.4 sizes are synchsafe, but some writers store plain ones: when the bytes behind
    // the frame are no frame identifier, the plain reading is taken.
    if (version == 4 && CheckedAdd(p, n) <= end - 4) {
        const auto next = data.Peek<4>(p + n);
        if (!LooksLikeFrameID(View(next))) {
            n = ReadSizeInt(sizeBytes, false);
            if (CheckedAdd(p, n) > end) return false;
        }
    }
    frame.idBytes = {h[0], h[1], h[2], h[3]};
    frame.idLength = 4;
    frame.pos = p;
    frame.size = n;
    frame.status = h[8];
    const uint8_t formatFlags = h[9];
    if (formatFlags == 0) {  // the common case: nothing in front of the data
        frame.format = FrameFormat{};
        frame.extras = FrameExtras{};
        frame.start = p;
        frame.length = n;
        frame.readable = true;
    } else {
        frame.format = FormatOf(version, formatFlags);
        frame.extras = ExtrasOf(version, frame.format);
        frame.start = CheckedAdd(p, frame.extras.size);
        frame.length = CheckedSub(n, frame.extras.size);
        frame.readable = !frame.format.compressed && !frame.format.encrypted;
    }
    // v2.4 unsynchronises frame by frame; the tag's flag stands for every frame.
    frame.unsync = version == 4 && (frame.format.unsync || tag_.unsync);
    p_ = p + n;  // the stored size, whatever was skipped or removed
    return true;
}

void FrameIter::Load(FrameRef& frame) {
    if (!frame.unsync) return;
    frame.unsync = false;
    frame.length = CheckedSub(frame.length, tag_.data.RemoveUnsyncAt(frame.pos, frame.size));
}

}  // namespace mdlID3
