// Configurations at the edges of every field, for the tests that carry a configuration
// through the tool: each one as the image the program writes for it.
#pragma once

#include "model/image_of.h"
#include "model/modSettings.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvex::cli {

struct NamedConfiguration {
    std::string name;
    std::function<void(modSettings&)> edit;
};

// Every channel at 32 steps, their 192 key codes running up from first and their modifier
// bytes down from 255 - first: two of these, 64 apart, hold every byte value in both.
inline std::function<void(modSettings&)> RunOfKeys(int first) {
    return [first](modSettings& settings) {
        for (int c = 0; c < ChannelCount; ++c) {
            ChannelSettings& channel = settings.Channels[c];
            channel.Steps = 5;
            for (int i = 0; i < StepSlots; ++i) {
                channel.Keys[i] = static_cast<uint8_t>(first + c * StepSlots + i);
                channel.KeyOperators[i] = static_cast<uint8_t>(255 - first - c * StepSlots - i);
            }
        }
    };
}

inline std::vector<NamedConfiguration> EdgeConfigurations() {
    return {
        {"Defaults", [](modSettings&) {}},
        {"KeysFrom0", RunOfKeys(0)},
        {"KeysFrom64", RunOfKeys(64)},
        {"UpperLimits",
         [](modSettings& s) {
             s.PowerOnDelay = MaxPowerOnDelay;
             for (ChannelSettings& channel : s.Channels) {
                 channel.Steps = 5;
                 channel.Hysteresis = 2;
                 channel.KeyRepeat = 1;
                 channel.PeriodicInterval = 100;
                 channel.Preload = 0;
                 channel.OutputMode = 3;
                 channel.JoystickAxis = 255;
             }
         }},
        {"LowerLimits",
         [](modSettings& s) {
             s.PowerOnDelay = 1;
             for (ChannelSettings& channel : s.Channels) {
                 channel.Steps = 1;
                 channel.Hysteresis = 0;
                 channel.PeriodicInterval = 1;
                 channel.JoystickAxis = 0;
             }
         }},
        {"MixedOutputsAndDirectional",
         [](modSettings& s) {
             s.PowerOnDelay = 12;
             s.Channels[0].Steps = 6;
             s.Channels[0].Keys[0] = 81;
             s.Channels[0].KeyOperators[0] = 1;
             s.Channels[0].Keys[1] = 82;
             s.Channels[0].KeyOperators[1] = 6;
             s.Channels[0].KeyRepeat = 1;
             s.Channels[1].OutputMode = 1;
             s.Channels[1].JoystickAxis = 0x46;
             s.Channels[2].OutputMode = 2;
             s.Channels[3].OutputMode = 3;
             s.Channels[3].Steps = 4;
             s.Channels[3].Keys[15] = 231;
             s.Channels[3].KeyOperators[15] = 7;
             s.Channels[4].Steps = 2;
             s.Channels[4].Keys[3] = 46;
             s.Channels[4].KeyOperators[3] = 2;
             s.Channels[5].JoystickAxis = 0x39;
         }},
    };
}

} // namespace tarvex::cli
