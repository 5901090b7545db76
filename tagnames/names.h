// File names from tags by a pattern, and tags from file names: the language tavrin-tag's
// rename and tag-from-name and the window's library view share.
//
// A pattern is text with %{NAME} for the value of a key (an everyday name or a frame key),
// %{NAME:02} for a number padded with zeros, %{NAME|OTHER} for the first of several that
// the tag holds, and %% for a percent sign; "/" separates folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tagnames/keys.h"

namespace tavrintag {

// "" when the pattern can name files, else the reason.
std::string CheckRenamePattern(const std::string& pattern);
// "" when the pattern can take keys from names, else the reason.
std::string CheckNamePattern(const std::string& pattern);

// The name the pattern gives the file at path, whose tags these are, within root; the
// file's extension stays. failure when the tag holds no value for a field.
struct NameFromTags {
    std::filesystem::path target;
    std::filesystem::path relative;  // target within root
    std::string failure;
};
NameFromTags NameFor(const mdlID3::FileTags& tags, const std::filesystem::path& path,
                     const std::filesystem::path& root, const std::string& pattern);

// The keys the pattern (a checked one) finds in the path's last folders and file name, in
// the pattern's order, each once; failure when the path does not fit.
struct FoundKey {
    Key key;
    Text value;
};
struct KeysFound {
    std::vector<FoundKey> keys;
    std::string failure;
};
KeysFound FindKeys(const std::filesystem::path& path, const std::string& pattern);

// A value made fit for a file name: characters that file systems refuse (/ everywhere;
// \ : * ? " < > | and control characters on FAT, exFAT and SMB shares) become "_", as do
// trailing dots and spaces, which those refuse too.
std::string ForName(const Text& value);

// A file's identity: the file system it lies on and its number there.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Moves root/from to root/to (paths relative to root that stay within it, as NameFor's
// relative is), making the folders to needs. Every folder below root is entered, and made,
// with no symbolic link followed: a link on the way is refused with its name. Never over
// another file: refused, atomically where the file system can, when the name is taken.
// When expected is given, the file at from must be that one. failure is "" when done, else
// says which file was not renamed and why ("not renamed: /x/a.mp3 exists"); identity is the
// file's that stood at from.
struct Moved {
    std::string failure;
    FileIdentity identity;
};
Moved MoveWithin(const std::filesystem::path& root, const std::filesystem::path& from, const std::filesystem::path& to,
                 const FileIdentity* expected = nullptr);

// Test seam: a file system without a no-replace rename (renameat2 RENAME_NOREPLACE fails
// with EINVAL, as exFAT through FUSE does), and one without hard links either. Full in the
// programs.
enum class RenameSupport { Full, NoExclusiveRename, NoExclusiveRenameNorLinks };
void SetRenameSupport(RenameSupport support);

}  // namespace tavrintag
