// The settings window's graph of the edited channel: its live level as a bar, its steps as
// bands holding their keys or, for a Directional channel, the two arrows, and the joystick
// axis when joystick output is on.
#pragma once

#include "model/modSettings.h"

#include <QString>

#include <cstdint>

namespace tarvex {

class DrawingSurface;

struct SettingsGraphInput {
    const ChannelSettings& work; // the window's working copy
    uint8_t stepCount;           // its StepCount
    uint8_t level;               // 0..255
    uint8_t direction;           // 0 steady, 1 rising, 2 falling
    QString joystickAxis;        // the axis name the window shows
};

// Paints the whole graph over the surface's inner area, then shows it.
void DrawSettingsGraph(DrawingSurface& surface, const SettingsGraphInput& input);

// The step that a press y pixels below the top of an area innerHeight high picks among
// stepCount bands: step 0 at the bottom.
int32_t StepAt(double y, int innerHeight, uint8_t stepCount);

} // namespace tarvex
