// Every frame of the ID3v2 tag as the file holds it, for the frame list and its editor: what a
// save keeps beyond the fields the window shows.
#pragma once

#include <QList>

#include "mdlID3/mdlID3.h"
#include "seams.h"

// One row a frame, in the order the frames stand: text frames with their strings as stored
// (a list as several values, a full date whole), links with their URL, pictures by type,
// format, dimensions and size, owner data as text where it is printable and in hex where it
// is not, and any other frame by its size.
QList<FrameRow> FrameRows(const mdlID3::FrameTag& tag);
// ... and the row of one frame.
FrameRow RowOf(const mdlID3::Frame& frame);
