#include "gui/graphs.h"

#include "device/modDevicePolling.h"
#include "gui/DrawingSurface.h"
#include "model/modSettings.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace tarvex {

namespace {

constexpr QRgb FieldColour = qRgb(0, 0, 0);
constexpr QRgb LevelColour = qRgb(0, 255, 0);
constexpr QRgb LitOutline = qRgb(255, 0, 0);
constexpr QRgb LitFill = qRgb(128, 0, 0);
constexpr QRgb IdleOutline = qRgb(0, 0, 255);
constexpr QRgb IdleFill = qRgb(0, 0, 128);

// One arrow, described as the up arrow; the down arrow is its mirror image about the middle
// of an area H high: every y becomes H - y.
void DrawArrow(DrawingSurface& surface, int u, int s, bool lit, bool down, int H) {
    const QColor outline = QColor::fromRgb(lit ? LitOutline : IdleOutline);
    surface.SetFillColor(QColor::fromRgb(lit ? LitFill : IdleFill));

    const auto y = [down, H](float v) { return down ? static_cast<float>(H) - v : v; };
    const float head = static_cast<float>(u) + 5;
    const float tipX = head;
    const float headRight = 2.0f * static_cast<float>(u) + 5;
    const float shaftLeft = 0.5f * static_cast<float>(u) + 5;
    const float shaftRight = 1.5f * static_cast<float>(u) + 5;
    const float shaftEnd = static_cast<float>(s);
    // The outline is drawn once round, each line starting on the point where the last one
    // stopped short: every corner is covered once, at any resolution.
    surface.Line(5, y(head), tipX, y(5), outline);
    surface.Line(tipX, y(5), headRight, y(head), outline);
    surface.Line(headRight, y(head), shaftRight, y(head), outline);
    surface.Line(shaftRight, y(head), shaftRight, y(shaftEnd), outline);
    surface.Line(shaftRight, y(shaftEnd), shaftLeft, y(shaftEnd), outline);
    surface.Line(shaftLeft, y(shaftEnd), shaftLeft, y(head), outline);
    surface.Line(shaftLeft, y(head), 5, y(head), outline);

    const double seedY = down ? H - s / 2.0 : s / 2.0;
    surface.FloodFill(u, Nearest(seedY), outline);
}

// The first row of the level bar: the row its top edge rounds to.
float LevelTop(int H, uint8_t level) {
    return static_cast<float>(H - (level / 255.0) * H);
}

} // namespace

int Nearest(double v) {
    return static_cast<int>(std::nearbyint(v));
}

ArrowShape DirectionArrowShape(int W, int H, uint8_t hysteresis) {
    return {Nearest(W / 2.0 - 5), Nearest(H / 2.0 - 10.0 * (hysteresis + 1) + 5)};
}

void DrawDirectionArrows(DrawingSurface& surface, int H, ArrowShape shape, uint8_t direction) {
    DrawArrow(surface, shape.x, shape.yEnd, direction == LevelRose, false, H);
    DrawArrow(surface, shape.x, shape.yEnd, direction == LevelFell, true, H);
}

void DrawChannelGraph(DrawingSurface& surface, int W, int H, const ChannelGraphInput& input) {
    surface.FillBox(0, 0, W, H, QColor::fromRgb(FieldColour));
    surface.FillBox(0, LevelTop(H, input.level), W, H, QColor::fromRgb(LevelColour));

    if (input.steps == DirectionalSteps) {
        DrawDirectionArrows(surface, H, DirectionArrowShape(W, H, input.hysteresis),
                            input.direction);
    }
    surface.Refresh();
}

bool MoveChannelLevel(DrawingSurface& surface, int W, int H, const ChannelGraphInput& previous,
                      const ChannelGraphInput& input) {
    if (previous.steps == DirectionalSteps || input.steps == DirectionalSteps) {
        return false;
    }
    const int from = surface.ImageRow(LevelTop(H, previous.level));
    const int to = surface.ImageRow(LevelTop(H, input.level));
    if (from != to) {
        surface.LimitToRows(std::min(from, to), std::max(from, to) - 1);
        DrawChannelGraph(surface, W, H, input);
        surface.LimitToAllRows();
    }
    return true;
}

void ClearChannelGraph(DrawingSurface& surface) {
    surface.Clear();
    surface.Refresh();
}

} // namespace tarvex
