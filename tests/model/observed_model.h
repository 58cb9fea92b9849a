// A configuration model wired to stand-ins for the live display and the power-on delay
// menu, plus the comparisons the model tests share.
#pragma once

#include "model/modSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>

namespace tarvex {

// Where the fields of one channel block sit in a configuration image.
namespace image {
// The 32 key pairs take bytes 0 to 63 of a block, the named fields follow at 64 to 69, and 70 to
// 79 are spare.
constexpr int BlockSize = 80;
constexpr int Steps = 64;
constexpr int Flags = 65;
constexpr int PeriodicInterval = 66;
constexpr int Hysteresis = 67;
constexpr int OutputMode = 68;
constexpr int JoystickAxis = 69;
// Counted from the start of the image, unlike the offsets above, so it must not go through At.
constexpr int PowerOnDelay = 508;

// Flags of channel 4, for example, sit at 80 * 4 + 65 = 385.
constexpr int At(int channel, int field) {
    return BlockSize * channel + field;
}
// Each pair holds the modifier first and the key right after it: slot 15 of channel 3 is at 240 +
// 30 = 270, its key at 271.
constexpr int Modifier(int channel, int step) {
    return BlockSize * channel + 2 * step;
}
constexpr int Key(int channel, int step) {
    return BlockSize * channel + 2 * step + 1;
}
} // namespace image

// The live display's movement threshold for a hysteresis code.
constexpr int ThresholdOf(uint8_t hysteresis) {
    // Codes 0, 1 and 2 give 8, 12 and 16.
    return 8 + 4 * hysteresis;
}

// Records what the model reports through its callbacks, so tests can compare the effects outside
// the model with its stored values.
class ObservedModel {
public:
    ObservedModel() = default;
    // The callbacks hold this object's address. In a copy they would still write to the original,
    // so copying is ruled out, and moving with it.
    ObservedModel(const ObservedModel&) = delete;
    ObservedModel& operator=(const ObservedModel&) = delete;

    // The movement threshold the live display uses per channel; 0 until it is first set.
    std::array<int, ChannelCount> Threshold{};
    // The PowerOnDelay value whose menu item carries the tick mark; -1 until first set.
    int MenuTick = -1;
    // Declared last so that Threshold and MenuTick exist before the model that can report to them.
    // The second callback gets no argument and reads the delay back from the model, so it records
    // whatever is stored at the moment of the call.
    modSettings Model{SettingsSeams{
        [this](uint8_t Hysteresis, int32_t Channel) { setThreshold(Hysteresis, Channel); },
        [this] { MenuTick = Model.PowerOnDelay; }}};

private:
    void setThreshold(uint8_t hysteresis, int32_t channel) {
        // The checks come before the array access: a failed ASSERT records the failure and leaves
        // this function, so a bad channel is not used as an index. ASSERT needs a function
        // returning void, which this one is.
        ASSERT_GE(channel, 0);
        ASSERT_LT(channel, ChannelCount);
        ASSERT_LE(hysteresis, 2) << "channel " << channel;
        Threshold[channel] = ThresholdOf(hysteresis);
    }
};

// The single list of fields that record comparison goes by. A field added to ChannelSettings has
// to be added here too, or differences in it go unseen. The tuple holds references, so it must not
// outlive the record.
inline auto Fields(const ChannelSettings& s) {
    return std::tie(s.Steps, s.Hysteresis, s.Keys, s.KeyOperators, s.KeyRepeat, s.PeriodicInterval,
                    s.Preload, s.OutputMode, s.JoystickAxis);
}

inline std::string Describe(const ChannelSettings& s) {
    std::ostringstream out;
    // The fields are bytes, which a stream would print as characters; the conversion to int makes
    // them numbers.
    out << "{Steps " << int{s.Steps} << ", Hysteresis " << int{s.Hysteresis} << ", Keys";
    for (uint8_t key : s.Keys) {
        out << ' ' << int{key};
    }
    out << ", KeyOperators";
    for (uint8_t bits : s.KeyOperators) {
        out << ' ' << int{bits};
    }
    out << ", KeyRepeat " << int{s.KeyRepeat} << ", PeriodicInterval " << int{s.PeriodicInterval}
        << ", Preload " << int{s.Preload} << ", OutputMode " << int{s.OutputMode}
        << ", JoystickAxis " << int{s.JoystickAxis} << "}";
    return out.str();
}

inline testing::AssertionResult SameRecord(const ChannelSettings& expected,
                                           const ChannelSettings& actual) {
    if (Fields(expected) == Fields(actual)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "\nexpected " << Describe(expected) << "\n  actual " << Describe(actual);
}

// Everything a load may touch, as the rest of the program sees it.
struct ObservedState {
    std::array<ChannelSettings, ChannelCount> Channels;
    uint8_t PowerOnDelay;
    bool ConfigChanged;
    std::array<int, ChannelCount> Threshold;
    int MenuTick;
};

// The braces fill ObservedState by position, so the order must follow its members. The values are
// copies, so a snapshot stays the same while the model changes.
inline ObservedState Snapshot(const ObservedModel& m) {
    return {m.Model.Channels, m.Model.PowerOnDelay, m.Model.ConfigChanged, m.Threshold, m.MenuTick};
}

inline testing::AssertionResult SameState(const ObservedState& expected,
                                          const ObservedState& actual) {
    const auto sameRecords = [](const ObservedState& a, const ObservedState& b) {
        for (int c = 0; c < ChannelCount; ++c) {
            if (Fields(a.Channels[c]) != Fields(b.Channels[c])) {
                return false;
            }
        }
        return true;
    };
    // Decides equality on its own; the code below only words the message. Something compared here
    // but not described there would fail with an empty explanation.
    if (sameRecords(expected, actual) &&
        std::tie(expected.PowerOnDelay, expected.ConfigChanged, expected.Threshold,
                 expected.MenuTick) == std::tie(actual.PowerOnDelay, actual.ConfigChanged,
                                                actual.Threshold, actual.MenuTick)) {
        return testing::AssertionSuccess();
    }
    std::ostringstream diff;
    for (int c = 0; c < ChannelCount; ++c) {
        if (const auto same = SameRecord(expected.Channels[c], actual.Channels[c]); !same) {
            diff << "\nchannel " << c << ": " << same.message();
        }
        if (expected.Threshold[c] != actual.Threshold[c]) {
            diff << "\nchannel " << c << " threshold: expected " << expected.Threshold[c]
                 << ", actual " << actual.Threshold[c];
        }
    }
    if (expected.PowerOnDelay != actual.PowerOnDelay) {
        diff << "\nPowerOnDelay: expected " << int{expected.PowerOnDelay} << ", actual "
             << int{actual.PowerOnDelay};
    }
    if (expected.MenuTick != actual.MenuTick) {
        diff << "\nmenu tick: expected " << expected.MenuTick << ", actual " << actual.MenuTick;
    }
    if (expected.ConfigChanged != actual.ConfigChanged) {
        diff << "\nConfigChanged: expected " << expected.ConfigChanged << ", actual "
             << actual.ConfigChanged;
    }
    return testing::AssertionFailure() << diff.str();
}

// A channel's factory defaults, written out by hand.
inline ChannelSettings ExpectedDefaults(int channel) {
    // What is not set below stays 0: keys, operators, key repeat, interval, and an output mode of
    // 0, which means keyboard only.
    ChannelSettings s{};
    s.Steps = 3;
    s.Hysteresis = 1;
    s.Preload = 1;
    // Each channel has its own axis code, 0x30 for channel 0 up to 0x35 for channel 5.
    s.JoystickAxis = static_cast<uint8_t>(0x30 + channel);
    return s;
}

// The image of the factory defaults, laid out by hand.
inline ConfigImage DefaultImage() {
    ConfigImage img{};
    for (int c = 0; c < ChannelCount; ++c) {
        img[image::At(c, image::Steps)] = 3;
        // Preload alone: key repeat is off, and the step code is not the directional one.
        img[image::At(c, image::Flags)] = 4;
        img[image::At(c, image::Hysteresis)] = 1;
        img[image::At(c, image::JoystickAxis)] = static_cast<uint8_t>(0x30 + c);
    }
    return img;
}

} // namespace tarvex
