/*
 * Keeps whole copies of the configuration in a deque, with position_ pointing at the copy the
 * model currently holds. Record appends behind that position, while Undo and Redo move it by one
 * and write the copy there back into the model. A copy carries the name of the change that
 * produced it, so the change to undo is named by the current entry and the one to redo by the
 * entry after it.
 */
#include "app/undo_history.h"

#include <utility>

namespace tarvex {

bool SameConfiguration(const Configuration& a, const Configuration& b) {
    for (int c = 0; c < ChannelCount; ++c) {
        if (!modSettings::SettingsEqual(a.Channels[c], b.Channels[c])) {
            return false;
        }
    }
    return a.PowerOnDelay == b.PowerOnDelay;
}

std::string SettingsChangeName(int32_t channel) {
    return "Channel " + std::to_string(channel + 1) + " Settings";
}

std::string PasteChangeName(int32_t channel) {
    return "Paste Settings to Channel " + std::to_string(channel + 1);
}

std::string ResetChangeName(int32_t channel) {
    return "Reset Channel " + std::to_string(channel + 1) + " to Defaults";
}

UndoHistory::UndoHistory(modSettings& settings) : settings_(settings) {}

bool UndoHistory::Record(std::string name) {
    const Configuration now = current();
    if (states_.empty()) {
        states_.push_back({std::string(), now});
        position_ = 0;
        return false;
    }
    State& last = states_[position_];
    if (SameConfiguration(last.configuration, now)) {
        // Slots the comparison passes over may have moved; a later undo comes back to them.
        last.configuration = now;
        return false;
    }
    // At position 2 of five states, indexes 3 and 4 go and the new state becomes index 3.
    states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(position_) + 1, states_.end());
    states_.push_back({std::move(name), now});
    ++position_;
    // The start counts besides the Limit changes, so 101 states fit. Dropping the front shifts
    // every index down by one, position_ included.
    if (states_.size() > Limit + 1) {
        states_.pop_front();
        --position_;
    }
    return true;
}

void UndoHistory::MarkClean() {
    clean_ = current();
}

bool UndoHistory::Undo() {
    if (states_.empty() || position_ == 0) {
        return false;
    }
    --position_;
    restore(states_[position_].configuration);
    return true;
}

bool UndoHistory::Redo() {
    // Covers the empty history too: position_ is then 0, and 1 >= 0.
    if (position_ + 1 >= states_.size()) {
        return false;
    }
    ++position_;
    restore(states_[position_].configuration);
    return true;
}

std::string UndoHistory::UndoName() const {
    return states_.empty() || position_ == 0 ? std::string() : states_[position_].name;
}

std::string UndoHistory::RedoName() const {
    return position_ + 1 >= states_.size() ? std::string() : states_[position_ + 1].name;
}

Configuration UndoHistory::current() const {
    return {settings_.Channels, settings_.PowerOnDelay};
}

void UndoHistory::restore(const Configuration& configuration) {
    for (int c = 0; c < ChannelCount; ++c) {
        settings_.SetChannel(c, configuration.Channels[c]);
    }
    settings_.SetPowerOnDelay(configuration.PowerOnDelay);
    // Assigned last, so it stands whatever the setters did to the flag. Without a clean
    // configuration, anything restored counts as changed.
    settings_.ConfigChanged = !clean_ || !SameConfiguration(configuration, *clean_);
}

} // namespace tarvex
