// set: keys, lists and the cover from the command line, or what show --json printed.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "commands.h"
#include "images.h"
#include "limits.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/keys.h"
#include "tagnames/text.h"

namespace tavrintag {
namespace {

namespace fs = std::filesystem;

// Shown as the footer of set's help. The "@" forms it lists are decoded in TakeAssignment, the
// limit on a value comes from kMostFrameContent.
constexpr const char* kSetHelp = R"(
set:
  KEY=VALUE             set the frame of KEY; KEY given twice makes a list (ID3v2.4
                        keeps lists, ID3v2.3 joins them with "/"); KEY= removes the
                        frame; KEY=@FILE takes the value from FILE, KEY=@- from standard
                        input (one line end at the end dropped); KEY=@@... is a value
                        starting with @; a value is at most what a frame holds (256 MiB
                        as encoded)
  --v1                  make an ID3v1 block with the changes where a file has none
  --picture IMAGE       set a JPEG or PNG picture, the front cover unless
                        --picture-type names another; --picture-description DESC
  --from-json FILE      take back what show --json printed, edited or not ('-':
                        standard input): the keys whose value changed are set, a key
                        with the value null is removed, keys left out stay as they are
)";

// The KEY=VALUE words have no field here: they arrive in files.operands ahead of the file names,
// and RunSet divides the two.
struct Options {
    FileOptions files;
    WriteFlags write;
    bool v1 = false;
    std::string picture, pictureType, pictureDescription, fromJson;
};

// A leading KEY=VALUE is an assignment when KEY is a word (an everyday name) or starts like
// a frame key (four capitals or digits, then ':' or '='); the first argument that is not
// one starts the file names (name a file "./a=b.mp3" to pass it).
bool IsAssignment(const std::string& argument) {
    const size_t eq = argument.find('=');
    // Without a "=", or with nothing in front of it, the argument is a file name.
    if (eq == std::string::npos || eq == 0) return false;
    const std::string key = argument.substr(0, eq);
    // "artist=A" passes here. "./a=b.mp3" does not, for its dot and slash, while a bare "a=b.mp3"
    // is taken for a key.
    if (std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; })) return true;
    // For keys with a description, which may hold blanks and signs the test above refuses: in
    // "TXXX:My key=1" the fifth character is the colon and the four before it are capitals.
    return key.size() > 4 && key[4] == ':' &&
           std::all_of(key.begin(), key.begin() + 4, [](unsigned char c) { return std::isupper(c) || std::isdigit(c); });
}

// A value with one line end at its end dropped, as a file or a pipe gives it.
std::string WithoutLastLineEnd(std::string s) {
    // The line feed goes first, so that the carriage return of a "\r\n" then stands last and goes
    // too. One line end is dropped and no more: "a\n\n" becomes "a\n".
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

// Gathers the changes while RunSet goes through the arguments one by one; versions has to be
// filled before the first, as each value is measured against it.
struct Assignments {
    std::vector<Change> changes;
    bool usedStdin = false;
    std::vector<int> versions;  // that the run may write
};

// A value read from a file or standard input: no more than a frame can hold, with room for
// the line end dropped from it.
std::string ReadValue(const Key& key, const std::string& raw, std::string& text) {
    std::string why;
    // substr drops the "@", which leaves "-" for standard input. The 2 bytes of room are for
    // "\r\n": a value of just the largest size with such a line end is still read, and
    // TakeAssignment measures it again once the line end is gone.
    switch (ReadAtMost(raw.substr(1), kMostFrameContent + 2, text, why)) {
        case ReadResult::Read: return {};
        case ReadResult::TooLarge: return key.given + "=" + raw + ": " + why;
        case ReadResult::Failed: break;
    }
    return key.given + "=" + raw + ": the value cannot be read: " + why;
}

// KEY=VALUE arguments: a key given twice makes a list; "KEY=" removes the frame.
std::string TakeAssignment(const std::string& argument, Assignments& into) {
    // Splits at the first "=", so "comment=a=b" gives the value "a=b". Returns "" when the
    // assignment was taken, else the reason, and then RunSet ends before a file is gathered.
    const size_t eq = argument.find('=');
    std::string why;
    const std::optional<Key> key = ResolveKey(argument.substr(0, eq), why);
    if (!key) return why;
    std::string raw = argument.substr(eq + 1);
    // One "@" is dropped and the rest is the value itself: "@@home" gives "@home", and no file is
    // read.
    if (raw.rfind("@@", 0) == 0) {
        // A lone "@" has no file name behind it and stays a plain value.
        raw.erase(0, 1);
    } else if (raw == "@-" || (raw.size() > 1 && raw[0] == '@')) {
        // Standard input is used up by its first reader, so a second "@-" would get an empty
        // value, which means removal.
        if (raw == "@-" && into.usedStdin) return key->given + "=@-: standard input can give one value only";
        into.usedStdin = into.usedStdin || raw == "@-";
        std::string text;
        if (std::string bad = ReadValue(*key, raw, text); !bad.empty()) return bad;
        raw = WithoutLastLineEnd(std::move(text));
    }
    if (std::string bad = TooLargeForFrame(*key, raw, into.versions); !bad.empty()) return bad + "; no file was changed";
    // Compares the resolved keys and not the words typed, so two spellings of one key share a
    // change. "artist=A" and "artist=B" give one change with the values A and B.
    auto it = std::find_if(into.changes.begin(), into.changes.end(), [&](const Change& c) { return c.key.key == key->key; });
    // The change is added even if no value follows, since a change without values is how "KEY="
    // asks for removal.
    if (it == into.changes.end()) it = into.changes.insert(into.changes.end(), {*key, {}});
    // A rating's "RATING,COUNT" is its two values, the rating and the play count.
    const size_t comma = IdOf(key->key) == L"POPM" ? raw.find(',') : std::string::npos;
    // "196,12" gives the values "196" and "12". For other keys comma is npos, and a comma stays
    // part of the value.
    if (comma != std::string::npos) {
        it->values.push_back(FromUtf8(raw.substr(0, comma)));
        raw.erase(0, comma + 1);
    }
    // After a comma the second value is added even when empty, so "196," still gives two values.
    // Without one, an empty value adds nothing, and "KEY=" after "KEY=a" leaves the list at a.
    if (!raw.empty() || comma != std::string::npos) it->values.push_back(FromUtf8(raw));
    return {};
}

// --picture and its type and description, read and checked; why not when it cannot be set.
std::string TakePicture(const Options& o, const std::vector<int>& versions, Edit& edit) {
    // Without --picture, edit.pictures stays null, which RunSet reads as no change of pictures; a
    // type or description alone is refused.
    if (o.picture.empty()) {
        if (!o.pictureType.empty() || !o.pictureDescription.empty()) return "--picture-type and --picture-description go with --picture";
        return {};
    }
    std::string bytes, why;
    if (ReadAtMost(o.picture, kMostFrameContent, bytes, why) != ReadResult::Read) return "--picture: " + why;
    mdlID3::Picture p;
    p.Data.assign(bytes.begin(), bytes.end());
    // Swapping with an empty string gives the memory back at once, where clear() may keep it. The
    // bytes are in p.Data by now, and a large picture would otherwise be held twice.
    std::string().swap(bytes);
    // The kind comes from the picture's bytes, so the file's name and extension play no part.
    p.MimeType = ImageMime(p.Data);
    if (p.MimeType.empty()) return "--picture: " + o.picture + " is neither a JPEG nor a PNG image";
    // 3 is the front cover, the type used unless --picture-type names another.
    p.Type = 3;
    if (!o.pictureType.empty()) {
        const std::optional<int> t = PictureType(o.pictureType);
        if (!t) return "--picture-type: no such picture type: " + o.pictureType;
        p.Type = *t;
    }
    p.Description = FromUtf8(o.pictureDescription);
    // Measured again although the read had a limit, because the description, the MIME type and the
    // other fields take room in the same frame. It has to follow the setting of Description.
    if (std::string bad = PictureTooLarge(p, versions); !bad.empty()) return "--picture: " + o.picture + ": " + bad + "; no file was changed";
    edit.pictures = std::make_shared<std::vector<mdlID3::Picture>>(std::vector<mdlID3::Picture>{std::move(p)});
    return {};
}

// set --from-json: each line's file planned first, every value checked, then the saves.
int RunImport(const Command& self, const Options& o, const WriteOptions& write) {
    // Works in two passes: every line is planned and its values measured, and the files are edited
    // after that. One value that cannot be written therefore stops the run before the first save.
    RunStart start;
    std::vector<std::string> lines;
    std::string text, why;
    if (o.fromJson == "-") {
        if (!ReadAll(std::cin, text)) return Misuse("--from-json: standard input cannot be read", &self);
    } else if (!ReadFileText(o.fromJson, text, why)) {
        return Misuse("--from-json: " + why, &self);
    }
    for (const std::string& line : Lines(text)) {
        fs::path file;
        if (!ImportedFile(line, file, why)) return Misuse("--from-json: line " + std::to_string(lines.size() + 1) + ": " + why, &self);
        // files, roots and lines grow together, so that files[i] belongs to lines[i]; the planning
        // below depends on it.
        start.gathered.files.push_back(file);
        start.gathered.roots.push_back(file.parent_path());
        lines.push_back(line);
    }
    if (lines.empty()) return Misuse("--from-json: " + o.fromJson + " holds no line of show --json", &self);
    // RunSet has made sure that no operand and no --files-from is given, so this adds no file and
    // the indexes still match. The files put in above satisfy its test for at least one name.
    StartFiles(self, o.files, 0, DefaultJobs(), start);
    if (!start.ok) return start.status;
    size_t failed = BeginRun(start.gathered);
    const std::vector<fs::path>& files = start.gathered.files;
    // Sized before the jobs start: each job writes the element of its own index, and the vector
    // does not move under them.
    std::vector<ImportPlan> plans(files.size());
    const BatchResult planned = RunBatch(files, start.jobs, IndexedJob([&](size_t i) {
        plans[i] = PlanImport(files[i], lines[i]);
        Outcome outcome;
        outcome.failure = plans[i].failure;
        return outcome;
    }));
    failed += planned.failed;
    const std::vector<int> versions = VersionsWritten(write.version);
    for (size_t i = 0; i < plans.size(); ++i) {
        // A version the plan itself carries outranks the one from the command line in this
        // measure.
        const std::vector<int> own = plans[i].edit.version >= 0 ? VersionsWritten(plans[i].edit.version) : versions;
        for (const Change& c : plans[i].edit.changes)
            if (std::string tooLarge = TooLargeForFrame(c.key, c.values, own); !tooLarge.empty()) {
                Complain(files[i].string() + ": " + tooLarge);
                // One value too large is enough to mark the plan, so the loop stops at the first
                // and reports one line for the file.
                plans[i].badValue = true;
                break;
            }
    }
    // Has to come before the edits, because after an interruption some plans may not have been
    // made.
    if (planned.interrupted) {
        Complain("interrupted by " + SignalName(Interruption()) + ": no file was changed");
        EndInterrupted();
    }
    // A bad value stops all files, while a plan that merely failed, such as for one file, leaves
    // the others to go on.
    if (std::any_of(plans.begin(), plans.end(), [](const ImportPlan& p) { return p.badValue; })) {
        Complain("no file was changed, since values above cannot be written");
        return kMisuse;
    }
    std::vector<Edit> edits;
    // Moves the edit alone; plans[i].failure stays behind, and the run below still reads it.
    for (ImportPlan& p : plans) edits.push_back(std::move(p.edit));
    // A file whose plan failed gets an empty Outcome, since its failure was counted in the
    // planning pass and would otherwise count twice.
    return FinishRun(files, start.jobs, [&](size_t i) { return plans[i].failure.empty() ? EditFile(files[i], edits[i], write) : Outcome{}; },
                     failed);
}

// Checks flags, assignments and picture in turn and returns on the first misuse, before files are
// gathered. The versions come first because the size of a value depends on how each version
// encodes it.
int RunSet(const Command& self, const Options& o) {
    WriteOptions write;
    if (!WriteOptionsOf(self, o.write, write)) return kMisuse;
    if (o.v1 && o.write.leaveV1) return Misuse("--v1 and --leave-v1 exclude each other", &self);
    const std::vector<int> versions = VersionsWritten(write.version);
    Assignments assignments;
    assignments.versions = versions;
    size_t first = 0;
    // Stops at the first word that is no assignment, and all words from there on are files: in
    // "artist=A x.mp3 title=B" first ends at 1, and "title=B" is taken as a file name.
    for (; first < o.files.operands.size() && IsAssignment(o.files.operands[first]); ++first)
        if (std::string why = TakeAssignment(o.files.operands[first], assignments); !why.empty()) return Misuse(why, &self);
    // Looks at the changes as a whole, once lists are complete, and before they are moved into
    // edit.
    if (std::string bad = CheckChanges(assignments.changes, versions); !bad.empty()) return Misuse(bad + "; no file was changed", &self);
    Edit edit;
    edit.changes = std::move(assignments.changes);
    edit.v1FromChanges = o.v1;
    if (std::string bad = TakePicture(o, versions, edit); !bad.empty()) return Misuse(bad, &self);
    if (!o.fromJson.empty()) {
        // The files of an import have to come from its lines alone, or they would no longer match
        // them by index.
        if (!edit.changes.empty() || first < o.files.operands.size() || !o.files.filesFrom.empty())
            return Misuse("--from-json names the files and their keys; name no KEY=VALUE and no file besides", &self);
        return RunImport(self, o, write);
    }
    // A change of version alone asks no KEY=VALUE.
    if (edit.changes.empty() && !edit.pictures && write.version < 0) return Misuse("name at least one KEY=VALUE", &self);
    RunStart start;
    // Passing first leaves out the assignments, so that they are not gathered as files.
    StartFiles(self, o.files, first, DefaultJobs(), start);
    if (!start.ok) return start.status;
    const size_t failed = BeginRun(start.gathered);
    const std::vector<fs::path>& files = start.gathered.files;
    return FinishRun(files, start.jobs, [&](size_t i) { return EditFile(files[i], edit, write); }, failed);
}

}  // namespace

Command SetCommand(CLI::App& program) {
    Command command{"set", "set [--v2.3|--v2.4] [--v1|--leave-v1] [--picture IMAGE] [--from-json FILE] KEY=VALUE... FILE|DIR...",
                    "set keys, lists and the cover", kSetHelp};
    CLI::App& app = *AddCommand(program, command);
    // Held by the lambda as well, as the parser fills it and RunSet reads it after this function
    // has returned.
    const auto o = std::make_shared<Options>();
    AddFileOptions(app, o->files);
    // true adds the choice of version and --leave-v1, which remove does without.
    AddWriteFlags(app, o->write, true);
    app.add_flag("--v1", o->v1, "make an ID3v1 block with the changes where a file has none");
    app.add_option("--picture", o->picture, "a JPEG or PNG picture to set");
    app.add_option("--picture-type", o->pictureType, "its type (default: front cover)");
    app.add_option("--picture-description", o->pictureDescription, "its description");
    app.add_option("--from-json", o->fromJson, "take back what show --json printed ('-': standard input)");
    command.run = [o](const Command& self) { return RunSet(self, *o); };
    return command;
}

}  // namespace tavrintag
