// Kept frames: the frames of an old tag that the record does not model, carried by the
// writer into the new tag.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.h"
#include "mdlID3.h"

namespace mdlID3 {

// How a kept frame's content is stored. A compressed or encrypted frame cannot be read,
// but it is kept as stored (unsynchronisation undone) so that a save does not lose it.
struct KeptFormat {
    bool Compressed = false;
    int32_t DecompressedSize = 0;  // from the v2.3 header field or the v2.4 data length indicator
    bool Encrypted = false;
    uint8_t EncryptionMethod = 0;
};

struct KeptFrame {
    Text ID;                    // as read, then its v2.3 form once upgraded
    int32_t Size = 0;           // the content bytes that are written, at least 1
    std::vector<uint8_t> Data;  // at least Size bytes
    KeptFormat Format;
};

// One list a thread, emptied at the start of every WriteID3v2 and left filled after it, so
// that saves of different files may run on several threads at once.
extern thread_local std::vector<KeptFrame> KeptFrames;
inline int32_t KeptCount() { return static_cast<int32_t>(KeptFrames.size()); }

// Appends a copy of the frame content (at least one byte) and brings it to its v2.3 form.
void AddKeptFrame(const Text& id, ByteView content, const KeptFormat& format = {});
// Converts entry index in place: v2.2 PIC and LNK layouts, TDOR cut to the year, and the
// identifier upgraded. An index outside the list is ignored.
void UpgradeKeptFrame(int32_t index);

}  // namespace mdlID3
