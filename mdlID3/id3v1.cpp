#include "file.h"
#include "mdlID3.h"
#include "primitives.h"

namespace mdlID3 {
bool ReadID3v1(const std::filesystem::path&, ID3v1Tag&) { return false; }
bool WriteID3v1(const std::filesystem::path&, const ID3v1Tag&, bool) { return false; }
bool RemoveID3v1(const std::filesystem::path&, bool) { return false; }
}  // namespace mdlID3
