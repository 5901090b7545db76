// The parts of a run every command shares: the options of files and jobs, the misuse message,
// the files gathered, and the end of the run.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "command.h"
#include "limits.h"

namespace tavrintag {

namespace fs = std::filesystem;

// Stores the subcommand in command.app, which the program later asks whether it was the one
// parsed. The subcommand belongs to program, so the pointer holds as long as program lives, also
// in copies of command.
CLI::App* AddCommand(CLI::App& program, Command& command) {
    command.app = program.add_subcommand(command.name, command.summary);
    if (!command.help.empty()) command.app->footer(command.help);
    return command.app;
}

// The parser keeps references to these fields and fills them while parsing, so options has to
// outlive the parse; the commands hold theirs in a shared_ptr. The jobs stay text here and are
// checked in CheckJobs, which gives its own message.
void AddFileOptions(CLI::App& app, FileOptions& options) {
    app.add_option("ARGS", options.operands, "the files and folders");
    app.add_flag("-r,--recursive", options.recursive, "a folder gives the .mp3 files of its sub-folders too");
    app.add_option("--files-from", options.filesFrom, "more names, one a line ('-': standard input)");
    app.add_flag("-0,--null", options.nul, "the names of --files-from end with a NUL byte");
    app.add_option("-j,--jobs", options.jobs, "files done at once, 1 to 1024 (default: one per processor)");
}

// With versions false, the last three flags are unknown to the command and their fields keep the
// values they started with.
void AddWriteFlags(CLI::App& app, WriteFlags& flags, bool versions) {
    app.add_flag("--dry-run", flags.dryRun, "print each key's old and new value, change nothing");
    app.add_flag("--force-writable", flags.forceWritable, "write a file without its owner's write permission");
    if (!versions) return;
    app.add_flag("--v2.3", flags.v23, "write ID3v2.3");
    app.add_flag("--v2.4", flags.v24, "write ID3v2.4");
    app.add_flag("--leave-v1", flags.leaveV1, "leave the ID3v1 block as it is");
}

// hardware_concurrency may give 0 where the number is not known; one job is the least a run can
// have.
unsigned DefaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// Prints the problem, the usage and a hint to stderr, and returns kMisuse so that a caller can
// report and return in one statement. Without a command the usage is the program's; with remove
// the hint names "remove --help".
int Misuse(const std::string& problem, const Command* command) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    if (command) std::fprintf(stderr, "Usage: %s %s\n", kProgram, command->usage.c_str());
    else std::fprintf(stderr, "Usage: %s COMMAND [OPTIONS] FILE|DIR...\n", kProgram);
    std::fprintf(stderr, "Try '%s %s--help'.\n", kProgram, command ? (command->name + " ").c_str() : "");
    return kMisuse;
}

// Empty input counts as read: inserting an empty stream buffer sets the fail bit of buffer, not of
// in, and out becomes "".
bool ReadAll(std::istream& in, std::string& out) {
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

bool ReadFileText(const std::string& name, std::string& out, std::string& why) {
    struct stat st {};
    // Opening a folder as a stream can succeed on some systems and fail just at the first read, so
    // it is told apart here with a plainer reason.
    if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        why = name + ": is a folder";
        return false;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in || !ReadAll(in, out)) {
        why = name + ": " + std::strerror(errno);
        // Lowers the first letter of the system's message, which stands after the name and the two
        // characters ": ". The cast matters because tolower is undefined for a negative char.
        why[name.size() + 2] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[name.size() + 2])));
        return false;
    }
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // Lines of blanks, tabs or a lone carriage return are left out. A line that is kept stays
    // whole, with a carriage return at its end if it had one.
    while (std::getline(in, line))
        if (!line.empty() && line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
    return lines;
}

// Sets jobs to the default first, so an absent -j needs no case of its own. On false, status holds
// what the program is to return.
bool CheckJobs(const Command& command, const FileOptions& options, unsigned defaultJobs, unsigned& jobs, int& status) {
    jobs = defaultJobs;
    const std::string& j = options.jobs;
    if (!j.empty()) {
        // The order of the tests guards std::stoi: at most four characters cannot overflow an int,
        // and digits alone cannot make it throw. "1024" passes; "0", "1025" and the five
        // characters of "00008" are refused.
        if (j.size() > 4 || !std::all_of(j.begin(), j.end(), ::isdigit) || std::stoi(j) < 1 || std::stoi(j) > 1024) {
            status = Misuse("-j: expected a number of jobs from 1 to 1024", &command);
            return false;
        }
        jobs = static_cast<unsigned>(std::stoi(j));
    }
    if (options.nul && options.filesFrom.empty()) {
        status = Misuse("-0 reads the names of --files-from; name one", &command);
        return false;
    }
    return true;
}

bool WriteOptionsOf(const Command& command, const WriteFlags& flags, WriteOptions& options) {
    // The comma drops the status Misuse returns, and the function gives false; the callers return
    // kMisuse themselves.
    if (flags.v23 && flags.v24) return Misuse("--v2.3 and --v2.4 exclude each other", &command), false;
    options.dryRun = flags.dryRun;
    options.forceWritable = flags.forceWritable;
    // 1 is ID3v2.4 and 0 is ID3v2.3, as in limits.h; -1 asks for neither, and each file keeps its
    // own version.
    options.version = flags.v24 ? 1 : flags.v23 ? 0 : -1;
    options.v1InStep = !flags.leaveV1;
    return true;
}

// Checks the jobs, then gathers the operands from index first on, then the names of --files-from.
// It adds to what start.gathered already holds, which set --from-json relies on. The caller goes
// on if start.ok is true and otherwise returns start.status.
void StartFiles(const Command& command, const FileOptions& options, size_t first, unsigned defaultJobs, RunStart& start) {
    start.ok = false;
    if (!CheckJobs(command, options, defaultJobs, start.jobs, start.status)) return;
    Gathered& gathered = start.gathered;
    for (size_t i = first; i < options.operands.size(); ++i) Gather(options.operands[i], options.recursive, gathered);
    if (!options.filesFrom.empty()) {
        std::string text, why;
        if (options.filesFrom == "-") {
            if (!ReadAll(std::cin, text)) {
                start.status = Misuse("--files-from: standard input cannot be read", &command);
                return;
            }
        } else if (!ReadFileText(options.filesFrom, text, why)) {
            start.status = Misuse("the list of files cannot be read: " + why, &command);
            return;
        }
        std::istringstream list(text);
        for (const std::string& n : ReadNames(list, options.nul)) Gather(n, options.recursive, gathered);
    }
    // A list that was named but holds nothing is not a misuse: the run goes on with no files.
    // Names that could not be gathered also let it go on, so that BeginRun reports them.
    if (gathered.files.empty() && gathered.failures.empty() && options.filesFrom.empty()) {
        start.status = Misuse("name at least one file or folder", &command);
        return;
    }
    start.ok = true;
}

// The count returned goes to FinishRun as its starting number of failures, so a name that could
// not be gathered makes the whole run end in kSomeFailed.
size_t BeginRun(const Gathered& gathered) {
    CatchInterrupts();
    for (const std::string& failure : gathered.failures) Complain(failure);
    return gathered.failures.size();
}

// Runs the batch, flushes the saves, then settles how the run ends: by the signal, by a failed
// standard output, or by the count of failures. That order keeps a late flush error or signal from
// being passed over as success.
int FinishRun(const std::vector<fs::path>& files, unsigned jobs, const IndexedJob& job, size_t failed) {
    const BatchResult result = RunBatch(files, jobs, job);
    failed += result.failed;
    // The saves written in place reach the disk here, before any success is reported.
    for (const std::string& f : FlushSaved()) {
        Complain(f);
        ++failed;
    }
    // A signal during the last saves or the flush above ends the run by it as well.
    if (result.interrupted || Interruption() != 0) {
        // Kept apart because files.size() - 0 would index past the end of files below.
        if (result.notStarted == 0) {
            Complain("interrupted by " + SignalName(Interruption()) + " once every file was in hand: none was left out");
        } else {
            // With 10 files and 3 not started, the first one left is files[7].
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

}  // namespace tavrintag
