#include "model/config_image_layout.h"
#include "model/modSettings.h"

namespace tarvex {

namespace {

using namespace image_layout;

} // namespace

void modSettings::BuildConfigImage(ConfigImage& Image) {
    Image.fill(0);
    for (int c = 0; c < ChannelCount; ++c) {
        ChannelSettings& channel = Channels[c];
        const int b = BlockSize * c;
        for (int i = 0; i < StepCount(channel.Steps); ++i) {
            Image[b + 2 * i] = channel.KeyOperators[i];
            Image[b + 2 * i + 1] = channel.Keys[i];
        }
        Image[b + StepsAt] = channel.Steps;
        if (channel.Steps == 0) {
            channel.Preload = 1;
        }
        Image[b + FlagsAt] =
            static_cast<uint8_t>((channel.Steps == DirectionalSteps ? FlagDirectional : 0) +
                                 FlagKeyRepeat * channel.KeyRepeat + FlagPreload * channel.Preload);
        Image[b + PeriodicIntervalAt] = channel.PeriodicInterval;
        Image[b + HysteresisAt] = channel.Hysteresis;
        Image[b + OutputModeAt] = channel.OutputMode;
        Image[b + JoystickAxisAt] = channel.JoystickAxis;
        if (!KeyboardEnabled(channel.OutputMode)) {
            // The device sees steps code 0 for a channel without keyboard output; its key
            // pairs stay in the image all the same.
            Image[b + StepsAt] = 0;
            Image[b + FlagsAt] = 0;
            Image[b + PeriodicIntervalAt] = 0;
            Image[b + HysteresisAt] = 0;
        }
    }
    Image[PowerOnDelayAt] = PowerOnDelay;
}

bool modSettings::LoadConfigImage(const ConfigImage& Image) {
    // The image is read into a staged model and only committed once all of it is valid, so
    // a rejected image leaves the records, the live thresholds and the menu untouched - also
    // where a threshold had been left apart from its record by an earlier load.
    modSettings staged;
    staged.SetDefaultSettings();
    std::array<uint8_t, ChannelCount> thresholds{};
    for (int c = 0; c < ChannelCount; ++c) {
        ChannelSettings& channel = staged.Channels[c];
        const ChannelSettings defaults = channel;
        const int b = BlockSize * c;

        channel.Steps = Image[b + StepsAt];
        if (channel.Steps > DirectionalSteps) {
            return false;
        }
        for (int i = 0; i < StepCount(channel.Steps); ++i) {
            channel.KeyOperators[i] = Image[b + 2 * i];
            channel.Keys[i] = Image[b + 2 * i + 1];
        }
        // The directional flag is redundant with the steps code and not read.
        const uint8_t flags = Image[b + FlagsAt];
        channel.KeyRepeat = (flags & FlagKeyRepeat) != 0 ? 1 : 0;
        channel.Preload = (flags & FlagPreload) != 0 ? 1 : 0;
        channel.PeriodicInterval = Image[b + PeriodicIntervalAt];
        if (channel.PeriodicInterval > MaxPeriodicInterval) {
            return false;
        }
        channel.Hysteresis = Image[b + HysteresisAt];
        if (channel.Hysteresis > MaxHysteresis) {
            return false;
        }
        thresholds[c] = channel.Hysteresis;
        channel.OutputMode = Image[b + OutputModeAt];
        if (channel.OutputMode > MaxOutputMode) {
            return false;
        }
        if (KeyboardEnabled(channel.OutputMode) && channel.Steps == 0) {
            channel.OutputMode = OutputModeOf(false, JoystickEnabled(channel.OutputMode));
        }
        channel.JoystickAxis = Image[b + JoystickAxisAt];
        if (!KeyboardEnabled(channel.OutputMode)) {
            // The live threshold keeps the image's code until the settings window sets it.
            channel.Steps = defaults.Steps;
            channel.Hysteresis = defaults.Hysteresis;
            channel.KeyRepeat = defaults.KeyRepeat;
            channel.PeriodicInterval = defaults.PeriodicInterval;
            channel.Preload = defaults.Preload;
        }
    }
    if (Image[PowerOnDelayAt] > MaxPowerOnDelay) {
        return false;
    }

    Channels = staged.Channels;
    PowerOnDelay = Image[PowerOnDelayAt];
    for (int c = 0; c < ChannelCount; ++c) {
        notifyHysteresis(thresholds[c], c);
    }
    notifyPowerOnDelay();
    return true;
}

} // namespace tarvex
