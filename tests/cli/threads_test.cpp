// The module on many threads at once, each on files of its own, does exactly what it does on
// one thread: the same bytes written, the same records read.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "cli_support.h"
#include "mdlID3/mdlID3.h"

namespace clitest {
namespace {

constexpr int kFiles = 48;
constexpr int kThreads = 8;

// Everything the readers give for a file, as one text to compare.
std::string Reading(const fs::path& file) {
    std::wostringstream out;
    mdlID3::ID3v1Tag v1;
    mdlID3::ID3v2Tag v2;
    mdlID3::MpegInfo info;
    out << mdlID3::ReadID3v1(file, v1) << v1.Title << L'|' << v1.Genre << L'|';
    out << mdlID3::ReadID3v2(file, v2);
    for (int32_t index = 0;; ++index) {
        mdlID3::Text id, value;
        mdlID3::GetV2Field(index, v2, id, value);
        if (id.empty()) break;
        out << L'|' << id << L'=' << value;
    }
    out << mdlID3::ReadMpegInfo(file, info) << info.Version << info.Bitrate << info.Duration << info.FileSize;
    std::vector<mdlID3::ID3v2Frame> frames;
    mdlID3::ReadID3v2Frames(file, frames);
    for (const auto& f : frames) out << L'|' << f.ID << f.Description << f.Size;
    std::vector<mdlID3::Picture> pictures;
    mdlID3::ReadPictures(file, pictures);
    for (const auto& p : pictures) out << L'|' << p.Data.size();
    const std::wstring text = out.str();
    return std::string(text.begin(), text.end());  // compared, never shown: the narrowing is harmless
}

// One file's work: rewrite its tags with values of its own (the kept frames carried over),
// then read everything back.
std::string Work(const fs::path& file, int i) {
    mdlID3::ID3v2Tag v2;
    mdlID3::ReadID3v2(file, v2);
    v2.Title = L"Title " + std::to_wstring(i);
    v2.Genre = i % 2 ? L"Rock" : L"(17)";
    if (i % 3 == 0) v2.Lyrics = std::wstring(static_cast<size_t>(500 * i), L'x');  // a tag that outgrows its room
    mdlID3::Report report;
    if (!mdlID3::WriteID3v2Ex(file, v2, i % 2, false, false, mdlID3::WriteOptions{}, report))
        return "write failed: " + mdlID3::Describe(report);
    mdlID3::ID3v1Tag v1{L"Artist", L"Album", L"T" + std::to_wstring(i), L"2001", L"Jazz", L"", L"3"};
    if (i % 4 == 0) mdlID3::RemoveID3v1(file, false);
    else mdlID3::WriteID3v1(file, v1, false);
    return Reading(file);
}

TEST(Threads, ManyThreadsOnDifferentFilesGiveTheSingleThreadResults) {
    const testutil::TempDir dir;
    const fs::path seed = dir / "seed.mp3";
    MakeMp3(seed);
    MutagenTag(seed, 3,
               {{"text", {{"TIT2", "Seed"}, {"TPE1", "Artist"}, {"TXXX", "x"}}}, {"picture", true}, {"priv", true}},
               dir.path());
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "many");
    for (int i = 0; i < kFiles; ++i) {
        fs::copy_file(seed, dir / "one" / (std::to_string(i) + ".mp3"));
        fs::copy_file(seed, dir / "many" / (std::to_string(i) + ".mp3"));
    }

    std::vector<std::string> alone(kFiles), together(kFiles);
    for (int i = 0; i < kFiles; ++i) alone[i] = Work(dir / "one" / (std::to_string(i) + ".mp3"), i);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round)  // the second round reads and rewrites what the first wrote
                for (int i = t; i < kFiles; i += kThreads)
                    together[i] = Work(dir / "many" / (std::to_string(i) + ".mp3"), i);
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kFiles; ++i) alone[i] = Work(dir / "one" / (std::to_string(i) + ".mp3"), i);

    for (int i = 0; i < kFiles; ++i) {
        const std::string name = std::to_string(i) + ".mp3";
        EXPECT_EQ(together[i], alone[i]) << name;
        EXPECT_EQ(testutil::ReadFile(dir / "many" / name), testutil::ReadFile(dir / "one" / name)) << name;
    }
}

}  // namespace
}  // namespace clitest
