#include "app/channel_edits.h"

namespace tarvex {

ChannelEdits::ChannelEdits(const modSettings& settings, ConfigurationEdits& edits)
    : settings_(settings), edits_(edits) {}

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
    return edits_.ReplaceChannel(channel, record, PasteChangeName(channel));
}

bool ChannelEdits::Reset(int32_t channel) {
    return edits_.ReplaceChannel(channel, DefaultConfiguration().Channels[channel],
                                 ResetChangeName(channel));
}

} // namespace tarvex
