// The genre list shared by both tag kinds.
#pragma once

#include <cstdint>

namespace mdlID3 {

// Indices 0..kGenreCount-1 name a listed genre; an ID3v1 tag stores kNoGenre for any other.
inline constexpr int32_t kGenreCount = 148;
inline constexpr int32_t kNoGenre = 255;

}  // namespace mdlID3
