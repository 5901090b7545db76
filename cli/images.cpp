#include "images.h"

#include <algorithm>
#include <iterator>

namespace tavrintag {

std::string ImageMime(const std::vector<uint8_t>& data) {
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() >= 8 && std::equal(std::begin(png), std::end(png), data.begin())) return "image/png";
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return "image/jpeg";
    return {};
}

namespace {

uint32_t Be(const std::vector<uint8_t>& d, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | d[at + static_cast<size_t>(i)];
    return v;
}

}  // namespace

bool ImageSize(const std::vector<uint8_t>& data, int& width, int& height) {
    const std::string mime = ImageMime(data);
    if (mime == "image/png") {
        // The first chunk is IHDR: its length, "IHDR", width and height as 32-bit big-endian.
        if (data.size() < 24 || !std::equal(data.begin() + 12, data.begin() + 16, "IHDR")) return false;
        width = static_cast<int>(Be(data, 16, 4));
        height = static_cast<int>(Be(data, 20, 4));
        return width > 0 && height > 0;
    }
    if (mime != "image/jpeg") return false;
    // Segments from SOI on: FF, a marker, a 16-bit length that counts itself. A start of
    // frame (C0-CF but C4 DHT, C8 JPG, CC DAC) holds precision, height, width.
    size_t at = 2;
    while (data.size() >= 4 && at <= data.size() - 4) {
        if (data[at] != 0xFF) return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill bytes
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // end of image, or scan data before a frame
        const size_t length = Be(data, at + 2, 2);
        if (length < 2) return false;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (length < 7 || data.size() - at < 9) return false;
            height = static_cast<int>(Be(data, at + 5, 2));
            width = static_cast<int>(Be(data, at + 7, 2));
            return width > 0 && height > 0;
        }
        at += 2 + length;
    }
    return false;
}

}  // namespace tavrintag
