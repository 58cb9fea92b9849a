// Physical key positions to key codes, so that a key is found by where it sits on the
// keyboard and not by the character the active layout gives it.
#pragma once

#include <cstdint>

namespace tarvex {

// A Linux input event code (KEY_ESC = 1, ...) to its key code; 0 for codes without one.
uint8_t KeyCodeFromEvdev(int evdevCode);

} // namespace tarvex
