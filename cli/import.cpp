// set --from-json: what show --json printed, edited or not, planned as an edit of each file.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "commands.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/keys.h"
#include "tagnames/text.h"

namespace tavrintag {

namespace fs = std::filesystem;
using mdlID3::Report;
using nlohmann::json;

bool ImportedFile(const std::string& line, fs::path& path, std::string& why) {
    json object;
    try {
        object = json::parse(line);
    } catch (const json::exception& e) {
        why = std::string("not JSON: ") + e.what();
        return false;
    }
    if (!object.is_object()) {
        why = "not a JSON object";
        return false;
    }
    if (object.contains("file_bytes") && object["file_bytes"].is_string()) {
        std::string bytes;
        if (!FromBase64(object["file_bytes"].get<std::string>(), bytes)) {
            why = "\"file_bytes\" is not base64";
            return false;
        }
        path = bytes;
        return true;
    }
    if (!object.contains("file") || !object["file"].is_string()) {
        why = "no \"file\" names the file";
        return false;
    }
    path = object["file"].get<std::string>();
    return true;
}

namespace {

// The value of an entry of "keys": a string, a list of strings, or null (the frame goes).
bool EntryValues(const json& value, const std::string& given, std::vector<Text>& values, std::string& why) {
    if (value.is_string()) {
        values.push_back(FromUtf8(value.get<std::string>()));
    } else if (value.is_array()) {
        for (const json& v : value) {
            if (!v.is_string()) {
                why = given + ": a list holds strings only";
                return false;
            }
            values.push_back(FromUtf8(v.get<std::string>()));
        }
    } else if (!value.is_null()) {
        why = given + ": a value is a string, a list of strings or null";
        return false;
    }
    return true;
}

// The entries of "keys" set in the document under the rules of their fields: what differs
// from the file is set, the rest stays as it is stored. False with the plan's failure.
bool ImportKeys(mdlID3::TagDocument& document, const json& keys, ImportPlan& plan) {
    std::vector<Text> seen;
    for (const json& entry : keys) {
        if (!entry.is_object() || !entry.contains("key") || !entry["key"].is_string()) {
            plan.failure = "an entry of \"keys\" names no key";
            return false;
        }
        // Pictures and frames shown by their bytes are taken as they stand, and so is a frame
        // stored compressed, whose text is shown decoded.
        if (!entry.contains("value") || entry.contains("compressed") || entry.contains("encrypted")) continue;
        const std::string given = entry["key"];
        std::vector<Text> values;
        if (!EntryValues(entry["value"], given, values, plan.failure)) return false;
        mdlID3::FieldKey key;
        std::string why;
        if (!mdlID3::DocumentKey(document, given, key, why)) {
            // A key this program cannot name (an unknown ID3v2.2 frame, a damaged identifier)
            // is carried as the file holds it; only a change of it is refused.
            const mdlID3::Frame* old = mdlID3::FindFrame(document.Read.Tag, FromUtf8(given));
            const std::optional<std::vector<Text>> held = old ? ValuesOf(*old) : std::nullopt;
            if (held ? *held == values : values.empty()) continue;
            plan.failure = why;
            plan.badValue = true;
            return false;
        }
        // A key shown twice (two frames of one key) is taken once, by its first.
        if (std::find(seen.begin(), seen.end(), key.Key) != seen.end()) continue;
        seen.push_back(key.Key);
        // A value as the file holds it is not checked again: an untouched export changes nothing.
        if (mdlID3::ValuesOf(document, key.Key) == values) continue;
        if (!mdlID3::SetField(document, given, std::move(values), why)) {
            plan.failure = why;
            plan.badValue = true;
            return false;
        }
    }
    return true;
}

// The ID3v1 block a line asks for: each field given replaces the file's.
void ImportV1(const mdlID3::FileTags& tags, const json& v1, ImportPlan& plan) {
    if (v1.is_null()) {
        plan.edit.removeV1 = tags.HasV1;
        return;
    }
    if (!v1.is_object()) return;
    mdlID3::ID3v1Tag block = tags.HasV1 ? tags.V1 : mdlID3::ID3v1Tag{};
    for (const mdlID3::V1Field& field : mdlID3::V1Fields()) {
        std::string name = field.Label;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (v1.contains(name) && v1[name].is_string()) block.*field.Member = FromUtf8(v1[name].get<std::string>());
    }
    const bool same = tags.HasV1 && std::all_of(mdlID3::V1Fields().begin(), mdlID3::V1Fields().end(),
                                                [&](const mdlID3::V1Field& f) { return block.*f.Member == tags.V1.*f.Member; });
    if (!same) plan.edit.v1 = block;
}

}  // namespace

ImportPlan PlanImport(const fs::path& path, const std::string& line) {
    ImportPlan plan;
    const json object = json::parse(line);
    mdlID3::TagDocument document;
    Report report;
    if (!mdlID3::ReadDocument(path, document, report)) {
        plan.failure = mdlID3::Describe(report);
        return plan;
    }
    // The save goes ahead only on the file as this plan saw it.
    if (document.Stamped) plan.edit.stamp = document.Stamp;
    const mdlID3::FileTags& tags = document.Read;
    if (object.contains("id3v2")) {
        const json& v2 = object["id3v2"];
        if (v2.is_null()) {
            plan.edit.removeV2 = tags.Tag.Version != 0;
        } else if (v2.is_object()) {
            if (v2.contains("version") && v2["version"].is_string()) {
                const std::string v = v2["version"];
                const int asked = v == "2.3" ? 0 : v == "2.4" ? 1 : -1;
                const int own = tags.Tag.Version == 4 ? 1 : tags.Tag.Version == 3 ? 0 : -1;
                if (asked >= 0 && asked != own) plan.edit.version = asked;
            }
            document.Version = plan.edit.version;  // values are compared as that version stores them
            if (v2.contains("keys") && v2["keys"].is_array() && !ImportKeys(document, v2["keys"], plan)) return plan;
            for (const mdlID3::FrameChange& c : document.Changes) plan.edit.changes.push_back({Key{c.Key, ToUtf8(c.Key)}, c.Values, true});
        }
    }
    // The line says what the ID3v1 block holds: it does not follow the keys besides.
    if (object.contains("id3v1")) {
        plan.edit.v1InStep = false;
        ImportV1(tags, object["id3v1"], plan);
    }
    return plan;
}

}  // namespace tavrintag
