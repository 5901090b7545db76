// Saving: the ways a file is changed to carry a new ID3v2 tag, or to lose its old one.
#pragma once

#include <cstdint>

#include "bytes.h"
#include "file.h"
#include "mdlID3.h"

namespace mdlID3 {

// The fall-backs for a folder that refuses a new file: the data moves inside the file.
// Growing writes the remainder to its new place, and flushes it, before the tag.
bool GrowInsideFile(File& file, ByteView tag, int32_t oldSize, int32_t fileSize, MutableBytes block);
bool CutInsideFile(File& file, int32_t oldSize, int32_t fileSize, MutableBytes block);

// WriteID3v2 with the companion's options. why, when given, receives the reason when the
// old tag forbids the save (a damaged tag), which no errno tells.
bool WriteTag(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
              bool makeWritable, const WriteOptions& options, Report* why = nullptr);

}  // namespace mdlID3
