// The settings window's graph of the edited channel: its live level as a bar, its steps as
// bands holding their keys or, for a Directional channel, the two arrows, and the joystick
// axis when joystick output is on.
#pragma once

#include "model/modSettings.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <QPointF>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// A label where the graph draws it: the top left of its box, and the image rows its glyphs
// may touch.
struct SettingsLabel {
    QString text;
    QPointF at;
    bool bold;
    int firstRow;
    int lastRow;
};

// What a settings graph was last drawn from.
struct DrawnSettingsGraph {
    ChannelSettings work;
    uint8_t stepCount;
    uint8_t level;
    uint8_t direction;
    QString joystickAxis;
    QSize size;
    // The surface's image it was drawn on (its generation).
    uint64_t image;
    // Its labels, in the order drawn: their texts and sizes are found once a configuration,
    // not at every tick that moves the bar under them.
    std::shared_ptr<const std::vector<SettingsLabel>> labels;
};

// Brings the graph to input and shows it, with the picture DrawSettingsGraph would give. A
// graph last drawn from previous whose level alone moved gets only the rows between the two
// levels painted again; one where nothing moved, nothing. Answers what it now shows.
DrawnSettingsGraph UpdateSettingsGraph(DrawingSurface& surface,
                                       const std::optional<DrawnSettingsGraph>& previous,
                                       const SettingsGraphInput& input);

// The step that a press y pixels below the top of an area innerHeight high picks among
// stepCount bands: step 0 at the bottom.
int32_t StepAt(double y, int innerHeight, uint8_t stepCount);

// Step `step`'s band among stepCount over an inner area of this size, between the boundaries
// the graph draws; the whole area when there are no steps.
QRect StepBand(int32_t step, QSize inner, uint8_t stepCount);

// The lowest and highest level whose bar, as the graph draws it, ends in step `step`'s band
// among stepCount over an area innerHeight high; -1 and -1 when none does.
std::pair<int, int> StepLevels(int32_t step, int innerHeight, uint8_t stepCount);

} // namespace tarvex
