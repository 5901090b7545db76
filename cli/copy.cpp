// copy: the tags of one file given to others.
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "command.h"
#include "commands.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/keys.h"
#include "tagnames/text.h"

namespace tavrintag {

namespace fs = std::filesystem;
using mdlID3::Report;

// Reads the source once and turns its tags into one edit, which is then applied to each target.
// PlanCopy sorts the wanted frames into changes by key, pictures by type, and a note of what was
// skipped. RunCopy resolves the keys and gathers the targets before it asks for the plan, and a
// failed plan ends the run before EditFile sees a target. The jobs share the finished edit and do
// not change it.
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
    // No keys means every frame. A key with looseDescription also matches a TXXX frame whose
    // description differs in case: substr(5) drops "TXXX:", so "TXXX:MOOD" finds "mood".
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
            // Each picture of an edit replaces those of its type, so a second one would displace
            // the first; the first is kept.
            if (std::any_of(pictures->begin(), pictures->end(), [&](const mdlID3::Picture& p) { return p.Type == f.Image.Type; }))
                skipped.push_back(ToUtf8(f.Key) + " (a second picture of its type)");
            else
                pictures->push_back(f.Image);
            continue;
        }
        const std::optional<std::vector<Text>> values = ValuesOf(f);
        // ValuesOf gives nothing for frames without a text form, such as owner data that is not
        // UTF-8 or holds a zero byte.
        if (!values || f.Compressed || f.Encrypted) {
            skipped.push_back(ToUtf8(f.Key));
            continue;
        }
        if (std::find(copied.begin(), copied.end(), key) != copied.end()) {
            skipped.push_back(ToUtf8(f.Key) + " (a second frame of its key)");
            continue;
        }
        copied.push_back(key);
        // The last field, exact, sends the key to SetFrame as the source spells it, with no lookup
        // of everyday names.
        plan.edit.changes.push_back({Key{key, ToUtf8(key)}, *values, true});
    }
    // A key named that the source does not hold is taken as it is there: none.
    for (const Key& k : keys)
        if (k.key.rfind(L"APIC", 0) != 0 &&
            std::find(copied.begin(), copied.end(), k.key) == copied.end() &&
            std::none_of(plan.edit.changes.begin(), plan.edit.changes.end(), [&](const Change& c) { return EqualsIgnoringCase(c.key.key, k.key); }))
            plan.edit.changes.push_back({k, {}});
    // Left null when there is no picture, so the targets keep theirs, even where the keys named
    // APIC.
    if (!pictures->empty()) plan.edit.pictures = pictures;
    // The whole block goes over only in a full copy; with keys named, a target's own block just
    // follows the changes.
    if (keys.empty() && tags.HasV1) plan.edit.v1 = tags.V1;
    if (!skipped.empty()) {
        std::string note = "not copied, since they cannot be set by key:";
        for (const std::string& s : skipped) note += " " + s;
        plan.edit.notes.push_back(note);
    }
    return plan;
}

}  // namespace tavrintag

namespace tavrintag {
namespace {

constexpr const char* kCopyHelp = R"(
copy:
  --keys KEY,...        copy only these keys (default: every frame that can be set by
                        key, and the ID3v1 block)
)";

struct Options {
    FileOptions files;
    WriteFlags write;
    std::string keys;
};

int RunCopy(const Command& self, const Options& o) {
    WriteOptions write;
    if (!WriteOptionsOf(self, o.write, write)) return kMisuse;
    if (o.files.operands.empty()) return Misuse("name the file to copy from, then the files to copy to", &self);
    const fs::path source = o.files.operands[0];
    std::vector<Key> keys;
    // Ends by the break, not the condition, which only skips an empty list. "TIT2,TPE1" gives
    // "TIT2" from 0 to the comma at 4, then "TPE1" from 5 to the end.
    for (size_t at = 0; !o.keys.empty();) {
        const size_t comma = o.keys.find(',', at);
        std::string why;
        const std::optional<Key> key = ResolveKey(o.keys.substr(at, comma == std::string::npos ? comma : comma - at), why);
        if (!key) return Misuse("--keys: " + why, &self);
        keys.push_back(*key);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    RunStart start;
    StartFiles(self, o.files, 1, DefaultJobs(), start);
    if (!start.ok) return start.status;
    const size_t failed = BeginRun(start.gathered);
    CopyPlan plan = PlanCopy(source, keys);
    if (!plan.failure.empty()) {
        Complain(plan.failure);
        return kSomeFailed;
    }
    Edit edit = std::move(plan.edit);
    // Said once for the run, not once a file.
    for (const std::string& note : edit.notes) Complain(source.string() + ": " + note);
    // EditFile would otherwise add the notes to the warning of each file it saves.
    edit.notes.clear();
    struct stat from {};
    const bool known = ::stat(source.c_str(), &from) == 0;
    const std::vector<fs::path>& files = start.gathered.files;
    return FinishRun(files, start.jobs, [&](size_t i) {
        struct stat to {};
        // Device and inode are compared, not paths, so the source is also known through a link or
        // another spelling of its path.
        if (known && ::stat(files[i].c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
            return Outcome{};  // the source itself
        return EditFile(files[i], edit, write);
    }, failed);
}

}  // namespace

Command CopyCommand(CLI::App& program) {
    Command command{"copy", "copy [--keys KEY,...] SOURCE FILE|DIR...", "copy the tags of one file to others", kCopyHelp};
    CLI::App& app = *AddCommand(program, command);
    // CLI11 fills o->keys while parsing, after this function has returned; the copy held by the
    // run lambda keeps it alive.
    const auto o = std::make_shared<Options>();
    AddFileOptions(app, o->files);
    AddWriteFlags(app, o->write, true);
    app.add_option("--keys", o->keys, "copy only these keys, separated by commas");
    command.run = [o](const Command& self) { return RunCopy(self, *o); };
    return command;
}

}  // namespace tavrintag
