// The changes to the configuration in memory, to be taken back and made again: a bounded list
// of whole configurations, each with the name of the change that led to it, and the one last
// saved, opened or read, which tells whether the configuration has changed after an undo.
#pragma once

#include "model/modSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace tarvex {

// The configuration in memory as one value.
struct Configuration {
    std::array<ChannelSettings, ChannelCount> Channels{};
    uint8_t PowerOnDelay = 0;
};

// Equal as the model compares its records: key slots above a record's steps do not count.
bool SameConfiguration(const Configuration& a, const Configuration& b);

// What the changes are called where they are offered for undo ("Undo New").
inline constexpr const char* NewChangeName = "New";
inline constexpr const char* OpenChangeName = "Open";
inline constexpr const char* ReadChangeName = "Read from Tarvex";
inline constexpr const char* DelayChangeName = "Delay Keystrokes at Power On";
// channel 0..5, named as the user sees it: "Channel 3 Settings".
std::string SettingsChangeName(int32_t channel);
// "Paste Settings to Channel 3".
std::string PasteChangeName(int32_t channel);
// "Reset Channel 3 to Defaults".
std::string ResetChangeName(int32_t channel);

class UndoHistory {
public:
    // The changes kept; beyond them the oldest is forgotten.
    static constexpr std::size_t Limit = 100;

    explicit UndoHistory(modSettings& settings);

    // The model has just been changed by the change called name: a step to undo, unless the
    // configuration is the same as before by the model's own comparison. The first call takes
    // the configuration as the start, which cannot be undone. True when a step was added; any
    // changes undone before are then gone.
    bool Record(std::string name);
    // The configuration as it is now is the one last saved, opened or read.
    void MarkClean();

    // Each puts the configuration back through the model's setters, so the live thresholds
    // and the delay menu follow, and sets ConfigChanged to whether the configuration differs
    // from the one last saved, opened or read. False when there is nothing to undo or redo.
    bool Undo();
    bool Redo();

    // The change Undo would take back, or Redo make again; empty when there is none.
    std::string UndoName() const;
    std::string RedoName() const;

private:
    struct State {
        std::string name;
        Configuration configuration;
    };

    Configuration current() const;
    void restore(const Configuration& configuration);

    modSettings& settings_;
    // Each configuration after the change it names, the start first; the model is in the one
    // at position_.
    std::deque<State> states_;
    std::size_t position_ = 0;
    std::optional<Configuration> clean_;
};

} // namespace tarvex
