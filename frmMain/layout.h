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

inline const QColor kBackground(224, 224, 224);
inline const QColor kCaption(0, 0, 192);
inline const QColor kLine(0, 0, 255);

// "MS Sans Serif" 8.25 pt where it is installed; elsewhere Liberation Sans, whose widths
// come close enough for the fixed boxes (DejaVu Sans runs about 13 % wider and clips).
// Set in pixels so that text and layout keep the 96 dpi proportion on any screen.
QFont WindowFont(bool bold = false);

}  // namespace layout
