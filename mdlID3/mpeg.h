// MPEG audio analysis inside the module: the frame-sync scan, open to tests so that they
// can force small blocks and compare every block edge with a byte-by-byte scan.
#pragma once

#include <cstdint>
#include <string>

#include "file.h"

namespace mdlID3 {

// Block size of the sync scan: a megabyte of junk in front of the audio takes 16 reads.
inline constexpr int32_t kSyncScanBlock = 64 * 1024;
// The first block is smaller: the first frame mostly follows the tag at once, and opening
// a file should not copy 64 KiB to find it.
inline constexpr int32_t kSyncScanFirstBlock = 4 * 1024;

// The first position p from start on where the file shows a frame sync (byte p is 0xFF and
// byte p + 1 is 0xE0 or more), or -1. Positions start to size - 4 are examined, and start
// itself even when it lies beyond size - 4; bytes past the end of the file read as zero.
// blockSize (>= 1) is the number of positions examined per read, after a first read of at
// most kSyncScanFirstBlock positions.
int32_t FindFrameSync(const File& file, int32_t start, int32_t size, int32_t blockSize = kSyncScanBlock);

// What the bytes of the file are, besides its tags.
struct AudioVerdict {
    bool mpeg = false;      // a run of valid MPEG audio frames stands behind the tags
    std::string looksLike;  // another format recognised by its signature ("a PNG image"); "" for none
};
AudioVerdict ExamineAudioFrom(const File& file);

}  // namespace mdlID3
