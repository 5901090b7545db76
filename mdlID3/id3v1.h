// The ID3v1 block inside the module: composed apart from the file, and written or cut over a
// file a save holds open.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "file.h"
#include "mdlID3.h"

namespace mdlID3 {

inline constexpr int32_t kV1BlockSize = 128;
using V1BlockBytes = std::array<uint8_t, kV1BlockSize>;

// ReadID3v1 over a file already open.
bool ReadID3v1From(const File& file, ID3v1Tag& tag);

// The fields of a block, as a read of it gives them.
ID3v1Tag ParseV1Block(const V1BlockBytes& block);
// The block a tag is written as: always the ID3v1.1 layout.
V1BlockBytes ComposeV1Block(const ID3v1Tag& tag);
// The block at the end of a file of size bytes, or nothing. Throws ReadFault on an I/O error.
std::optional<V1BlockBytes> StoredV1Block(const File& file, int32_t size);
// Writes block over the file's block, or behind its end when it has none; a failed write
// is put back. The file is not flushed.
Report PutV1Block(File& file, int32_t size, const V1BlockBytes& block);
// The same, with the caller's word on the file's block (old): a save that holds the last 128
// bytes for part of its ID3v2 tag writes the block behind them, whatever they begin with.
Report PutV1Block(File& file, int32_t size, const std::optional<V1BlockBytes>& old, const V1BlockBytes& block);
// Cuts the block off; NoTag when there is none. The file is not flushed.
Report CutV1Block(File& file, int32_t size);

}  // namespace mdlID3
