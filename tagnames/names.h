// File names from tags by a pattern, and tags from file names: the language tavrin-tag's
// rename and tag-from-name and the window's library view share.
//
// A pattern is text with %{NAME} for the value of a key (an everyday name or a frame key),
// %{NAME:02} for a number padded with zeros, %{NAME|OTHER} for the first of several that
// the tag holds, and %% for a percent sign; "/" separates folders.
#pragma once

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

// Moves from to to, making the folders to needs, never over another file: the move is
// refused, atomically, when the name is taken. "" when done, else why not
// ("not renamed: /x/a.mp3 exists").
std::string MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavrintag
