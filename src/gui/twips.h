// Window layouts are laid out in twips; Qt works in logical pixels, 15 twips each, and
// scales those on high-DPI screens itself.
#pragma once

#include <QRect>
#include <QSize>

namespace tarvex {

inline constexpr int TwipsPerPixel = 15;

constexpr int Px(int twips) {
    return twips / TwipsPerPixel;
}

inline QRect TwipRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

inline QSize TwipSize(int width, int height) {
    return QSize(Px(width), Px(height));
}

} // namespace tarvex
