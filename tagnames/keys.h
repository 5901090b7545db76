// The keys a user names frames by: the everyday names, frame keys in the convention the tools
// of the field share (TIT2, TXXX:MusicBrainz Album Id, COMM::eng), the checks of the values
// that have a form of their own, and the form each tag version stores them in.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mdlID3/mdlID3.h"

namespace tavrintag {

using mdlID3::Text;

// The everyday names, the module's table, in the order --help lists them.
using NamedKey = mdlID3::NamedField;
std::span<const NamedKey> EverydayNames();

// A key the user gave, resolved: an everyday name (case ignored) or a frame key.
struct Key {
    Text key;           // the frame key, in its normal form ("COMM" given is "COMM::eng")
    std::string given;  // as the user wrote it, for messages
    // An everyday name of a TXXX frame matches a description of another case in a file
    // ("replaygain_track_gain" and "REPLAYGAIN_TRACK_GAIN" are one frame to every player).
    bool looseDescription = false;
    bool yearOnly = false;  // "year": four digits
};
// Nothing, with why, for a name that is neither an everyday name nor a key a tag can carry.
std::optional<Key> ResolveKey(const std::string& given, std::string& why);

// The key's normal form: "TXXX" is "TXXX:", "COMM:x" is "COMM:x:eng". The key must parse.
Text NormalKey(const Text& key);
// The identifier of a key ("TXXX" of "TXXX:x").
inline Text IdOf(const Text& key) { return key.substr(0, key.find(L':')); }

// The module's rules, for the callers that name keys this way. Checks the values of a key whose frame has a form of its own: dates and years, track and
// disc numbers, BPM, genre, compilation. "" when they are fine, else the reason. Values are
// given as typed; Normalised puts them in the form the check accepts ("2021-05-03 10:00"
// becomes "2021-05-03T10:00").
std::string CheckValues(const Key& key, const std::vector<Text>& values);
std::vector<Text> Normalised(const Key& key, std::vector<Text> values);

// The values as a tag of the version writes them (0: ID3v2.3, 1: ID3v2.4): a genre by its
// number "(17)Rock" in 2.3, by its name in 2.4.
std::vector<Text> ForVersion(const Text& key, const std::vector<Text>& values, int version);

// Picture types by number (0..20) or name ("front", "back", "front-cover" ...).
std::optional<int> PictureType(const std::string& given);
std::string PictureTypeName(int type);       // "front cover"
void AppendPictureTypeName(std::string& out, int type);  // PictureTypeName onto the end of out
std::string PictureFileStem(int type);       // "cover", "back", "picture-5"

}  // namespace tavrintag
