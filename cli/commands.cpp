#include "commands.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cwctype>

#include "images.h"
#include "tagnames/text.h"

namespace tavrintag {
namespace {

namespace fs = std::filesystem;
using mdlID3::Report;
using mdlID3::Status;
using nlohmann::json;

// A report is made up here so that the wording comes from Describe, as for a report from a real
// read or save.
std::string NotMp3(const std::string& looksLike) {
    Report report{Status::NotMpegAudio, 0};
    report.detail = looksLike;
    return "not MP3 audio, left alone: " + mdlID3::Describe(report);
}

// A file the kernel refuses to change whoever asks: immutable or append-only (chattr +i, +a).
std::string Unchangeable(const fs::path& path) {
    // Reading needs no right to change the file, so an immutable one still opens. O_NONBLOCK keeps
    // the open from waiting on a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    int flags = 0;
    // File systems without these flags fail the call; the answer is then empty and the caller
    // falls back on its general wording.
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (known && (flags & FS_IMMUTABLE_FL)) return "the file is immutable (chattr +i)";
    if (known && (flags & FS_APPEND_FL)) return "the file is append-only (chattr +a)";
    return {};
}

// A save that failed: what was asked of the file, and why it could not be done. A file that
// is missing or no regular file is named as a read of it names it, whatever was asked.
std::string SaveFailure(const fs::path& path, const Report& report, const std::string& asked) {
    // EPERM is looked at before the switch, since the flags explain it better than the bare error.
    // Where neither flag is set, the switch goes on as for other errors.
    if (report.status == Status::CannotOpen && report.error == EPERM)
        if (const std::string why = Unchangeable(path); !why.empty()) return asked + ": " + why;
    switch (report.status) {
        case Status::NotMpegAudio: return NotMp3(report.detail);
        case Status::NotRegularFile:
        case Status::TooLarge: return mdlID3::Describe(report);
        case Status::ReadOnly: return asked + ": the file is read-only (--force-writable writes it all the same)";
        case Status::CannotOpen:
            if (report.error == ENOENT || report.error == ENOTDIR) return mdlID3::Describe(report);
            break;
        default: break;
    }
    return asked + ": " + mdlID3::Describe(report);
}

// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one.
bool EqualsIgnoringCase(const Text& a, const Text& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// The values a frame holds as a change would give them: text and links by their strings,
// an owner's data by its characters where it is UTF-8.
std::optional<std::vector<Text>> ValuesOf(const mdlID3::Frame& f) {
    // No value at all means that the frame cannot be expressed as a change, which is not the same
    // as an empty list. The callers rely on it: DryRun shows such a frame by its size and PlanCopy
    // skips it.
    if (f.Kind == mdlID3::FrameKind::Text || f.Kind == mdlID3::FrameKind::Url) return f.Values;
    if (f.Kind == mdlID3::FrameKind::Owner) {
        const std::string bytes(f.Data.begin(), f.Data.end());
        if (IsValidUtf8(bytes) && bytes.find('\0') == std::string::npos) return std::vector<Text>{FromUtf8(bytes)};
    }
    return std::nullopt;
}

// ---- A change as one file takes it ---------------------------------------------------------

// The block a file without one is given for the edit: the module's rule of which frame fills
// which field, run on a copy that holds an empty block.
mdlID3::ID3v1Tag NewV1Block(const mdlID3::TagDocument& document) {
    mdlID3::TagDocument probe = document;
    probe.Read.HasV1 = true;
    probe.Read.V1 = {};
    probe.V1 = mdlID3::TagAction::Keep;
    probe.V1InStep = true;
    probe.V2FromV1 = false;
    const mdlID3::SaveRequest request = mdlID3::RequestOf(probe);
    return request.V1 == mdlID3::TagAction::Write ? request.V1Tag : mdlID3::ID3v1Tag{};
}

// The edit made in the document, under the module's rules of each field; why when a change
// cannot be made there.
bool MakeEdit(mdlID3::TagDocument& document, const Edit& edit, const WriteOptions& options, std::string& why) {
    document.Version = edit.version >= 0 ? edit.version : options.version;
    document.V1InStep = edit.v1InStep && options.v1InStep;
    for (const Change& c : edit.changes) {
        const bool made = c.exact ? mdlID3::SetFrame(document, {c.key.key, c.values}, why)
                                  : mdlID3::SetField(document, c.key.given, c.values, why);
        if (!made) return false;
    }
    if (edit.pictures)
        for (const mdlID3::Picture& p : *edit.pictures) mdlID3::SetPicture(document, p);
    for (const int32_t type : edit.removePictures) mdlID3::RemovePicturesOf(document, type);
    document.RemoveV2 = edit.removeV2;
    if (edit.removeV1) {
        document.V1 = mdlID3::TagAction::Remove;
    } else if (edit.v1) {
        document.V1 = mdlID3::TagAction::Write;
        document.V1Tag = *edit.v1;
    } else if (edit.v1FromChanges && !document.Read.HasV1) {
        document.V1 = mdlID3::TagAction::Write;
        document.V1Tag = NewV1Block(document);
    }
    return true;
}

// ---- Dry runs ---------------------------------------------------------------------------------

std::string Shown(const std::vector<Text>& values) {
    if (values.empty()) return "(none)";
    if (values.size() == 1) return Json(values[0]);
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + Json(values[i]);
    return out + "]";
}

std::string ShownPicture(const mdlID3::Picture& p, int32_t size) {
    std::string out = p.MimeType + ", " + std::to_string(size) + " bytes";
    int w = 0, h = 0;
    // An image whose dimensions cannot be read is shown without them.
    if (ImageSize(p.Data, w, h)) out += ", " + std::to_string(w) + "x" + std::to_string(h);
    return out;
}

// A frame as the save stores it: its text, its picture, or its size. A picture the file holds
// is read without all its bytes: it is shown by the size of its frame as stored.
std::string ShownFrame(const mdlID3::Frame& f, bool stored) {
    if (f.Kind == mdlID3::FrameKind::Picture)
        return ShownPicture(f.Image, stored ? f.Size : static_cast<int32_t>(f.Image.Data.size()));
    if (const std::optional<std::vector<Text>> values = ValuesOf(f); values && !f.Compressed && !f.Encrypted)
        return Shown(*values);
    return std::to_string(f.Size) + " bytes";
}

// Pictures are named by their type, which tells them apart for the user better than their key.
std::string FrameLabel(const mdlID3::FrameDiff& diff) {
    const mdlID3::Frame& f = diff.After ? *diff.After : *diff.Before;
    if (f.Kind != mdlID3::FrameKind::Picture) return ToUtf8(diff.Key);
    return (diff.Key == L"APIC:" ? std::string("APIC") : ToUtf8(diff.Key)) + " (" + PictureTypeName(f.Image.Type) + ")";
}

std::string ShownV1(const std::vector<mdlID3::V1Diff>& fields) {
    // A block that goes has no field after the save.
    if (!fields.empty() && !fields.front().After) return "  ID3v1 tag: removed\n";
    std::string out;
    for (const mdlID3::V1Diff& f : fields)
        out += "  ID3v1 " + std::string(f.Label) + ": " + (f.Before ? Json(*f.Before) : "(none)") + " -> " + Json(*f.After) + "\n";
    return out;
}

// What the save of the document would store, as the save's own planning works it out.
std::string DryRun(const fs::path& path, const mdlID3::SavePreview& preview) {
    std::string out = path.string() + "\n";
    const size_t empty = out.size();
    if (preview.VersionBefore != 0 && preview.VersionAfter == 0) {
        out += "  ID3v2 tag: removed\n";
    } else {
        if (preview.VersionBefore != 0 && preview.VersionAfter != preview.VersionBefore)
            out += "  ID3v2." + std::to_string(preview.VersionBefore) + " -> ID3v2." + std::to_string(preview.VersionAfter) + "\n";
        for (const mdlID3::FrameDiff& d : preview.Frames)
            out += "  " + FrameLabel(d) + ": " + (d.Before ? ShownFrame(*d.Before, true) : "(none)") + " -> " +
                   (d.After ? ShownFrame(*d.After, false) : "(removed)") + "\n";
    }
    out += ShownV1(preview.V1);
    if (out.size() == empty) out += "  (no change)\n";
    return out;
}

}  // namespace

namespace {

std::string SaveFailureOf(const fs::path& path, const Report& report, const mdlID3::SaveRequest& request) {
    const bool v1 = request.V1 != mdlID3::TagAction::Keep, v2 = request.V2 != mdlID3::TagAction::Keep;
    const bool removing = request.V1 != mdlID3::TagAction::Write && request.V2 != mdlID3::TagAction::Write;
    const std::string tagsNamed = v1 && v2 ? "the ID3v2 and ID3v1 tags" : v1 ? "the ID3v1 tag" : "the ID3v2 tag";
    return SaveFailure(path, report, tagsNamed + (removing ? " could not be removed" : " could not be written"));
}

// A read, the edit and its preview; nothing is written.
Outcome DryRunFile(const fs::path& path, const Edit& edit, const WriteOptions& options) {
    Outcome outcome;
    mdlID3::TagDocument document;
    Report report;
    if (!mdlID3::ReadDocument(path, document, report)) {
        outcome.failure = mdlID3::Describe(report);
        return outcome;
    }
    if (!document.Read.IsMpegAudio) {
        outcome.failure = NotMp3(document.Read.LooksLike);
        return outcome;
    }
    if (std::string why; !MakeEdit(document, edit, options, why)) {
        outcome.failure = why;
        return outcome;
    }
    mdlID3::SavePreview preview;
    if (!mdlID3::PreviewSave(document, preview, report)) outcome.failure = mdlID3::Describe(report);
    else outcome.out = DryRun(path, preview);
    return outcome;
}

}  // namespace

Outcome EditFile(const fs::path& path, const Edit& edit, const WriteOptions& options) {
    if (options.dryRun) return DryRunFile(path, edit, options);
    Outcome outcome;
    // One open for the read and the save, the file locked from the read on; a caller that
    // examined the file earlier (set --from-json) saves over what it examined.
    mdlID3::SaveRequest request;
    std::string refused;
    const auto change = [&](mdlID3::TagDocument& document) {
        if (!document.Read.IsMpegAudio) {
            refused = NotMp3(document.Read.LooksLike);
            return false;
        }
        if (edit.stamp && !(document.Stamp == *edit.stamp)) {
            refused = SaveFailure(path, Report{Status::ChangedByOther, 0}, "the tags could not be written");
            return false;
        }
        if (!MakeEdit(document, edit, options, refused)) return false;
        request = mdlID3::RequestOf(document);
        return true;
    };
    mdlID3::DocumentSaveOptions saving;
    saving.RefuseReadOnly = !options.forceWritable;
    saving.MakeWritable = options.forceWritable;
    saving.DeferFlush = true;
    Report report;
    const bool saved = mdlID3::EditDocument(path, change, report, saving);
    if (!refused.empty()) {
        outcome.failure = refused;
        return outcome;
    }
    const bool asked = request.V1 != mdlID3::TagAction::Keep || request.V2 != mdlID3::TagAction::Keep;
    if (!saved && !asked) {
        // The file could not be opened for the save, so it was not read either: read on its
        // own, it tells whether the edit asks anything of it and what a failure names.
        mdlID3::TagDocument document;
        Report read;
        if (!mdlID3::ReadDocument(path, document, read)) {
            outcome.failure = mdlID3::Describe(read);
            return outcome;
        }
        if (std::string why; !MakeEdit(document, edit, options, why)) {
            outcome.failure = why;
            return outcome;
        }
        request = mdlID3::RequestOf(document);
        if (request.V1 == mdlID3::TagAction::Keep && request.V2 == mdlID3::TagAction::Keep) return outcome;
    }
    if (!saved) {
        outcome.failure = SaveFailureOf(path, report, request);
        return outcome;
    }
    if (!asked) return outcome;
    NoteSaved(path);
    if (report.status == Status::DoneNotFlushed) outcome.warning = mdlID3::Describe(report);
    for (const std::string& note : edit.notes) outcome.warning += (outcome.warning.empty() ? "" : "; ") + note;
    return outcome;
}

// ---- copy -----------------------------------------------------------------------------------

CopyPlan PlanCopy(const fs::path& source, const std::vector<Key>& keys) {
    CopyPlan plan;
    mdlID3::FileTags tags;
    Report report;
    if (!mdlID3::ReadFileTagsEx(source, tags, report, mdlID3::ReadOptions{.Pictures = true})) {
        plan.failure = source.string() + ": " + mdlID3::Describe(report);
        return plan;
    }
    auto pictures = std::make_shared<std::vector<mdlID3::Picture>>();
    std::vector<std::string> skipped;
    const auto wanted = [&](const mdlID3::Frame& f) {
        if (keys.empty()) return true;
        return std::any_of(keys.begin(), keys.end(), [&](const Key& k) {
            return k.key == NormalKey(f.Key) || (k.looseDescription && f.ID == L"TXXX" && EqualsIgnoringCase(f.Description, k.key.substr(5)));
        });
    };
    std::vector<Text> copied;
    for (const mdlID3::Frame& f : tags.Tag.Frames) {
        if (!wanted(f)) continue;
        const Text key = NormalKey(f.Key);
        if (f.Kind == mdlID3::FrameKind::Picture) {
            if (std::any_of(pictures->begin(), pictures->end(), [&](const mdlID3::Picture& p) { return p.Type == f.Image.Type; }))
                skipped.push_back(ToUtf8(f.Key) + " (a second picture of its type)");
            else
                pictures->push_back(f.Image);
            continue;
        }
        const std::optional<std::vector<Text>> values = ValuesOf(f);
        if (!values || f.Compressed || f.Encrypted) {
            skipped.push_back(ToUtf8(f.Key));
            continue;
        }
        if (std::find(copied.begin(), copied.end(), key) != copied.end()) {
            skipped.push_back(ToUtf8(f.Key) + " (a second frame of its key)");
            continue;
        }
        copied.push_back(key);
        plan.edit.changes.push_back({Key{key, ToUtf8(key)}, *values, true});
    }
    // A key named that the source does not hold is taken as it is there: none.
    for (const Key& k : keys)
        if (k.key.rfind(L"APIC", 0) != 0 &&
            std::find(copied.begin(), copied.end(), k.key) == copied.end() &&
            std::none_of(plan.edit.changes.begin(), plan.edit.changes.end(), [&](const Change& c) { return EqualsIgnoringCase(c.key.key, k.key); }))
            plan.edit.changes.push_back({k, {}});
    if (!pictures->empty()) plan.edit.pictures = pictures;
    if (keys.empty() && tags.HasV1) plan.edit.v1 = tags.V1;
    if (!skipped.empty()) {
        std::string note = "not copied, since they cannot be set by key:";
        for (const std::string& s : skipped) note += " " + s;
        plan.edit.notes.push_back(note);
    }
    return plan;
}

// ---- set --from-json ------------------------------------------------------------------------

bool ImportedFile(const std::string& line, fs::path& path, std::string& why) {
    // Finds the file a line of JSON speaks of. When it returns false, why holds the reason and
    // path is unchanged.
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
    // file_bytes is looked at first and wins over file. JSON strings hold Unicode text while a
    // Linux file name may be any bytes, so base64 can carry a name that a string cannot.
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

// ---- extract-picture -----------------------------------------------------------------------

namespace {

// Writes bytes to a new file of that name; with replace, over the file there, through a new
// file and a rename so that the old one stays whole until the new one is.
std::string Lowered(int error) {
    std::string s = std::error_code(error, std::generic_category()).message();
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

// O_EXCL refuses a name that exists, a link included, so without replace a file that turns up at
// the last moment is not overwritten. With replace the bytes go to a neighbour in the same folder,
// since a rename works only within one file system.
bool WriteNew(const fs::path& target, const std::vector<uint8_t>& data, bool replace, std::string& why) {
    const fs::path temporary = replace ? fs::path(target.string() + ".tavrin-tag-new") : target;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = Lowered(errno);
        return false;
    }
    size_t done = 0;
    // A write may take fewer bytes than given, so the loop goes on from where it stopped; one
    // broken off by a signal is tried again.
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The error is taken before close can change errno. Syncing before the rename keeps the
    // target's name from pointing to data that has not reached the disk.
    const int error = done < data.size() ? (errno != 0 ? errno : EIO) : ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (error == 0 && replace && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
    if (error == 0 && !replace) return true;
    // A failed rename arrives here with error 0 and its reason in errno, which must be read before
    // unlink runs. The file removed is the one created above, never an older target.
    why = Lowered(error != 0 ? error : errno);
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

Outcome ExtractPicture(const fs::path& path, const PictureOptions& options) {
    Outcome outcome;
    mdlID3::FileTags tags;
    Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report, mdlID3::ReadOptions{.Pictures = true})) {
        outcome.failure = mdlID3::Describe(report);
        return outcome;
    }
    // Points into tags, which must outlive it.
    const mdlID3::Picture* picked = nullptr;
    // Type 3 is the front cover in ID3v2. It is preferred when no type was asked for, and the
    // first picture of any type stands in for it; a type asked for has no such substitute.
    const int wantedType = options.type.value_or(3);
    for (const mdlID3::Frame& f : tags.Tag.Frames)
        if (f.Kind == mdlID3::FrameKind::Picture && f.Image.Type == wantedType && !picked) picked = &f.Image;
    if (!picked && !options.type)
        for (const mdlID3::Frame& f : tags.Tag.Frames)
            if (f.Kind == mdlID3::FrameKind::Picture && !picked) picked = &f.Image;
    if (!picked) {
        outcome.failure = options.type ? "no picture of the type " + PictureTypeName(*options.type) : "no picture";
        return outcome;
    }
    // What the bytes show counts more than the type the frame declares, so a PNG labelled as JPEG
    // gets .png. Anything but these two is saved as .bin.
    std::string mime = ImageMime(picked->Data);
    if (mime.empty()) mime = picked->MimeType;
    const std::string extension = mime == "image/png" ? ".png" : mime == "image/jpeg" ? ".jpg" : ".bin";
    fs::path target = options.output;
    std::error_code ec;
    // Without an output the picture goes beside the song, and into a folder it gets a name made
    // from its type. Otherwise the output is the file name itself.
    if (target.empty() || options.outputIsFolder) {
        const fs::path folder = target.empty() ? path.parent_path() : target;
        // A dry run creates no folder. An error here is not reported at once; the open in WriteNew
        // then fails and gives the reason.
        if (!options.dryRun && !folder.empty()) fs::create_directories(folder, ec);
        target = folder / (PictureFileStem(picked->Type) + extension);
    }
    // symlink_status looks at the link itself, so a link to nowhere counts as existing too.
    if (fs::exists(fs::symlink_status(target, ec))) {
        // The same picture is there already, as for the other songs of an album.
        std::vector<uint8_t> there;
        // The sizes are compared first, so a file of another length is not read. A read that falls
        // short counts as a different picture.
        if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == picked->Data.size()) {
            const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                there.resize(picked->Data.size());
                const ssize_t n = ::read(fd, there.data(), there.size());
                ::close(fd);
                if (n == static_cast<ssize_t>(there.size()) && there == picked->Data) {
                    if (options.dryRun) outcome.out = path.string() + "\n  " + target.string() + ": holds this picture already\n";
                    return outcome;
                }
            }
        }
        if (!options.force) {
            outcome.failure = target.string() + " exists (--force replaces it)";
            return outcome;
        }
    }
    if (options.dryRun) {
        outcome.out = path.string() + "\n  " + PictureTypeName(picked->Type) + " (" + std::to_string(picked->Data.size()) +
                      " bytes) -> " + target.string() + "\n";
        return outcome;
    }
    std::string why;
    // Replacing is asked for only if something is there now. Otherwise the target is created under
    // its own name, and creation fails if another file has taken it meanwhile.
    if (!WriteNew(target, picked->Data, options.force && fs::exists(fs::symlink_status(target, ec)), why))
        outcome.failure = target.string() + " could not be written: " + why;
    else
        outcome.out = target.string() + "\n";
    return outcome;
}

}  // namespace tavrintag
