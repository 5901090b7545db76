// ID3v2 writing inside the module: frame encoding, and the new tag composed from the record
// and the frames of the old one.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.h"
#include "file.h"
#include "kept_frames.h"
#include "mdlID3.h"

namespace mdlID3 {

// version, everywhere below: 0 writes ID3v2.3, any other value ID3v2.4.

// The text encoding a field frame is written in. A value whose characters all mean the
// same in ISO-8859-1 and in the single-byte code page is written in encoding 0; any other
// in UTF-16 with a byte-order mark (v2.3) or UTF-8 (v2.4), since v2.3 knows no UTF-8. URL
// frames hold single bytes whatever the value.
int32_t FieldEncoding(const Text& id, const Text& value, int32_t version);

// The bytes of the frame a field gives: its content, and 10 more with withHeader. 0 for a
// value that is empty or spaces only, and for an identifier that is no text, comment,
// lyrics or URL frame.
int32_t FieldFrameSize(const Text& id, const Text& value, bool withHeader, int32_t version);
// Writes the frame of one field at the start of dest; returns the bytes written (0 for an
// empty value). dest must have room for FieldFrameSize(id, value, true, version) (checked).
int32_t EncodeFieldFrame(MutableBytes dest, const Text& id, const Text& value, int32_t version);

// The bytes EncodeKeptFrame writes for frame, header included.
int32_t KeptFrameSize(const KeptFrame& frame, int32_t version);
// Writes frame at the start of dest with the frame header of version and returns the bytes
// written. The frame goes out as it stands: ConvertForVersion gives its identifier and
// content the version's form. A compressed, encrypted or grouped frame is written with the
// flags and header fields that say so in the version written.
int32_t EncodeKeptFrame(MutableBytes dest, const KeptFrame& frame, int32_t version);

// The size of the new tag: the old one when the content fits in it, else the content with
// at least 1035 bytes of padding, rounded so that the tag ends 10 bytes past a multiple of
// 2048.
int32_t NewTagSize(int32_t contentTotal, int32_t oldSize);

// A save in two stages, so that changes to single frames can stand between them.
//
// The old frames (as the collecting walk gives them, in the kept list's form) with the
// record's fields applied, by the rules of a save: a field equal to what the old tag gives
// for it keeps the frame it was read from as stored; a changed field's frame takes the
// place of the frame it was read from, keeping its description and language, and every
// other old frame of its key goes (a new year takes the old date and time with it); a
// field no frame gave goes in front of the old frames; an empty field listed in removed
// (GetV2Field identifiers) drops its frame, and when that is a stand-in the frames it
// overrode, which would show otherwise; any other empty field carries its old frames over,
// those a stand-in overrode included; clearOld drops every other old frame; a frame to be
// discarded when the tag is altered goes. The frames written for fields are composed in
// the kept list's form too. Stand-ins may remain (LayOutTag leaves them out); nothing is
// converted for the version yet.
std::vector<KeptFrame> ApplyRecord(std::vector<KeptFrame> old, const ID3v2Tag& record, int32_t version,
                                   bool clearOld, const std::vector<Text>& removed);
// The whole tag for these frames: converted for the output version (ConvertForVersion),
// those no tag can carry (stand-ins, identifiers that are not four characters A-Z/0-9,
// SEEK) left out, then header, frames in the order of OrderBuiltAnew and padding, to take
// the place of an old tag of oldSize bytes (NewTagSize).
std::vector<uint8_t> LayOutTag(std::vector<KeptFrame> frames, int32_t version, int32_t oldSize);

// The order a tag built anew gives frames (as FramesAsWritten gives them), as indices into
// frames: the large ones (APIC, GEOB, PRIV, any of more than 1 KiB of content) first, then
// the small ones no field is read from (of no field's kinds, or with a description), then
// the frames of the fields, each part in the frames' own order. A change of length in a
// field's frame then moves only the few field frames behind it, which a write within one
// page can cover. A frame stays behind a frame whose order against it a reader can tell:
// one of its identifier, or one of the kinds its field is read from (the later one takes
// the field), so every field reads the frame it read before.
std::vector<size_t> OrderBuiltAnew(const std::vector<KeptFrame>& frames);
// 0, 1, ... frames.size() - 1: the frames as they stand.
std::vector<size_t> OrderAsGiven(const std::vector<KeptFrame>& frames);
// Header, frames (as FramesAsWritten gives them) in order, padding: LayOutTag's tag once
// the frames are converted and ordered. order holds each index of frames once.
std::vector<uint8_t> EncodeTag(const std::vector<KeptFrame>& frames, const std::vector<size_t>& order, int32_t version,
                               int32_t oldSize);

// The frames LayOutTag writes, in the form it writes them.
std::vector<KeptFrame> FramesAsWritten(std::vector<KeptFrame> frames, int32_t version);

// The whole new tag for record over old: LayOutTag(ApplyRecord(...)).
std::vector<uint8_t> BuildTag(std::vector<KeptFrame> old, const ID3v2Tag& record, int32_t version, int32_t oldSize,
                              bool clearOld = false, const std::vector<Text>& removed = {});


}  // namespace mdlID3
