// extract-picture: a picture of each file's tag written to a file of its own.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "command.h"
#include "commands.h"
#include "images.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/keys.h"

namespace tavrintag {

namespace fs = std::filesystem;
using mdlID3::Report;

namespace {

// Writes bytes to a new file of that name; with replace, over the file there, through a new
// file and a rename so that the old one stays whole until the new one is.
std::string Lowered(int error) {
    // The reason is put after a colon in the failure line, so "File exists" becomes "file exists".
    // The cast to unsigned char is needed because tolower is undefined for a negative char.
    std::string s = std::error_code(error, std::generic_category()).message();
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

// True only when all bytes are written and flushed and, with replace, the rename is done;
// otherwise why holds the system's reason.
bool WriteNew(const fs::path& target, const std::vector<uint8_t>& data, bool replace, std::string& why) {
    // The temporary lies beside the target, so the rename stays within one folder and swaps the
    // name in one step.
    const fs::path temporary = replace ? fs::path(target.string() + ".tavrin-tag-new") : target;
    // O_EXCL refuses a name that exists, even a dangling link. The early return leaves that file
    // alone, since this call did not create it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = Lowered(errno);
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The error is taken before close, which may change errno. Flushing comes before the rename,
    // so a failed flush leaves the old file under its name.
    const int error = done < data.size() ? (errno != 0 ? errno : EIO) : ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (error == 0 && replace && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
    if (error == 0 && !replace) return true;
    // With error 0 here it was the rename that failed; its errno is read before unlink can change
    // it.
    why = Lowered(error != 0 ? error : errno);
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

// An empty named means no prefix before the picture's name. A dry run makes the same choice of
// picture and target, and the same refusal of an existing file, as a real one, and stops just
// before WriteNew.
Outcome ExtractPicture(const fs::path& path, const PictureOptions& options, const std::string& named) {
    Outcome outcome;
    mdlID3::FileTags tags;
    Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report, mdlID3::ReadOptions{.Pictures = true})) {
        outcome.failure = mdlID3::Describe(report);
        return outcome;
    }
    const mdlID3::Picture* picked = nullptr;
    const int wantedType = options.type.value_or(3);
    for (const mdlID3::Frame& f : tags.Tag.Frames)
        if (f.Kind == mdlID3::FrameKind::Picture && f.Image.Type == wantedType && !picked) picked = &f.Image;
    if (!picked && !options.type)
        for (const mdlID3::Frame& f : tags.Tag.Frames)
            if (f.Kind == mdlID3::FrameKind::Picture && !picked) picked = &f.Image;
    if (!picked) {
        outcome.failure = options.type ? "no picture of the type " + PictureTypeName(*options.type) : "no picture";
        return outcome;
    }
    // The bytes count before the tag's own label: a PNG labelled image/jpeg gets .png. The label
    // decides only when the signature is unknown, and one such as image/jpg then gives .bin.
    std::string mime = ImageMime(picked->Data);
    if (mime.empty()) mime = picked->MimeType;
    const std::string extension = mime == "image/png" ? ".png" : mime == "image/jpeg" ? ".jpg" : ".bin";
    fs::path target = options.output;
    std::error_code ec;
    if (target.empty() || options.outputIsFolder) {
        const fs::path folder = target.empty() ? path.parent_path() : target;
        // An error here is not reported by itself; the open in WriteNew then fails and gives the
        // reason.
        if (!options.dryRun && !folder.empty()) fs::create_directories(folder, ec);
        target = folder / ((named.empty() ? "" : named + "-") + PictureFileStem(picked->Type) + extension);
    }
    // symlink_status looks at the link itself, so a dangling link counts as existing too.
    if (fs::exists(fs::symlink_status(target, ec))) {
        // The same picture is there already, as for the other songs of an album.
        std::vector<uint8_t> there;
        if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == picked->Data.size()) {
            const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                there.resize(picked->Data.size());
                const ssize_t n = ::read(fd, there.data(), there.size());
                ::close(fd);
                // A short or failed read counts as another picture and goes on to the force check.
                // A match is a success without a write, even with force.
                if (n == static_cast<ssize_t>(there.size()) && there == picked->Data) {
                    if (options.dryRun) outcome.out = path.string() + "\n  " + target.string() + ": holds this picture already\n";
                    return outcome;
                }
            }
        }
        if (!options.force) {
            outcome.failure = target.string() + " exists (--force replaces it)";
            return outcome;
        }
    }
    if (options.dryRun) {
        outcome.out = path.string() + "\n  " + PictureTypeName(picked->Type) + " (" + std::to_string(picked->Data.size()) +
                      " bytes) -> " + target.string() + "\n";
        return outcome;
    }
    std::string why;
    // Replacing is asked for only if something is there now. Otherwise the exclusive open turns a
    // file that appears meanwhile into a failure instead of overwriting it.
    if (!WriteNew(target, picked->Data, options.force && fs::exists(fs::symlink_status(target, ec)), why))
        outcome.failure = target.string() + " could not be written: " + why;
    else
        outcome.out = target.string() + "\n";
    return outcome;
}

}  // namespace tavrintag

namespace tavrintag {
namespace {

constexpr const char* kExtractHelp = R"(
extract-picture:
  --type TYPE           the picture of TYPE (default: the front cover, else the first)
  -o FILE|DIR           where to write it (default: the song's folder), as cover.jpg,
                        back.png, picture-N.jpg in a folder; --force replaces a file
                        that holds another picture
)";

struct Options {
    FileOptions files;
    std::string type, output;
    bool force = false, dryRun = false;
};

// Where several files' pictures go into one folder, each is named after its file, so that
// none takes another's place and the names do not depend on which file is done first; two
// files of one name there are told apart by a number, in the order they were named.
std::vector<std::string> NamesInFolders(const std::vector<fs::path>& files, const PictureOptions& extract) {
    std::vector<std::string> names(files.size());
    if (!extract.output.empty() && !extract.outputIsFolder) return names;
    std::map<fs::path, size_t> perFolder;
    std::vector<fs::path> folders;
    for (const fs::path& f : files) {
        std::error_code ec;
        // Made canonical so that two spellings of one folder share one count; weakly_canonical
        // also accepts a folder that does not exist yet.
        const fs::path folder = fs::weakly_canonical(fs::absolute(extract.output.empty() ? f.parent_path() : extract.output, ec), ec);
        folders.push_back(folder);
        ++perFolder[folder];
    }
    std::set<std::pair<fs::path, std::string>> taken;
    for (size_t i = 0; i < files.size(); ++i) {
        if (perFolder[folders[i]] < 2) continue;
        const std::string stem = files[i].stem().string();
        std::string name = stem;
        // The insert fails while the name is taken in that folder. Two files song.mp3 and then a
        // song-2.mp3, all bound for one folder, become song, song-2 and song-2-2.
        for (int n = 2; !taken.insert({folders[i], name}).second; ++n) name = stem + "-" + std::to_string(n);
        names[i] = name;
    }
    return names;
}

int RunExtract(const Command& self, const Options& o) {
    PictureOptions extract;
    if (!o.type.empty()) {
        extract.type = PictureType(o.type);
        if (!extract.type) return Misuse("--type: no such picture type: " + o.type, &self);
    }
    extract.output = o.output;
    std::error_code ec;
    // A trailing slash means a folder even before it exists; without one, a name that is not yet a
    // folder is taken as a file's.
    extract.outputIsFolder = !o.output.empty() && (o.output.back() == '/' || fs::is_directory(o.output, ec));
    extract.force = o.force;
    extract.dryRun = o.dryRun;
    RunStart start;
    StartFiles(self, o.files, 0, DefaultJobs(), start);
    if (!start.ok) return start.status;
    const std::vector<fs::path>& files = start.gathered.files;
    // Checked after gathering, since a single folder argument may give many files.
    if (!extract.output.empty() && !extract.outputIsFolder && files.size() > 1)
        return Misuse("-o FILE takes the picture of one file; name a folder (ending with /) for several", &self);
    const std::vector<std::string> names = NamesInFolders(files, extract);
    const size_t failed = BeginRun(start.gathered);
    return FinishRun(files, start.jobs, [&](size_t i) { return ExtractPicture(files[i], extract, names[i]); }, failed);
}

}  // namespace

Command ExtractPictureCommand(CLI::App& program) {
    Command command{"extract-picture", "extract-picture [--type TYPE] [-o FILE|DIR] [--force] FILE|DIR...",
                    "write a picture of the tag to a file", kExtractHelp};
    CLI::App& app = *AddCommand(program, command);
    // The parser fills these fields through references after this function has returned; the
    // pointer copied into run keeps them alive until the command is done.
    const auto o = std::make_shared<Options>();
    AddFileOptions(app, o->files);
    app.add_option("--type", o->type, "the picture of TYPE (default: the front cover, else the first)");
    app.add_option("-o,--output", o->output, "the file or folder to write to");
    app.add_flag("--force", o->force, "replace a file that holds another picture");
    app.add_flag("--dry-run", o->dryRun, "print where each picture would go, write nothing");
    command.run = [o](const Command& self) { return RunExtract(self, *o); };
    return command;
}

}  // namespace tavrintag
