// Tag primitives: bytes <-> text, the size integers of ID3v2, unsynchronisation, the
// frame-identifier test, and numeric text.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.h"
#include "mdlID3.h"

namespace mdlID3 {

// ID3v2 text encodings, as stored in the first byte of a text frame.
enum : int32_t { kLatin1 = 0, kUtf16Bom = 1, kUtf16BE = 2, kUtf8 = 3 };

// Decodes tag bytes into text. Encoding 0 (and ID3v1) is Windows-1252; 1 is UTF-16 by its
// byte-order mark (none: little-endian); 2 UTF-16 big-endian; 3 UTF-8; any other gives "".
// Ill-formed sequences give U+FFFD; a trailing odd byte of UTF-16 is dropped. With
// stopAtNul the text ends at the encoding's terminator. Carriage returns are dropped and a
// line feed reads as CR LF.
Text BytesToText(ByteView bytes, int32_t encoding, bool stopAtNul);

// The characters of one stored string exactly as they stand, line ends included, for
// re-encoding a string in another encoding; no terminator is looked for.
Text DecodeStoredText(ByteView bytes, int32_t encoding);

// Single-byte (Windows-1252) form of text: at most maxChars characters (<= 0: all), a
// character the code page lacks stored as '?', then a zero byte when addTerminator.
// Returns the number of bytes written; dest must have room (checked).
int32_t TextToBytes(const Text& text, int32_t maxChars, MutableBytes dest, bool addTerminator);
std::vector<uint8_t> TextToBytes(const Text& text, int32_t maxChars, bool addTerminator);

// The bytes of text in an ID3v2 encoding, without terminator: 0 Windows-1252, 1 UTF-16
// little-endian with its byte-order mark FF FE, 2 UTF-16 big-endian, 3 UTF-8.
std::vector<uint8_t> EncodeText(const Text& text, int32_t encoding);
// The size of the terminator of an encoding: 2 for UTF-16 (1, 2), else 1.
int32_t TerminatorSize(int32_t encoding);

// The number of bytes of the terminated string at the start of bytes, terminator included
// (all of bytes when it has none). The terminator is sought in the raw bytes: one zero
// byte, or for encodings 1 and 2 a zero two-byte unit at an even offset.
size_t TerminatedLength(ByteView bytes, int32_t encoding);

// True when every character lies in U+0000..U+007F or U+00A0..U+00FF, the characters
// that mean the same in ISO-8859-1 and Windows-1252.
bool IsLatin1Safe(const Text& text);

// Four-byte big-endian size integers. Synchsafe (7 bits a byte) is used only when asked
// for and no byte has bit 7 set; otherwise the plain form, whose first byte must be below
// 0x80 (OverflowFault otherwise).
int32_t ReadSizeInt(ByteView bytes4, bool synchsafe);
void WriteSizeInt(int32_t value, bool synchsafe, MutableBytes dest4);

// Undoes unsynchronisation in place (drops the 00 after every FF); returns the number of
// bytes removed. The first size() - result bytes hold the restored data.
int32_t RemoveUnsync(MutableBytes buffer);

// True when each of the four bytes is A-Z, 0-9 or 0x00.
bool LooksLikeFrameID(ByteView bytes4);

// Numeric text: optional spaces, an optional sign, decimal digits with an optional '.'
// and an optional exponent, optional spaces. Returns the value, or nullopt.
std::optional<double> ParseNumericText(const Text& text);
// The nearest whole number, halves to even; nullopt outside the signed 32-bit range.
std::optional<int32_t> RoundHalfEven(double value);
// ParseNumericText then RoundHalfEven.
std::optional<int32_t> NumericTextToInt(const Text& text);

// Removes leading and trailing U+0020 characters.
Text TrimSpaces(const Text& text);

}  // namespace mdlID3
