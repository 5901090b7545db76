// Takes the input as an MP3 file and saves into it in every way the window can: ID3v2.3
// and ID3v2.4, keeping or discarding the old frames, removing the ID3v2 tag, writing and
// removing the ID3v1 tag. Each save starts from the input again. After each the file is
// checked (savecheck::SaveViolation): a failed save changed nothing, a successful one kept
// every byte behind the old tag, and the file reads again. The ID3v2.4 write that keeps the
// old frames is saved once more, so that the in-place rewrite of the module's own output,
// which collects the frames it kept before, is covered too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_util.h"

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
        if (s == Save::WriteV24 && run.outcome.result == Result::True) {
            SaveRun again = CheckSave(s, run.after, path);
            if (!again.violation.empty()) fuzzutil::Finding("second save: " + again.violation);
        }
    }
    return 0;
}
