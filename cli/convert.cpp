// convert: each file's ID3v2 tag written in another version, every frame kept as that
// version names and stores it.
#include <memory>

#include "command.h"
#include "commands.h"
#include "mdlID3/mdlID3.h"

namespace tavrintag {
namespace {

namespace fs = std::filesystem;

// Converts files by running EditFile on each with an empty edit, so that the version in the write
// options, checked before the files are gathered, is the one thing asked of them.
constexpr const char* kConvertHelp = R"(
convert:
  --v2.3, --v2.4        the version to write (one is named); a file without an ID3v2
                        tag, or whose tag has that version, is left as it is
)";

struct Options {
    FileOptions files;
    WriteFlags write;
};

int RunConvert(const Command& self, const Options& o) {
    WriteOptions write;
    if (!WriteOptionsOf(self, o.write, write)) return kMisuse;
    if (write.version < 0) return Misuse("name the version to write: --v2.3 or --v2.4", &self);
    RunStart start;
    StartFiles(self, o.files, 0, DefaultJobs(), start);
    if (!start.ok) return start.status;
    const size_t failed = BeginRun(start.gathered);
    const std::vector<fs::path>& files = start.gathered.files;
    // Left at its defaults: version -1 makes MakeEdit take write.version, and RespellGenre then
    // sets TCON anew where that version stores the genre otherwise.
    Edit edit;
    return FinishRun(files, start.jobs, [&](size_t i) { return EditFile(files[i], edit, write); }, failed);
}

}  // namespace

Command ConvertCommand(CLI::App& program) {
    Command command{"convert", "convert --v2.3|--v2.4 FILE|DIR...", "write the ID3v2 tags in another version", kConvertHelp};
    CLI::App& app = *AddCommand(program, command);
    // Shared with the run lambda, since the options are read after this function has returned.
    const auto o = std::make_shared<Options>();
    AddFileOptions(app, o->files);
    AddWriteFlags(app, o->write, true);
    command.run = [o](const Command& self) { return RunConvert(self, *o); };
    return command;
}

}  // namespace tavrintag
