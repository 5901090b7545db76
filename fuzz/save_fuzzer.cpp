// Takes the input as an MP3 file and saves into it in every way the window can: ID3v2.3
// and ID3v2.4, keeping or discarding the old frames, removing the ID3v2 tag, writing and
// removing the ID3v1 tag. Each save starts from the input again. After each the file is
// checked (savecheck::SaveViolation): a failed save changed nothing, a successful one kept
// every byte behind the old tag, and the file reads again. A successful ID3v2 write is
// saved once more, so that the in-place rewrite of the module's own output is covered too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace savecheck;
    static const std::filesystem::path path = fuzzutil::ScratchDir() / "save.mp3";
    const Bytes input(data, data + size);
    // A few bytes of block buffer make every copy cross many block boundaries.
    std::vector<uint8_t> scratch(size % 7 + 1);
    for (Save s : kAllSaves) {
        SaveRun run = CheckSave(s, input, path, size % 2 ? &scratch : nullptr);
        if (!run.violation.empty()) fuzzutil::Finding(run.violation);
        if (WritesV2(s) && run.outcome.result == Result::True) {
            SaveRun again = CheckSave(s, run.after, path);
            if (!again.violation.empty()) fuzzutil::Finding("second save: " + again.violation);
        }
    }
    return 0;
}
