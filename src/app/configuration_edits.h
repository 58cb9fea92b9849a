// The one way the configuration in memory changes: each kind of change sets the change flag
// and is one step of the undo history. The faces read the model and call these.
#pragma once

#include "app/undo_history.h"
#include "model/modSettings.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tarvex {

// Where a whole configuration came from; each names its step to undo.
enum class ConfigurationSource { New, Open, Read };

// The factory defaults, as New gives them.
Configuration DefaultConfiguration();

class ConfigurationEdits {
public:
    ConfigurationEdits(modSettings& settings, UndoHistory& history);

    // The settings window's OK: the channel takes settings and its live threshold their
    // hysteresis. A change by the model's comparison sets ConfigChanged and is the step
    // "Channel n Settings"; true when it was one.
    bool ApplyChannelSettings(int32_t channel, const ChannelSettings& settings);
    // A channel's record given by the channel menu, the step called name; nothing at all when
    // it is the same as the channel's. True when the channel changed.
    bool ReplaceChannel(int32_t channel, const ChannelSettings& record, std::string name);
    // The power-on delay; true when it changed.
    bool SetPowerOnDelay(uint8_t delay);
    // A whole configuration in hand (New's defaults, an imported document) takes the model's
    // place: nothing is unsaved after it.
    void ReplaceConfiguration(ConfigurationSource source, const Configuration& configuration);
    // A whole configuration that load puts into the model from a file or the device, or not
    // when it fails; load clears or keeps ConfigChanged by its own module's rule.
    void LoadConfiguration(ConfigurationSource source, const std::function<void()>& load);

private:
    void recordReplacement(ConfigurationSource source);

    modSettings& settings_;
    UndoHistory& history_;
};

} // namespace tarvex
