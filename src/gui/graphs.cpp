#include "gui/graphs.h"

#include "device/modDevicePolling.h"
#include "gui/drawing_surface.h"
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

// Whether each arrow's fill starts inside its shaft (between the walls at x / 2 + 5 and
// 3x / 2 + 5, below the head's base at x + 5), so that it stays within the arrow's closed
// outline, and the up arrow ends above the down arrow: then an arrow covers the same pixels
// lit or not, on rows of its own. So it is on every window's graph.
bool ArrowsApart(ArrowShape shape, int H) {
    const int seed = Nearest(shape.yEnd / 2.0);
    return shape.x > 10 && shape.x + 5 < seed && seed < shape.yEnd && 2 * shape.yEnd < H;
}

// Turns an arrow drawn on the image rows first..last from lit to unlit or back; false when it
// stays as it is.
bool RelightArrow(DrawingSurface& surface, const int (&rows)[2], bool wasLit, bool lit) {
    if (wasLit == lit) {
        return false;
    }
    const auto colour = [](bool on, QRgb onColour, QRgb offColour) {
        return QColor::fromRgb(on ? onColour : offColour);
    };
    surface.ReplaceColour(rows[0], rows[1], colour(wasLit, LitOutline, IdleOutline),
                          colour(lit, LitOutline, IdleOutline));
    surface.ReplaceColour(rows[0], rows[1], colour(wasLit, LitFill, IdleFill),
                          colour(lit, LitFill, IdleFill));
    return true;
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
    const bool arrows = previous.steps == DirectionalSteps || input.steps == DirectionalSteps;
    if (arrows && (previous.steps != input.steps || previous.hysteresis != input.hysteresis)) {
        return false;
    }
    bool changed = false;
    if (arrows && previous.direction != input.direction) {
        const ArrowShape shape = DirectionArrowShape(W, H, input.hysteresis);
        if (!ArrowsApart(shape, H)) {
            return false;
        }
        const int upRows[] = {surface.ImageRow(5), surface.ImageRow(shape.yEnd)};
        const int downRows[] = {surface.ImageRow(H - shape.yEnd), surface.ImageRow(H - 5)};
        changed |= RelightArrow(surface, upRows, previous.direction == LevelRose,
                                input.direction == LevelRose);
        changed |= RelightArrow(surface, downRows, previous.direction == LevelFell,
                                input.direction == LevelFell);
    }
    // Each image row shows the field or the bar wherever no arrow lies, and arrows have colours
    // of their own: between the two levels, the rows change from the one to the other.
    const int from = surface.ImageRow(LevelTop(H, previous.level));
    const int to = surface.ImageRow(LevelTop(H, input.level));
    if (to < from) {
        surface.ReplaceColour(to, from - 1, QColor::fromRgb(FieldColour),
                              QColor::fromRgb(LevelColour));
    } else if (from < to) {
        surface.ReplaceColour(from, to - 1, QColor::fromRgb(LevelColour),
                              QColor::fromRgb(FieldColour));
    }
    if (changed || from != to) {
        surface.Refresh();
    }
    return true;
}

void ClearChannelGraph(DrawingSurface& surface) {
    surface.Clear();
    surface.Refresh();
}

} // namespace tarvex
