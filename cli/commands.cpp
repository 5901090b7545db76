#include "commands.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "text.h"

namespace tavrintag {
namespace {

using mdlID3::Report;
using mdlID3::Status;
using nlohmann::json;

// The files the module changes are never made writable behind the user's back: a
// read-only file is one the user asked to keep as it is.
constexpr bool kMakeWritable = false;

std::string NotMp3(const Report& report) { return "not MP3 audio, left alone: " + mdlID3::Describe(report); }

// A save that failed: what was asked of the file, and why it could not be done. A file that
// is missing or no regular file is named as a read of it names it, whatever was asked.
std::string SaveFailure(const Report& report, const std::string& asked) {
    switch (report.status) {
        case Status::NotMpegAudio: return NotMp3(report);
        case Status::NotRegularFile:
        case Status::TooLarge: return mdlID3::Describe(report);
        case Status::CannotOpen:
            if (report.error == ENOENT || report.error == ENOTDIR) return mdlID3::Describe(report);
            break;
        default: break;
    }
    return asked + ": " + mdlID3::Describe(report);
}

struct V1Field {
    const char* name;
    mdlID3::Text mdlID3::ID3v1Tag::*member;
};
constexpr std::array<V1Field, 7> kV1Fields = {{
    {"title", &mdlID3::ID3v1Tag::Title},
    {"artist", &mdlID3::ID3v1Tag::Artist},
    {"album", &mdlID3::ID3v1Tag::Album},
    {"year", &mdlID3::ID3v1Tag::Year},
    {"comment", &mdlID3::ID3v1Tag::Comment},
    {"track", &mdlID3::ID3v1Tag::Track},
    {"genre", &mdlID3::ID3v1Tag::Genre},
}};

std::string Quoted(const mdlID3::Text& text) { return json(ToUtf8(text)).dump(-1, ' ', false, json::error_handler_t::replace); }

std::string Clock(int32_t seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d", seconds / 60, seconds % 60);
    return buffer;
}

}  // namespace

Outcome ShowFile(const std::filesystem::path& path, const ShowOptions& options) {
    Outcome outcome;
    // One open for everything shown: over a library the opens, not the parsing, take most
    // of the time.
    mdlID3::FileTags tags;
    Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report)) {
        outcome.failure = mdlID3::Describe(report);
        return outcome;
    }
    if (!tags.HasAudio) {
        outcome.failure = NotMp3({Status::NotMpegAudio, 0});
        return outcome;
    }
    const mdlID3::MpegInfo& info = tags.Audio;
    const bool hasV1 = tags.HasV1, hasV2 = tags.HasV2;
    const mdlID3::ID3v1Tag& v1 = tags.V1;
    const mdlID3::ID3v2Tag& v2 = tags.V2;
    const std::vector<mdlID3::ID3v2Frame>& frames = tags.Frames;

    const int v2Major = info.V2Version;  // the tag at the start; -1 for one found elsewhere
    const auto& shown = ShownFields(v2Major);

    if (options.json) {
        json line;
        line["file"] = path.string();
        line["audio"] = {
            {"mpeg", ToUtf8(info.Version)},       {"bitrate", info.Bitrate},       {"sample_rate", info.Frequency},
            {"channel_mode", ToUtf8(info.ChannelMode)}, {"vbr", info.IsVBR},      {"crc", info.UsesCRC},
            {"copyrighted", info.Copyrighted},    {"original", info.Original},     {"emphasis", info.Emphasis},
            {"duration", info.Duration},          {"file_size", info.FileSize},
        };
        if (hasV1) {
            json tag = {{"version", info.V1Version == 1 ? "1.1" : "1.0"}};
            for (const V1Field& f : kV1Fields) tag[f.name] = ToUtf8(v1.*f.member);
            line["id3v1"] = tag;
        } else {
            line["id3v1"] = nullptr;
        }
        if (hasV2) {
            json fields = json::object();
            for (const ShownField& f : shown)
                if (!(v2.*f.v2).empty()) fields[ToUtf8(f.id)] = ToUtf8(v2.*f.v2);
            json kept = json::array();
            for (const auto& f : frames) {
                json frame = {{"id", ToUtf8(f.ID)}, {"size", f.Size}, {"modelled", f.Modelled}};
                if (!f.Description.empty()) frame["description"] = ToUtf8(f.Description);
                if (!f.Language.empty()) frame["language"] = ToUtf8(f.Language);
                kept.push_back(frame);
            }
            line["id3v2"] = {{"version", v2Major > 0 ? json("2." + std::to_string(v2Major)) : json(nullptr)},
                             {"fields", fields},
                             {"frames", kept}};
        } else {
            line["id3v2"] = nullptr;
        }
        outcome.out = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        return outcome;
    }

    std::string& out = outcome.out;
    out += path.string() + "\n";
    out += "  audio: MPEG " + ToUtf8(info.Version) + ", " + std::to_string(info.Bitrate) + " kbit/s" +
           (info.IsVBR ? " (VBR)" : "") + ", " + std::to_string(info.Frequency) + " Hz, " + ToUtf8(info.ChannelMode) +
           ", " + Clock(info.Duration) + ", " + std::to_string(info.FileSize) + " bytes\n";
    if (hasV1) {
        out += std::string("  ID3v1") + (info.V1Version == 1 ? ".1" : ".0") + ":\n";
        for (const V1Field& f : kV1Fields)
            if (!(v1.*f.member).empty()) out += "    " + std::string(f.name) + " = " + Quoted(v1.*f.member) + "\n";
    } else {
        out += "  ID3v1: none\n";
    }
    if (hasV2) {
        out += "  ID3v2" + (v2Major > 0 ? "." + std::to_string(v2Major) : std::string()) + ":\n";
        for (const ShownField& f : shown)
            if (!(v2.*f.v2).empty()) out += "    " + ToUtf8(f.id) + " = " + Quoted(v2.*f.v2) + "\n";
        // The frames no field shows, and those a field shows only one of: several TXXX or
        // COMM frames, told apart by their descriptions, fill one field.
        for (const auto& f : frames) {
            if (f.Modelled && f.Description.empty()) continue;
            out += "    " + ToUtf8(f.ID) + (f.Modelled ? " (" : " (kept, ") + std::to_string(f.Size) + " bytes";
            if (!f.Description.empty()) out += ", " + Quoted(f.Description);
            if (!f.Language.empty()) out += ", " + ToUtf8(f.Language);
            out += ")\n";
        }
    } else {
        out += "  ID3v2: none\n";
    }
    return outcome;
}

Outcome SetFile(const std::filesystem::path& path, const SetOptions& options) {
    Outcome outcome;
    // The stamp comes first: the save then goes ahead only on the file that the read below saw.
    mdlID3::SaveRequest request;
    request.CheckStamp = mdlID3::StampFile(path, request.Expected);
    request.MakeWritable = kMakeWritable;

    mdlID3::FileTags tags;
    Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report)) {
        outcome.failure = mdlID3::Describe(report);
        return outcome;
    }

    // The record holds only the fields named: the writer carries every frame of an empty
    // field over as it is stored, with its description, language and encoding, where a
    // field read and written back would lose them (two TXXX frames would become one). So
    // the old tag is not copied into it; the save reads it, and refuses a damaged one.
    mdlID3::ID3v2Tag v2;
    for (const Assignment& a : options.assignments) {
        v2.*a.field.v2 = a.value;
        if (a.value.empty()) {
            request.RemovedFields.push_back(a.field.id);
            if (a.field.id == L"TYER") request.RemovedFields.push_back(L"TDRC");
        }
    }
    // The tag's own version where it is one the writer writes; 2.3 for none and for 2.2.
    const int ownVersion = tags.Audio.V2Version == 4 ? 1 : 0;
    const int version = options.version >= 0 ? options.version : ownVersion;
    // The year is the one frame that the two versions name apart (TYER, TDRC): moving to
    // the other version, it is written anew under the name of the new one rather than
    // kept under the old.
    const bool yearNamed = std::any_of(options.assignments.begin(), options.assignments.end(),
                                       [](const Assignment& a) { return a.field.v2 == &mdlID3::ID3v2Tag::Year; });
    if (version != ownVersion && !yearNamed && tags.HasV2) v2.Year = tags.V2.Year;
    request.V2 = mdlID3::TagAction::Write;
    request.Version = version;
    request.Record = std::move(v2);

    if (options.v1) {
        // The old block's other fields stay as they are.
        mdlID3::ID3v1Tag v1 = tags.HasV1 ? tags.V1 : mdlID3::ID3v1Tag{};
        for (const Assignment& a : options.assignments) {
            if (!a.field.v1) continue;
            mdlID3::Text value = a.value;
            // The block holds a genre by its name and a track as a bare number.
            if (a.field.v1 == &mdlID3::ID3v1Tag::Genre) value = mdlID3::DecodeGenre(value);
            if (a.field.v1 == &mdlID3::ID3v1Tag::Track) value = value.substr(0, value.find(L'/'));
            v1.*a.field.v1 = value;
        }
        request.V1 = mdlID3::TagAction::Write;
        request.V1Tag = std::move(v1);
    }

    if (!mdlID3::SaveFile(path, request, report)) {
        outcome.failure = SaveFailure(report, options.v1 ? "the ID3v2 and ID3v1 tags could not be written"
                                                         : "the ID3v2 tag could not be written");
        return outcome;
    }
    if (report.status == Status::DoneNotFlushed) outcome.warning = mdlID3::Describe(report);
    return outcome;
}

Outcome RemoveFile(const std::filesystem::path& path, const RemoveOptions& options) {
    Outcome outcome;
    mdlID3::SaveRequest request;
    request.MakeWritable = kMakeWritable;
    if (options.v1) request.V1 = mdlID3::TagAction::Remove;
    if (options.v2) request.V2 = mdlID3::TagAction::Remove;
    Report report;
    if (!mdlID3::SaveFile(path, request, report)) {
        const char* asked = options.v1 && options.v2 ? "the ID3v1 and ID3v2 tags could not be removed"
                            : options.v1             ? "the ID3v1 tag could not be removed"
                                                     : "the ID3v2 tag could not be removed";
        outcome.failure = SaveFailure(report, asked);
        return outcome;
    }
    if (report.status == Status::DoneNotFlushed) outcome.warning = mdlID3::Describe(report);
    return outcome;
}

}  // namespace tavrintag
