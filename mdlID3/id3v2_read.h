// ID3v2 reading inside the module: frame decoding, the tag parser and tag location.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "file.h"
#include "mdlID3.h"

namespace mdlID3 {

// The number of bytes of the ID3v2 tag at offset (header, data and a v2.4 footer), or 0
// when the bytes there do not read "ID3".
int32_t LeadingTagSize(const File& file, int32_t offset);

// Reads the tag whose header stands at offset. Reading mode stores the frames' texts in
// record; collecting mode (collect) hands each frame to AddKeptFrame instead. Returns the
// offset of the next tag named by a seek frame, or -1.
int32_t ParseID3v2Tag(const File& file, int32_t offset, ID3v2Tag& record, bool collect);

// The one text that the record stores for a frame's content; frameID as read from the tag.
Text DecodeFrameText(ByteView content, const Text& frameID);

}  // namespace mdlID3
