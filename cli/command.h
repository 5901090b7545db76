// What the commands share on the command line: the entry each one adds to the program, the
// options of files and jobs, and a run over the files from its checks to its exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "batch.h"
#include "commands.h"

namespace tavrintag {

inline constexpr int kAllDone = 0, kSomeFailed = 1, kMisuse = 2;

// A command as the program lists it: its subcommand, the line of its usage, its part of the
// help (shown by COMMAND --help and in the program's --help, so written once), and its run
// once the command line is parsed.
struct Command {
    Command(std::string name, std::string usage, std::string summary, std::string help)
        : name(std::move(name)), usage(std::move(usage)), summary(std::move(summary)), help(std::move(help)) {}
    std::string name, usage, summary, help;
    CLI::App* app = nullptr;
    std::function<int(const Command&)> run;
};
// The subcommand of a command, with its help's part as the subcommand's footer.
CLI::App* AddCommand(CLI::App& program, Command& command);

// The options every command takes, and the words that are not options (keys, a pattern, the
// files).
struct FileOptions {
    std::vector<std::string> operands;
    bool recursive = false, nul = false;
    std::string filesFrom, jobs;
};
void AddFileOptions(CLI::App& app, FileOptions& options);

// The options of the commands that write.
struct WriteFlags {
    bool dryRun = false, forceWritable = false, v23 = false, v24 = false, leaveV1 = false;
};
// versions: --v2.3, --v2.4 and --leave-v1 too (all but remove).
void AddWriteFlags(CLI::App& app, WriteFlags& flags, bool versions);

// The command line is wrong: says so with the usage and a hint, and gives kMisuse.
int Misuse(const std::string& problem, const Command* command = nullptr);

// The files of a run, once the command line has been checked. A run that cannot start ends
// with status (kMisuse); ok says whether it can.
struct RunStart {
    bool ok = false;
    int status = kMisuse;
    unsigned jobs = 1;
    Gathered gathered;
};
// One job a processor.
unsigned DefaultJobs();
// The number of jobs (defaultJobs unless -j), then the operands from first on and the names of
// --files-from gathered into start.gathered (which may hold files already).
void StartFiles(const Command& command, const FileOptions& options, size_t first, unsigned defaultJobs, RunStart& start);
// The checks of -j and -0 alone, for a command that gathers its files later.
bool CheckJobs(const Command& command, const FileOptions& options, unsigned defaultJobs, unsigned& jobs, int& status);
// The write options the flags ask for; false (with the misuse told) for flags that exclude
// each other.
bool WriteOptionsOf(const Command& command, const WriteFlags& flags, WriteOptions& options);

// From here on the run is under way: signals are caught and the folders that failed are told.
// Gives their number, the failures the run starts with.
size_t BeginRun(const Gathered& gathered);
// job(i) for each file, the saves flushed, an interruption told and ended by; the exit status.
int FinishRun(const std::vector<std::filesystem::path>& files, unsigned jobs, const IndexedJob& job, size_t failed);

// Text read whole from a stream or a file, and its lines that hold anything.
bool ReadAll(std::istream& in, std::string& out);
bool ReadFileText(const std::string& name, std::string& out, std::string& why);
std::vector<std::string> Lines(const std::string& text);

// The commands, each from its own file, each added to the program as a subcommand.
Command ShowCommand(CLI::App& program);
Command SetCommand(CLI::App& program);
Command RemoveCommand(CLI::App& program);
Command CopyCommand(CLI::App& program);
Command RenameCommand(CLI::App& program);
Command TagFromNameCommand(CLI::App& program);
Command ExtractPictureCommand(CLI::App& program);
Command ConvertCommand(CLI::App& program);

// The program's --help: the commands, the options they share, each command's part, keys,
// values and examples.
std::string ProgramHelp(const std::vector<Command>& commands);

}  // namespace tavrintag
