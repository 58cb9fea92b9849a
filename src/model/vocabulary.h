// The configuration's words and limits: what the settings window's lists and the power-on
// delay menu offer, what tarvexctl shows and takes back, and the ranges the image allows.
// Both faces read them from here, so that a name or a limit changes in one place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

inline constexpr int ChannelCount = 6;
inline constexpr int StepSlots = 32;
// Seconds.
inline constexpr uint8_t MaxPowerOnDelay = 30;
// Tenths of a second.
inline constexpr uint8_t MaxPeriodicInterval = 100;
// The Steps code of a Directional channel: two steps, one per direction of movement.
inline constexpr uint8_t DirectionalSteps = 6;
inline constexpr std::string_view DirectionalName = "Directional";

struct StepsChoice {
    uint8_t code;
    uint8_t count;
    std::string_view name;
};

// The Steps codes 1 to DirectionalSteps in the settings window's order; code 0 has no steps.
inline constexpr std::array<StepsChoice, DirectionalSteps> StepsChoices{{
    {1, 2, "2"},
    {2, 4, "4"},
    {3, 8, "8"},
    {4, 16, "16"},
    {5, StepSlots, "32"},
    {DirectionalSteps, 2, DirectionalName},
}};

// Indexed by the Hysteresis code.
inline constexpr std::array<std::string_view, 3> HysteresisNames{"Low", "Medium", "High"};
inline constexpr uint8_t MaxHysteresis = HysteresisNames.size() - 1;

// The KeyOperators bits, bit 0 first. The program offers only the first OfferedModifiers;
// the others are named so that any byte a device holds is kept.
inline constexpr std::array<std::string_view, 8> ModifierNames{"Ctrl",  "Shift", "Alt",   "bit 3",
                                                               "bit 4", "bit 5", "bit 6", "bit 7"};
inline constexpr std::size_t OfferedModifiers = 3;

struct JoystickAxisEntry {
    uint8_t code;
    std::string_view name;
};

// The axes in the order the settings window lists them.
inline constexpr std::array<JoystickAxisEntry, 16> JoystickAxes{{
    {0x30, "X"},
    {0x31, "Y"},
    {0x32, "Z"},
    {0x33, "Rx"},
    {0x34, "Ry"},
    {0x35, "Rz"},
    {0x36, "Slider"},
    {0x37, "Dial"},
    {0x38, "Wheel"},
    {0x40, "Vx"},
    {0x41, "Vy"},
    {0x42, "Vz"},
    {0x43, "Vbrx"},
    {0x44, "Vbry"},
    {0x45, "Vbrz"},
    {0x46, "Vno"},
}};

// What a code without a name of its own is called, a key's or an axis's: "code 50".
inline constexpr std::string_view CodePrefix = "code ";
std::string CodeText(uint8_t code);

// The power-on delay menu's items: "Disabled", "1 sec" .. "30 sec".
std::string PowerOnDelayText(uint8_t seconds);

// The periodic list's items: "Disabled", then the seconds with one decimal and " sec",
// "0.1 sec" .. "10.0 sec". The number is written with a point, or by seconds: the windows
// write it as the user's locale does.
std::string PeriodicIntervalText(uint8_t tenths);
std::string PeriodicIntervalText(uint8_t tenths, std::string (*seconds)(uint8_t tenths));

} // namespace tarvex
