// ID3v2 reading inside the module: frame decoding, the tag parser and tag location.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "file.h"
#include "mdlID3.h"

namespace mdlID3 {

// The file could not be read (an I/O error, not the end of the file). Reading past the end
// is no fault: those bytes read as zero. A failed read is one, so that a save never takes
// unread bytes for an empty tag and drops the frames it should have kept.
struct ReadFault : Fault {
    using Fault::Fault;
};

// The number of bytes of the ID3v2 tag at offset (header, data and a v2.4 footer), or 0
// when the bytes there do not read "ID3".
int32_t LeadingTagSize(const File& file, int32_t offset);

// Reads the tag whose header stands at offset. Reading mode stores the frames' texts in
// record; collecting mode (collect) hands each frame to AddKeptFrame instead. Returns the
// offset of the next tag named by a seek frame, or -1.
//
// Memory follows the file, not the header: the bytes that the header declares and the file
// lacks are not allocated, they read as zero. In collecting mode a frame whose bytes are
// not all in the file is not kept. Throws OverflowFault on a size that does not fit,
// ReadFault on an I/O error.
int32_t ParseID3v2Tag(const File& file, int32_t offset, ID3v2Tag& record, bool collect);

// The one text that the record stores for a frame's content; frameID as read from the tag.
Text DecodeFrameText(ByteView content, const Text& frameID);

}  // namespace mdlID3
