// Opens the input as a file the way the window does: the ID3v1 tag, the ID3v2 tags, the
// MPEG audio, each step on its own. Faults are allowed outcomes; a read past a buffer, any
// other exception, undefined behaviour or a wrong file size is a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path path = fuzzutil::ScratchDir() / "input.mp3";
    savecheck::WriteBytes(path, data, size);
    const savecheck::Reads reads = savecheck::ReadAll(path);
    if (std::string v = savecheck::ReadViolation(reads, size); !v.empty()) fuzzutil::Finding(v);
    return 0;
}
