// One ID3v2 tag read into memory, and the iterator over its frames that both the reading
// walk and the collecting walk use.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bytes.h"
#include "file.h"
#include "mdlID3.h"

namespace mdlID3 {

// The tag data as the frame walk sees it: the bytes that the file holds, followed by zeros
// up to the length that the header declares. Only the bytes of the file take memory, so a
// header that claims 256 MB in a small file costs nothing; the zeros it claims read as
// padding, exactly as if they had been read.
//
// Read whole, the data is filled by one read. Read lazily (the reading walk over a tag
// without whole-tag unsynchronisation), only the stretches the walk looks at are read,
// in windows that grow while the walk reads on and start small again behind a payload it
// skipped: a large picture costs no read, and no memory. Each window is a buffer of its own,
// kept while the data lives, so that a view the walk took of an earlier one stays good. The
// walk only ever moves forward, and a window starts at or behind every byte the walk still
// looks at, so the bytes of a frame it undid unsynchronisation of stay as it left them.
class TagData {
public:
    // bytes: the held bytes when the data is read whole; none when it is read from lazyFile.
    TagData(std::unique_ptr<uint8_t[]> bytes, int32_t held, int32_t length, const File* lazyFile = nullptr,
            int64_t fileOffset = 0)
        : bytes_(std::move(bytes)), held_(held), length_(length), file_(lazyFile), fileOffset_(fileOffset),
          base_(bytes_.get()), windowEnd_(lazyFile ? 0 : held) {}

    int32_t Length() const { return length_; }

    // N bytes from pos; those the file does not hold read as zero.
    template <size_t N>
    std::array<uint8_t, N> Peek(int32_t pos) {
        std::array<uint8_t, N> out{};
        Ensure(pos, static_cast<int32_t>(N));
        if (InFile(pos, static_cast<int32_t>(N))) {
            std::copy_n(At(pos), N, out.begin());
            return out;
        }
        for (size_t i = 0; i < N; ++i) {
            const int64_t at = int64_t{pos} + static_cast<int64_t>(i);
            if (at >= 0 && at < held_) out[i] = *At(static_cast<int32_t>(at));
        }
        return out;
    }

    // The n bytes from pos in the buffer when they are all bytes of the file, else nullptr
    // (the walk's common case, without the copy Peek makes).
    const uint8_t* HeldAt(int32_t pos, int32_t n) {
        Ensure(pos, n);
        return InFile(pos, n) ? At(pos) : nullptr;
    }

    // True when the n bytes from pos are all bytes of the file, not zeros it lacks.
    bool InFile(int32_t pos, int32_t n) const { return pos >= 0 && n >= 0 && int64_t{pos} + n <= held_; }

    // A view of the n bytes from pos (none when n <= 0). A stretch that runs past the
    // bytes of the file is copied into spill with a few of the zeros behind it: every text
    // ends at the first zeros it meets and a seek offset needs four bytes, so the decoders
    // give the same result as with all the zeros.
    ByteView View(int32_t pos, int32_t n, std::vector<uint8_t>& spill) {
        if (n > 0) {
            Ensure(pos, n);
            if (InFile(pos, n)) return ByteView(At(pos), static_cast<size_t>(n));
        }
        return Spilled(pos, n, spill);
    }

    // True when some byte of the n bytes from pos that the file holds is not zero.
    bool AnyNonZero(int32_t pos, int32_t n);

    // Undoes unsynchronisation in place over the n bytes from pos, zeros the file lacks
    // included, and returns the number of bytes removed.
    int32_t RemoveUnsyncAt(int32_t pos, int32_t n);

    // Whole-tag unsynchronisation: the data shrinks by what was removed.
    void RemoveUnsyncAll();

private:
    // The byte at pos, of the file's bytes that the last Ensure made readable.
    uint8_t* At(int32_t pos) const { return base_ + (pos - windowStart_); }
    // The bytes of the file from pos (0 <= pos < held_) up to n of them, made readable.
    MutableBytes HeldRun(int32_t pos, int32_t n) const {
        return MutableBytes(At(pos), static_cast<size_t>(std::min<int64_t>(n, held_ - pos)));
    }
    ByteView Spilled(int32_t pos, int32_t n, std::vector<uint8_t>& spill);
    // Makes the bytes of the file among the n from pos readable in the buffer.
    void Ensure(int32_t pos, int32_t n) {
        if (file_ != nullptr && !(pos >= windowStart_ && int64_t{pos} + n <= windowEnd_)) ReadWindow(pos, n);
    }
    void ReadWindow(int32_t pos, int32_t n);

    std::unique_ptr<uint8_t[]> bytes_;  // read whole: every held byte
    int32_t held_;
    int32_t length_;
    const File* file_;  // lazy reading: the file the tag stands in; nullptr when read whole
    int64_t fileOffset_;
    std::vector<std::unique_ptr<uint8_t[]>> windows_;  // lazy reading: every window read
    uint8_t* base_;                            // the byte at windowStart_
    int32_t windowStart_ = 0, windowEnd_ = 0;  // the stretch read last
    int32_t window_ = 0;                       // the size of the next window
};

// What a v2.3/v2.4 frame's format flags say about its content.
struct FrameFormat {
    bool grouped = false;          // a group identifier byte precedes the data
    bool compressed = false;       // zlib data: not readable here
    bool encrypted = false;        // a method byte precedes the data: not readable here
    bool unsync = false;           // v2.4: this frame alone is unsynchronised
    bool lengthIndicator = false;  // v2.4: four synchsafe bytes of data length precede the data
};

// Where the bytes that the format flags add stand in front of the data.
struct FrameExtras {
    int32_t size = 0;       // bytes in front of the data
    int32_t lengthAt = -1;  // the four-byte decompressed size or data length indicator
    int32_t methodAt = -1;  // the encryption method byte
    int32_t groupAt = -1;   // the group identifier byte
};

// One frame as the iterator finds it.
struct FrameRef {
    std::array<uint8_t, 4> idBytes{};
    size_t idLength = 0;   // 3 in v2.2, else 4
    int32_t pos = 0;       // the first byte behind the frame header
    int32_t size = 0;      // the size the header gives
    uint8_t status = 0;    // the status flags byte as stored (v2.3/v2.4)
    FrameFormat format;
    FrameExtras extras;
    int32_t start = 0;     // the content: behind the extras, unsynchronisation undone
    int32_t length = 0;
    bool readable = true;  // neither compressed nor encrypted
    bool unsync = false;   // v2.4: the content is unsynchronised until loaded

    ByteView RawId() const { return ByteView(idBytes.data(), idLength); }
    Text Id() const;  // the identifier as stored, one character a byte
};

// One tag read into memory, its header understood.
struct TagBlock {
    uint8_t version = 0;
    bool unsync = false;
    bool update = false;     // v2.4 extended header: an update of the tags before it
    int32_t tagEnd = 0;      // the file offset behind the tag, footer included
    int32_t firstFrame = 0;  // where the frames begin in the data
    TagData data;
};

// Reads the tag whose header stands at offset, whole-tag unsynchronisation undone; nothing
// when the version byte is not 2, 3 or 4. lazy: frames are read as the walk loads them
// (a tag unsynchronised as a whole is read whole all the same). Throws ReadFault on an
// I/O error.
std::optional<TagBlock> ReadTagBlock(const File& file, int32_t offset, bool lazy = false);

// Walks the frames of a tag, header by header, up to the padding, the end of the frame
// area, or the first frame that runs past it.
class FrameIter {
public:
    explicit FrameIter(TagBlock& tag) : tag_(tag), p_(tag.firstFrame) {}
    bool Next(FrameRef& frame);
    // Reads the frame's content and undoes its unsynchronisation; start and length then
    // hold where it stands. A frame that is not loaded is skipped unread.
    void Load(FrameRef& frame);
    // The content of a loaded frame; copied into spill when it runs past the file's bytes.
    ByteView Content(const FrameRef& frame, std::vector<uint8_t>& spill) const {
        return tag_.data.View(frame.start, frame.length, spill);
    }
    bool InFile(const FrameRef& frame) const { return tag_.data.InFile(frame.start, frame.length); }
    // At most the first n bytes of a loaded frame's content: what a listing reads of a picture.
    ByteView Head(const FrameRef& frame, int32_t n, std::vector<uint8_t>& spill) const {
        return tag_.data.View(frame.start, std::min(frame.length, n), spill);
    }

private:
    bool Next22(FrameRef& frame);
    bool Next23(FrameRef& frame);
    TagBlock& tag_;
    int32_t p_;
};

// The file could not be read (an I/O error, not the end of the file). Reading past the end
// is no fault: those bytes read as zero. A failed read is one, so that a save never takes
// unread bytes for an empty tag and drops the frames it should have kept.
struct ReadFault : Fault {
    using Fault::Fault;
};

void ReadOrFault(const File& file, int64_t offset, MutableBytes dest);

}  // namespace mdlID3
