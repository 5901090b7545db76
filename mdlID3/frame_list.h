// Every frame of a file's ID3v2 tags as a listing, and the pictures among them.
#pragma once

#include <vector>

#include "file.h"
#include "kept_frames.h"
#include "mdlID3.h"

namespace mdlID3 {

// ReadID3v2Frames over a file already open.
bool ReadID3v2FramesFrom(const File& file, std::vector<ID3v2Frame>& frames);
// One entry of that listing, of a frame whose description and language are known.
ID3v2Frame ListedFrame(const KeptFrame& kept, Text description, Text language);
// The listing ReadID3v2Frames gives, of frames already collected.
void ListFrames(const std::vector<KeptFrame>& kept, std::vector<ID3v2Frame>& frames);

}  // namespace mdlID3
