#include "app/channel_edits.h"

#include <utility>

namespace tarvex {

ChannelEdits::ChannelEdits(modSettings& settings, UndoHistory& history)
    : settings_(settings), history_(history) {}

void ChannelEdits::Copy(int32_t channel) {
    copied_ = settings_.Channels[channel];
}

bool ChannelEdits::Paste(int32_t channel) {
    if (!copied_) {
        return false;
    }
    // Through the image and back, so the record keeps exactly what a load keeps of it.
    modSettings staged;
    staged.SetDefaultSettings();
    staged.Channels[channel] = *copied_;
    ConfigImage image{};
    staged.BuildConfigImage(image);
    modSettings loaded;
    if (!loaded.LoadConfigImage(image)) {
        return false;
    }
    ChannelSettings record = loaded.Channels[channel];
    if (modSettings::JoystickEnabled(record.OutputMode) &&
        settings_.JoystickAxisTaken(record.JoystickAxis, channel)) {
        for (const JoystickAxisEntry& axis : JoystickAxes) {
            if (!settings_.JoystickAxisTaken(axis.code, channel)) {
                record.JoystickAxis = axis.code;
                break;
            }
        }
    }
    return change(channel, record, PasteChangeName(channel));
}

bool ChannelEdits::Reset(int32_t channel) {
    modSettings defaults;
    defaults.SetDefaultSettings();
    return change(channel, defaults.Channels[channel], ResetChangeName(channel));
}

bool ChannelEdits::change(int32_t channel, const ChannelSettings& record, std::string name) {
    if (modSettings::SettingsEqual(record, settings_.Channels[channel])) {
        return false;
    }
    settings_.SetChannel(channel, record);
    settings_.ConfigChanged = true;
    history_.Record(std::move(name));
    return true;
}

} // namespace tarvex
