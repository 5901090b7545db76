// The three commands, each as the work done on one file.
#pragma once

#include <string>
#include <vector>

#include "batch.h"
#include "fields.h"

namespace tavrintag {

struct ShowOptions {
    bool json = false;
};
Outcome ShowFile(const std::filesystem::path& path, const ShowOptions& options);

struct Assignment {
    FieldRef field;
    mdlID3::Text value;  // empty: the field is removed
};
struct SetOptions {
    std::vector<Assignment> assignments;
    int version = -1;  // 0: ID3v2.3, 1: ID3v2.4, -1: the tag's own (2.3 for none or 2.2)
    bool v1 = false;   // also write the fields the ID3v1 block has
};
Outcome SetFile(const std::filesystem::path& path, const SetOptions& options);

struct RemoveOptions {
    bool v1 = false, v2 = false;
};
Outcome RemoveFile(const std::filesystem::path& path, const RemoveOptions& options);

}  // namespace tavrintag
