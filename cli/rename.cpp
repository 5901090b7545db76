// rename: files named from their tags by a pattern of the shared pattern language
// (tagnames/names.h).
#include <memory>
#include <system_error>

#include "command.h"
#include "commands.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/names.h"

namespace tavrintag {
namespace {

namespace fs = std::filesystem;

// Shown as the footer of rename's help. It speaks for tag-from-name as well, since both use the
// one pattern language.
constexpr const char* kRenameHelp = R"(
rename, tag-from-name:
  PATTERN               %{KEY} stands for the value of a key, %{KEY:02} for a number
                        with zeros in front, %{KEY|OTHER} for the first of several that
                        the tag holds, %% for %; '/' separates folders. rename keeps the
                        extension, never replaces a file (it takes the files one at a
                        time, in order, unless -j is given), replaces / \ : * ? " < > |
                        and control characters with _, and moves files within the folder
                        named (or the folder of a file named); tag-from-name matches the
                        end of each file's path without its extension. A file without an
                        ID3v2 tag is named from its ID3v1 block.
)";

// The pattern in rename is not bound to an option of the parser: it arrives as the first operand
// and RunRename copies it over.
struct Options {
    FileOptions files;
    RenameOptions rename;
};

// Splits the operands into the pattern and the files. The pattern is checked before a name is
// gathered, so a bad one ends the run as a misuse with no file touched.
int RunRename(const Command& self, Options& o) {
    if (o.files.operands.empty()) return Misuse("name the pattern, then the files", &self);
    o.rename.pattern = o.files.operands[0];
    if (const std::string why = CheckRenamePattern(o.rename.pattern); !why.empty())
        return Misuse("the pattern " + o.rename.pattern + ": " + why, &self);
    // The files one at a time unless asked otherwise: of two files that the pattern gives one
    // name, the first named takes it.
    RunStart start;
    // The first 1 skips the pattern among the operands; the second is the number of jobs when -j
    // is not given.
    StartFiles(self, o.files, 1, 1, start);
    if (!start.ok) return start.status;
    const size_t failed = BeginRun(start.gathered);
    const Gathered& g = start.gathered;
    // files and roots run in parallel: g.roots[i] is the folder that files[i] has to stay within.
    return FinishRun(g.files, start.jobs, [&](size_t i) { return RenameFile(g.files[i], g.roots[i], o.rename); }, failed);
}

// A file with only an ID3v1 block is named from it: its fields as the frames they stand for.
mdlID3::FileTags WithV1Values(mdlID3::FileTags tags) {
    // A Version other than 0 means that an ID3v2 tag was read, and it wins even if it lacks the
    // key a pattern asks for; the two tags are not mixed. Without an ID3v1 block there is nothing
    // to add.
    if (tags.Tag.Version != 0 || !tags.HasV1) return tags;
    for (mdlID3::FrameChange& c : mdlID3::FramesFromV1(tags.V1)) {
        mdlID3::Frame frame;
        // The ID is the key up to its first colon: "COMM:x" gives "COMM". A key without a colon
        // gives find's npos, and substr then takes it whole.
        frame.ID = c.Key.substr(0, c.Key.find(L':'));
        frame.Key = c.Key;
        frame.Kind = mdlID3::FrameKind::Text;
        frame.Values = std::move(c.Values);
        tags.Tag.Frames.push_back(std::move(frame));
    }
    return tags;
}

}  // namespace

// Runs as one job of the batch and reports through its Outcome: a failure text, a line to print,
// or neither where the file has its name already. The frames WithV1Values adds live in the tags in
// memory and serve the pattern alone; the move does not write them.
Outcome RenameFile(const fs::path& path, const fs::path& root, const RenameOptions& options) {
    Outcome outcome;
    mdlID3::FileTags tags;
    mdlID3::Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report)) {
        outcome.failure = mdlID3::Describe(report);
        return outcome;
    }
    const NameFromTags name = NameFor(WithV1Values(std::move(tags)), path, root, options.pattern);
    if (!name.failure.empty()) {
        outcome.failure = name.failure;
        return outcome;
    }
    std::error_code ec;
    // The overload with ec gives false for a target that does not exist, the usual case, where the
    // other one would throw.
    if (fs::equivalent(path, name.target, ec)) return outcome;  // named so already
    // A dry run skips the move and leaves failure empty, so the next line still prints the new
    // name. The old path is made relative by its text alone, because MoveWithin takes both names
    // relative to root.
    if (!options.dryRun) outcome.failure = MoveWithin(root, path.lexically_relative(root), name.relative).failure;
    if (outcome.failure.empty()) outcome.out = path.string() + " -> " + name.target.string() + "\n";
    return outcome;
}

Command RenameCommand(CLI::App& program) {
    Command command{"rename", "rename PATTERN FILE|DIR...", "name files from their tags", kRenameHelp};
    CLI::App& app = *AddCommand(program, command);
    // Shared with the lambda below, since parsing and running both happen after this function has
    // returned.
    const auto o = std::make_shared<Options>();
    // The pattern has no option of its own, so ARGS collects it in front of the files.
    AddFileOptions(app, o->files);
    app.add_flag("--dry-run", o->rename.dryRun, "print the new names, change nothing");
    command.run = [o](const Command& self) { return RunRename(self, *o); };
    return command;
}

}  // namespace tavrintag
