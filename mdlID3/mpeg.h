// MPEG audio analysis inside the module: the frame-sync scan, open to tests so that they
// can force small blocks and compare every block edge with a byte-by-byte scan, and the
// check whether a file holds MPEG audio at all.
#pragma once

#include <cstdint>
#include <string>

#include "file.h"
#include "mdlID3.h"

namespace mdlID3 {

// Block size of the sync scan: a megabyte of junk in front of the audio takes 16 reads.
inline constexpr int32_t kSyncScanBlock = 64 * 1024;
// The first block is smaller: the first frame mostly follows the tag at once, and opening
// a file should not copy 64 KiB to find it.
inline constexpr int32_t kSyncScanFirstBlock = 4 * 1024;

// The first position p from start on where the file shows a frame sync (byte p is 0xFF and
// byte p + 1 is 0xE0 or more), or -1. Positions start to size - 4 are examined, and start
// itself even when it lies beyond size - 4; bytes past the end of the file read as zero.
// blockSize (>= 1) is the number of positions examined per read, after a read of start's
// two bytes alone and a first block of at most kSyncScanFirstBlock positions.
int32_t FindFrameSync(const File& file, int32_t start, int32_t size, int32_t blockSize = kSyncScanBlock);

// ReadMpegInfo over a file already open.
bool ReadMpegInfoFrom(const File& file, MpegInfo& info);

// What the bytes of the file are, besides its tags.
struct AudioVerdict {
    bool mpeg = false;      // a run of valid MPEG audio frames stands behind the tags
    std::string looksLike;  // another format recognised by its signature: "a PNG image", "a JPEG image",
                            // "a GIF image", "a WAV file", "a RIFF file" (any other RIFF form), "an AIFF
                            // file", "a FLAC file", "an Ogg file", "an MP4 file", "a PDF document", "a ZIP
                            // archive", "a tar archive", "a Core Audio file", "a Matroska file"; "an empty
                            // file" for 0 bytes; "" when nothing is recognised
    int32_t firstFrame = -1;  // mpeg: where the run of frames begins
    int32_t freeLength = 0;   // mpeg: the unpadded frame length of a free-format stream, else 0
};

// ReadMpegInfo's figures taken from the run of frames the verdict found rather than from
// the first sync: false when it found none.
bool ReadMpegInfoAt(const File& file, const AudioVerdict& audio, MpegInfo& info);

// The first frame of the audio is looked for this far behind the ID3v2 tags at the start
// (and the zeros behind them) and no further.
inline constexpr int64_t kAudioSearchSpan = 1 << 20;

// Whether the file holds MPEG audio. A file that starts with another format's signature, at
// its first byte (unless an ID3v2 tag starts there) or behind its leading ID3v2 tags, does
// not. Otherwise it does when a run of three frames of one stream (alike in version, layer
// and sample rate, and in a fixed or a free bit rate) begins within kAudioSearchSpan behind
// the tags, each frame starting where the one before ends; one or two frames count when they
// end exactly where the audio ends: at the trailing tags (ID3v1, and an APE tag or a Lyrics3
// v2 block in front of it), or at the end of a file without them. A free-format stream's
// frames are as long as the distance from its first header to the next of the stream.
// Throws ReadFault on an I/O error, never taking it for a file without audio, and
// OverflowFault on a leading tag whose size is outside the plain form.
AudioVerdict ExamineAudioFrom(const File& file);

}  // namespace mdlID3
