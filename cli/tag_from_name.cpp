// tag-from-name: keys set from the names of files, by a pattern of the shared pattern
// language (tagnames/names.h).
#include <memory>

#include "command.h"
#include "commands.h"
#include "limits.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/names.h"

namespace tavrintag {
namespace {

namespace fs = std::filesystem;

struct Options {
    FileOptions files;
    WriteFlags write;
};

// Bad usage returns before any file is gathered. After that one pass plans each file's changes in
// memory, and a second, through FinishRun, writes them.
int RunTagFromName(const Command& self, const Options& o) {
    WriteOptions write;
    if (!WriteOptionsOf(self, o.write, write)) return kMisuse;
    if (o.files.operands.empty()) return Misuse("name the pattern, then the files", &self);
    const std::string pattern = o.files.operands[0];
    if (const std::string why = CheckNamePattern(pattern); !why.empty()) return Misuse("the pattern " + pattern + ": " + why, &self);
    RunStart start;
    // Operand 0 is the pattern, so the files start at 1: in "PATTERN a.mp3 b.mp3" they are a.mp3
    // and b.mp3.
    StartFiles(self, o.files, 1, DefaultJobs(), start);
    if (!start.ok) return start.status;
    const size_t failed = BeginRun(start.gathered);
    const std::vector<fs::path>& files = start.gathered.files;
    const std::vector<int> versions = VersionsWritten(write.version);
    // Every value is checked before the first file is changed.
    bool bad = false;
    // Both run parallel to files: index i must mean the same file in all three, since the job
    // below looks up its work by index alone.
    std::vector<Edit> edits(files.size());
    std::vector<std::string> refused(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        NamePlan plan = KeysFromName(files[i], pattern);
        if (plan.failure.empty()) {
            if (std::string why = CheckChanges(plan.changes, versions); !why.empty()) {
                Complain(files[i].string() + ": " + why);
                // The loop goes on, so one run reports the bad values of all files.
                bad = true;
            }
            edits[i].changes = std::move(plan.changes);
        }
        // A name that yields no keys fails its own file alone; unlike a bad value it does not set
        // bad, and the other files are still written.
        refused[i] = plan.failure;
    }
    if (bad) {
        Complain("no file was changed, since values above cannot be written");
        return kMisuse;
    }
    return FinishRun(files, start.jobs, [&](size_t i) {
        if (refused[i].empty()) return EditFile(files[i], edits[i], write);
        Outcome outcome;
        outcome.failure = refused[i];
        return outcome;
    }, failed);
}

}  // namespace

NamePlan KeysFromName(const fs::path& path, const std::string& pattern) {
    KeysFound found = FindKeys(path, pattern);
    NamePlan plan;
    plan.failure = std::move(found.failure);
    // A plan holds either a failure or changes, so a failed name passes on no keys.
    if (plan.failure.empty())
        for (FoundKey& k : found.keys) plan.changes.push_back({std::move(k.key), {std::move(k.value)}});
    return plan;
}

Command TagFromNameCommand(CLI::App& program) {
    // Its pattern is told in rename's part of the help.
    Command command{"tag-from-name", "tag-from-name PATTERN FILE|DIR...", "set keys from the names of files", ""};
    CLI::App& app = *AddCommand(program, command);
    // Shared, because parsing fills the options and run reads them after this function has
    // returned.
    const auto o = std::make_shared<Options>();
    AddFileOptions(app, o->files);
    AddWriteFlags(app, o->write, true);
    command.run = [o](const Command& self) { return RunTagFromName(self, *o); };
    return command;
}

}  // namespace tavrintag
