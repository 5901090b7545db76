// tavrin-tag: shows and changes the ID3 tags of many MP3 files at once.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <vector>

#include "batch.h"
#include "command.h"

namespace {

using namespace tavrintag;

std::string CommandList(const std::vector<Command>& commands) {
    std::string list;
    for (const Command& c : commands) list += (list.empty() ? "" : ", ") + c.name;
    return list;
}

int RunCommand(int argc, char** argv) {
    CLI::App program{"Shows and changes the ID3 tags of MP3 files, many at once.", kProgram};
    std::vector<Command> commands;
    for (const auto make : {ShowCommand, SetCommand, RemoveCommand, CopyCommand, RenameCommand, TagFromNameCommand,
                            ExtractPictureCommand, ConvertCommand})
        commands.push_back(make(program));
    // The program's own --help is the whole account; an unknown word is told by name below.
    bool version = false;
    program.add_flag("--version", version, "the program's name and version");
    program.require_subcommand(0, 1);
    program.allow_extras();
    try {
        program.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        if (!program.get_subcommands().empty()) return program.exit(e);
        std::fputs(ProgramHelp(commands).c_str(), stdout);
        return kAllDone;
    } catch (const CLI::ParseError& e) {
        for (const Command& c : commands)
            if (c.app->parsed()) return Misuse(e.what(), &c);
        return Misuse(e.what());
    }
    for (const Command& c : commands)
        if (c.app->parsed()) return c.run(c);
    if (version) return std::printf("%s (Tavrin MP3 Tagger) %s\n", kProgram, TAGGER_VERSION), kAllDone;
    const std::vector<std::string> words = program.remaining();
    if (words.empty()) return Misuse("name a command: " + CommandList(commands));
    if (!words[0].empty() && words[0][0] == '-') return Misuse("name a command before the options: " + CommandList(commands));
    return Misuse("unknown command '" + words[0] + "'; the commands are: " + CommandList(commands));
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
