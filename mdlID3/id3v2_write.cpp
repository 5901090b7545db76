#include "mdlID3.h"

namespace mdlID3 {
// Filled in with the frame encoder and the tag writer.
bool WriteID3v2(const std::filesystem::path&, const ID3v2Tag&, int32_t, bool, bool, uint8_t*, int32_t) { return false; }
bool RemoveID3v2(const std::filesystem::path&, bool, uint8_t*, int32_t) { return false; }
}  // namespace mdlID3
