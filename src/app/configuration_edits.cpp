#include "app/configuration_edits.h"

#include <array>
#include <cstddef>
#include <utility>

namespace tarvex {

namespace {

// In the order of ConfigurationSource.
constexpr std::array<const char*, 3> ChangeNames{NewChangeName, OpenChangeName, ReadChangeName};

} // namespace

Configuration DefaultConfiguration() {
    modSettings defaults;
    defaults.SetDefaultSettings();
    return {defaults.Channels, defaults.PowerOnDelay};
}

ConfigurationEdits::ConfigurationEdits(modSettings& settings, UndoHistory& history)
    : settings_(settings), history_(history) {}

bool ConfigurationEdits::ApplyChannelSettings(int32_t channel, const ChannelSettings& settings) {
    const bool changed = !modSettings::SettingsEqual(settings, settings_.Channels[channel]);
    // Taken also when equal: key slots above the steps, which the comparison passes over,
    // come back when the steps grow again. The history takes them the same way.
    settings_.SetChannel(channel, settings);
    if (changed) {
        settings_.ConfigChanged = true;
    }
    history_.Record(SettingsChangeName(channel));
    return changed;
}

bool ConfigurationEdits::ReplaceChannel(int32_t channel, const ChannelSettings& record,
                                        std::string name) {
    if (modSettings::SettingsEqual(record, settings_.Channels[channel])) {
        return false;
    }
    settings_.SetChannel(channel, record);
    settings_.ConfigChanged = true;
    history_.Record(std::move(name));
    return true;
}

bool ConfigurationEdits::SetPowerOnDelay(uint8_t delay) {
    if (settings_.PowerOnDelay == delay) {
        return false;
    }
    settings_.SetPowerOnDelay(delay);
    settings_.ConfigChanged = true;
    history_.Record(DelayChangeName);
    return true;
}

void ConfigurationEdits::ReplaceConfiguration(ConfigurationSource source,
                                              const Configuration& configuration) {
    for (int c = 0; c < ChannelCount; ++c) {
        settings_.SetChannel(c, configuration.Channels[c]);
    }
    settings_.SetPowerOnDelay(configuration.PowerOnDelay);
    settings_.ConfigChanged = false;
    recordReplacement(source);
}

void ConfigurationEdits::LoadConfiguration(ConfigurationSource source,
                                           const std::function<void()>& load) {
    load();
    recordReplacement(source);
}

void ConfigurationEdits::recordReplacement(ConfigurationSource source) {
    history_.Record(ChangeNames[static_cast<std::size_t>(source)]);
    // Nothing unsaved after New or a good Open, and after a Read where nothing was unsaved
    // before it or its question saved it (a Read keeps ConfigChanged): a configuration to
    // come back to.
    if (!settings_.ConfigChanged) {
        history_.MarkClean();
    }
}

} // namespace tarvex
