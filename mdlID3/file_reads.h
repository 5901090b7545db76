// The module's reads over a file already open, so that one open can serve several of them.
// Each public read that takes a path opens the file and calls its core here.
#pragma once

#include <cerrno>
#include <filesystem>
#include <vector>

#include "file.h"
#include "mdlID3.h"

namespace mdlID3 {

bool ReadID3v1From(const File& file, ID3v1Tag& tag);
bool ReadID3v2From(const File& file, ID3v2Tag& record);
bool ReadID3v2FramesFrom(const File& file, std::vector<ID3v2Frame>& frames);
bool ReadMpegInfoFrom(const File& file, MpegInfo& info);

// Why a read of path failed, from the file as it is now and the errno the failing call left:
// missing, not a regular file, too large, or the errno's kind.
Report ClassifyRead(const std::filesystem::path& path, int savedErrno);

}  // namespace mdlID3
