#include "mdlID3.h"
#include "primitives.h"

namespace mdlID3 {
// Filled in with the genre table.
Text GenreName(int32_t) { return {}; }
int32_t GenreIndex(const Text&) { return 255; }
Text DecodeGenre(const Text& text) { return text; }
Text EncodeGenre(const Text& text) { return text; }
}  // namespace mdlID3
