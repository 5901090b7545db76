// Helpers for tests of saves: the frames of a tag as the writer lays it out.
#pragma once

#include <string>
#include <vector>

#include "builders.h"
#include "test_util.h"

namespace written {

using testutil::Bytes;

struct Frame {
    std::string id;
    uint8_t formatFlags = 0;
    Bytes content;
};

inline uint32_t SizeAt(const Bytes& b, size_t at, bool synchsafe) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = synchsafe ? (v << 7) | (b.at(at + i) & 0x7F) : (v << 8) | b.at(at + i);
    return v;
}

// The whole size of the tag at the start of file (0 without one), as written: no footer.
inline size_t TagSize(const Bytes& file) {
    if (file.size() < 10 || file[0] != 'I' || file[1] != 'D' || file[2] != '3') return 0;
    return 10 + SizeAt(file, 6, true);
}

// The frames of a v2.3 or v2.4 tag without extended header or unsynchronisation, up to the
// padding. Fails the test when a frame runs past the tag.
inline std::vector<Frame> Frames(const Bytes& file) {
    std::vector<Frame> out;
    const size_t end = TagSize(file);
    const bool v24 = file.at(3) == 4;
    size_t p = 10;
    while (p + 10 <= end && file[p] != 0) {
        Frame f;
        f.id.assign(file.begin() + p, file.begin() + p + 4);
        while (!f.id.empty() && f.id.back() == '\0') f.id.pop_back();
        const uint32_t n = SizeAt(file, p + 4, v24);
        f.formatFlags = file[p + 9];
        EXPECT_LE(p + 10 + n, end) << "frame " << f.id << " runs past the tag";
        if (p + 10 + n > end) break;
        f.content.assign(file.begin() + p + 10, file.begin() + p + 10 + n);
        out.push_back(f);
        p += 10 + n;
    }
    return out;
}

inline std::vector<std::string> Ids(const Bytes& file) {
    std::vector<std::string> ids;
    for (const Frame& f : Frames(file)) ids.push_back(f.id);
    return ids;
}

inline std::vector<Bytes> ContentsOf(const Bytes& file, const std::string& id) {
    std::vector<Bytes> out;
    for (const Frame& f : Frames(file))
        if (f.id == id) out.push_back(f.content);
    return out;
}

}  // namespace written
