// Where each value lives in the 512-byte configuration image (byte n is device address n).
#pragma once

#include <cstdint>

namespace tarvex::image_layout {

// One 80-byte block per channel: 32 (modifier, key) pairs, then the parameters.
inline constexpr int32_t BlockSize = 80;
inline constexpr int32_t StepsAt = 64;
inline constexpr int32_t FlagsAt = 65;
inline constexpr int32_t PeriodicIntervalAt = 66;
inline constexpr int32_t HysteresisAt = 67;
inline constexpr int32_t OutputModeAt = 68;
inline constexpr int32_t JoystickAxisAt = 69;
// The parameters a transfer moves: steps code to joystick axis.
inline constexpr int32_t SettingBytes = 6;
inline constexpr int32_t PowerOnDelayAt = 508;
// "TX" at 510 and 511 once a write to the device is complete.
inline constexpr int32_t MarkerAt = 510;
inline constexpr uint8_t MarkerFirst = 0x54;
inline constexpr uint8_t MarkerSecond = 0x58;

inline constexpr uint8_t FlagDirectional = 1;
inline constexpr uint8_t FlagKeyRepeat = 2;
inline constexpr uint8_t FlagPreload = 4;

} // namespace tarvex::image_layout
