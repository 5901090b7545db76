// The layout of each frame kind's content, declared once: the decoder, the field writer,
// the kept-frame conversions, the version conversion and the frame list all read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bytes.h"
#include "mdlID3.h"

namespace mdlID3 {

// The parts a frame's content is made of, in the order they stand.
enum class Part : uint8_t {
    Encoding,     // one byte: the text encoding of the strings behind it
    Language,     // three bytes, ISO-639-2
    Latin1,       // single bytes ended by one zero byte: a MIME type, an owner
    Byte,         // one byte: a picture type
    Description,  // a string in the frame's encoding, ended by its terminator
    Strings,      // the rest: strings in the frame's encoding, separated by terminators
    Url,          // the rest: single bytes
    Binary,       // the rest, as stored
    Synced,       // the rest: strings in the frame's encoding, each ended by its terminator and
                  // followed by a four-byte time stamp
};

enum class Kind : uint8_t { Text, UserText, Comment, Url, UserUrl, People, Picture, Object, Owner, Synced, Terms, Rating, Counter };

struct FrameLayout {
    Kind kind;
    std::span<const Part> parts;
    bool list;   // its strings form a list: read joined with "/", and so written for v2.3
    bool keyed;  // told apart from other frames of its identifier by description (and language)
};

// The layout by a frame's v2.3/v2.4 identifier, or by a v2.2 one ("TT2", "COM") and the
// misspelt "COM "; nullptr for a kind whose content the module does not take apart.
const FrameLayout* LayoutOf(const Text& id);

// The layout the version conversion re-encodes a frame's strings by: LayoutOf's, and those
// of SYLT and USER, whose content nothing else takes apart.
const FrameLayout* ConversionLayoutOf(const Text& id);

// A frame's content cut along its layout: one view per part, terminators left out.
struct FrameParts {
    const FrameLayout* layout = nullptr;
    int32_t encoding = 0;         // 0 for a layout without an encoding byte
    std::array<ByteView, 6> part{};
    bool stringsTerminated = false;  // the Strings part ended with a terminator

    // The view of the first part of this kind (empty when the layout has none).
    ByteView Of(Part p) const;
    // The description of a keyed frame, the owner of UFID/PRIV, the description of APIC
    // and GEOB, the rater's e-mail of POPM, as text; "" for kinds without one.
    Text Description() const;
    // COMM and USLT: the three language bytes as text; "" for other kinds.
    Text Language() const;
};
FrameParts SplitFrame(const FrameLayout& layout, ByteView content);

// What tells a frame apart from the other frames of its tag, in the form mutagen and
// Picard give it: TXXX, WXXX, APIC and GEOB "<id>:<description>", COMM and USLT
// "<id>:<description>:<language>" (the three language bytes as stored, one character a
// byte), UFID and PRIV "<id>:<owner>", POPM "<id>:<e-mail>", any other frame its
// identifier alone. id in the
// kept list's naming (v2.3, or a v2.4 name); content readable (neither compressed nor
// encrypted: such a frame is told apart by its identifier alone).
Text FrameKeyOf(const Text& id, ByteView content);

// True when the frame's first Description part holds no character (or the layout has
// none); looks only at the bytes in front of it and its first character, as the reading
// walk asks it of every COMM, USLT, TXXX and WXXX frame.
bool HasEmptyDescription(const FrameLayout& layout, ByteView content);

// The strings of a Strings part; the terminators that end the list are dropped.
std::vector<Text> StringsOf(ByteView strings, int32_t encoding);

// The bytes at the end of a Strings part that hold only empty strings behind the last
// one: terminators a writer padded with ("1\0\0"), which a v2.4 reader takes for empty list
// items. 0 when there are none.
size_t EmptyStringsAtEnd(ByteView strings, int32_t encoding);

// The one text a field takes from a frame's content: the value of its Strings or Url
// part, a list joined with "/". "" when the layout has neither.
Text FieldTextOf(const FrameParts& parts);

// The content of a field frame: the value (written as one string), with description and
// language where the layout has them, in encoding (a URL is single bytes whatever it says).
std::vector<uint8_t> ComposeFieldContent(const FrameLayout& layout, int32_t encoding, const Text& value,
                                         const Text& description, ByteView language);

// The content again with every string in encoding, a list joined with "/" when joinLists.
// Parts that are no strings are copied as they stand.
std::vector<uint8_t> Reencode(const FrameParts& parts, int32_t encoding, bool joinLists);

// The encoding that v2.3 (which knows no UTF-8) writes these strings in: single bytes when
// they fit, else UTF-16 with a byte-order mark.
int32_t V23EncodingFor(const std::vector<Text>& strings);

// The play counter of POPM and PCNT: big-endian, four bytes or more. Nothing for none (a
// POPM may leave it out) and for one past 64 bits.
std::optional<uint64_t> CounterOf(ByteView counter);
// The counter as a writer stores it: four bytes, more where the number needs them.
void PutCounter(std::vector<uint8_t>& out, uint64_t count);

// A rating as a change gives it: 0 to 255 as stored, or stars "N/5", 0/5 none and 1/5 to
// 5/5 as Windows Media Player stores them (1, 64, 128, 196, 255). Nothing for anything else.
std::optional<uint8_t> RatingOfText(const Text& text);
// A play count as a change gives it: decimal digits, within 64 bits.
std::optional<uint64_t> CountOfText(const Text& text);

// Every string of the frame (descriptions and values), as stored.
std::vector<Text> AllStrings(const FrameParts& parts);

}  // namespace mdlID3
