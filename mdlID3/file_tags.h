// The one-open read over a file already open, for the read entry points and the document.
#pragma once

#include <vector>

#include "file.h"
#include "kept_frames.h"
#include "mdlID3.h"

namespace mdlID3 {

// Everything ReadFileTagsEx gives, into read; kept receives the frames as the collecting walk
// gives them (a picture's start alone unless options ask for pictures). Throws ReadFault.
void ReadTagsFrom(const File& file, FileTags& read, std::vector<KeptFrame>& kept, const ReadOptions& options);

}  // namespace mdlID3
