// Values no ID3v2 frame can hold: refused with the reason before any file is touched, in a
// dry run too, and read no further than a frame could take.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "cli_support.h"

namespace clitest {
namespace {

struct LimitCase {
    std::vector<std::string> args;  // BIG: a sparse 270 MiB text; JPEG: the same as a JPEG picture;
                                    // MIXED: 140 MiB of one-byte characters and one of two bytes
    std::string err;
    bool capped = false;  // run under a 1 GiB address space
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << a << ' ';
}
class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, ValueNoFrameCanHoldIsRefusedBeforeAnyFileIsTouched) {
    const LimitCase& c = GetParam();
    const testutil::TempDir dir;
    const fs::path song = dir / "song.mp3", big = dir / "big.txt", jpeg = dir / "big.jpg", mixed = dir / "mixed.txt";
    MakeMp3(song);
    const testutil::Bytes before = testutil::ReadFile(song);
    // Sparse files: no disk taken, and a refusal by size reads none of them.
    testutil::WriteFile(jpeg, {0xFF, 0xD8, 0xFF, 0xE0});
    fs::resize_file(jpeg, 270u << 20);
    testutil::WriteFile(big, {});
    fs::resize_file(big, 270u << 20);
    testutil::WriteFile(mixed, {});
    fs::resize_file(mixed, 140u << 20);
    std::ofstream(mixed, std::ios::binary | std::ios::app) << "\xc4\x81";  // U+0101: ID3v2.3 takes the whole value as UTF-16

    std::vector<std::string> args = {TAVRIN_TAG};
    if (c.capped) args = {"/usr/bin/prlimit", "--as=" + std::to_string(1u << 30), "--", TAVRIN_TAG};
    for (std::string a : c.args) {
        for (const auto& [name, path] : {std::pair{"BIG", big}, {"JPEG", jpeg}, {"MIXED", mixed}, {"FILE", song}})
            if (const size_t at = a.find(name); at != std::string::npos) a.replace(at, std::strlen(name), path.string());
        args.push_back(a);
    }
    const Ran ran = clitest::Run(args, dir.path());
    EXPECT_EQ(ran.status, 2) << ran.err;
    EXPECT_EQ(ran.err.rfind("tavrin-tag: ", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(testutil::ReadFile(song), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Limits,
    ::testing::Values(
        LimitCase{{"set", "--dry-run", "title=@BIG", "FILE"}, "big.txt holds 283115520 bytes, more than an ID3v2 frame can hold (268435445 bytes)"},
        LimitCase{{"set", "--dry-run", "--picture", "JPEG", "FILE"}, "big.jpg holds 283115520 bytes"},
        LimitCase{{"set", "--picture", "JPEG", "FILE"}, "--picture: "},
        LimitCase{{"set", "--dry-run", "--v2.3", "title=@MIXED", "FILE"},
                  "title: the value takes 293601287 bytes in ID3v2.3, more than an ID3v2 frame can hold"},
        LimitCase{{"set", "lyrics=@/dev/zero", "FILE"}, "lyrics=@/dev/zero: /dev/zero gives more than an ID3v2 frame can hold", true},
        LimitCase{{"set", "title=@/proc/self/mem", "FILE"}, "the value cannot be read: /proc/self/mem: input/output error"}));

}  // namespace
}  // namespace clitest
