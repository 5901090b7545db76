// A byte buffer put in a file and read as a tag: by the parser at one offset, by the
// collecting walk at one offset, or by the whole reading call that finds the tags of a file.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "mdlID3/file.h"
#include "mdlID3/id3v2_read.h"
#include "mdlID3/kept_frames.h"
#include "mdlID3/mdlID3.h"
#include "test_util.h"

namespace testutil {

struct Parsed {
    int32_t next = -1;
    mdlID3::ID3v2Tag record;
};

// Runs the parser over a file holding bytes, on a record that starts as before.
inline Parsed Parse(const Bytes& bytes, const mdlID3::ID3v2Tag& before = {}, int32_t offset = 0) {
    TempDir dir;
    WriteFile(dir / "tag.mp3", bytes);
    std::optional<mdlID3::File> file = mdlID3::File::OpenRead(dir / "tag.mp3");
    EXPECT_TRUE(file.has_value());
    Parsed p;
    p.record = before;
    if (file) p.next = mdlID3::ParseID3v2Tag(*file, offset, p.record);
    return p;
}

struct CollectedTag {
    int32_t next = -1;
    std::vector<mdlID3::KeptFrame> frames;
};

// Runs the collecting walk over a file holding bytes, into a list of its own.
inline CollectedTag CollectBytes(const Bytes& bytes, int32_t offset = 0) {
    TempDir dir;
    WriteFile(dir / "tag.mp3", bytes);
    std::optional<mdlID3::File> file = mdlID3::File::OpenRead(dir / "tag.mp3");
    EXPECT_TRUE(file.has_value());
    CollectedTag c;
    mdlID3::TagOutcome outcome;
    if (file) c.next = mdlID3::CollectTag(*file, offset, c.frames, outcome);
    return c;
}

struct Read {
    bool found;
    mdlID3::ID3v2Tag record;
};

// Reads the tags of a file holding bytes into a record that starts as before.
inline Read ReadBytes(const Bytes& bytes, const mdlID3::ID3v2Tag& before = {}) {
    TempDir dir;
    WriteFile(dir / "a.mp3", bytes);
    Read r{false, before};
    r.found = mdlID3::ReadID3v2(dir / "a.mp3", r.record);
    return r;
}

}  // namespace testutil
