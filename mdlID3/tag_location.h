// Where the ID3v2 tags of a file stand: at its start, along seek frames, and appended at its
// end; and the reads over all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "file.h"
#include "kept_frames.h"
#include "mdlID3.h"

namespace mdlID3 {

// The number of bytes of the ID3v2 tag at offset (header, data and a v2.4 footer), or 0
// when the bytes there do not read "ID3".
int32_t LeadingTagSize(const File& file, int32_t offset);

// Where the ID3v2 tags at the start of the file end, the first of them ending at firstEnd
// (its LeadingTagSize): taggers that found a tag they could not read put theirs in front of
// it, and each tag standing back to back behind the first, wholly within size bytes, reads as
// the file's tag once those in front of it are gone.
int32_t LeadingTagsEnd(const File& file, int32_t firstEnd, int32_t size);

// The collecting walk over the tags at the start of the file, along their seek frames,
// into a list (which it does not empty first). damaged: the first tag holds bytes
// other than zero but no frame the walk could read.
struct Collected {
    bool found = false;
    bool damaged = false;
};
Collected CollectLeadingTags(const File& file, std::vector<KeptFrame>& into, bool heads = false);

// The ID3v2 tag appended at the end of the file, found through its footer (in front of an
// ID3v1 tag if there is one): where it starts and where its footer ends; -1 for none.
struct TrailingTag {
    int32_t start = -1;
    int32_t end = -1;
    bool whole = false;  // its header stands at start, as its footer describes it
};
TrailingTag FindAppendedTag(const File& file);
// The same, with a footer whose size no tag can have taken for no tag; read faults still throw.
TrailingTag AppendedTagOrNone(const File& file);

// For a save of a file with tags at its start (leadEnd: where the first one ends): the whole
// tag appended at its end behind them, or none. With join, its frames are also joined to the
// leading tags' frames in into: those of a key into already holds are left out (the leading
// tag's frame wins), and the others go in front, filling no field, so that every field a
// reader took from the leading tags stays theirs. An appended tag whose frames cannot all be
// read (a fault, bytes but no frame) is none: it stays where it is.
TrailingTag JoinAppendedTag(const File& file, int32_t leadEnd, std::vector<KeptFrame>& into, bool join);

// The frames of the file's ID3v2 tags, into a list (not emptied first): the tags at the start
// along their seek frames, or, when there is none, the tag appended at the end.
struct FileFrames {
    bool found = false;
    bool damaged = false;   // as Collected::damaged, for the first tag read
    int32_t major = 0;      // the first tag's major version byte
    TrailingTag appended;   // set when the frames came from an appended tag
};
// heads: as CollectTag's, for a listing.
FileFrames CollectFileTags(const File& file, std::vector<KeptFrame>& into, bool heads = false);

// ReadID3v2 over a file already open.
bool ReadID3v2From(const File& file, ID3v2Tag& record);

}  // namespace mdlID3
