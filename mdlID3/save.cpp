#include "save.h"

#include <algorithm>
#include <optional>

#include "id3v2_read.h"
#include "id3v2_write.h"

namespace mdlID3 {

namespace {

// Block for moving the audio when the caller gives none.
constexpr int64_t kDefaultBlock = int64_t{1} << 20;

// The block through which the audio is copied: the caller's buffer, else one of our own
// no larger than what there is to copy.
class Block {
public:
    Block(uint8_t* scratch, int32_t scratchSize, int64_t toCopy) {
        if (scratch && scratchSize > 0) {
            bytes_ = MutableBytes(scratch, static_cast<size_t>(scratchSize));
        } else {
            own_.resize(static_cast<size_t>(std::clamp<int64_t>(toCopy, 1, kDefaultBlock)));
            bytes_ = own_;
        }
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    MutableBytes bytes() const { return bytes_; }

private:
    std::vector<uint8_t> own_;
    MutableBytes bytes_;
};

// The file as the writer and remover find it: its size, and the leading tag's size, which
// must lie within it or the audio's place is unknown.
struct Measured {
    int32_t fileSize = 0;
    int32_t oldSize = 0;
};

std::optional<Measured> Measure(const File& file) {
    const int64_t size = file.Size();
    if (size < 0) return std::nullopt;
    Measured m;
    m.fileSize = Checked(size);
    m.oldSize = LeadingTagSize(file, 0);
    if (file.HadReadError() || m.oldSize > m.fileSize) return std::nullopt;
    return m;
}

}  // namespace

bool GrowInsideFile(File& file, ByteView tag, int32_t oldSize, int32_t fileSize, MutableBytes block) {
    const int32_t newSize = Checked(static_cast<int64_t>(tag.size()));
    const int32_t remainder = CheckedSub(fileSize, oldSize);
    const int32_t newEnd = CheckedAdd(newSize, remainder);
    return file.SetEnd(newEnd) && MoveRange(file, oldSize, newSize, remainder, block) && file.Sync() &&
           file.WriteAt(0, tag) && file.Sync();
}

bool CutInsideFile(File& file, int32_t oldSize, int32_t fileSize, MutableBytes block) {
    const int32_t remainder = CheckedSub(fileSize, oldSize);
    return MoveRange(file, oldSize, 0, remainder, block) && file.SetEnd(remainder) && file.Sync();
}

bool WriteTag(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
              bool makeWritable, const WriteOptions& options, Report* why) {
    uint8_t* scratch = options.Scratch;
    const int32_t scratchSize = options.ScratchSize;
    if (makeWritable) MakeWritable(path);
    std::optional<File> file = File::OpenReadWrite(path);
    if (!file) return false;
    const std::optional<Measured> m = Measure(*file);
    if (!m) return false;
    std::vector<uint8_t> tag;
    Report report;
    if (!ComposeTag(*file, m->oldSize, record, version, clearOld, options, tag, report)) {
        if (why != nullptr) *why = report;
        return false;
    }
    const int32_t newSize = Checked(static_cast<int64_t>(tag.size()));
    if (newSize == m->oldSize) return file->WriteAt(0, tag) && file->Sync();

    const int32_t remainder = m->fileSize - m->oldSize;
    CheckedAdd(newSize, remainder);  // the new file must stay within what the module handles
    Block block(scratch, scratchSize, remainder);
    switch (ReplaceFile(path, *file, tag, m->oldSize, remainder, block.bytes())) {
        case ReplaceResult::Done: return true;
        case ReplaceResult::Failed: return false;
        case ReplaceResult::FolderRefused: break;
    }
    return GrowInsideFile(*file, tag, m->oldSize, m->fileSize, block.bytes());
}

namespace {

bool RemoveTag(const std::filesystem::path& path, bool makeWritable, uint8_t* scratch, int32_t scratchSize) {
    if (makeWritable) MakeWritable(path);
    std::optional<File> file = File::OpenReadWrite(path);
    if (!file) return false;
    const std::optional<Measured> m = Measure(*file);
    if (!m) return false;
    if (m->oldSize == 0) return true;

    const int32_t remainder = m->fileSize - m->oldSize;
    Block block(scratch, scratchSize, remainder);
    switch (ReplaceFile(path, *file, ByteView(), m->oldSize, remainder, block.bytes())) {
        case ReplaceResult::Done: return true;
        case ReplaceResult::Failed: return false;
        case ReplaceResult::FolderRefused: break;
    }
    return CutInsideFile(*file, m->oldSize, m->fileSize, block.bytes());
}

}  // namespace

// A read that fails before anything is written is a save that did not happen, not a fault.
bool WriteID3v2(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
                bool makeWritable, uint8_t* scratch, int32_t scratchSize) {
    try {
        WriteOptions options;
        options.Scratch = scratch;
        options.ScratchSize = scratchSize;
        return WriteTag(path, record, version, clearOld, makeWritable, options);
    } catch (const ReadFault&) {
        return false;
    }
}

bool RemoveID3v2(const std::filesystem::path& path, bool makeWritable, uint8_t* scratch, int32_t scratchSize) {
    try {
        return RemoveTag(path, makeWritable, scratch, scratchSize);
    } catch (const ReadFault&) {
        return false;
    }
}

}  // namespace mdlID3
