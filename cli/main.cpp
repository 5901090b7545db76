// tavrin-tag: shows, sets and removes the ID3 tags of many MP3 files at once.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "batch.h"
#include "commands.h"
#include "text.h"

namespace {

using namespace tavrintag;

constexpr int kAllDone = 0, kSomeFailed = 1, kMisuse = 2;

struct Common {
    std::vector<std::string> operands;
    bool recursive = false;
    std::string filesFrom;
    bool nul = false;
    unsigned jobs = 0;
};

void AddCommon(CLI::App& command, Common& common, const std::string& operandsHelp) {
    command.add_option("FILE", common.operands, operandsHelp);
    command.add_flag("-r,--recursive", common.recursive, "walk the subfolders of every folder named too");
    command.add_option("--files-from", common.filesFrom, "read more file names from FILE, one a line ('-': standard input)");
    command.add_flag("-0,--null", common.nul, "the names read by --files-from end with a NUL byte (find -print0)");
    command.add_option("-j,--jobs", common.jobs, "files done at once (default: one per processor)")->check(CLI::PositiveNumber);
}

std::string FieldsHelp() {
    std::string help =
        "\nFIELD is one of the names below, or any frame identifier the tag modelling knows (TPE2, TDRC, WOAR ...).\n"
        "An empty VALUE removes the field. Every other frame of the tag is kept as it stands.\nNames:";
    int column = 0;
    for (const auto& [name, id] : FieldNames()) {
        const std::string item = " " + name + " (" + id + ")";
        if (column + item.size() > 78) {
            help += "\n ";
            column = 0;
        }
        help += item;
        column += static_cast<int>(item.size());
    }
    return help + "\n";
}

constexpr const char* kFooter =
    "\nCommands:\n"
    "  show [--json] FILE|DIR...\n"
    "      the ID3v1 fields, the ID3v2 fields under their frame identifiers, the frames kept\n"
    "      without being modelled, the tag versions and the audio properties of each file;\n"
    "      --json gives one JSON object a line per file (see JSON lines below)\n"
    "  set [--v2.3|--v2.4] [--v1] FIELD=VALUE... FILE|DIR...\n"
    "      sets fields of the ID3v2 tag, written in the tag's own version (2.3 for a file\n"
    "      without one or with a 2.2 tag) unless one is named; --v1 sets the ID3v1 tag too\n"
    "  remove --v1|--v2|--all FILE|DIR...\n"
    "      removes the ID3v1 tag, the ID3v2 tag, or both\n"
    "\nEvery command takes -r, --files-from FILE, -0 and -j N (see 'tavrin-tag COMMAND --help').\n"
    "A folder gives the .mp3 files in it; a file that is not MP3 audio is reported and left alone.\n"
    "Ctrl+C lets the files in hand finish and starts no other: every file is either as it was or\n"
    "as asked.\n"
    "\nExit status: 0 when every file was done, 1 when any failed, 2 when the command line is\n"
    "wrong. Each failure is one line on standard error naming the file and the reason.\n"
    "\nJSON lines: each line of 'show --json' is an object with the members \"file\" (the name),\n"
    "\"audio\" (\"mpeg\", \"bitrate\" in kbit/s, \"sample_rate\" in Hz, \"channel_mode\", \"vbr\", \"crc\",\n"
    "\"copyrighted\", \"original\", \"emphasis\", \"duration\" in seconds, \"file_size\" in bytes),\n"
    "\"id3v1\" (null, or \"version\" and the seven fields \"title\" \"artist\" \"album\" \"year\"\n"
    "\"comment\" \"track\" \"genre\") and \"id3v2\" (null, or \"version\" such as \"2.3\", \"fields\" mapping\n"
    "frame identifiers to texts, and \"frames\": every frame in the order it stands, each with\n"
    "\"id\", \"size\" in bytes, \"modelled\" (false: kept without being modelled) and, where the\n"
    "frame has them, \"description\" and \"language\").\n"
    "\nExamples:\n"
    "  tavrin-tag show ~/Music/album\n"
    "  tavrin-tag set artist='The Band' year=1999 -r ~/Music/the-band\n"
    "  find . -name '*.mp3' -print0 | tavrin-tag remove --v1 --files-from - -0\n";

int Misuse(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, problem.c_str(), kProgram);
    return kMisuse;
}

// A leading NAME=VALUE with a name of letters and digits is an assignment; the first
// argument that is not one starts the file names (name a file "./a=b.mp3" to pass it).
bool IsAssignment(const std::string& argument) {
    const size_t eq = argument.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    for (size_t i = 0; i < eq; ++i)
        if (!std::isalnum(static_cast<unsigned char>(argument[i]))) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Shows, sets and removes the ID3 tags of many MP3 files at once.", kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " (Tavrin MP3 Tagger) " TAGGER_VERSION);
    app.footer(kFooter);
    app.require_subcommand(1);

    Common common;
    ShowOptions show;
    SetOptions set;
    RemoveOptions remove;
    bool v23 = false, v24 = false, removeAll = false;

    CLI::App* showCommand = app.add_subcommand("show", "show the tags and audio properties of files");
    showCommand->add_flag("--json", show.json, "one JSON object a line per file");
    AddCommon(*showCommand, common, "files, or folders of .mp3 files");

    CLI::App* setCommand = app.add_subcommand("set", "set fields of the tags of files");
    setCommand->add_flag("--v2.3", v23, "write ID3v2.3");
    setCommand->add_flag("--v2.4", v24, "write ID3v2.4");
    setCommand->add_flag("--v1", set.v1, "set the fields of the ID3v1 tag too (title artist album year comment track genre)");
    AddCommon(*setCommand, common, "FIELD=VALUE assignments, then files or folders of .mp3 files");
    setCommand->footer(FieldsHelp());

    CLI::App* removeCommand = app.add_subcommand("remove", "remove tags from files");
    removeCommand->add_flag("--v1", remove.v1, "remove the ID3v1 tag");
    removeCommand->add_flag("--v2", remove.v2, "remove the ID3v2 tag");
    removeCommand->add_flag("--all", removeAll, "remove both");
    AddCommon(*removeCommand, common, "files, or folders of .mp3 files");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return Misuse(e.what());
    }

    // The assignments of set stand before its files.
    size_t first = 0;
    if (setCommand->parsed()) {
        for (; first < common.operands.size() && IsAssignment(common.operands[first]); ++first) {
            const std::string& argument = common.operands[first];
            const size_t eq = argument.find('=');
            const auto field = FindField(argument.substr(0, eq));
            if (!field) return Misuse("set: no such field: " + argument.substr(0, eq));
            set.assignments.push_back({*field, FromUtf8(argument.substr(eq + 1))});
        }
        if (set.assignments.empty()) return Misuse("set: name at least one FIELD=VALUE");
        if (v23 && v24) return Misuse("set: --v2.3 and --v2.4 exclude each other");
        set.version = v24 ? 1 : v23 ? 0 : -1;
    }
    if (removeCommand->parsed()) {
        if (removeAll) remove.v1 = remove.v2 = true;
        if (!remove.v1 && !remove.v2) return Misuse("remove: name the tags to remove: --v1, --v2 or --all");
    }
    if (common.nul && common.filesFrom.empty()) return Misuse("-0 reads the names of --files-from; name one");

    Gathered gathered;
    for (size_t i = first; i < common.operands.size(); ++i) Gather(common.operands[i], common.recursive, gathered);
    if (!common.filesFrom.empty()) {
        std::vector<std::string> names;
        if (common.filesFrom == "-") {
            names = ReadNames(std::cin, common.nul);
        } else {
            std::ifstream list(common.filesFrom, std::ios::binary);
            if (!list) return Misuse("the list of files cannot be read: " + common.filesFrom);
            names = ReadNames(list, common.nul);
        }
        for (const std::string& name : names) Gather(name, common.recursive, gathered);
    }
    if (gathered.files.empty() && gathered.failures.empty() && common.filesFrom.empty())
        return Misuse("name at least one file or folder");

    const unsigned jobs = common.jobs != 0 ? common.jobs : std::max(1u, std::thread::hardware_concurrency());
    Job job;
    if (showCommand->parsed()) job = [&](const std::filesystem::path& p) { return ShowFile(p, show); };
    if (setCommand->parsed()) job = [&](const std::filesystem::path& p) { return SetFile(p, set); };
    if (removeCommand->parsed()) job = [&](const std::filesystem::path& p) { return RemoveFile(p, remove); };

    CatchInterrupts();
    for (const std::string& failure : gathered.failures) Complain(failure);
    const BatchResult result = RunBatch(gathered.files, jobs, job);
    if (result.interrupted) {
        Complain("interrupted: " + std::to_string(result.notStarted) + " of " + std::to_string(gathered.files.size()) +
                 " files were left as they were");
        EndInterrupted();
    }
    // Output that did not reach its file (a full disk, a closed pipe) is a failure too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Complain(std::string("standard output could not be written: ") + std::strerror(errno));
        return kSomeFailed;
    }
    return result.failed == 0 && gathered.failures.empty() ? kAllDone : kSomeFailed;
}
