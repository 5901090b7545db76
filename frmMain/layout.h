// Units, colours and the face of the window's fixed layout.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

namespace layout {

// The layout is measured in twips (1/1440 inch); at 96 dots per inch 15 twips make a pixel.
inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) { return (2 * twips + kTwipsPerPixel) / (2 * kTwipsPerPixel); }
constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

inline constexpr int kClientWidthTwips = 11100;
inline constexpr int kClientHeightTwips = 8535;

// The window fixes its background, so it fixes the text drawn on it too: a dark theme's
// light text would vanish on the light grey. Editable boxes keep the theme's own colours.
inline const QColor kBackground(224, 224, 224);
inline const QColor kText(0, 0, 0);
inline const QColor kCaption(0, 0, 192);
inline const QColor kLine(0, 0, 255);
// The note that a frame's fields hold another file's values: a warning's colour.
inline const QColor kCarried(160, 0, 0);

// "MS Sans Serif" 8.25 pt where it is installed; elsewhere Liberation Sans, whose widths
// come close enough for the fixed boxes (DejaVu Sans runs about 13 % wider and clips).
// Set in pixels so that text and layout keep the 96 dpi proportion on any screen.
QFont WindowFont(bool bold = false);

// The cover thumbnail: a square in the free space right of the audio labels, its right edge
// on the ID3v1 frame's.
inline constexpr int kCoverPx = 120;
inline const QRect kCoverRect(Px(180 + 5235) - kCoverPx, Px(4800), kCoverPx, kCoverPx);

// Under it, what can be done with the cover: buttons one above the other, as wide as the
// thumbnail, ending above the row of the update button.
inline constexpr int kCoverButtonHeight = 22;
inline QRect CoverButtonRect(int row) {
    return QRect(kCoverRect.left(), kCoverRect.bottom() + 5 + row * (kCoverButtonHeight + 3), kCoverPx,
                 kCoverButtonHeight);
}

// The frame list's button: right of the update button, in its row and of its height.
inline const QRect kFramesRect(kCoverRect.left(), Px(7920), kCoverPx, Px(435));

}  // namespace layout
