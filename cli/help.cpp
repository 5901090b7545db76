// The program's --help, which help2man makes the manual page from: the commands with their
// parts, and what they share.
#include <algorithm>
#include <string>

#include "command.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/keys.h"
#include "tagnames/text.h"

namespace tavrintag {
namespace {

// One name a line, as help2man makes a list of them for the manual page.
std::string KeyNamesHelp() {
    // Built from the same table of names that the program offers through EverydayNames, so a name
    // added there shows up here without an edit to the help text.
    std::string help;
    for (const NamedKey& n : EverydayNames()) {
        std::string name = "  " + std::string(n.Name);
        // The key starts at column 30, or two spaces after a name too long for that. A five-letter
        // name is 7 characters with its indent and is padded to 30; one of 29 letters is 31 and is
        // padded to 33, so name and key stay apart.
        name.resize(std::max<size_t>(name.size() + 2, 30), ' ');
        help += name + ToUtf8(n.Key) + "\n";
    }
    return help;
}

// A raw string goes out exactly as typed, with its indents and line breaks, and the break right
// after the opening parenthesis gives the blank line that parts this section from the command
// list. Ranges and defaults such as 1 to 1024 jobs are typed by hand here, so a change of an
// option's behaviour needs a change of this text as well.
constexpr const char* kShared = R"(
Options of every command:
  -r, --recursive       a folder gives the .mp3 files of its sub-folders too
  --files-from FILE     more names, one a line ('-': standard input)
  -0, --null            the names of --files-from end with a NUL byte (find -print0)
  -j, --jobs N          files done at once, 1 to 1024 (default: one per processor)

Options of the commands that write (set, remove, copy, tag-from-name, convert):
  --dry-run             print each file's keys, old and new value, and change nothing
  --force-writable      write a file without its owner's write permission (as root too)
  --v2.3, --v2.4        write that version of ID3v2 (default: the tag's own; 2.3 for a
                        file without one and for a 2.2 tag)
  --leave-v1            (not remove) leave the ID3v1 block as it is; by default, where
                        a file has one, the fields it holds follow the changes

)";

// The text has to end with the "Everyday names:" heading, because ProgramHelp appends the
// generated list straight after it. Anything added below that heading would land between it and
// its list.
constexpr const char* kKeys = R"(
Keys:
  A key names a frame as mutagen, Picard and beets do: TIT2, TXXX:DESCRIPTION,
  COMM:DESCRIPTION:LANGUAGE, USLT:DESCRIPTION:LANGUAGE, WXXX:DESCRIPTION, UFID:OWNER,
  PRIV:OWNER, POPM:EMAIL (a rating), PCNT (a play count), or any text (T...) or link
  (W...) frame; remove --frame takes any key as show prints it (GEOB:DESCRIPTION ...).
  Everyday names stand for keys (case ignored); comment is only the comment with an
  empty description. A TXXX key that the file spells in another case alone names the
  file's frame; where the file holds several such spellings, it is refused with them.

Everyday names:
)";

// The examples as a shell shows them: help2man keeps such lines as they are in the manual
// page's EXAMPLES, so they are written here alone.
constexpr const char* kRest = R"(
Values:
  Dates are YYYY, YYYY-MM, YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] (written as TYER, TDAT and
  TIME in ID3v2.3, as TDRC in 2.4); year is YYYY; track and disc are N or N/COUNT; bpm
  and length are whole numbers; compilation is 1 or 0; a genre is a name, a number, or
  references such as (17), written "(17)Rock" in ID3v2.3 and "Rock" in 2.4. A rating
  (POPM:EMAIL) is 0 to 255 or stars N/5 (1/5 to 5/5 stored as 1, 64, 128, 196, 255),
  a play count after a comma (4/5,12; without one the count it had stays); PCNT is a
  whole number. A bad value is refused before any file is changed.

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
  A value that cannot be written is the command line's fault wherever it is given: it
  ends the run with 2 before any file is changed, from KEY=VALUE and --from-json alike.

Examples:
  $ tavrin-tag show ~/Music/album
  $ tavrin-tag show --json -r ~/Music > library.jsonl
  $ tavrin-tag set artist='The Band' date=1999-05-03 track=3/12 song.mp3
  $ tavrin-tag set artist=One artist=Two --v2.4 song.mp3
  $ tavrin-tag set 'TXXX:MusicBrainz Album Id=0a1b2c3d' comment='a note' song.mp3
  $ tavrin-tag set lyrics=@lyrics.txt song.mp3
  $ tavrin-tag set --picture cover.jpg -r ~/Music/album
  $ tavrin-tag set --from-json library.jsonl
  $ tavrin-tag set 'POPM:me@example.org=4/5' PCNT=12 song.mp3
  $ tavrin-tag remove --frame POPM:me@example.org --frame PCNT song.mp3
  $ tavrin-tag remove --frame COMM:iTunNORM:eng --picture back song.mp3
  $ tavrin-tag copy --keys album,albumartist,date first.mp3 ~/Music/album
  $ tavrin-tag convert --v2.4 -r ~/Music
  $ tavrin-tag rename '%{albumartist|artist}/%{album}/%{track:02} %{title}' -r ~/Music
  $ tavrin-tag tag-from-name '%{artist}/%{album}/%{track} %{title}' -r ~/Music
  $ tavrin-tag extract-picture -o ~/covers/ song.mp3
  $ find . -name '*.mp3' -print0 | tavrin-tag remove --v1 --files-from - -0
)";

}  // namespace

// Puts fixed sections and generated ones together in a set order and returns the whole text;
// printing is left to the caller. The order of the vector is the order in which commands are
// listed and, further down, in which their own parts appear.
std::string ProgramHelp(const std::vector<Command>& commands) {
    std::string help = "Usage: tavrin-tag COMMAND [OPTIONS] FILE|DIR...\n"
                       "Shows and changes the ID3 tags of MP3 files, many at once.\n\nCommands:\n";
    // Two lines for each command: the usage indented by two, then the summary by six. For
    // extract-picture the second reads "write a picture of the tag to a file".
    for (const Command& c : commands) help += "  " + c.usage + "\n      " + c.summary + "\n";
    help += kShared;
    // A second pass over the same commands, so that the short list stays together at the top and
    // the details follow the shared options. A command with an empty help text has its usage and
    // summary as its only entry.
    for (const Command& c : commands)
        if (!c.help.empty()) help += c.help;
    help += kKeys;
    // Has to stand between kKeys, which ends with the heading of this list, and kRest, whose
    // leading line break closes the list with a blank line before "Values:".
    help += KeyNamesHelp();
    help += kRest;
    return help;
}

}  // namespace tavrintag
