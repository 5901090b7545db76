// tavrin-tag: shows and changes the ID3 tags of many MP3 files at once.
#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "batch.h"
#include "commands.h"
#include "images.h"
#include "limits.h"
#include "tagnames/keys.h"
#include "tagnames/names.h"
#include "tagnames/text.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrintag;

constexpr int kAllDone = 0, kSomeFailed = 1, kMisuse = 2;

struct Command {
    const char* name;
    const char* usage;
    const char* summary;
};
constexpr Command kCommands[] = {
    {"show", "show [--json] FILE|DIR...", "show every frame of the tags by its key, and the audio"},
    {"set", "set [--v2.3|--v2.4] [--v1|--leave-v1] [--picture IMAGE] [--from-json FILE] KEY=VALUE... FILE|DIR...",
     "set keys, lists and the cover"},
    {"remove", "remove [--v1] [--v2] [--all] [--frame KEY]... [--picture [TYPE]] FILE|DIR...",
     "remove tags, frames by key, or pictures"},
    {"copy", "copy [--keys KEY,...] SOURCE FILE|DIR...", "copy the tags of one file to others"},
    {"rename", "rename PATTERN FILE|DIR...", "name files from their tags"},
    {"tag-from-name", "tag-from-name PATTERN FILE|DIR...", "set keys from the names of files"},
    {"extract-picture", "extract-picture [--type TYPE] [-o FILE|DIR] [--force] FILE|DIR...",
     "write a picture of the tag to a file"},
};

std::string CommandList() {
    std::string list;
    for (const Command& c : kCommands) list += (list.empty() ? "" : ", ") + std::string(c.name);
    return list;
}

const Command* FindCommand(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

int Misuse(const std::string& problem, const Command* command = nullptr) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    if (command) std::fprintf(stderr, "Usage: %s %s\n", kProgram, command->usage);
    else std::fprintf(stderr, "Usage: %s COMMAND [OPTIONS] FILE|DIR...\n", kProgram);
    std::fprintf(stderr, "Try '%s %s--help'.\n", kProgram, command ? (std::string(command->name) + " ").c_str() : "");
    return kMisuse;
}

// One name a line, as help2man makes a list of them for the manual page.
std::string KeyNamesHelp() {
    std::string help;
    for (const NamedKey& n : EverydayNames()) {
        std::string name = "  " + std::string(n.Name);
        name.resize(std::max<size_t>(name.size() + 2, 30), ' ');
        help += name + ToUtf8(n.Key) + "\n";
    }
    return help;
}

std::string Help() {
    std::string help = "Usage: tavrin-tag COMMAND [OPTIONS] FILE|DIR...\n"
                       "Shows and changes the ID3 tags of MP3 files, many at once.\n\nCommands:\n";
    for (const Command& c : kCommands) help += "  " + std::string(c.usage) + "\n      " + c.summary + "\n";
    help += R"(
Options of every command:
  -r, --recursive       a folder gives the .mp3 files of its sub-folders too
  --files-from FILE     more names, one a line ('-': standard input)
  -0, --null            the names of --files-from end with a NUL byte (find -print0)
  -j, --jobs N          files done at once, 1 to 1024 (default: one per processor)

Options of the commands that write (set, remove, copy, tag-from-name):
  --dry-run             print each file's keys, old and new value, and change nothing
  --force-writable      write a file without its owner's write permission (as root too)
  --v2.3, --v2.4        write that version of ID3v2 (default: the tag's own; 2.3 for a
                        file without one and for a 2.2 tag)
  --leave-v1            (not remove) leave the ID3v1 block as it is; by default, where
                        a file has one, the fields it holds follow the changes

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
remove:
  --v1, --v2, --all     remove the ID3v1 tag, the ID3v2 tag, or both
  --frame KEY           remove the frame of KEY (repeatable)
  --picture [TYPE]      remove the pictures of TYPE, or every picture
copy:
  --keys KEY,...        copy only these keys (default: every frame that can be set by
                        key, and the ID3v1 block)
rename, tag-from-name:
  PATTERN               %{KEY} stands for the value of a key, %{KEY:02} for a number
                        with zeros in front, %{KEY|OTHER} for the first of several that
                        the tag holds, %% for %; '/' separates folders. rename keeps the
                        extension, never replaces a file (it takes the files one at a
                        time, in order, unless -j is given), replaces / \ : * ? " < > |
                        and control characters with _, and moves files within the folder
                        named (or the folder of a file named); tag-from-name matches the
                        end of each file's path without its extension
extract-picture:
  --type TYPE           the picture of TYPE (default: the front cover, else the first)
  -o FILE|DIR           where to write it (default: the song's folder), as cover.jpg,
                        back.png, picture-N.jpg in a folder; --force replaces a file
                        that holds another picture

Keys:
  A key names a frame as mutagen, Picard and beets do: TIT2, TXXX:DESCRIPTION,
  COMM:DESCRIPTION:LANGUAGE, USLT:DESCRIPTION:LANGUAGE, WXXX:DESCRIPTION, UFID:OWNER,
  PRIV:OWNER, or any text (T...) or link (W...) frame. Everyday names stand for keys
  (case ignored); comment is only the comment with an empty description.

Everyday names:
)";
    help += KeyNamesHelp();
    help += R"(
Values:
  Dates are YYYY, YYYY-MM, YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] (written as TYER, TDAT and
  TIME in ID3v2.3, as TDRC in 2.4); year is YYYY; track and disc are N or N/COUNT; bpm
  and length are whole numbers; compilation is 1 or 0; a genre is a name, a number, or
  references such as (17), written "(17)Rock" in ID3v2.3 and "Rock" in 2.4. A bad value
  is refused before any file is changed.

Picture types:
  0 other, 1 file icon, 2 other file icon, 3 front (front cover), 4 back (back cover),
  5 leaflet, 6 media, 7 lead artist, 8 artist, 9 conductor, 10 band, 11 composer,
  12 lyricist, 13 recording location, 14 during recording, 15 during performance,
  16 screen capture, 17 bright coloured fish, 18 illustration, 19 band logo,
  20 publisher logo; a name may be written with - for its spaces.

Files:
  A folder gives the .mp3 files directly in it (-r: in its sub-folders too); a file
  named is taken whatever its name. A file that is not MP3 audio is shown for its tags
  but refused by every command that writes, and left byte for byte; so is a read-only
  file unless --force-writable. Each save is checked against the file as it was read:
  a file changed meanwhile by another program is reported and left alone. Changes
  written in place are flushed to the disk together at the end of the run; success is
  reported only after that.
  Ctrl+C, SIGTERM, SIGHUP, SIGQUIT and a closed pipe let the files in hand finish and
  start no other; the run says which files were left as they were and ends by
  that signal, even when it came during the last save.

Exit status:
  0 when every file was done, 1 when any failed (one line on standard error each:
  'tavrin-tag: FILE: reason'), 2 when the command line is wrong (nothing is done then).

show --json:
  One JSON object a line per file: "file" (the name; "file_bytes" too, base64, when it
  is not UTF-8), "audio" (null for a file that is not MP3 audio, marked by "not_mp3"),
  "id3v1" and "id3v2" ("version", "keys": every frame in order, each {"key", "value"}
  with a string or, for a list, an array; pictures as {"key", "picture": {"type",
  "type_name", "mime", "description", "size", "width", "height"}}; other frames as
  {"key", "data"} in base64; see cli/README.md).

Examples:
  tavrin-tag show ~/Music/album
  tavrin-tag show --json -r ~/Music > library.jsonl
  tavrin-tag set artist='The Band' date=1999-05-03 track=3/12 song.mp3
  tavrin-tag set artist=One artist=Two --v2.4 song.mp3
  tavrin-tag set 'TXXX:MusicBrainz Album Id=0a1b2c3d' comment='a note' song.mp3
  tavrin-tag set lyrics=@lyrics.txt song.mp3
  tavrin-tag set --picture cover.jpg -r ~/Music/album
  tavrin-tag set --from-json library.jsonl
  tavrin-tag remove --frame COMM:iTunNORM:eng --picture back song.mp3
  tavrin-tag copy --keys album,albumartist,date first.mp3 ~/Music/album
  tavrin-tag rename '%{albumartist|artist}/%{album}/%{track:02} %{title}' -r ~/Music
  tavrin-tag tag-from-name '%{artist}/%{album}/%{track} %{title}' -r ~/Music
  tavrin-tag extract-picture -o ~/covers/ song.mp3
  find . -name '*.mp3' -print0 | tavrin-tag remove --v1 --files-from - -0
)";
    return help;
}

// A leading KEY=VALUE is an assignment when KEY is a word (an everyday name) or starts like
// a frame key (four capitals or digits, then ':' or '='); the first argument that is not
// one starts the file names (name a file "./a=b.mp3" to pass it).
bool IsAssignment(const std::string& argument) {
    const size_t eq = argument.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    const std::string key = argument.substr(0, eq);
    if (std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; })) return true;
    return key.size() > 4 && key[4] == ':' &&
           std::all_of(key.begin(), key.begin() + 4, [](unsigned char c) { return std::isupper(c) || std::isdigit(c); });
}

// A value with one line end at its end dropped, as a file or a pipe gives it.
std::string WithoutLastLineEnd(std::string s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

bool ReadAll(std::istream& in, std::string& out) {
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

// The file behind a name, read whole; why when it cannot be.
bool ReadFileText(const std::string& name, std::string& out, std::string& why) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        why = name + ": is a folder";
        return false;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in || !ReadAll(in, out)) {
        why = name + ": " + std::strerror(errno);
        why[name.size() + 2] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[name.size() + 2])));
        return false;
    }
    return true;
}

struct Assignments {
    std::vector<Change> changes;
    bool usedStdin = false;
    std::vector<int> versions;  // that the run may write
};

// A value read from a file or standard input: no more than a frame can hold, with room for
// the line end dropped from it.
std::string ReadValue(const Key& key, const std::string& raw, std::string& text) {
    std::string why;
    switch (ReadAtMost(raw.substr(1), kMostFrameContent + 2, text, why)) {
        case ReadResult::Read: return {};
        case ReadResult::TooLarge: return key.given + "=" + raw + ": " + why;
        case ReadResult::Failed: break;
    }
    return key.given + "=" + raw + ": the value cannot be read: " + why;
}

// KEY=VALUE arguments: a key given twice makes a list; "KEY=" removes the frame.
std::string TakeAssignment(const std::string& argument, Assignments& into) {
    const size_t eq = argument.find('=');
    std::string why;
    const std::optional<Key> key = ResolveKey(argument.substr(0, eq), why);
    if (!key) return why;
    std::string raw = argument.substr(eq + 1);
    if (raw.rfind("@@", 0) == 0) {
        raw.erase(0, 1);
    } else if (raw == "@-") {
        if (into.usedStdin) return key->given + "=@-: standard input can give one value only";
        into.usedStdin = true;
        std::string text;
        if (std::string bad = ReadValue(*key, raw, text); !bad.empty()) return bad;
        raw = WithoutLastLineEnd(std::move(text));
    } else if (raw.size() > 1 && raw[0] == '@') {
        std::string text;
        if (std::string bad = ReadValue(*key, raw, text); !bad.empty()) return bad;
        raw = WithoutLastLineEnd(std::move(text));
    }
    if (std::string bad = TooLargeForFrame(*key, raw, into.versions); !bad.empty()) return bad + "; no file was changed";
    auto it = std::find_if(into.changes.begin(), into.changes.end(), [&](const Change& c) { return c.key.key == key->key; });
    if (it == into.changes.end()) it = into.changes.insert(into.changes.end(), {*key, {}});
    if (!raw.empty()) it->values.push_back(FromUtf8(raw));
    return {};
}

// The sizes first: a value no frame can hold is refused before its form is looked at; then
// the module's refusal of a change, given before any file is touched: the rules of a field
// do not depend on the file it is set in.
std::string CheckChanges(const std::vector<Change>& changes, std::span<const int> versions) {
    for (const Change& c : changes)
        if (std::string bad = TooLargeForFrame(c.key, c.values, versions); !bad.empty()) return bad;
    for (const Change& c : changes) {
        mdlID3::TagDocument none;
        if (std::string why; !mdlID3::SetField(none, c.key.given, c.values, why)) return why;
    }
    return {};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
    return lines;
}

int RunCommand(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Misuse("name a command: " + CommandList());
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(Help().c_str(), stdout);
        return kAllDone;
    }
    if (args[0] == "--version") {
        std::printf("%s (Tavrin MP3 Tagger) %s\n", kProgram, TAGGER_VERSION);
        return kAllDone;
    }
    const Command* command = FindCommand(args[0]);
    if (!command) {
        if (!args[0].empty() && args[0][0] == '-') return Misuse("name a command before the options: " + CommandList());
        return Misuse("unknown command '" + args[0] + "'; the commands are: " + CommandList());
    }
    const std::string name = command->name;
    // "--picture" of remove takes a type when one follows; else it stands alone, and what
    // follows is a file.
    std::vector<std::string> removedPictures;
    if (name == "remove")
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--picture") {
                const bool typed = i + 1 < args.size() && PictureType(args[i + 1]).has_value();
                removedPictures.push_back(typed ? args[i + 1] : "all");
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + (typed ? 2 : 1)));
                --i;
            } else if (args[i].rfind("--picture=", 0) == 0) {
                removedPictures.push_back(args[i].substr(10));
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
                --i;
            } else if (args[i] == "--") {
                break;
            }
        }

    CLI::App app{command->summary, std::string(kProgram) + " " + name};
    std::vector<std::string> operands;
    bool recursive = false, nul = false, json = false, v1 = false, v2 = false, all = false, v23 = false, v24 = false;
    bool dryRun = false, forceWritable = false, force = false, leaveV1 = false;
    std::string filesFrom, jobs, picture, pictureType, pictureDescription, fromJson, keysList, type, output;
    std::vector<std::string> frames;
    app.add_option("ARGS", operands, command->usage);
    app.add_flag("-r,--recursive", recursive, "a folder gives the .mp3 files of its sub-folders too");
    app.add_option("--files-from", filesFrom, "more names, one a line ('-': standard input)");
    app.add_flag("-0,--null", nul, "the names of --files-from end with a NUL byte");
    app.add_option("-j,--jobs", jobs, "files done at once, 1 to 1024 (default: one per processor)");
    const bool writes = name == "set" || name == "remove" || name == "copy" || name == "tag-from-name";
    if (writes) {
        app.add_flag("--dry-run", dryRun, "print each key's old and new value, change nothing");
        app.add_flag("--force-writable", forceWritable, "write a file without its owner's write permission");
    }
    if (name == "set" || name == "copy" || name == "tag-from-name") {
        app.add_flag("--v2.3", v23, "write ID3v2.3");
        app.add_flag("--v2.4", v24, "write ID3v2.4");
        app.add_flag("--leave-v1", leaveV1, "leave the ID3v1 block as it is");
    }
    if (name == "show") app.add_flag("--json", json, "one JSON object a line per file");
    if (name == "set") {
        app.add_flag("--v1", v1, "make an ID3v1 block with the changes where a file has none");
        app.add_option("--picture", picture, "a JPEG or PNG picture to set");
        app.add_option("--picture-type", pictureType, "its type (default: front cover)");
        app.add_option("--picture-description", pictureDescription, "its description");
        app.add_option("--from-json", fromJson, "take back what show --json printed ('-': standard input)");
    }
    if (name == "remove") {
        app.add_flag("--v1", v1, "remove the ID3v1 tag");
        app.add_flag("--v2", v2, "remove the ID3v2 tag");
        app.add_flag("--all", all, "remove both");
        app.add_option("--frame", frames, "remove the frame of KEY")->allow_extra_args(false);
        app.add_option("--picture", removedPictures, "remove the pictures of TYPE, or all")->allow_extra_args(false);  // for --help
    }
    if (name == "copy") app.add_option("--keys", keysList, "copy only these keys, separated by commas");
    if (name == "rename" || name == "extract-picture") {
        if (name == "rename") app.add_flag("--dry-run", dryRun, "print the new names, change nothing");
    }
    if (name == "extract-picture") {
        app.add_option("--type", type, "the picture of TYPE (default: the front cover, else the first)");
        app.add_option("-o,--output", output, "the file or folder to write to");
        app.add_flag("--force", force, "replace a file that holds another picture");
        app.add_flag("--dry-run", dryRun, "print where each picture would go, write nothing");
    }
    std::vector<std::string> cliArgs(args.rbegin(), args.rend() - 1);  // CLI11 takes them reversed
    try {
        app.parse(cliArgs);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return Misuse(e.what(), command);
    }

    // rename goes through the files in order unless asked otherwise: of two files that the
    // pattern gives one name, the first named takes it.
    unsigned jobCount = name == "rename" ? 1u : std::max(1u, std::thread::hardware_concurrency());
    if (!jobs.empty()) {
        if (jobs.size() > 4 || !std::all_of(jobs.begin(), jobs.end(), ::isdigit) || std::stoi(jobs) < 1 || std::stoi(jobs) > 1024)
            return Misuse("-j: expected a number of jobs from 1 to 1024", command);
        jobCount = static_cast<unsigned>(std::stoi(jobs));
    }
    if (nul && filesFrom.empty()) return Misuse("-0 reads the names of --files-from; name one", command);
    if (v23 && v24) return Misuse("--v2.3 and --v2.4 exclude each other", command);
    if (v1 && leaveV1) return Misuse("--v1 and --leave-v1 exclude each other", command);
    WriteOptions write;
    write.dryRun = dryRun;
    write.forceWritable = forceWritable;
    write.version = v24 ? 1 : v23 ? 0 : -1;
    write.v1InStep = !leaveV1;
    const std::vector<int> versions = VersionsWritten(write.version);

    // What comes before the files: assignments, a pattern, a source.
    size_t first = 0;
    Edit edit;
    std::string pattern;
    fs::path source;
    std::vector<Key> copiedKeys;
    if (name == "set") {
        Assignments assignments;
        assignments.versions = versions;
        for (; first < operands.size() && IsAssignment(operands[first]); ++first)
            if (std::string why = TakeAssignment(operands[first], assignments); !why.empty()) return Misuse(why, command);
        if (std::string bad = CheckChanges(assignments.changes, versions); !bad.empty()) return Misuse(bad + "; no file was changed", command);
        edit.changes = std::move(assignments.changes);
        edit.v1FromChanges = v1;
        if (!picture.empty()) {
            std::string bytes, why;
            if (ReadAtMost(picture, kMostFrameContent, bytes, why) != ReadResult::Read) return Misuse("--picture: " + why, command);
            mdlID3::Picture p;
            p.Data.assign(bytes.begin(), bytes.end());
            std::string().swap(bytes);
            p.MimeType = ImageMime(p.Data);
            if (p.MimeType.empty()) return Misuse("--picture: " + picture + " is neither a JPEG nor a PNG image", command);
            p.Type = 3;
            if (!pictureType.empty()) {
                const std::optional<int> t = PictureType(pictureType);
                if (!t) return Misuse("--picture-type: no such picture type: " + pictureType, command);
                p.Type = *t;
            }
            p.Description = FromUtf8(pictureDescription);
            if (std::string bad = PictureTooLarge(p, versions); !bad.empty())
                return Misuse("--picture: " + picture + ": " + bad + "; no file was changed", command);
            edit.pictures = std::make_shared<std::vector<mdlID3::Picture>>(std::vector<mdlID3::Picture>{std::move(p)});
        } else if (!pictureType.empty() || !pictureDescription.empty()) {
            return Misuse("--picture-type and --picture-description go with --picture", command);
        }
        if (!fromJson.empty() && (!edit.changes.empty() || first < operands.size() || !filesFrom.empty()))
            return Misuse("--from-json names the files and their keys; name no KEY=VALUE and no file besides", command);
        if (fromJson.empty() && edit.changes.empty() && !edit.pictures) return Misuse("name at least one KEY=VALUE", command);
    }
    if (name == "remove") {
        if (all) v1 = v2 = true;
        edit.removeV1 = v1;
        edit.removeV2 = v2;
        edit.v1InStep = false;  // a frame removed goes from the ID3v2 tag alone; --v1 takes the block
        for (const std::string& f : frames) {
            std::string why;
            const std::optional<Key> key = ResolveKey(f, why);
            if (!key) return Misuse("--frame: " + why, command);
            edit.changes.push_back({*key, {}});
        }
        for (const std::string& t : removedPictures) {
            if (t == "all") {
                edit.removePictures.push_back(-1);
                continue;
            }
            const std::optional<int> pt = PictureType(t);
            if (!pt) return Misuse("--picture: no such picture type: " + t, command);
            edit.removePictures.push_back(*pt);
        }
        if (!v1 && !v2 && edit.changes.empty() && edit.removePictures.empty())
            return Misuse("name what to remove: --v1, --v2, --all, --frame KEY or --picture", command);
        if (v2) {  // the whole tag goes
            edit.changes.clear();
            edit.removePictures.clear();
        }
    }
    if (name == "copy") {
        if (operands.empty()) return Misuse("name the file to copy from, then the files to copy to", command);
        source = operands[first++];
        std::string rest = keysList;
        while (!keysList.empty()) {
            const size_t comma = rest.find(',');
            const std::string k = rest.substr(0, comma);
            std::string why;
            const std::optional<Key> key = ResolveKey(k, why);
            if (!key) return Misuse("--keys: " + why, command);
            copiedKeys.push_back(*key);
            if (comma == std::string::npos) break;
            rest = rest.substr(comma + 1);
        }
    }
    if (name == "rename" || name == "tag-from-name") {
        if (operands.empty()) return Misuse("name the pattern, then the files", command);
        pattern = operands[first++];
        const std::string why = name == "rename" ? CheckRenamePattern(pattern) : CheckNamePattern(pattern);
        if (!why.empty()) return Misuse("the pattern " + pattern + ": " + why, command);
    }
    PictureOptions extract;
    if (name == "extract-picture") {
        if (!type.empty()) {
            extract.type = PictureType(type);
            if (!extract.type) return Misuse("--type: no such picture type: " + type, command);
        }
        extract.output = output;
        std::error_code ec;
        extract.outputIsFolder = !output.empty() && (output.back() == '/' || fs::is_directory(output, ec));
        extract.force = force;
        extract.dryRun = dryRun;
    }

    // The files.
    Gathered gathered;
    std::vector<std::string> jsonLines;
    if (!fromJson.empty()) {
        std::string text, why;
        if (fromJson == "-") {
            if (!ReadAll(std::cin, text)) return Misuse("--from-json: standard input cannot be read", command);
        } else if (!ReadFileText(fromJson, text, why)) {
            return Misuse("--from-json: " + why, command);
        }
        for (const std::string& line : Lines(text)) {
            fs::path file;
            if (!ImportedFile(line, file, why)) return Misuse("--from-json: line " + std::to_string(jsonLines.size() + 1) + ": " + why, command);
            gathered.files.push_back(file);
            gathered.roots.push_back(file.parent_path());
            jsonLines.push_back(line);
        }
        if (jsonLines.empty()) return Misuse("--from-json: " + fromJson + " holds no line of show --json", command);
    }
    for (size_t i = first; i < operands.size(); ++i) Gather(operands[i], recursive, gathered);
    if (!filesFrom.empty()) {
        std::string text, why;
        if (filesFrom == "-") {
            if (!ReadAll(std::cin, text)) return Misuse("--files-from: standard input cannot be read", command);
        } else if (!ReadFileText(filesFrom, text, why)) {
            return Misuse("the list of files cannot be read: " + why, command);
        }
        std::istringstream list(text);
        for (const std::string& n : ReadNames(list, nul)) Gather(n, recursive, gathered);
    }
    if (gathered.files.empty() && gathered.failures.empty() && filesFrom.empty())
        return Misuse("name at least one file or folder", command);
    if (name == "extract-picture" && !extract.output.empty() && !extract.outputIsFolder && gathered.files.size() > 1)
        return Misuse("-o FILE takes the picture of one file; name a folder (ending with /) for several", command);

    CatchInterrupts();
    for (const std::string& failure : gathered.failures) Complain(failure);
    size_t failed = gathered.failures.size();
    const std::vector<fs::path>& files = gathered.files;

    // Every value is checked before the first file is changed.
    std::vector<Edit> edits;
    std::vector<ImportPlan> plans;
    std::vector<std::string> refused;
    const ShowOptions show{json};
    const RenameOptions rename{pattern, dryRun};
    IndexedJob job;
    if (name == "show") {
        job = [&](size_t i) { return ShowFile(files[i], show); };
    } else if (name == "set" && !jsonLines.empty()) {
        plans.resize(files.size());
        const BatchResult planned = RunBatch(files, jobCount, IndexedJob([&](size_t i) {
            plans[i] = PlanImport(files[i], jsonLines[i]);
            Outcome o;
            o.failure = plans[i].failure;
            return o;
        }));
        failed += planned.failed;
        for (size_t i = 0; i < plans.size(); ++i) {
            const std::vector<int> own = plans[i].edit.version >= 0 ? VersionsWritten(plans[i].edit.version) : versions;
            for (const Change& c : plans[i].edit.changes)
                if (std::string tooLarge = TooLargeForFrame(c.key, c.values, own); !tooLarge.empty()) {
                    Complain(files[i].string() + ": " + tooLarge);
                    plans[i].badValue = true;
                    break;
                }
        }
        const bool bad = std::any_of(plans.begin(), plans.end(), [](const ImportPlan& p) { return p.badValue; });
        if (planned.interrupted) {
            Complain("interrupted by " + SignalName(Interruption()) + ": no file was changed");
            EndInterrupted();
        }
        if (bad) {
            Complain("no file was changed, since values above cannot be written");
            return kSomeFailed;
        }
        for (ImportPlan& p : plans) edits.push_back(std::move(p.edit));
        job = [&](size_t i) { return plans[i].failure.empty() ? EditFile(files[i], edits[i], write) : Outcome{}; };
    } else if (name == "set" || name == "remove") {
        job = [&](size_t i) { return EditFile(files[i], edit, write); };
    } else if (name == "copy") {
        CopyPlan plan = PlanCopy(source, copiedKeys);
        if (!plan.failure.empty()) {
            Complain(plan.failure);
            return kSomeFailed;
        }
        edit = std::move(plan.edit);
        // Said once for the run, not once a file.
        for (const std::string& note : edit.notes) Complain(source.string() + ": " + note);
        edit.notes.clear();
        struct stat from {};
        const bool known = ::stat(source.c_str(), &from) == 0;
        job = [&, known, from](size_t i) {
            struct stat to {};
            if (known && ::stat(files[i].c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
                return Outcome{};  // the source itself
            return EditFile(files[i], edit, write);
        };
    } else if (name == "tag-from-name") {
        bool bad = false;
        refused.resize(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            NamePlan plan = KeysFromName(files[i], pattern);
            Edit e;
            if (plan.failure.empty()) {
                if (std::string why = CheckChanges(plan.changes, versions); !why.empty()) {
                    Complain(files[i].string() + ": " + why);
                    bad = true;
                }
                e.changes = std::move(plan.changes);
            }
            refused[i] = plan.failure;
            edits.push_back(std::move(e));
        }
        if (bad) {
            Complain("no file was changed, since values above cannot be written");
            return kSomeFailed;
        }
        job = [&](size_t i) {
            if (!refused[i].empty()) {
                Outcome o;
                o.failure = refused[i];
                return o;
            }
            return EditFile(files[i], edits[i], write);
        };
    } else if (name == "rename") {
        job = [&](size_t i) { return RenameFile(files[i], gathered.roots[i], rename); };
    } else if (name == "extract-picture") {
        job = [&](size_t i) { return ExtractPicture(files[i], extract); };
    }

    const BatchResult result = RunBatch(files, jobCount, job);
    failed += result.failed;
    // The saves written in place reach the disk here, before any success is reported.
    for (const std::string& f : FlushSaved()) {
        Complain(f);
        ++failed;
    }
    // A signal during the last saves or the flush above ends the run by it as well.
    if (result.interrupted || Interruption() != 0) {
        if (result.notStarted == 0) {
            Complain("interrupted by " + SignalName(Interruption()) + " once every file was in hand: none was left out");
        } else {
            const size_t firstLeft = files.size() - result.notStarted;
            Complain("interrupted by " + SignalName(Interruption()) + ": " + std::to_string(result.notStarted) + " of " +
                     std::to_string(files.size()) + " files were left as they were, from " + files[firstLeft].string() + " on");
        }
        EndInterrupted();
    }
    // Output that did not reach its file (a full disk, a closed pipe) is a failure too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Complain(std::string("standard output could not be written: ") + std::strerror(errno));
        if (Interruption() != 0) EndInterrupted();
        return kSomeFailed;
    }
    return failed == 0 ? kAllDone : kSomeFailed;
}

}  // namespace

int main(int argc, char** argv) {
    int status = kSomeFailed;
    try {
        status = RunCommand(argc, argv);
    } catch (const std::bad_alloc&) {
        // Each file's work has its own catch; this is the command line's and the plans'.
        Complain("not enough memory for this run");
    }
    // A signal during a run that then ended on a refusal still ends it as a signal; from
    // here on, one ends the program by itself.
    if (Interruption() != 0) {
        Complain("interrupted by " + SignalName(Interruption()));
        EndInterrupted();
    }
    StopCatchingInterrupts();
    if (Interruption() != 0) EndInterrupted();
    return status;
}
