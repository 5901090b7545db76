// ID3v2 reading inside the module: frame decoding and the two walks over one tag.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "file.h"
#include "frame_iter.h"
#include "kept_frames.h"
#include "mdlID3.h"

namespace mdlID3 {

// What one collecting walk found, beyond the frames it kept.
struct TagOutcome {
    bool read = false;     // the version was one the walk reads
    int32_t frames = 0;    // frame headers the walk accepted
    bool nonZero = false;  // the frame area holds a byte other than zero
};

// Reads the tag whose header stands at offset and stores the frames' texts in record.
// Returns the offset of the next tag named by a seek frame, or -1.
//
// Memory follows the file, not the header: the bytes that the header declares and the file
// lacks are not allocated, they read as zero. Throws OverflowFault on a size that does not
// fit, ReadFault on an I/O error.
int32_t ParseID3v2Tag(const File& file, int32_t offset, ID3v2Tag& record);

// The collecting walk over one tag: each frame handed to AddKeptFrame on into, and the entry
// each field would be read from marked (KeptFrame::Fills), chosen as the reading walk
// chooses. A frame without content or whose bytes are not all in the file is not kept; when
// a field is read from it, a stand-in (AddStandIn) marks its place. Returns the offset of
// the next tag named by a seek frame, or -1.
//
// heads: for a listing, which never writes the frames back. The tag is read as the walk goes,
// and of a picture only its start is held, its data left unread (KeptFrame::StoredSize);
// outcome.nonZero is not looked for.
int32_t CollectTag(const File& file, int32_t offset, std::vector<KeptFrame>& into, TagOutcome& outcome,
                   bool heads = false);

struct FieldRow;
// The value ReadID3v2 gives the field of row from the kept frame k.
Text FieldValueOf(const KeptFrame& k, const FieldRow& row);

// The record ReadID3v2 gives, from the frames a collecting walk kept: each field from the
// frame marked as filling it. False, with record as it was, where a field is read from a
// frame the list holds no content of (KeptFrame stand-ins): its bytes are to be read again.
bool RecordOf(const std::vector<KeptFrame>& kept, ID3v2Tag& record);

// The offset a seek frame's content names, counted from the end of its tag; -1 for none.
int32_t SeekTarget(int32_t tagEnd, ByteView content);

// The one text that the record stores for a frame's content; frameID as read from the tag.
Text DecodeFrameText(ByteView content, const Text& frameID);

}  // namespace mdlID3
