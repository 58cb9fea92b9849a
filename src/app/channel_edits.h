// Copying one channel's settings, pasting them into another and resetting a channel to its
// defaults, each one change of the undo history.
#pragma once

#include "app/configuration_edits.h"
#include "model/modSettings.h"

#include <cstdint>
#include <optional>

namespace tarvex {

class ChannelEdits {
public:
    ChannelEdits(const modSettings& settings, ConfigurationEdits& edits);

    void Copy(int32_t channel);
    bool CanPaste() const { return copied_.has_value(); }
    // The copied record as loading an image would give it to the channel (keys beyond its
    // steps dropped, the keyboard defaults without keyboard output) and, when its joystick
    // axis is another joystick channel's, on the first free axis, as the settings window
    // would put it. True when the channel changed; that sets ConfigChanged.
    bool Paste(int32_t channel);
    // The channel's factory defaults; true when the channel changed.
    bool Reset(int32_t channel);

private:
    const modSettings& settings_;
    ConfigurationEdits& edits_;
    std::optional<ChannelSettings> copied_;
};

} // namespace tarvex
