// The fields a user names on the command line, and where each lives in the module's records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mdlID3/mdlID3.h"

namespace tavrintag {

struct FieldRef {
    std::wstring id;                                  // as GetV2Field gives it; Year as "TYER"
    mdlID3::Text mdlID3::ID3v2Tag::*v2 = nullptr;     // the field of the ID3v2 record
    mdlID3::Text mdlID3::ID3v1Tag::*v1 = nullptr;     // the ID3v1 field, where the block has one
};

// A name people use ("title", "albumartist", case ignored) or a frame identifier the record
// models ("TPE2", "TDRC"); nothing for any other name.
std::optional<FieldRef> FindField(const std::string& name);

// The everyday names with the identifiers they stand for, for --help.
std::vector<std::pair<std::string, std::string>> FieldNames();

// The frame identifier under which a record field is shown: Year as "TDRC" in a v2.4 tag.
struct ShownField {
    std::wstring id;
    mdlID3::Text mdlID3::ID3v2Tag::*v2;
};
// Every modelled field once, in the order GetV2Field enumerates them.
const std::vector<ShownField>& ShownFields(int tagMajorVersion);

}  // namespace tavrintag
