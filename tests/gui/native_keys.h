// Key positions as the platform's key events carry them, so that one test table serves
// every platform: X11 key codes (Linux input codes + 8) and Windows scan codes (set 1, with
// 0x100 for the keys sent with the E0 prefix).
#pragma once

#include <QtGlobal>

namespace tarvex {

struct PhysicalKey {
    int evdev;
    int windowsScanCode;
};

namespace keys {
inline constexpr PhysicalKey Esc{1, 0x01};
inline constexpr PhysicalKey Tab{15, 0x0F};
inline constexpr PhysicalKey Q{16, 0x10};
inline constexpr PhysicalKey Return{28, 0x1C};
inline constexpr PhysicalKey LeftShift{42, 0x2A};
inline constexpr PhysicalKey RightShift{54, 0x36};
inline constexpr PhysicalKey Keypad7{71, 0x47};
inline constexpr PhysicalKey F4{62, 0x3E};
inline constexpr PhysicalKey F12{88, 0x58};
inline constexpr PhysicalKey KeypadEnter{96, 0x11C};
inline constexpr PhysicalKey RightAlt{100, 0x138};
inline constexpr PhysicalKey VolumeUp{115, 0x130};
inline constexpr PhysicalKey LeftWin{125, 0x15B};
inline constexpr PhysicalKey Menu{127, 0x15D};
} // namespace keys

// The native scan code of a key event for the key at this position.
constexpr quint32 NativeScanCode(PhysicalKey key) {
#if defined(_WIN32)
    return static_cast<quint32>(key.windowsScanCode);
#else
    return static_cast<quint32>(key.evdev + 8);
#endif
}

} // namespace tarvex
