// Kept frames: the frames of an old tag that the record does not model, carried by the
// writer into the new tag.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.h"
#include "mdlID3.h"

namespace mdlID3 {

// How a kept frame's content is stored. A compressed or encrypted frame cannot be read,
// but it is kept as stored (unsynchronisation undone) so that a save does not lose it; so
// is the group a frame belongs to.
struct KeptFormat {
    bool Compressed = false;
    int32_t DecompressedSize = 0;  // from the v2.3 header field or the v2.4 data length indicator
    bool Encrypted = false;
    uint8_t EncryptionMethod = 0;
    // Status flags as the three bits abc: a discard the frame when the tag is altered,
    // b discard it when the file is altered, c read only (v2.3 %abc00000, v2.4 %0abc0000).
    uint8_t Status = 0;
    // The major version of the tag the frame was read from; 0 for a frame the writer made.
    uint8_t Version = 0;
    // Grouping identity (v2.3 %00k00000, v2.4 %0h000000): the frame belongs with the other
    // frames of its group byte, kept as stored whatever else changes.
    bool Grouped = false;
    uint8_t Group = 0;
};
inline constexpr uint8_t kDiscardOnTagAlter = 0x04;

struct KeptFrame {
    Text ID;                    // as read, then its v2.3 form once upgraded
    int32_t Size = 0;           // the content bytes that are written, at least 1 (a stand-in: 0)
    std::vector<uint8_t> Data;  // at least Size bytes
    KeptFormat Format;
    // Which frame of the tag this is (KeyOf): set when the frame enters a list, and again
    // by every conversion that renames or rebuilds it.
    Text Key;
    // A listing holds only the start of a picture, up to its data: the content's size as
    // stored is then this, and Data and Size are the start alone. 0 for a whole frame.
    int32_t StoredSize = 0;
    // The row of the frame table (a GetV2Field index) whose field reads its value from
    // this frame, as ReadID3v2 would; -1 for none.
    int32_t Fills = -1;
};

// Appends a copy of the frame content (at least one byte) to list and brings it to its v2.3
// form; empty content is not appended.
void AddKeptFrame(std::vector<KeptFrame>& list, Text id, ByteView content, const KeptFormat& format = {});
// Appends a stand-in for a frame the collecting walk does not carry (no content, bytes the
// file lacks, a size no 32-bit integer holds) but that a field is read from (Fills): only
// its upgraded identifier and its place in the list, no content (Size 0). It holds the
// field's place for the writer and is written as nothing.
void AddStandIn(std::vector<KeptFrame>& list, const Text& id);
inline bool IsStandIn(const KeptFrame& frame) { return frame.Size == 0; }

// Converts one frame in place: v2.2 PIC and LNK layouts, and the identifier upgraded (v2.2
// names, iTunes' TCP/TST/TSA/TSP/TS2/TSC among them; TDOR and TIPL held as TORY and IPLS).
// A TDOR keeps its whole timestamp: v2.3 output cuts it to the year.
void UpgradeKeptFrame(KeptFrame& frame);

// A compressed frame's plain content (zlib: ID3v2.3 4.1.3, ID3v2.4 4.1.2), at most limit
// bytes of it; whole when the content ended within them. Nothing for a frame that is not
// compressed, one also encrypted, and data zlib does not take.
struct PlainContent {
    std::vector<uint8_t> bytes;
    bool whole = false;
};
std::optional<PlainContent> Decompress(const KeptFrame& frame, size_t limit);
// What a compressed frame's key and picture type are read from: the start of its content,
// so that a forged stream never makes a read hold more than this.
inline constexpr size_t kPlainHead = 64 << 10;

// The frame's key: FrameKeyOf its identifier and content (a compressed frame's decompressed),
// or the identifier alone for an encrypted frame, whose content cannot be read, and for a
// compressed one whose key does not lie within kPlainHead decompressed bytes.
Text KeyOf(const KeptFrame& frame);

// True for an identifier a v2.3/v2.4 tag can carry: four characters A-Z or 0-9. A v2.2
// name with no four-character form is none, and is never written.
bool IsWritableFrameID(const Text& id);

// Brings frames held in their v2.3 form (as the kept list holds them) to the form of the
// output version, in place and in order. Stand-ins and encrypted frames are left as they
// are, and so are compressed ones unless the version needs their content changed (v2.3:
// strings in UTF-8 or UTF-16 without mark): those are decompressed and written plain.
//   v2.3: UTF-8 and UTF-16BE strings re-encoded, in SYLT and USER too (single bytes when
//   they fit, else UTF-16 with a byte-order mark); v2.4 text lists joined with "/" (a list
//   of an older tag stays one); TDRC split into TYER, TDAT and TIME (of the year a reader
//   shows, the last TYER or TDRC: dates of another year go); TIPL and TMCL merged into one
//   IPLS; TDOR (held as TORY) cut to its year.
//   v2.4: TYER with TDAT and TIME joined into one TDRC; TORY and IPLS renamed TDOR and TIPL.
// A text of an older tag loses the terminators it ends in beyond its last string's own
// (they are no list items). A text frame the output version lacks (v2.3: TDEN, TDRL, TDTG,
// TMOO, TPRO, TSST; v2.4: TRDA, TSIZ and what is left of TYER, TDAT and TIME) goes into a
// TXXX named after it (TMOO: "MOOD", as Picard names it; the others by their identifier),
// in the place of an old TXXX of that name; a TXXX named by an identifier becomes its frame
// again in a tag of the frame's version that holds none (TXXX:MOOD, which other programs
// write in v2.4 too, stays). Other frames the output version does not know (RVAD, EQUA,
// RVA2, ASPI ...) are kept as they are.
void ConvertForVersion(std::vector<KeptFrame>& frames, int32_t version);

// The other key under which a tag of major version major (3, 4) holds the frame of key, one
// ConvertForVersion carries in a TXXX: in v2.3 "TXXX:MOOD" for "TMOO" and the other way
// round, in both "TXXX:TDRL" for "TDRL" and the other way round; "" for any other key.
Text CounterpartKey(const Text& key, int32_t major);

}  // namespace mdlID3
