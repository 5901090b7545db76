// What a save must do to any file, however damaged: shared by the hostile-input tests and
// the save fuzz target, so that both hold the module to the same rules.
//
// A save that fails (false, or a fault) leaves the file byte for byte as it was. A save that
// succeeds changes only the tag it is about: every byte behind the old leading ID3v2 tag is
// still there, in order, right behind the new tag; an ID3v1 save touches only the last 128
// bytes. Afterwards the file reads again without anything worse than a fault.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "mdlID3/file.h"
#include "mdlID3/id3v2_read.h"
#include "mdlID3/tag_location.h"
#include "mdlID3/mdlID3.h"

namespace savecheck {

using Bytes = std::vector<uint8_t>;

// How a module call ended. Other is never allowed: an out_of_range from a ByteView (a read
// past a buffer that a check should have caught) or any exception the module does not own.
enum class Result { True, False, Fault, BadAlloc, Other };

inline const char* Name(Result r) {
    switch (r) {
        case Result::True: return "true";
        case Result::False: return "false";
        case Result::Fault: return "fault";
        case Result::BadAlloc: return "bad_alloc";
        case Result::Other: return "other exception";
    }
    return "?";
}

struct Outcome {
    Result result = Result::False;
    std::string what;  // the exception's type and message
};

template <class F>
Outcome Run(F&& call) {
    try {
        return {call() ? Result::True : Result::False, {}};
    } catch (const mdlID3::Fault& e) {
        return {Result::Fault, e.what()};
    } catch (const std::bad_alloc& e) {
        return {Result::BadAlloc, e.what()};
    } catch (const std::out_of_range& e) {
        return {Result::Other, std::string("std::out_of_range: ") + e.what()};
    } catch (const std::exception& e) {
        return {Result::Other, std::string(typeid(e).name()) + ": " + e.what()};
    }
}

inline bool Allowed(const Outcome& o) { return o.result != Result::Other; }

// ---- files -------------------------------------------------------------------------------

inline void WriteBytes(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            throw std::system_error(errno, std::generic_category(), "write " + path.string());
        }
        done += size_t(n);
    }
    ::close(fd);
}
inline void WriteBytes(const std::filesystem::path& path, const Bytes& b) { WriteBytes(path, b.data(), b.size()); }

inline Bytes ReadBytes(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
    Bytes out;
    uint8_t block[65536];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) {
            ::close(fd);
            throw std::system_error(errno, std::generic_category(), "read " + path.string());
        }
        if (n == 0) break;
        out.insert(out.end(), block, block + n);
    }
    ::close(fd);
    return out;
}

// The bytes of the ID3v2 tag at the start of the file as the module measures them (0: none);
// nullopt when measuring is itself a fault (a size field the plain form cannot hold).
inline std::optional<int64_t> LeadingSize(const std::filesystem::path& path) {
    auto file = mdlID3::File::OpenRead(path);
    if (!file) return std::nullopt;
    try {
        return mdlID3::LeadingTagSize(*file, 0);
    } catch (const mdlID3::Fault&) {
        return std::nullopt;
    }
}

inline bool HasV1(const Bytes& b) {
    return b.size() >= 128 && b[b.size() - 128] == 'T' && b[b.size() - 127] == 'A' && b[b.size() - 126] == 'G';
}

// Where a whole appended tag stands, found through its footer in front of an ID3v1 block as
// the module finds it: its header at the start the footer names, alike but for the signature.
// {n, n} for none.
inline std::pair<size_t, size_t> AppendedRange(const Bytes& b) {
    const size_t n = b.size();
    const std::pair<size_t, size_t> none{n, n};
    int64_t e = int64_t(n) - 10;
    if (n >= 128 && b[n - 128] == 'T' && b[n - 127] == 'A' && b[n - 126] == 'G') e = int64_t(n) - 138;
    if (e < 0) e = 0;
    if (size_t(e) + 10 > n || b[size_t(e)] != '3' || b[size_t(e) + 1] != 'D' || b[size_t(e) + 2] != 'I') return none;
    const uint8_t* z = b.data() + e + 6;
    const bool synchsafe = (z[0] | z[1] | z[2] | z[3]) < 0x80;
    if (!synchsafe && z[0] >= 0x80) return none;
    const int64_t size = synchsafe ? (int64_t(z[0]) << 21 | z[1] << 14 | z[2] << 7 | z[3])
                                   : (int64_t(z[0]) << 24 | z[1] << 16 | z[2] << 8 | z[3]);
    const int64_t start = e - size - 10;
    if (start < 0) return none;
    const uint8_t* h = b.data() + start;
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || !std::equal(h + 3, h + 10, b.data() + e + 3)) return none;
    return {size_t(start), size_t(e) + 10};
}

// The same as the place of a whole appended tag, for callers that ask whether there is one.
struct Appended {
    size_t start = 0, end = 0;
};
inline std::optional<Appended> AppendedTag(const Bytes& b) {
    const auto [start, end] = AppendedRange(b);
    if (start == b.size()) return std::nullopt;
    return Appended{start, end};
}

inline bool SameRange(const Bytes& a, size_t aFrom, const Bytes& b, size_t bFrom, size_t n) {
    return aFrom <= a.size() && n <= a.size() - aFrom && bFrom <= b.size() && n <= b.size() - bFrom &&
           std::equal(a.begin() + aFrom, a.begin() + aFrom + n, b.begin() + bFrom);
}

// ---- saves -------------------------------------------------------------------------------

enum class Save { WriteV23, WriteV23Clear, WriteV24, WriteV24Clear, RemoveV2, WriteV1, RemoveV1 };
inline constexpr Save kAllSaves[] = {Save::WriteV23, Save::WriteV23Clear, Save::WriteV24, Save::WriteV24Clear,
                                     Save::RemoveV2, Save::WriteV1, Save::RemoveV1};

inline const char* Name(Save s) {
    switch (s) {
        case Save::WriteV23: return "WriteID3v2(2.3)";
        case Save::WriteV23Clear: return "WriteID3v2(2.3, clear)";
        case Save::WriteV24: return "WriteID3v2(2.4)";
        case Save::WriteV24Clear: return "WriteID3v2(2.4, clear)";
        case Save::RemoveV2: return "RemoveID3v2";
        case Save::WriteV1: return "WriteID3v1";
        case Save::RemoveV1: return "RemoveID3v1";
    }
    return "?";
}

inline bool WritesV2(Save s) {
    return s == Save::WriteV23 || s == Save::WriteV23Clear || s == Save::WriteV24 || s == Save::WriteV24Clear;
}
inline int32_t V2Version(Save s) { return s == Save::WriteV24 || s == Save::WriteV24Clear ? 1 : 0; }

// The values every save writes. The ID3v2 title holds characters outside Latin-1 so that it
// travels in a Unicode encoding; the ID3v1 fields fit their 30 bytes.
inline mdlID3::ID3v2Tag SaveRecord() {
    mdlID3::ID3v2Tag r;
    r.Title = L"T\u00EFtle \u2603";
    r.Artist = L"Artist";
    r.Genre = L"Rock";
    r.Comment = L"Note";
    return r;
}
inline mdlID3::ID3v1Tag SaveV1Record() {
    mdlID3::ID3v1Tag t;
    t.Title = L"Title";
    t.Artist = L"Artist";
    t.Track = L"7";
    t.Genre = L"Rock";
    return t;
}

// Runs one save on path. scratch (may be empty) is handed to the ID3v2 operations.
inline Outcome RunSave(Save s, const std::filesystem::path& path, std::vector<uint8_t>* scratch = nullptr) {
    uint8_t* sp = scratch && !scratch->empty() ? scratch->data() : nullptr;
    const int32_t sn = sp ? int32_t(scratch->size()) : 0;
    switch (s) {
        case Save::WriteV23:
        case Save::WriteV24:
            return Run([&] { return mdlID3::WriteID3v2(path, SaveRecord(), V2Version(s), false, true, sp, sn); });
        case Save::WriteV23Clear:
        case Save::WriteV24Clear:
            return Run([&] { return mdlID3::WriteID3v2(path, SaveRecord(), V2Version(s), true, true, sp, sn); });
        case Save::RemoveV2: return Run([&] { return mdlID3::RemoveID3v2(path, true, sp, sn); });
        case Save::WriteV1: return Run([&] { return mdlID3::WriteID3v1(path, SaveV1Record(), true); });
        case Save::RemoveV1: return Run([&] { return mdlID3::RemoveID3v1(path, true); });
    }
    return {};
}

// What the three reads of an opened file gave.
struct Reads {
    Outcome v1, v2, mpeg;
    mdlID3::ID3v1Tag v1Tag;
    mdlID3::ID3v2Tag v2Tag;
    mdlID3::MpegInfo info;
};

// Opens the file as the window does: each read on its own, a fault ending only that read.
inline Reads ReadAll(const std::filesystem::path& path) {
    Reads r;
    r.v1 = Run([&] { return mdlID3::ReadID3v1(path, r.v1Tag); });
    r.v2 = Run([&] { return mdlID3::ReadID3v2(path, r.v2Tag); });
    r.mpeg = Run([&] { return mdlID3::ReadMpegInfo(path, r.info); });
    return r;
}

// Empty when the reads of a file of size bytes broke no rule, else what went wrong.
inline std::string ReadViolation(const Reads& r, size_t size) {
    for (const Outcome* o : {&r.v1, &r.v2, &r.mpeg})
        if (!Allowed(*o)) return std::string("a read threw ") + o->what;
    if (r.mpeg.result != Result::Fault && size >= 4 && r.info.FileSize != int64_t(size))
        return "ReadMpegInfo gave FileSize " + std::to_string(r.info.FileSize) + " for " + std::to_string(size) +
               " bytes";
    return {};
}

// Empty when save s, which ended in outcome and turned before into after, broke no rule;
// else what went wrong. reread, when given, is the reading of after.
//
// oldOrNew: the save ran into a failing file operation. It may then fail although the new
// file is already in place (a flush that fails after the rename), so a failed save must
// leave either the old file or a complete new one. A new file refused on the way (its mode
// could not be set) makes the save change the file where it stands, which leaves a tag
// appended at the end where it is once its frames moved to the front.
inline std::string SaveViolation(Save s, const Bytes& before, std::optional<int64_t> oldLead, const Outcome& outcome,
                                 const Bytes& after, std::optional<int64_t> newLead, const Reads* reread,
                                 bool oldOrNew = false, bool appendedMayStay = false) {
    appendedMayStay |= oldOrNew;
    const std::string op = Name(s);
    if (!Allowed(outcome)) return op + " threw " + outcome.what;
    if (outcome.result != Result::True) {
        if (after == before) return {};
        if (!oldOrNew) return op + " gave " + Name(outcome.result) + " but changed the file";
        const std::string asNew =
            SaveViolation(s, before, oldLead, {Result::True, {}}, after, newLead, reread, false, appendedMayStay);
        if (!asNew.empty()) return op + " gave " + Name(outcome.result) + " and left neither the old nor the new file: " + asNew;
        return {};
    }
    const size_t n = before.size();
    if (WritesV2(s)) {
        if (!oldLead) return op + " succeeded although the old tag's size is a fault";
        if (*oldLead > int64_t(n)) return op + " succeeded although the old tag is larger than the file";
        if (!newLead || *newLead < 10) return op + " left no measurable tag at the start";
        const size_t oldSize = size_t(*oldLead), newSize = size_t(*newLead);
        if (after.size() < 6 || after[3] != (V2Version(s) ? 4 : 3) || after[5] != 0)
            return op + " wrote a tag header of the wrong version or with flags";
        if (newSize < oldSize) return op + " made the tag smaller";
        if (newSize > oldSize && (newSize - 10) % 2048 != 0) return op + " grew the tag to a size off the 2048 grid";
        // A whole tag appended at the end moves into the new one. Behind a tag at the start,
        // one whose frames cannot all be read stays, and so does a footer that is the leading
        // tag's own.
        auto [cutFrom, cutTo] = AppendedRange(before);
        if (cutFrom < oldSize) cutFrom = cutTo = n;
        if ((appendedMayStay || oldSize > 0) && after.size() == newSize + n - oldSize) cutFrom = cutTo = n;
        const size_t rest = n - oldSize - (cutTo - cutFrom);
        if (after.size() != newSize + rest) return op + " left a file of the wrong length";
        if (!SameRange(after, newSize, before, oldSize, cutFrom - oldSize) ||
            !SameRange(after, newSize + (cutFrom - oldSize), before, cutTo, n - cutTo))
            return op + " changed the bytes behind the old tag";
        if (reread) {
            if (reread->v2.result != Result::True)
                return op + " wrote a tag that reads as " + Name(reread->v2.result) + " " + reread->v2.what;
            // The record's frames stand first in the new tag and no kept frame carries their
            // identifiers, so each of its values reads back as written, in either version.
            const mdlID3::ID3v2Tag want = SaveRecord();
            const mdlID3::ID3v2Tag& got = reread->v2Tag;
            if (got.Title != want.Title || got.Artist != want.Artist || got.Genre != want.Genre ||
                got.Comment != want.Comment)
                return op + " wrote a tag whose values do not read back";
        }
    } else if (s == Save::RemoveV2) {
        if (!oldLead) return op + " succeeded although the old tag's size is a fault";
        if (*oldLead > int64_t(n)) return op + " succeeded although the old tag is larger than the file";
        const size_t oldSize = size_t(*oldLead);
        if (after.size() != n - oldSize || !SameRange(after, 0, before, oldSize, n - oldSize))
            return op + " did not leave exactly the bytes behind the old tag";
    } else if (s == Save::WriteV1) {
        // Bytes "TAG" that a leading tag within the file holds are that tag's, not a block:
        // the new block goes behind them.
        const bool tagsOwn = oldLead && *oldLead <= int64_t(n) && int64_t(n) - 128 < *oldLead;
        const size_t keep = HasV1(before) && !tagsOwn ? n - 128 : n;
        if (after.size() != keep + 128) return op + " left a file of the wrong length";
        if (!SameRange(after, 0, before, 0, keep)) return op + " changed bytes in front of the ID3v1 block";
        if (!HasV1(after)) return op + " wrote no TAG block";
        if (reread && (reread->v1.result != Result::True || reread->v1Tag.Title != SaveV1Record().Title))
            return op + " wrote a block that does not read back";
    } else if (s == Save::RemoveV1) {
        const bool tagsOwn = oldLead && *oldLead <= int64_t(n) && int64_t(n) - 128 < *oldLead;
        const size_t keep = HasV1(before) && !tagsOwn ? n - 128 : n;
        if (after.size() != keep || !SameRange(after, 0, before, 0, keep))
            return op + " did not leave exactly the bytes in front of the ID3v1 block";
    }
    return {};
}

struct SaveRun {
    Outcome outcome;
    Bytes after;
    std::string violation;  // empty: every rule held
};

// Puts input into the file at path, lets call change it as save s would, and checks the
// result and the file by the rules of s.
template <class Call>
SaveRun CheckCall(Save s, const Bytes& input, const std::filesystem::path& path, Call&& call, bool oldOrNew = false) {
    WriteBytes(path, input);
    SaveRun run;
    const std::optional<int64_t> oldLead = LeadingSize(path);
    run.outcome = call();
    run.after = ReadBytes(path);
    const std::optional<int64_t> newLead = LeadingSize(path);
    const Reads reread = ReadAll(path);
    run.violation = SaveViolation(s, input, oldLead, run.outcome, run.after, newLead, &reread, oldOrNew);
    if (run.violation.empty()) {
        const std::string r = ReadViolation(reread, run.after.size());
        if (!r.empty()) run.violation = std::string("after ") + Name(s) + ": " + r;
    }
    return run;
}

// Puts input into the file at path, runs save s on it and checks the result and the file.
// hook, when given, is the file layer's hook during the save (and only then).
inline SaveRun CheckSave(Save s, const Bytes& input, const std::filesystem::path& path,
                         std::vector<uint8_t>* scratch = nullptr, mdlID3::FileHook hook = {}) {
    const bool hooked = static_cast<bool>(hook);
    return CheckCall(
        s, input, path,
        [&] {
            mdlID3::SetFileHook(std::move(hook));
            const Outcome o = RunSave(s, path, scratch);
            mdlID3::SetFileHook({});
            return o;
        },
        hooked);
}

}  // namespace savecheck
