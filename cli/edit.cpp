// The edit one file takes, shared by the commands that write: the changes made in the read
// document under the module's rules, the save, and the dry run's account of it.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>

#include "commands.h"
#include "images.h"
#include "limits.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/keys.h"
#include "tagnames/text.h"

namespace tavrintag {
namespace {

namespace fs = std::filesystem;
using mdlID3::Report;
using mdlID3::Status;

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

}  // namespace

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

namespace {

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

// A TXXX key named as a frame key is matched the way show prints it; where the file spells
// the description in another case only, that frame is the one meant (players take
// "MOOD" and "mood" for one field), and where it spells it so more than once the key is
// refused, since it names none of them. Gives the key as the file spells it, or "" with why.
std::string KeyInFile(const mdlID3::TagDocument& document, const Change& c, std::string& why) {
    if (c.exact || c.key.looseDescription || IdOf(c.key.key) != L"TXXX") return c.key.given;
    const Text wanted = c.key.key.substr(5);
    std::vector<const mdlID3::Frame*> alike;
    for (const mdlID3::Frame& f : document.Read.Tag.Frames) {
        if (f.ID != L"TXXX" || !EqualsIgnoringCase(f.Description, wanted)) continue;
        if (f.Description == wanted) return c.key.given;
        if (std::none_of(alike.begin(), alike.end(), [&](const mdlID3::Frame* a) { return a->Description == f.Description; }))
            alike.push_back(&f);
    }
    if (alike.size() == 1) return ToUtf8(alike[0]->Key);
    if (alike.empty()) return c.key.given;
    why = c.key.given + ": the file holds no frame of this key but";
    for (size_t i = 0; i < alike.size(); ++i) why += (i == 0 ? " " : i + 1 == alike.size() ? " and " : ", ") + ToUtf8(alike[i]->Key);
    why += ", which differ from it in case alone; name one as show prints it";
    return {};
}

// ID3v2 keeps one picture for each description (4.15 of ID3v2.3: "only one with the same
// content descriptor"), whatever its type, and players tell pictures apart by it: a picture
// set beside one of another type with its description is refused, not given another
// description behind the user's back. The reason, or "".
std::string SharedDescription(const mdlID3::TagDocument& document, const mdlID3::Picture& p, const std::vector<int32_t>& removed) {
    for (const mdlID3::Frame& f : document.Read.Tag.Frames) {
        if (f.Kind != mdlID3::FrameKind::Picture || f.Image.Type == p.Type || f.Image.Description != p.Description) continue;
        if (std::any_of(removed.begin(), removed.end(), [&](int32_t t) { return t == -1 || t == f.Image.Type; })) continue;
        return "--picture: the file holds a picture of another type (" + PictureTypeName(f.Image.Type) + ") with the description \"" +
               ToUtf8(p.Description) + "\", and a tag keeps one picture a description: give this one another (--picture-description)";
    }
    return {};
}

// A genre as the module's table spells it, however it was given: "rock", "17", "(17)" and
// "(17)Rock" are all "Rock", which ID3v2.3 then stores as "(17)Rock" and 2.4 as "Rock"; a
// genre off the table stays as given.
Text TableGenre(const Text& given) {
    Text name = given;
    if (!given.empty() && given.size() <= 3 && std::all_of(given.begin(), given.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        name = mdlID3::GenreName(std::stoi(given));
    else if (given.find(L'(') != Text::npos)
        name = mdlID3::DecodeGenre(given);
    if (name.empty()) return given;
    const int32_t index = mdlID3::GenreIndex(name);
    return index == 255 ? name : mdlID3::GenreName(index);
}

std::vector<Text> TableGenres(const Change& c) {
    std::vector<Text> values = c.values;
    if (IdOf(c.key.key) == L"TCON")
        for (Text& v : values) v = TableGenre(v);
    return values;
}

// A change of version spells the genre the file holds as that version stores it, as a set of
// the genre would; a genre the edit sets is spelt so already.
bool RespellGenre(mdlID3::TagDocument& document, const Edit& edit, std::string& why) {
    const int32_t own = document.Read.Tag.Version == 4 ? 1 : document.Read.Tag.Version == 3 ? 0 : -1;
    if (document.Version < 0 || document.Read.Tag.Version == 0 || mdlID3::OutputVersion(document) == own) return true;
    if (std::any_of(edit.changes.begin(), edit.changes.end(), [](const Change& c) { return IdOf(c.key.key) == L"TCON"; })) return true;
    const mdlID3::Frame* f = mdlID3::FindFrame(document.Read.Tag, L"TCON");
    if (!f || f->Kind != mdlID3::FrameKind::Text || f->Values.empty()) return true;
    std::vector<Text> values = f->Values;
    for (Text& v : values) v = TableGenre(v);
    if (mdlID3::ValuesForVersion(L"TCON", values, mdlID3::OutputVersion(document)) == f->Values) return true;
    return mdlID3::SetFrame(document, {L"TCON", values}, why);
}

// The edit made in the document, under the module's rules of each field; why when a change
// cannot be made there.
bool MakeEdit(mdlID3::TagDocument& document, const Edit& edit, const WriteOptions& options, std::string& why) {
    document.Version = edit.version >= 0 ? edit.version : options.version;
    document.V1InStep = edit.v1InStep && options.v1InStep;
    for (const Change& c : edit.changes) {
        if (c.stored) {
            if (mdlID3::FindFrame(document.Read.Tag, c.key.key)) document.Changes.push_back({c.key.key, {}});
            continue;
        }
        const std::string given = KeyInFile(document, c, why);
        if (given.empty()) return false;
        const bool made = c.exact ? mdlID3::SetFrame(document, {c.key.key, TableGenres(c)}, why)
                                  : mdlID3::SetField(document, given, TableGenres(c), why);
        if (!made) return false;
    }
    if (!RespellGenre(document, edit, why)) return false;
    if (edit.pictures)
        for (const mdlID3::Picture& p : *edit.pictures) {
            if (!(why = SharedDescription(document, p, edit.removePictures)).empty()) return false;
            mdlID3::SetPicture(document, p);
        }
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

// What was asked, in the words of the command: remove takes frames and pictures out of a tag
// that it writes again, and says so.
std::string SaveFailureOf(const fs::path& path, const Report& report, const mdlID3::SaveRequest& request, bool removal) {
    const bool v1 = request.V1 != mdlID3::TagAction::Keep, v2 = request.V2 != mdlID3::TagAction::Keep;
    if (removal && request.V2 == mdlID3::TagAction::Write)
        return SaveFailure(path, report, std::string("the frames could not be removed from the ID3v2 tag") + (v1 ? " nor the ID3v1 tag removed" : ""));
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
        outcome.failure = SaveFailureOf(path, report, request, edit.removal);
        return outcome;
    }
    if (!asked) return outcome;
    NoteSaved(path);
    if (report.status == Status::DoneNotFlushed) outcome.warning = mdlID3::Describe(report);
    for (const std::string& note : edit.notes) outcome.warning += (outcome.warning.empty() ? "" : "; ") + note;
    return outcome;
}


std::string CheckChanges(const std::vector<Change>& changes, std::span<const int> versions) {
    for (const Change& c : changes)
        if (std::string bad = TooLargeForFrame(c.key, c.values, versions); !bad.empty()) return bad;
    for (const Change& c : changes) {
        mdlID3::TagDocument none;
        if (std::string why; !mdlID3::SetField(none, c.key.given, c.values, why)) return why;
    }
    return {};
}

}  // namespace tavrintag
