// Takes the input as an MP3 file and saves into it in every way the window can: ID3v2.3
// and ID3v2.4, keeping or discarding the old frames, removing the ID3v2 tag, writing and
// removing the ID3v1 tag. Each save starts from the input again. After each the file is
// checked (savecheck::SaveViolation): a failed save changed nothing, a successful one kept
// every byte behind the old tag, and the file reads again. The ID3v2.4 write that keeps the
// old frames is saved once more, so that the in-place rewrite of the module's own output,
// which collects the frames it kept before, is covered too. Last, one save runs with one of
// its file operations failing, chosen by the input's hash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_util.h"

namespace {

constexpr savecheck::Save kFailingSaves[] = {savecheck::Save::WriteV23, savecheck::Save::WriteV24Clear,
                                             savecheck::Save::RemoveV2};

// FNV-1a: which operation fails follows every byte of the input.
uint32_t Hash(const savecheck::Bytes& b) {
    uint32_t h = 2166136261u;
    for (uint8_t c : b) h = (h ^ c) * 16777619u;
    return h;
}

// A save works beside the file it replaces; whatever it made there must be gone.
void CheckNothingLeftBehind() {
    for (const auto& entry : std::filesystem::directory_iterator(fuzzutil::ScratchDir())) {
        if (entry.path().filename() == "save.mp3") continue;
        fuzzutil::Finding("a save left " + entry.path().filename().string() + " behind");
    }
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
    const Save failing = kFailingSaves[size % 3];
    int32_t ops = 0;
    CheckSave(failing, input, path, nullptr, [&](mdlID3::FileOp) { return ++ops, true; });
    if (ops > 0) {
        const int32_t fail = int32_t(Hash(input) % uint32_t(ops));
        int32_t seen = 0;
        SaveRun run = CheckSave(failing, input, path, nullptr, [&](mdlID3::FileOp) { return seen++ != fail; });
        if (!run.violation.empty())
            fuzzutil::Finding("file operation " + std::to_string(fail) + " of " + std::to_string(ops) +
                              " failing: " + run.violation);
    }
    CheckNothingLeftBehind();
    return 0;
}
