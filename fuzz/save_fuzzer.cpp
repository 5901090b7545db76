// Takes the input as an MP3 file and saves into it in every way the window can: ID3v2.3
// and ID3v2.4, keeping or discarding the old frames, removing the ID3v2 tag, writing and
// removing the ID3v1 tag. Each save starts from the input again. After each the file is
// checked (savecheck::SaveViolation): a failed save changed nothing, a successful one kept
// every byte behind the old tag, ReadID3v2 gives the record's values back without a fault,
// and the file reads again. The ID3v2.4 write that keeps the old frames is saved once more,
// so that the in-place rewrite of the module's own output, which collects the frames it
// kept before, is covered too. Last, one save runs with one of its file operations failing,
// chosen by the input's hash, and the moves inside the file that a save falls back to where
// the folder refuses a new file are driven directly.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "fuzz_util.h"
#include "mdlID3/file.h"
#include "mdlID3/id3v2_write.h"
#include "mdlID3/save.h"

namespace {

constexpr savecheck::Save kFailingSaves[] = {savecheck::Save::WriteV23, savecheck::Save::WriteV24Clear,
                                             savecheck::Save::RemoveV2, savecheck::Save::WriteV1,
                                             savecheck::Save::RemoveV1};

// A save works beside the file it replaces; whatever it made there must be gone.
void CheckNothingLeftBehind() {
    for (const auto& entry : std::filesystem::directory_iterator(fuzzutil::ScratchDir())) {
        if (entry.path().filename() == "save.mp3") continue;
        fuzzutil::Finding("a save left " + entry.path().filename().string() + " behind");
    }
}

// The moves a save falls back to when the folder refuses a new file: the data moves inside
// the file, here in blocks of one to seven bytes. They answer to the rules of the saves
// they stand in for.
void MoveInsideTheFile(const savecheck::Bytes& input, const std::filesystem::path& path) {
    using namespace savecheck;
    const std::optional<int64_t> lead = LeadingSize(path);
    if (!lead || *lead > int64_t(input.size())) return;  // the saves refuse such a file before moving
    // A save takes an appended tag out of such a file as well, which the bare move does not.
    if (*lead == 0 && AppendedRange(input).first != input.size()) return;
    const int32_t oldSize = int32_t(*lead), fileSize = int32_t(input.size());
    std::vector<uint8_t> block(input.size() % 7 + 1);
    SaveRun grow = CheckCall(Save::WriteV24Clear, input, path, [&] {
        return Run([&] {
            auto file = mdlID3::File::OpenReadWrite(path);
            if (!file) return false;
            const std::vector<uint8_t> tag = mdlID3::BuildTag({}, SaveRecord(), 1, oldSize);
            if (int64_t(tag.size()) == oldSize) return file->WriteAt(0, tag);
            return mdlID3::GrowInsideFile(*file, tag, oldSize, fileSize, block);
        });
    });
    if (!grow.violation.empty()) fuzzutil::Finding("growing inside the file: " + grow.violation);
    SaveRun cut = CheckCall(Save::RemoveV2, input, path, [&] {
        return Run([&] {
            auto file = mdlID3::File::OpenReadWrite(path);
            if (!file) return false;
            return oldSize == 0 || mdlID3::CutInsideFile(*file, oldSize, fileSize, block);
        });
    });
    if (!cut.violation.empty()) fuzzutil::Finding("cutting inside the file: " + cut.violation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace savecheck;
    static const std::filesystem::path path = fuzzutil::ScratchDir() / "save.mp3";
    const Bytes input(data, data + size);
    // A block buffer of a few bytes makes every copy cross many block boundaries; larger
    // files get a few kilobytes, so that a run is not spent on system calls.
    std::vector<uint8_t> scratch(size % 7 + (size < 2048 ? 1 : 4096));
    for (Save s : kAllSaves) {
        const bool block = size % 2 && (s == Save::WriteV24 || s == Save::RemoveV2);
        SaveRun run = CheckSave(s, input, path, block ? &scratch : nullptr);
        if (!run.violation.empty()) fuzzutil::Finding(run.violation);
        CheckNothingLeftBehind();
        if (s == Save::WriteV24 && run.outcome.result == Result::True) {
            SaveRun again = CheckSave(s, run.after, path);
            if (!again.violation.empty()) fuzzutil::Finding("second save: " + again.violation);
        }
    }

    // One more save, with one of its file operations failing as a full disk or a failing
    // device would make it fail: the file is then the old one or the new one, never a mix.
    const Save failing = kFailingSaves[size % std::size(kFailingSaves)];
    int32_t ops = 0;
    CheckSave(failing, input, path, nullptr, [&](mdlID3::FileOp) { return ++ops, true; });
    if (ops > 0) {
        const int32_t fail = int32_t(fuzzutil::Hash(input.data(), input.size()) % uint32_t(ops));
        int32_t seen = 0;
        SaveRun run = CheckSave(failing, input, path, nullptr, [&](mdlID3::FileOp) { return seen++ != fail; });
        if (!run.violation.empty())
            fuzzutil::Finding("file operation " + std::to_string(fail) + " of " + std::to_string(ops) +
                              " failing: " + run.violation);
    }
    CheckNothingLeftBehind();

    savecheck::WriteBytes(path, input);
    MoveInsideTheFile(input, path);
    return 0;
}
