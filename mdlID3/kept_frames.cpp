#include "kept_frames.h"

namespace mdlID3 {
std::vector<KeptFrame> KeptFrames;
// Filled in with the kept-frame conversions.
void AddKeptFrame(const Text&, ByteView, const KeptFormat&) {}
void UpgradeKeptFrame(int32_t) {}
}  // namespace mdlID3
