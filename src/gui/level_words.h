// The words a screen reader says for a channel's level and steps.
#pragma once

#include "model/modSettings.h"

#include <QString>

#include <cstdint>

namespace tarvex {

// The step of stepCount whose band, as the settings graph draws it, holds the level.
int StepOfLevel(uint8_t level, int stepCount);

// The step whose key a channel at this level sends: the band of the level, or for a
// Directional channel the step of its movement; -1 while steady or without keyboard output.
int StepOfChannel(uint8_t level, uint8_t direction, const ChannelSettings& channel);

// "Step 3 of 8: Ctrl+A"; a Directional channel's two steps say their direction.
QString StepWords(const ChannelSettings& channel, int step);

// The level, and where the channel sends keys the step it is in with its key: "130, step 3
// of 8: Ctrl+A". A Directional channel is in the step of its movement, none while steady.
QString LevelWords(uint8_t level, uint8_t direction, const ChannelSettings& channel);

// A channel graph's tooltip: the level in the words above with its share of the range, then
// the lowest and highest level seen since the device was opened.
QString ChannelTip(uint8_t level, uint8_t direction, const ChannelSettings& channel, uint8_t lowest,
                   uint8_t highest);

} // namespace tarvex
