// The tag as frames inside the module: the public frames made from the kept list, and the
// changes by key and the pictures applied to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_layout.h"
#include "kept_frames.h"
#include "mdlID3.h"

namespace mdlID3 {

// A frame of the kept list as callers see it, named as a tag of major version `major` names
// it (TORY/IPLS of the list become TDOR/TIPL in 2.4). withPicture: the picture's bytes too.
Frame ToFrame(const KeptFrame& kept, int32_t major, bool withPicture);

// The most of a picture's first bytes that a read gives as Picture::Head: an image's header
// (PNG's IHDR, a plain JPEG's frame header) lies within them.
inline constexpr size_t kPictureHeadBytes = 1024;
// A picture's StoredSize and Head from its APIC frame (one of a listing: its start alone),
// and Data too when withData.
void FillPictureBytes(Picture& picture, const KeptFrame& kept, const FrameParts& parts, bool withData);

// Applies the changes, in order, to frames in the kept list's form: a set changes the first
// frame of its key in its place (and drops any other of that key, which a reader could take
// instead), or adds a frame behind the others; a removal drops every frame of its key, and
// of the key it has in a tag of major version major (CounterpartKey: TMOO in v2.3 is
// TXXX:MOOD). A
// change of the year (TYER, TDRC) also drops the other date frames (TDAT, TIME, and the other
// version's year), which belonged to the old date; TDAT or TIME alone change only themselves. False,
// with report BadRequest and the reason, for a change that cannot be written; the frames
// are then as they were.
bool ApplyFrameChanges(std::vector<KeptFrame>& frames, const std::vector<FrameChange>& changes, int32_t major,
                       Report& report);

// Removes the pictures of the listed types (-1: all), then sets the pictures: those of one
// type take the place of the first old picture of that type, together and in order, and the
// other old ones of that type go; with none, they are added behind the last picture, or
// behind every frame. False with BadRequest for a picture that cannot be
// written (no MIME type, no bytes).
bool ApplyPictures(std::vector<KeptFrame>& frames, const std::vector<int32_t>& removeTypes,
                   const std::vector<Picture>& pictures, Report& report);

}  // namespace mdlID3
