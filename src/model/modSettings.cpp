#include "model/modSettings.h"

#include <utility>

namespace tarvex {

modSettings::modSettings(SettingsSeams seams) : seams_(std::move(seams)) {}

void modSettings::SetDefaultSettings() {
    for (int c = 0; c < ChannelCount; ++c) {
        ChannelSettings& channel = Channels[c];
        channel.Steps = 3;
        channel.Hysteresis = 1;
        channel.Keys.fill(0);
        channel.KeyOperators.fill(0);
        channel.KeyRepeat = 0;
        channel.PeriodicInterval = 0;
        channel.Preload = 1;
        channel.OutputMode = KeyboardOutput;
        channel.JoystickAxis = JoystickAxes[c].code;
        notifyHysteresis(channel.Hysteresis, c);
    }
    PowerOnDelay = 0;
    notifyPowerOnDelay();
}

void modSettings::SetChannel(int32_t Channel, const ChannelSettings& Settings) {
    // Channel is used as an index unchecked, so it must be 0 to 5.
    Channels[Channel] = Settings;
    notifyHysteresis(Settings.Hysteresis, Channel);
}

void modSettings::SetPowerOnDelay(uint8_t Delay) {
    PowerOnDelay = Delay;
    notifyPowerOnDelay();
}

bool modSettings::JoystickAxisTaken(uint8_t Axis, int32_t Channel) const {
    for (int c = 0; c < ChannelCount; ++c) {
        if (c != Channel && JoystickEnabled(Channels[c].OutputMode) &&
            Channels[c].JoystickAxis == Axis) {
            return true;
        }
    }
    return false;
}

bool modSettings::SettingsEqual(const ChannelSettings& A, const ChannelSettings& B) {
    if (A.Steps != B.Steps || A.Hysteresis != B.Hysteresis) {
        return false;
    }
    // The Steps codes are equal by now, so A's count holds for B too.
    for (int i = 0; i < StepCount(A.Steps); ++i) {
        if (A.Keys[i] != B.Keys[i] || A.KeyOperators[i] != B.KeyOperators[i]) {
            return false;
        }
    }
    return A.KeyRepeat == B.KeyRepeat && A.PeriodicInterval == B.PeriodicInterval &&
           A.Preload == B.Preload && A.OutputMode == B.OutputMode &&
           A.JoystickAxis == B.JoystickAxis;
}

uint8_t modSettings::StepCount(uint8_t Steps) {
    return Steps > 0 && Steps <= StepsChoices.size() ? StepsChoices[Steps - 1].count : 0;
}

bool modSettings::KeyboardEnabled(uint8_t OutputMode) {
    return OutputMode == KeyboardOutput || OutputMode == KeyboardAndJoystickOutput;
}

bool modSettings::JoystickEnabled(uint8_t OutputMode) {
    return OutputMode == JoystickOutput || OutputMode == KeyboardAndJoystickOutput;
}

uint8_t modSettings::OutputModeOf(bool Keyboard, bool Joystick) {
    if (Keyboard) {
        return Joystick ? KeyboardAndJoystickOutput : KeyboardOutput;
    }
    return Joystick ? JoystickOutput : NoOutput;
}

void modSettings::notifyHysteresis(uint8_t hysteresis, int32_t channel) const {
    // Calling an empty std::function throws, so this test is what lets a model built without
    // seams, like the staged one in LoadConfigImage, set its defaults without notifying anyone.
    if (seams_.SetHysteresisThreshold) {
        seams_.SetHysteresisThreshold(hysteresis, channel);
    }
}

void modSettings::notifyPowerOnDelay() const {
    if (seams_.setSupressMenu) {
        seams_.setSupressMenu();
    }
}

} // namespace tarvex
