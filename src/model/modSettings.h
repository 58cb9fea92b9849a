// The configuration model: six channel records, the power-on delay and the change flag,
// and their conversion to and from the 512-byte configuration image.
#pragma once

#include "model/vocabulary.h"

#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace tarvex {

// One channel's settings; a fixed 71-byte record of plain bytes, fields in this order.
struct ChannelSettings {
    uint8_t Steps;
    uint8_t Hysteresis;
    std::array<uint8_t, 32> Keys;
    std::array<uint8_t, 32> KeyOperators;
    uint8_t KeyRepeat;
    uint8_t PeriodicInterval;
    uint8_t Preload;
    uint8_t OutputMode;
    uint8_t JoystickAxis;
};
static_assert(sizeof(ChannelSettings) == 71);
static_assert(std::is_trivially_copyable_v<ChannelSettings>);
static_assert(std::is_standard_layout_v<ChannelSettings>);

// The OutputMode codes: which outputs a channel drives. A code above MaxOutputMode drives
// neither.
inline constexpr uint8_t KeyboardOutput = 0;
inline constexpr uint8_t JoystickOutput = 1;
inline constexpr uint8_t NoOutput = 2;
inline constexpr uint8_t KeyboardAndJoystickOutput = 3;
inline constexpr uint8_t MaxOutputMode = KeyboardAndJoystickOutput;

// Byte n is device memory address n and file offset n.
using ConfigImage = std::array<uint8_t, 512>;

// Where the model tells the rest of the program that a setting was (re)set.
struct SettingsSeams {
    // A channel's hysteresis code was set: the live display's movement threshold follows it.
    std::function<void(uint8_t Hysteresis, int32_t Channel)> SetHysteresisThreshold;
    // PowerOnDelay was set: the power-on delay menu moves its tick mark.
    std::function<void()> setSupressMenu;
};

class modSettings {
public:
    explicit modSettings(SettingsSeams seams = {});

    std::array<ChannelSettings, ChannelCount> Channels{};
    uint8_t PowerOnDelay = 0;
    bool ConfigChanged = false;

    // Factory defaults into all six records and PowerOnDelay; leaves ConfigChanged alone.
    void SetDefaultSettings();

    // Fills Image from Channels and PowerOnDelay. A record with Steps 0 gets Preload 1.
    void BuildConfigImage(ConfigImage& Image);

    // Loads Image into the model if every value is in range; otherwise leaves the model,
    // the live thresholds and the power-on delay menu as they were and returns false.
    bool LoadConfigImage(const ConfigImage& Image);

    // Channel's record, its live threshold following its hysteresis.
    void SetChannel(int32_t Channel, const ChannelSettings& Settings);
    // PowerOnDelay, the delay menu's tick mark following it.
    void SetPowerOnDelay(uint8_t Delay);

    // Another channel than Channel drives Axis: a joystick channel is offered only the axes
    // that no other one takes.
    bool JoystickAxisTaken(uint8_t Axis, int32_t Channel) const;

    // Equal in every field that matters: key slots at and above A's step count are ignored.
    static bool SettingsEqual(const ChannelSettings& A, const ChannelSettings& B);
    static uint8_t StepCount(uint8_t Steps);
    static bool KeyboardEnabled(uint8_t OutputMode);
    static bool JoystickEnabled(uint8_t OutputMode);
    // The code of the outputs a channel drives.
    static uint8_t OutputModeOf(bool Keyboard, bool Joystick);

private:
    void notifyHysteresis(uint8_t hysteresis, int32_t channel) const;
    void notifyPowerOnDelay() const;

    SettingsSeams seams_;
};

} // namespace tarvex
