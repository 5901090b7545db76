// remove: tags, frames by key, and pictures by type.
#include <memory>
#include <optional>

#include "command.h"
#include "commands.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/keys.h"
#include "tagnames/text.h"

namespace tavrintag {
namespace {

namespace fs = std::filesystem;

// AddCommand sets this text as the footer of the command's own help, so it has to keep step with
// the options that RemoveCommand registers.
constexpr const char* kRemoveHelp = R"(
remove:
  --v1, --v2, --all     remove the ID3v1 tag, the ID3v2 tag, or both
  --frame KEY           remove the frame of KEY (repeatable), as show names it
  --picture [TYPE]      remove the pictures of TYPE, or every picture
)";

// Filled by the parser, then put in order by SortPictureWords before RunRemove reads
// files.operands or pictures. The two Option pointers are set in RemoveCommand and serve to
// recognise the entries of the parse order.
struct Options {
    FileOptions files;
    WriteFlags write;
    bool v1 = false, v2 = false, all = false;
    std::vector<std::string> frames, pictures;
    CLI::Option* picture = nullptr;
    CLI::Option* operands = nullptr;
};

// "--picture" takes a type when one follows; else it stands alone, and the word after it,
// which the parser gave it, is a file, in its place among the others.
void SortPictureWords(CLI::App& app, Options& o) {
    // Walks the parse order with one index into each list, so that words the parser stored apart
    // come back in the order typed. For "--picture a.mp3 b.mp3" the parser holds pictures {a.mp3}
    // and operands {b.mp3}; as a.mp3 is no picture type, the result is types {all} and operands
    // {a.mp3, b.mp3}.
    std::vector<std::string> operands, types;
    size_t operand = 0, picture = 0;
    for (const CLI::Option* option : app.parse_order()) {
        if (option == o.operands && operand < o.files.operands.size()) {
            operands.push_back(o.files.operands[operand++]);
        } else if (option == o.picture) {
            const std::string word = picture < o.pictures.size() ? o.pictures[picture++] : "";
            // An occurrence without a type of its own counts as "all", whether no word followed it
            // or the word turned out to be a file.
            if (word.empty() || !PictureType(word)) types.push_back("all");
            if (!word.empty()) (PictureType(word) ? types : operands).push_back(word);
        }
    }
    while (operand < o.files.operands.size()) operands.push_back(o.files.operands[operand++]);
    o.files.operands = std::move(operands);
    o.pictures = std::move(types);
}

// A key to remove: one that set takes, or the key of any frame as show prints it.
std::optional<Key> RemovedKey(const std::string& given, bool& stored, std::string& why) {
    stored = false;
    // ResolveKey goes first, and its reason stays in why if the second attempt fails too: the
    // message of ParseFrameKey goes to unparsed and is dropped.
    if (std::optional<Key> key = ResolveKey(given, why)) return key;
    mdlID3::FrameKey parts;
    std::string unparsed;
    if (!mdlID3::ParseFrameKey(FromUtf8(given), parts, unparsed)) return std::nullopt;
    // Tells the caller that the key was accepted in its stored form and not by ResolveKey; it
    // travels on in the Change.
    stored = true;
    return Key{NormalKey(FromUtf8(given)), given};
}

int RunRemove(const Command& self, Options& o) {
    // Has to come before the pictures and operands are read below, since until then a file name
    // may still stand among the picture types.
    SortPictureWords(*self.app, o);
    WriteOptions write;
    if (!WriteOptionsOf(self, o.write, write)) return kMisuse;
    Edit edit;
    edit.removal = true;
    const bool v1 = o.v1 || o.all, v2 = o.v2 || o.all;
    edit.removeV1 = v1;
    edit.removeV2 = v2;
    edit.v1InStep = false;  // a frame removed goes from the ID3v2 tag alone; --v1 takes the block
    for (const std::string& f : o.frames) {
        std::string why;
        bool stored = false;
        const std::optional<Key> key = RemovedKey(f, stored, why);
        if (!key) return Misuse("--frame: " + why, &self);
        // The empty value list is what asks for removal, as "KEY=" does in set.
        edit.changes.push_back({*key, {}, false, stored});
    }
    // -1 stands for every type. The dereference relies on SortPictureWords, which leaves in the
    // list just "all" and words that PictureType knows.
    for (const std::string& t : o.pictures) edit.removePictures.push_back(t == "all" ? -1 : *PictureType(t));
    if (!v1 && !v2 && edit.changes.empty() && edit.removePictures.empty())
        return Misuse("name what to remove: --v1, --v2, --all, --frame KEY or --picture", &self);
    // Single frames and pictures need no edit of their own then. They were still checked above, so
    // a bad --frame is refused even beside --v2.
    if (v2) {  // the whole tag goes
        edit.changes.clear();
        edit.removePictures.clear();
    }
    RunStart start;
    StartFiles(self, o.files, 0, DefaultJobs(), start);
    if (!start.ok) return start.status;
    const size_t failed = BeginRun(start.gathered);
    const std::vector<fs::path>& files = start.gathered.files;
    // All jobs share the one edit and write by reference, so neither may change once the run has
    // started.
    return FinishRun(files, start.jobs, [&](size_t i) { return EditFile(files[i], edit, write); }, failed);
}

}  // namespace

Command RemoveCommand(CLI::App& program) {
    Command command{"remove", "remove [--v1] [--v2] [--all] [--frame KEY]... [--picture [TYPE]] FILE|DIR...",
                    "remove tags, frames by key, or pictures", kRemoveHelp};
    CLI::App& app = *AddCommand(program, command);
    // The parser writes into these options after this function has returned, and command.run reads
    // them later still; the copy of the pointer in the lambda keeps them alive.
    const auto o = std::make_shared<Options>();
    AddFileOptions(app, o->files);
    // The name has to match the one AddFileOptions registers, and the lookup has to follow that
    // call.
    o->operands = app.get_option("ARGS");
    AddWriteFlags(app, o->write, false);
    app.add_flag("--v1", o->v1, "remove the ID3v1 tag");
    app.add_flag("--v2", o->v2, "remove the ID3v2 tag");
    app.add_flag("--all", o->all, "remove both");
    // A vector option would otherwise go on taking words, and the files after the key would be
    // read as more keys.
    app.add_option("--frame", o->frames, "remove the frame of KEY")->allow_extra_args(false);
    // Zero or one word for each occurrence, with the words of repeated occurrences all kept. A
    // file name taken by mistake is given back by SortPictureWords.
    o->picture = app.add_option("--picture", o->pictures, "remove the pictures of TYPE, or all")->expected(0, 1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->allow_extra_args(false);
    command.run = [o](const Command& self) { return RunRemove(self, *o); };
    return command;
}

}  // namespace tavrintag
