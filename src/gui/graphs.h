// The main window's live channel graphs: a black field with a green bar for the channel's
// level and, for a Directional channel, an up and a down arrow, the one that matches the
// last movement in red.
#pragma once

#include <cstdint>

namespace tarvex {

class DrawingSurface;

// Nearest whole number, halves to the even neighbour.
int Nearest(double v);

struct ChannelGraphInput {
    uint8_t level;      // 0..255
    uint8_t direction;  // 0 steady, 1 rising, 2 falling
    uint8_t steps;      // the channel's Steps code; only Directional (6) draws arrows
    uint8_t hysteresis; // 0 Low, 1 Medium, 2 High: sets the gap between the arrows

    bool operator==(const ChannelGraphInput&) const = default;
};

// The Directional arrows over a W x H area: x is where their tips stand, yEnd where the up
// arrow's stem ends (the down arrow's at H - yEnd).
struct ArrowShape {
    int x;
    int yEnd;
};
ArrowShape DirectionArrowShape(int W, int H, uint8_t hysteresis);

// Draws the up and the down arrow; the one that matches the direction (1 rising, 2 falling)
// is lit.
void DrawDirectionArrows(DrawingSurface& surface, int H, ArrowShape shape, uint8_t direction);

// Paints the whole graph over a W x H area, then shows it. W and H are the rounded inner size
// of the first graph, read once per pass: all graphs have the same size.
void DrawChannelGraph(DrawingSurface& surface, int W, int H, const ChannelGraphInput& input);

// Brings a graph that DrawChannelGraph drew for previous over the same W x H area, on the
// surface's current image, to input by moving the bar's edge over the image rows between the
// two levels and relighting the arrows whose light changed, and shows it. False, drawing
// nothing, when more has to change: a channel that becomes or stops being Directional, or
// arrows with another gap.
bool MoveChannelLevel(DrawingSurface& surface, int W, int H, const ChannelGraphInput& previous,
                      const ChannelGraphInput& input);

// Empties the graph to the background colour and shows it.
void ClearChannelGraph(DrawingSurface& surface);

} // namespace tarvex
