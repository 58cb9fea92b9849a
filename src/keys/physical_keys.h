// Physical key positions to key codes, so that a key is found by where it sits on the
// keyboard and not by the character the active layout gives it.
#pragma once

#include <cstdint>

namespace tarvex {

// A Linux input event code (KEY_ESC = 1, ...) to its key code; 0 for codes without one.
uint8_t KeyCodeFromEvdev(int evdevCode);

// A Windows keyboard scan code as key messages carry it (set 1, 0x100 added for the keys sent
// with the E0 prefix) to its key code; 0 for codes without one.
uint8_t KeyCodeFromWindowsScanCode(int scanCode);

} // namespace tarvex
