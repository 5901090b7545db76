#include "mdlID3.h"

namespace mdlID3 {
// Filled in with the frame-header analysis.
bool ReadMpegInfo(const std::filesystem::path&, MpegInfo&) { return false; }
}  // namespace mdlID3
