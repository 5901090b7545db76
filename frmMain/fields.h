// Which record field each field control of the window shows, in the order in which the
// window copies them (to the controls on opening, back to the record on update).
#pragma once

#include <array>
#include <vector>

#include "mdlID3/mdlID3.h"

template <class Record>
struct FieldControl {
    const char* control;  // object name
    mdlID3::Text Record::* field;
};

inline constexpr std::array<FieldControl<mdlID3::ID3v1Tag>, 7> kV1Fields = {{
    {"v1Artist", &mdlID3::ID3v1Tag::Artist},
    {"v1Album", &mdlID3::ID3v1Tag::Album},
    {"v1Title", &mdlID3::ID3v1Tag::Title},
    {"v1TNR", &mdlID3::ID3v1Tag::Track},
    {"v1Year", &mdlID3::ID3v1Tag::Year},
    {"v1Genre", &mdlID3::ID3v1Tag::Genre},
    {"v1Comment", &mdlID3::ID3v1Tag::Comment},
}};

// The twelve of the 57 ID3v2 fields that the window shows; the others are never on screen.
inline constexpr std::array<FieldControl<mdlID3::ID3v2Tag>, 12> kV2Fields = {{
    {"v2Artist", &mdlID3::ID3v2Tag::Artist},
    {"v2Album", &mdlID3::ID3v2Tag::Album},
    {"v2Title", &mdlID3::ID3v2Tag::Title},
    {"v2TNR", &mdlID3::ID3v2Tag::Track},
    {"v2Year", &mdlID3::ID3v2Tag::Year},
    {"v2Genre", &mdlID3::ID3v2Tag::Genre},
    {"v2Comment", &mdlID3::ID3v2Tag::Comment},
    {"v2Composer", &mdlID3::ID3v2Tag::Composer},
    {"v2OrigArtist", &mdlID3::ID3v2Tag::OrigArtist},
    {"v2Copyright", &mdlID3::ID3v2Tag::Copyright},
    {"v2LinkTo", &mdlID3::ID3v2Tag::Link},
    {"v2Encoder", &mdlID3::ID3v2Tag::Encoder},
}};

// The frame identifiers the module writes a field under, in ID3v2.3 and in ID3v2.4 (only the
// year has two): read from the module's field table, so that its frame table stays the one place.
inline std::vector<mdlID3::Text> FrameIDsOf(mdlID3::Text mdlID3::ID3v2Tag::* field) {
    std::vector<mdlID3::Text> ids;
    for (const mdlID3::V2Field& f : mdlID3::V2Fields()) {
        if (f.Member != field) continue;
        ids.emplace_back(f.ID);
        if (mdlID3::Text(f.ID24) != f.ID) ids.emplace_back(f.ID24);
    }
    return ids;
}
