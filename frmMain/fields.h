// Which field each field control of the window shows, in the order in which the window fills
// them on opening and takes them on update.
#pragma once

#include <array>

#include "mdlID3/mdlID3.h"

struct V1FieldControl {
    const char* control;  // object name
    mdlID3::Text mdlID3::ID3v1Tag::* field;
};

inline constexpr std::array<V1FieldControl, 7> kV1Fields = {{
    {"v1Artist", &mdlID3::ID3v1Tag::Artist},
    {"v1Album", &mdlID3::ID3v1Tag::Album},
    {"v1Title", &mdlID3::ID3v1Tag::Title},
    {"v1TNR", &mdlID3::ID3v1Tag::Track},
    {"v1Year", &mdlID3::ID3v1Tag::Year},
    {"v1Genre", &mdlID3::ID3v1Tag::Genre},
    {"v1Comment", &mdlID3::ID3v1Tag::Comment},
}};

// The twelve of the 57 ID3v2 fields that the window shows; the others are never on screen.
// Each box is a view of one field of the tag document, set by its everyday name. A box of a
// field that holds a list (mdlID3::HoldsList) shows its values joined with "; " and splits its
// text on it again.
struct V2FieldControl {
    const char* control;  // object name
    mdlID3::Text mdlID3::ID3v2Tag::* field;
    const char* name;     // the field's everyday name, which also names it in a refusal
};

inline constexpr std::array<V2FieldControl, 12> kV2Fields = {{
    {"v2Artist", &mdlID3::ID3v2Tag::Artist, "artist"},
    {"v2Album", &mdlID3::ID3v2Tag::Album, "album"},
    {"v2Title", &mdlID3::ID3v2Tag::Title, "title"},
    {"v2TNR", &mdlID3::ID3v2Tag::Track, "track"},
    {"v2Year", &mdlID3::ID3v2Tag::Year, "year"},
    {"v2Genre", &mdlID3::ID3v2Tag::Genre, "genre"},
    {"v2Comment", &mdlID3::ID3v2Tag::Comment, "comment"},
    {"v2Composer", &mdlID3::ID3v2Tag::Composer, "composer"},
    {"v2OrigArtist", &mdlID3::ID3v2Tag::OrigArtist, "originalartist"},
    {"v2Copyright", &mdlID3::ID3v2Tag::Copyright, "copyright"},
    {"v2LinkTo", &mdlID3::ID3v2Tag::Link, "url"},
    {"v2Encoder", &mdlID3::ID3v2Tag::Encoder, "encoder"},
}};
