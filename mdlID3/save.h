// Saving: the ways a file is changed to carry a new ID3v2 tag, or to lose its old one, and
// what every save of a file does before and after.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "file.h"
#include "frame_iter.h"
#include "kept_frames.h"
#include "mdlID3.h"

namespace mdlID3 {

// The file a save changes, found once: its folder held open, its name there, the file open
// and locked, and its status as found once the lock was held.
struct SaveTarget {
    std::optional<Folder> folder;
    std::string name;
    std::optional<File> file;
    struct stat found {};
};

// Resolves path once, opens its folder and the file in it and takes the file's lock. With
// options->CheckStamp the file must still have options->Expected. The report says why not.
Report OpenSaveTarget(const std::filesystem::path& path, bool makeWritable, const WriteOptions* options,
                      SaveTarget& target);
// Done while the name still means the file found and the file is as found (size and
// modification time); ChangedByOther when another program changed or replaced it.
Report CheckUnchanged(const SaveTarget& target);
// Removes what killed saves of the file left beside it under its hidden names (see NewFile),
// each only when its bytes prove it a save's new file for this one: the hidden name looked
// up directly, the spare ones, through a listing of the folder, only when something else
// stands under the hidden name. Done under the file's lock, which every save holds while its
// new file has such a name.
void RemoveLeftovers(const SaveTarget& target);

// What a write in place takes from the file, for the save to give back after it: the kernel
// clears the set-user-id bit, and the set-group-id bit of a file its group may run or of a
// writer outside the group, on a write by a process without CAP_FSETID; and it removes the
// file's capabilities on every write and truncation, whoever makes it.
struct InPlaceIdentity {
    bool restoreMode = false;
    mode_t mode = 0;
    std::optional<std::vector<uint8_t>> capability;
};
// Before the first write in place: what to give back, or the refusal (IdentityNotKept) when
// this process could not give it back.
Report PrepareInPlace(SaveTarget& target, InPlaceIdentity& identity);
// After the last write, whatever its outcome done: gives it back and flushes that; done
// unless it cannot be given back.
Report RestoreInPlace(File& file, const InPlaceIdentity& identity, Report done);
// A save refused, nothing changed, because the file would lose what (in words) that this
// process cannot give it again.
Report IdentityNotKept(std::string what);

// Writes bytes over the file at offset and flushes; a failed write is put back from old (the
// bytes that stood there). On a copy-on-write file system a write over more than one page
// first asks for room for the write and its undo.
Report WriteOver(File& file, int64_t offset, ByteView bytes, ByteView old, bool flush = true);

// The report for a system call that failed with error.
Report ReportOfErrno(int error);
FileStamp StampOf(const struct stat& st);

// The fall-backs for a folder that refuses a new file: the data moves inside the file.
// Growing reserves the new length first and writes the remainder to its new place, and
// flushes it, before the tag. A failure puts the file back as it was (false); a kill midway
// leaves it mixed, which no program can undo. On a copy-on-write file system, where the
// reserve does not cover writes over bytes the file holds, each first asks for room for the
// move and its undo, and declines (NoSpace) before the first write without it.
bool GrowInsideFile(File& file, ByteView tag, int32_t oldSize, int32_t fileSize, MutableBytes block);
bool CutInsideFile(File& file, int32_t oldSize, int32_t fileSize, MutableBytes block);
Report GrowInsideFileReport(File& file, ByteView tag, int32_t oldSize, int32_t fileSize, MutableBytes block);
Report CutInsideFileReport(File& file, int32_t oldSize, int32_t fileSize, MutableBytes block);

// The report of a tag that claims more bytes than the file holds.
Report TagPastEnd(int64_t claimed, int64_t available);

// What the pinned operations ask of a save beyond a SaveRequest.
struct SaveExtras {
    bool emptyTag = false;     // a tag is written even where it holds no frame and none stood before
    bool leadingOnly = false;  // a removal takes the tag at the start only, never an appended one
    // The pinned ID3v1 calls: the block of any file changes, the leading tag left as it stands
    // whatever its header claims.
    bool v1OfAnyFile = false;
};
// The frames of the new tag in the kept list's form (not yet converted for the version): the
// old frames with the request's record, pictures and changes applied, as every save makes
// them. BadRequest for a change that cannot be written.
Report NewFrames(std::vector<KeptFrame> old, const SaveRequest& request, std::vector<KeptFrame>& frames);

// A read that fails before anything is written is a save that did not happen, not a fault.
template <class Save>
bool Reporting(Report& report, Save&& save) {
    try {
        report = save();
    } catch (const ReadFault&) {
        report = {Status::IOError, EIO};
    } catch (const std::exception&) {
        report = {Status::Fault, 0};
        throw;
    }
    return Succeeded(report);
}

// The save of a request on a target already open and locked (OpenSaveTarget).
Report SaveOnTarget(SaveTarget& target, const SaveRequest& request, const SaveExtras& extras);

// The save request's core: one open, one lock, one stamp check; the report says how it went.
// Throws on a fault.
Report SaveCore(const std::filesystem::path& path, const SaveRequest& request, const SaveExtras& extras);

// WriteID3v2 and RemoveID3v2 with the companions' options, filling report; true when the
// file holds what was asked (Succeeded(report)).
bool WriteTag(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
              bool makeWritable, const WriteOptions& options, Report& report);
bool RemoveTag(const std::filesystem::path& path, bool makeWritable, const WriteOptions& options, Report& report);
// As the ID3v1 operations, filling report: save requests of the ID3v1 block alone, through
// the save core's one open, lock and checks.
bool WriteV1Tag(const std::filesystem::path& path, const ID3v1Tag& tag, bool makeWritable, Report& report);
bool RemoveV1Tag(const std::filesystem::path& path, bool makeWritable, Report& report);

}  // namespace mdlID3
