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

std::string NotMp3(const std::string& looksLike) {
    Report report{Status::NotMpegAudio, 0};
    report.detail = looksLike;
    return "not MP3 audio, left alone: " + mdlID3::Describe(report);
}

// A file the kernel refuses to change whoever asks: immutable or append-only (chattr +i, +a).
std::string Unchangeable(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (known && (flags & FS_IMMUTABLE_FL)) return "the file is immutable (chattr +i)";
    if (known && (flags & FS_APPEND_FL)) return "the file is append-only (chattr +a)";
    return {};
}

// A save that failed: what was asked of the file, and why it could not be done. A file that
// is missing or no regular file is named as a read of it names it, whatever was asked.
std::string SaveFailure(const fs::path& path, const Report& report, const std::string& asked) {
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

bool EqualsIgnoringCase(const Text& a, const Text& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// The values a frame holds as a change would give them: text and links by their strings,
// an owner's data by its characters where it is UTF-8.
std::optional<std::vector<Text>> ValuesOf(const mdlID3::Frame& f) {
    if (f.Kind == mdlID3::FrameKind::Text || f.Kind == mdlID3::FrameKind::Url) return f.Values;
    if (f.Kind == mdlID3::FrameKind::Owner) {
        const std::string bytes(f.Data.begin(), f.Data.end());
        if (IsValidUtf8(bytes) && bytes.find('\0') == std::string::npos) return std::vector<Text>{FromUtf8(bytes)};
    }
    return std::nullopt;
}

// ---- A change as one file takes it ---------------------------------------------------------

struct DateParts {
    Text year, date, time;  // YYYY, DDMM, HHMM
};

DateParts DateOf(const mdlID3::FrameTag& tag) {
    DateParts d;
    for (const mdlID3::Frame& f : tag.Frames) {
        if (f.Kind != mdlID3::FrameKind::Text || f.Values.empty()) continue;
        const Text& v = f.Values[0];
        if (f.ID == L"TYER") d.year = v.substr(0, 4);
        else if (f.ID == L"TDAT") d.date = v;
        else if (f.ID == L"TIME") d.time = v;
        else if (f.ID == L"TDRC") {
            d.year = v.substr(0, 4);
            if (v.size() >= 10) d.date = v.substr(8, 2) + v.substr(5, 2);
            if (v.size() >= 16) d.time = v.substr(11, 2) + v.substr(14, 2);
        }
    }
    return d;
}

// ID3v2.3 holds a date in three frames (TYER, TDAT DDMM, TIME HHMM), and a change of any date
// frame takes the others with it: changes of those frames become one TDRC from the parts
// changed and the parts the file holds, which the module writes as the version wants it.
void MergeDateParts(std::vector<mdlID3::FrameChange>& changes, const mdlID3::FrameTag& tag) {
    const auto part = [](const Text& key) { return key == L"TYER" || key == L"TDAT" || key == L"TIME"; };
    const auto first = std::find_if(changes.begin(), changes.end(), [&](const mdlID3::FrameChange& c) { return part(c.Key); });
    if (first == changes.end()) return;
    DateParts d = DateOf(tag);
    for (const mdlID3::FrameChange& c : changes) {
        const Text v = c.Values.empty() ? Text() : c.Values[0];
        if (c.Key == L"TYER") d.year = v;
        else if (c.Key == L"TDAT") d.date = v;
        else if (c.Key == L"TIME") d.time = v;
    }
    mdlID3::FrameChange merged{L"TDRC", {}};
    if (!d.year.empty()) {
        Text stamp = d.year;
        if (d.date.size() == 4) {
            stamp += L"-" + d.date.substr(2, 2) + L"-" + d.date.substr(0, 2);
            if (d.time.size() == 4) stamp += L"T" + d.time.substr(0, 2) + L":" + d.time.substr(2, 2);
        }
        merged.Values = {stamp};
    }
    const size_t at = static_cast<size_t>(first - changes.begin());
    changes.erase(std::remove_if(changes.begin(), changes.end(), [&](const mdlID3::FrameChange& c) { return part(c.Key); }),
                  changes.end());
    changes.insert(changes.begin() + static_cast<std::ptrdiff_t>(std::min(at, changes.size())), merged);
}

// The frame key a change names in this file: an everyday TXXX name takes the description
// the file spells it with.
Text KeyInFile(const Key& key, const mdlID3::FrameTag& tag) {
    if (!key.looseDescription) return key.key;
    const Text description = key.key.substr(5);
    for (const mdlID3::Frame& f : tag.Frames)
        if (f.ID == L"TXXX" && EqualsIgnoringCase(f.Description, description)) return f.Key;
    return key.key;
}

// ---- ID3v1 -------------------------------------------------------------------------------------

Text Joined(const std::vector<Text>& values) {
    Text out;
    for (const Text& v : values) out += (out.empty() ? L"" : L"/") + v;
    return out;
}

// The block's fields, by the frame that carries the same value.
void ChangeV1(mdlID3::ID3v1Tag& v1, const Text& key, const std::vector<Text>& values) {
    const Text id = IdOf(key);
    const Text value = Joined(values);
    if (id == L"TIT2") v1.Title = value;
    else if (id == L"TPE1") v1.Artist = value;
    else if (id == L"TALB") v1.Album = value;
    else if (id == L"TDRC" || id == L"TYER") v1.Year = value.substr(0, 4);
    else if (key == L"COMM::eng") v1.Comment = value;
    else if (id == L"TRCK") v1.Track = value.substr(0, value.find(L'/'));  // the block holds a bare number
    else if (id == L"TCON") v1.Genre = values.empty() ? Text() : mdlID3::DecodeGenre(values[0]);
}

// ---- Dry runs ---------------------------------------------------------------------------------

std::string Shown(const std::optional<std::vector<Text>>& values) {
    if (!values || values->empty()) return "(none)";
    if (values->size() == 1) return Json((*values)[0]);
    std::string out = "[";
    for (size_t i = 0; i < values->size(); ++i) out += (i ? ", " : "") + Json((*values)[i]);
    return out + "]";
}

std::string ShownPicture(const mdlID3::Picture& p, int32_t size) {
    std::string out = p.MimeType + ", " + std::to_string(size) + " bytes";
    int w = 0, h = 0;
    if (ImageSize(p.Data, w, h)) out += ", " + std::to_string(w) + "x" + std::to_string(h);
    return out;
}

// What a tag of the version stores for the values: a list joined with "/" in ID3v2.3.
std::vector<Text> AsStored(const Text& key, std::vector<Text> values, int version) {
    const Text id = IdOf(key);
    if (version == 0 && values.size() > 1 && id != L"IPLS" && id != L"TIPL" && id != L"TMCL") return {Joined(values)};
    return values;
}

std::string DryRun(const fs::path& path, const mdlID3::FileTags& tags, const mdlID3::SaveRequest& request, int ownVersion) {
    std::string out = path.string() + "\n";
    const size_t empty = out.size();
    if (request.V2 == mdlID3::TagAction::Remove && tags.Tag.Version != 0) out += "  ID3v2 tag: removed\n";
    if (request.V2 == mdlID3::TagAction::Write) {
        if (tags.Tag.Version != 0 && request.Version != ownVersion)
            out += "  ID3v2." + std::to_string(tags.Tag.Version) + " -> ID3v2." + std::to_string(request.Version + 3) + "\n";
        for (const int32_t type : request.RemovePictures)
            for (const mdlID3::Frame& f : tags.Tag.Frames)
                if (f.Kind == mdlID3::FrameKind::Picture && (type == -1 || f.Image.Type == type))
                    out += "  " + ToUtf8(f.Key) + " (" + PictureTypeName(f.Image.Type) + "): " + f.Image.MimeType + ", " +
                           std::to_string(f.Size) + " bytes -> (removed)\n";
        for (const mdlID3::Picture& p : request.SetPictures) {
            std::string old = "(none)";
            for (const mdlID3::Frame& f : tags.Tag.Frames)
                if (f.Kind == mdlID3::FrameKind::Picture && f.Image.Type == p.Type) old = f.Image.MimeType + ", " + std::to_string(f.Size) + " bytes";
            out += "  APIC (" + PictureTypeName(p.Type) + "): " + old + " -> " + ShownPicture(p, static_cast<int32_t>(p.Data.size())) + "\n";
        }
        for (const mdlID3::FrameChange& c : request.Frames) {
            const mdlID3::Frame* f = mdlID3::FindFrame(tags.Tag, c.Key);
            const std::optional<std::vector<Text>> old = f ? ValuesOf(*f) : std::nullopt;
            const std::vector<Text> now = AsStored(c.Key, c.Values, request.Version);
            if (old && *old == now) continue;
            if (!f && now.empty()) continue;
            out += "  " + ToUtf8(c.Key) + ": " + (f && !old ? std::to_string(f->Size) + " bytes" : Shown(old)) + " -> " +
                   (now.empty() ? std::string("(removed)") : Shown(now)) + "\n";
        }
    }
    if (request.V1 == mdlID3::TagAction::Remove && tags.HasV1) out += "  ID3v1 tag: removed\n";
    if (request.V1 == mdlID3::TagAction::Write) {
        const mdlID3::ID3v1Tag old = tags.HasV1 ? tags.V1 : mdlID3::ID3v1Tag{};
        for (const mdlID3::V1Field& field : mdlID3::V1Fields()) {
            const Text& before = old.*field.Member;
            const Text& after = request.V1Tag.*field.Member;
            if (before != after || !tags.HasV1)
                out += "  ID3v1 " + std::string(field.Label) + ": " + (tags.HasV1 ? Json(before) : "(none)") + " -> " + Json(after) + "\n";
        }
    }
    if (out.size() == empty) out += "  (no change)\n";
    return out;
}

}  // namespace

Outcome EditFile(const fs::path& path, const Edit& edit, const WriteOptions& options) {
    Outcome outcome;
    // The stamp comes first: the save then goes ahead only on the file that the read below saw.
    mdlID3::SaveRequest request;
    if (edit.stamp) {
        request.CheckStamp = true;
        request.Expected = *edit.stamp;
    } else {
        request.CheckStamp = mdlID3::StampFile(path, request.Expected);
    }
    mdlID3::FileTags tags;
    Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report)) {
        outcome.failure = mdlID3::Describe(report);
        return outcome;
    }
    if (!tags.IsMpegAudio) {
        outcome.failure = NotMp3(tags.LooksLike);
        return outcome;
    }

    // The tag's own version where it is one the module writes; 2.3 for none and for 2.2.
    const int ownVersion = tags.Tag.Version == 4 ? 1 : 0;
    const int version = edit.version >= 0 ? edit.version : options.version >= 0 ? options.version : ownVersion;
    for (const Change& c : edit.changes) {
        const Text key = KeyInFile(c.key, tags.Tag);
        request.Frames.push_back({key, ForVersion(key, c.values, version)});
    }
    MergeDateParts(request.Frames, tags.Tag);
    // A removal of what the file does not hold asks nothing of it (and a 2.2 tag is not
    // rewritten as 2.3 for it); a date goes with any of the frames that hold one.
    const auto holdsDate = [&] {
        return std::any_of(tags.Tag.Frames.begin(), tags.Tag.Frames.end(), [](const mdlID3::Frame& f) {
            return f.ID == L"TYER" || f.ID == L"TDAT" || f.ID == L"TIME" || f.ID == L"TDRC";
        });
    };
    std::erase_if(request.Frames, [&](const mdlID3::FrameChange& c) {
        return c.Values.empty() && !mdlID3::FindFrame(tags.Tag, c.Key) && !(IdOf(c.Key) == L"TDRC" && holdsDate());
    });
    if (edit.pictures) request.SetPictures = *edit.pictures;
    for (const int32_t type : edit.removePictures)
        if (std::any_of(tags.Tag.Frames.begin(), tags.Tag.Frames.end(), [&](const mdlID3::Frame& f) {
                return f.Kind == mdlID3::FrameKind::Picture && (type == -1 || f.Image.Type == type);
            }))
            request.RemovePictures.push_back(type);
    if (edit.removeV2) {
        request.V2 = mdlID3::TagAction::Remove;
    } else if (!request.Frames.empty() || !request.SetPictures.empty() || !request.RemovePictures.empty() ||
               version != ownVersion || edit.version >= 0) {
        request.V2 = mdlID3::TagAction::Write;
        request.Version = version;
    }
    if (edit.removeV1) {
        request.V1 = mdlID3::TagAction::Remove;
    } else if (edit.v1) {
        request.V1 = mdlID3::TagAction::Write;
        request.V1Tag = *edit.v1;
    } else if (edit.v1FromChanges) {
        // The old block's other fields stay as they are.
        mdlID3::ID3v1Tag v1 = tags.HasV1 ? tags.V1 : mdlID3::ID3v1Tag{};
        for (const mdlID3::FrameChange& c : request.Frames) ChangeV1(v1, c.Key, c.Values);
        request.V1 = mdlID3::TagAction::Write;
        request.V1Tag = std::move(v1);
    }
    if (request.V1 == mdlID3::TagAction::Keep && request.V2 == mdlID3::TagAction::Keep) return outcome;

    if (options.dryRun) {
        outcome.out = DryRun(path, tags, request, ownVersion);
        return outcome;
    }
    request.RefuseReadOnly = !options.forceWritable;
    request.MakeWritable = options.forceWritable;
    request.DeferFlush = true;
    if (!mdlID3::SaveFile(path, request, report)) {
        const bool v1 = request.V1 != mdlID3::TagAction::Keep, v2 = request.V2 != mdlID3::TagAction::Keep;
        const bool removing = request.V1 != mdlID3::TagAction::Write && request.V2 != mdlID3::TagAction::Write;
        const std::string tagsNamed = v1 && v2 ? "the ID3v2 and ID3v1 tags" : v1 ? "the ID3v1 tag" : "the ID3v2 tag";
        outcome.failure = SaveFailure(path, report, tagsNamed + (removing ? " could not be removed" : " could not be written"));
        return outcome;
    }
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
        plan.edit.changes.push_back({Key{key, ToUtf8(key)}, *values});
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

// The values of an entry of show --json: a string, a list of strings, or null for none.
std::string ValuesOfEntry(const std::string& given, const json& value, std::vector<Text>& values) {
    if (value.is_string()) {
        values.push_back(FromUtf8(value.get<std::string>()));
    } else if (value.is_array()) {
        for (const json& v : value) {
            if (!v.is_string()) return given + ": a list holds strings only";
            values.push_back(FromUtf8(v.get<std::string>()));
        }
    } else if (!value.is_null()) {
        return given + ": a value is a string, a list of strings or null";
    }
    return {};
}

}  // namespace

ImportPlan PlanImport(const fs::path& path, const std::string& line) {
    ImportPlan plan;
    const json object = json::parse(line);
    mdlID3::FileStamp stamp;
    if (mdlID3::StampFile(path, stamp)) plan.edit.stamp = stamp;
    mdlID3::FileTags tags;
    Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report)) {
        plan.failure = mdlID3::Describe(report);
        return plan;
    }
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
            std::vector<Text> seen;
            if (v2.contains("keys") && v2["keys"].is_array())
                for (const json& entry : v2["keys"]) {
                    if (!entry.is_object() || !entry.contains("key") || !entry["key"].is_string()) {
                        plan.failure = "an entry of \"keys\" names no key";
                        return plan;
                    }
                    // Pictures and frames shown by their bytes are taken as they stand, and
                    // so is a frame stored compressed, whose text is shown decoded.
                    if (!entry.contains("value") || entry.contains("compressed") || entry.contains("encrypted")) continue;
                    const std::string given = entry["key"];
                    std::vector<Text> values;
                    if (std::string why = ValuesOfEntry(given, entry["value"], values); !why.empty()) {
                        plan.failure = why;
                        return plan;
                    }
                    std::string why;
                    std::optional<Key> key = ResolveKey(given, why);
                    // A key this program cannot name (an unknown ID3v2.2 frame, a damaged
                    // identifier) is carried as the file holds it; only a change of it is refused.
                    const mdlID3::Frame* old = key ? mdlID3::FindFrame(tags.Tag, key->key) : mdlID3::FindFrame(tags.Tag, FromUtf8(given));
                    const std::optional<std::vector<Text>> oldValues = old ? ValuesOf(*old) : std::nullopt;
                    const bool same = oldValues ? *oldValues == values : values.empty();
                    if (!key && same) continue;
                    if (!key) {
                        plan.failure = why;
                        plan.badValue = true;
                        return plan;
                    }
                    // A key shown twice (two frames of one key) is taken once, by its first.
                    if (std::find(seen.begin(), seen.end(), key->key) != seen.end()) continue;
                    seen.push_back(key->key);
                    if (same) continue;
                    if (const std::string bad = CheckValues(*key, values); !bad.empty()) {
                        plan.failure = bad;
                        plan.badValue = true;
                        return plan;
                    }
                    plan.edit.changes.push_back({*key, Normalised(*key, values)});
                }
        }
    }
    if (object.contains("id3v1")) {
        const json& v1 = object["id3v1"];
        if (v1.is_null()) {
            plan.edit.removeV1 = tags.HasV1;
        } else if (v1.is_object()) {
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

bool WriteNew(const fs::path& target, const std::vector<uint8_t>& data, bool replace, std::string& why) {
    const fs::path temporary = replace ? fs::path(target.string() + ".tavrin-tag-new") : target;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = Lowered(errno);
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const int error = done < data.size() ? (errno != 0 ? errno : EIO) : ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (error == 0 && replace && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
    if (error == 0 && !replace) return true;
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
    const mdlID3::Picture* picked = nullptr;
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
    std::string mime = ImageMime(picked->Data);
    if (mime.empty()) mime = picked->MimeType;
    const std::string extension = mime == "image/png" ? ".png" : mime == "image/jpeg" ? ".jpg" : ".bin";
    fs::path target = options.output;
    std::error_code ec;
    if (target.empty() || options.outputIsFolder) {
        const fs::path folder = target.empty() ? path.parent_path() : target;
        if (!options.dryRun && !folder.empty()) fs::create_directories(folder, ec);
        target = folder / (PictureFileStem(picked->Type) + extension);
    }
    if (fs::exists(fs::symlink_status(target, ec))) {
        // The same picture is there already, as for the other songs of an album.
        std::vector<uint8_t> there;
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
    if (!WriteNew(target, picked->Data, options.force && fs::exists(fs::symlink_status(target, ec)), why))
        outcome.failure = target.string() + " could not be written: " + why;
    else
        outcome.out = target.string() + "\n";
    return outcome;
}

}  // namespace tavrintag
