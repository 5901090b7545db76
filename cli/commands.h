// The commands, each as the work done on one file, and the edit the writing ones share.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/keys.h"

namespace tavrintag {

struct ShowOptions {
    bool json = false;
};
Outcome ShowFile(const std::filesystem::path& path, const ShowOptions& options);

// One key set to its values (several make a list) or, without values, removed.
struct Change {
    Key key;
    std::vector<Text> values;
    // The key names the frame as a file does (copied or imported from one): it is taken as it
    // is, not looked up as an everyday name in the file it is set in.
    bool exact = false;
    // A removal of a frame that no text sets (POPM, PCNT, GEOB ...): by its key as stored.
    bool stored = false;
};

// What a writing command asks of one file.
struct Edit {
    std::vector<Change> changes;
    bool v1FromChanges = false;             // the ID3v1 block takes the changes, made where there is none
    bool v1InStep = true;                   // a file's ID3v1 block takes the changes of the fields it has
    std::optional<mdlID3::ID3v1Tag> v1;     // the ID3v1 block as a whole
    bool removeV1 = false, removeV2 = false;
    std::vector<int32_t> removePictures;    // picture types; -1 every picture
    std::shared_ptr<const std::vector<mdlID3::Picture>> pictures;  // each replaces those of its type
    int version = -1;                       // 0 ID3v2.3, 1 ID3v2.4, -1 the tag's own (2.3 for none or 2.2)
    std::optional<mdlID3::FileStamp> stamp; // of the read the edit was planned on (set --from-json)
    std::vector<std::string> notes;         // said when the file is done ("POPM not copied")
    bool removal = false;                   // remove's: a failure says what could not be removed
};

struct WriteOptions {
    bool dryRun = false;         // print each key's old and new value, change nothing
    bool forceWritable = false;  // write a file without its owner's write permission all the same
    int version = -1;            // as Edit::version, for every file
    bool v1InStep = true;        // as Edit::v1InStep, for every file
};
Outcome EditFile(const std::filesystem::path& path, const Edit& edit, const WriteOptions& options);
// The sizes first: a value no frame can hold is refused before its form is looked at; then
// the module's refusal of a change, given before any file is touched: the rules of a field
// do not depend on the file it is set in. "" when every change can be made.
std::string CheckChanges(const std::vector<Change>& changes, std::span<const int> versions);

// The values a frame holds as a change would give them: text and links by their strings,
// an owner's data by its characters where it is UTF-8.
std::optional<std::vector<Text>> ValuesOf(const mdlID3::Frame& f);
bool EqualsIgnoringCase(const Text& a, const Text& b);

// copy: the edit that gives a file the tags of source (every key, or those named).
struct CopyPlan {
    Edit edit;
    std::string failure;
};
CopyPlan PlanCopy(const std::filesystem::path& source, const std::vector<Key>& keys);

// set --from-json: the edit that makes the file hold what one line of show --json says;
// failure names what cannot be taken (a bad value).
struct ImportPlan {
    Edit edit;
    std::string failure;
    bool badValue = false;  // the line asks for a value that cannot be written
};
ImportPlan PlanImport(const std::filesystem::path& path, const std::string& line);
// The file a line of show --json names: "file_bytes" where it is there, else "file".
bool ImportedFile(const std::string& line, std::filesystem::path& path, std::string& why);

struct PictureOptions {
    std::optional<int> type;  // nothing: the front cover, else the first picture
    std::filesystem::path output;
    bool outputIsFolder = false;
    bool force = false;
    bool dryRun = false;
};
// named: the name the picture takes in a folder before its type and extension ("01 Song"
// gives "01 Song-cover.jpg"); "" for the type's alone ("cover.jpg").
Outcome ExtractPicture(const std::filesystem::path& path, const PictureOptions& options, const std::string& named = {});

// rename: the new name from the tags by the pattern, within root.
struct RenameOptions {
    std::string pattern;
    bool dryRun = false;
};
Outcome RenameFile(const std::filesystem::path& path, const std::filesystem::path& root, const RenameOptions& options);

// tag-from-name: the keys the pattern finds in the path; failure when the path does not fit.
struct NamePlan {
    std::vector<Change> changes;
    std::string failure;
};
NamePlan KeysFromName(const std::filesystem::path& path, const std::string& pattern);

}  // namespace tavrintag
