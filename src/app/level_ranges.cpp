/*
 * Widens each channel's range poll by poll: the first Add after a Reset sets both bounds, later
 * ones can only move them apart.
 */
#include "app/level_ranges.h"

#include <algorithm>

namespace tarvex {

void LevelRanges::Reset() {
    seen_ = false;
}

void LevelRanges::Add(const ChannelLevels& levels) {
    if (!seen_) {
        lowest_ = levels;
        highest_ = levels;
        seen_ = true;
        return;
    }
    for (std::size_t c = 0; c < levels.size(); ++c) {
        lowest_[c] = std::min(lowest_[c], levels[c]);
        highest_[c] = std::max(highest_[c], levels[c]);
    }
}

} // namespace tarvex
