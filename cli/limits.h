// What one ID3v2 frame can hold, checked before any file is touched, and values read from
// files no larger than that.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mdlID3/mdlID3.h"
#include "tagnames/keys.h"

namespace tavrintag {

// ID3v2.3 and 2.4 give the tag's size as a 28-bit synchsafe integer, and every frame stands
// inside the tag behind its 10-byte header: no frame's content can be larger than this in
// either version. The module refuses such a tag only while it writes it; the program checks
// the same bound first, so that a value no tag can hold is refused before any file is read.
inline constexpr uint64_t kMostFrameContent = 0x0FFFFFFF - 10;

// The versions a run may write (0 ID3v2.3, 1 ID3v2.4): the one asked for, else either, as
// each file keeps its own.
std::vector<int> VersionsWritten(int asked);

// The bytes of the content of the frame of key holding values, as the version writes them:
// the encoding byte, a language, the description and each string with its terminator, in
// Latin-1 where every character has a byte there, else UTF-16 (ID3v2.3) or UTF-8 (2.4).
uint64_t ContentSize(const Text& key, const std::vector<Text>& values, int version);
// An APIC frame's: the encoding byte, the MIME type, the picture type, the description and
// the picture's bytes.
uint64_t PictureContentSize(const mdlID3::Picture& picture, int version);

// "" when the values fit one frame in each version, else why not, naming the key.
std::string TooLargeForFrame(const Key& key, const std::vector<Text>& values, std::span<const int> versions);
// The same for one value given in UTF-8, before it is decoded: a value too large is refused
// without the copy its characters would take.
std::string TooLargeForFrame(const Key& key, const std::string& utf8, std::span<const int> versions);
std::string PictureTooLarge(const mdlID3::Picture& picture, std::span<const int> versions);

// The file behind a name ('-': standard input), read whole when it holds at most limit
// bytes. A regular file is refused by its size before a byte of it is read; a device or a
// pipe once it has given more.
enum class ReadResult { Read, Failed, TooLarge };
ReadResult ReadAtMost(const std::string& name, uint64_t limit, std::string& out, std::string& why);

}  // namespace tavrintag
