// Pictures as the tags hold them: the format told by the bytes, and the size the image says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrintag {

// "image/png" or "image/jpeg" by the signature; "" for anything else.
std::string ImageMime(const std::vector<uint8_t>& data);
// Width and height from a PNG's header chunk or a JPEG's frame header; false when the bytes
// give none.
bool ImageSize(const std::vector<uint8_t>& data, int& width, int& height);

}  // namespace tavrintag
