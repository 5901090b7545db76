// The tag document inside the module: what it keeps of the read for the save's planning.
#pragma once

#include <vector>

#include "kept_frames.h"
#include "mdlID3.h"

namespace mdlID3 {

// The frames of the read in the kept list's form, as the save's planning takes them.
struct DocumentFrames {
    std::vector<KeptFrame> kept;
    ReadOptions options;
};

}  // namespace mdlID3
