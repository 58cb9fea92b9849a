// The lowest and highest level each channel has shown since the device was opened: the range
// a sensor really reaches.
#pragma once

#include "device/modDevice.h"

#include <array>
#include <cstdint>

namespace tarvex {

class LevelRanges {
public:
    // A device was (re)opened: nothing seen yet.
    void Reset();
    // The levels of one good poll.
    void Add(const ChannelLevels& levels);

    // Whether a poll was added since the reset; only then do the levels below say anything.
    bool Seen() const { return seen_; }
    uint8_t Lowest(int channel) const { return lowest_[channel]; }
    uint8_t Highest(int channel) const { return highest_[channel]; }

private:
    bool seen_ = false;
    ChannelLevels lowest_{};
    ChannelLevels highest_{};
};

} // namespace tarvex
