/*
 * Paints the settings window's graph in layers, and maps between heights, steps and levels for
 * whoever reads or points at it. UpdateSettingsGraph compares the input with the record of the
 * last drawing and repaints either everything or just the rows the bar's edge crossed; its result
 * must be passed back as previous next time. Heights run downwards while steps and levels run
 * upwards, so step 0 is the bottom band.
 */
#include "gui/settings_graph.h"

#include "gui/drawing_surface.h"
#include "gui/graphs.h"
#include "keys/modKeyboard.h"

#include <QColor>

#include <algorithm>

namespace tarvex {

namespace {

constexpr QRgb FieldColour = qRgb(0, 0, 0);
constexpr QRgb LevelColour = qRgb(0, 200, 0);
constexpr QRgb BoundaryColour = qRgb(0, 0, 255);
constexpr QRgb KeyLabelColour = qRgb(255, 255, 255);
constexpr QRgb JoystickLabelColour = qRgb(255, 255, 0);

double LevelTop(int H, uint8_t level) {
    // Level 0 gives H, an empty bar, and 255 gives 0, a full one; at H = 200, level 51 gives 160.
    return H - level / 255.0 * H;
}

QString StepText(const ChannelSettings& work, int step) {
    return QString::fromStdString(modKeyboard::KeyOperatorText(work.KeyOperators[step]) +
                                  modKeyboard::KeyName(work.Keys[step]));
}

// Centred on (X, Y).
void DrawLabel(DrawingSurface& surface, const QString& Text, int X, int Y, bool Bold) {
    const QSizeF size = surface.TextSize(Text, Bold);
    surface.Text(Text, X - size.width() / 2, Y - size.height() / 2,
                 QColor::fromRgb(Bold ? JoystickLabelColour : KeyLabelColour), Bold);
}

void DrawArrows(DrawingSurface& surface, int W, int H, const SettingsGraphInput& input) {
    // Step 0 is the falling key and goes into the down arrow, step 1 the rising key into the up
    // arrow. The two label heights mirror each other about the middle, as the arrows do.
    const ArrowShape shape = DirectionArrowShape(W, H, input.work.Hysteresis);
    DrawDirectionArrows(surface, H, shape, input.direction);
    // Each key sits inside the head of its arrow.
    DrawLabel(surface, StepText(input.work, 0), Nearest(W / 2.0), H - shape.x + 7, false);
    DrawLabel(surface, StepText(input.work, 1), Nearest(W / 2.0), shape.x - 7, false);
}

void DrawBands(DrawingSurface& surface, int W, int H, const SettingsGraphInput& input) {
    const int n = input.stepCount;
    if (n == 0) {
        return;
    }
    const QColor boundary = QColor::fromRgb(BoundaryColour);
    // The hysteresis shows as the boundaries' thickness: 1, 2 or 3 device pixels.
    int first = 0;
    // With last below first the range is empty, and it stays so for a hysteresis outside 0 to 2.
    int last = -1;
    switch (input.work.Hysteresis) {
    case 0:
        last = 0;
        break;
    case 1:
        last = 1;
        break;
    case 2:
        first = -1;
        last = 1;
        break;
    default:
        break;
    }
    // Boundaries lie between bands, so n bands have n - 1 of them and a single band has none.
    for (int i = 1; i < n; ++i) {
        const int y = Nearest(static_cast<double>(H) / n * i);
        surface.HorizontalLines(0, W, y, first, last, boundary);
    }
    // Labels come after the boundaries, each in the middle of its band: with H = 200 and 4 steps,
    // step 0 stands at 200 - 50 * 0.5 = 175.
    for (int i = 0; i < n; ++i) {
        DrawLabel(surface, StepText(input.work, i), Nearest(W / 2.0),
                  Nearest(H - static_cast<double>(H) / n * (i + 0.5)), false);
    }
}

} // namespace

void DrawSettingsGraph(DrawingSurface& surface, const SettingsGraphInput& input) {
    const int W = surface.InnerWidth();
    const int H = surface.InnerHeight();
    // The field covers whatever was drawn before, so the order matters: bar over field, steps over
    // bar, joystick label on top.
    surface.FillBox(0, 0, W, H, QColor::fromRgb(FieldColour));
    surface.FillBox(0, LevelTop(H, input.level), W, H, QColor::fromRgb(LevelColour));

    if (modSettings::KeyboardEnabled(input.work.OutputMode)) {
        if (input.work.Steps == DirectionalSteps) {
            DrawArrows(surface, W, H, input);
        } else {
            DrawBands(surface, W, H, input);
        }
    }
    if (modSettings::JoystickEnabled(input.work.OutputMode)) {
        DrawLabel(surface, QStringLiteral("Joystick: ") + input.joystickAxis, Nearest(W / 2.0),
                  Nearest(H / 2.0), true);
    }
    surface.Refresh();
}

DrawnSettingsGraph UpdateSettingsGraph(DrawingSurface& surface,
                                       const std::optional<DrawnSettingsGraph>& previous,
                                       const SettingsGraphInput& input) {
    const QSize size(surface.InnerWidth(), surface.InnerHeight());
    DrawnSettingsGraph now{
        input.work, input.stepCount,          input.level, input.direction, input.joystickAxis,
        size,       surface.ImageGeneration()};
    // The arrows are flood-filled, which a row limit cannot confine.
    const bool barOnly = previous && previous->size == size && previous->image == now.image &&
                         input.work.Steps != DirectionalSteps &&
                         modSettings::SettingsEqual(previous->work, input.work) &&
                         previous->stepCount == input.stepCount &&
                         previous->joystickAxis == input.joystickAxis;
    if (!barOnly) {
        DrawSettingsGraph(surface, input);
        return now;
    }
    const int from = surface.ImageRow(LevelTop(size.height(), previous->level));
    const int to = surface.ImageRow(LevelTop(size.height(), input.level));
    if (from != to) {
        // The whole graph is drawn again within these rows, which restores any label or boundary
        // the bar's edge passed over. An edge moving from row 160 to row 120 repaints rows 120 to
        // 159. The limit must be lifted afterwards, or later drawings would be cut to it.
        surface.LimitToRows(std::min(from, to), std::max(from, to) - 1);
        DrawSettingsGraph(surface, input);
        surface.LimitToAllRows();
    }
    return now;
}

int32_t StepAt(double y, int innerHeight, uint8_t stepCount) {
    const int n = stepCount;
    if (n == 0 || innerHeight <= 0) {
        return 0;
    }
    // The whole-number quotient of two rounded values, as the bands are laid out.
    const int32_t step = Nearest((innerHeight - y) * n) / innerHeight;
    // At the top edge, y = 0, the quotient is n itself, one past the last step. With a height of
    // 200 and 4 steps, y = 60 gives 560 / 200 = 2.
    return step >= n ? n - 1 : step;
}

QRect StepBand(int32_t step, QSize inner, uint8_t stepCount) {
    const int n = stepCount;
    // Without a valid step the band is the whole graph.
    if (n == 0 || step < 0 || step >= n) {
        return QRect(QPoint(0, 0), inner);
    }
    const double H = inner.height();
    // Neighbouring bands compute their shared edge from the same product, so rounding leaves
    // neither gap nor overlap. Step 1 of 4 at height 200 spans 100 to 150.
    const int top = Nearest(H / n * (n - 1 - step));
    const int bottom = Nearest(H / n * (n - step));
    return QRect(0, top, inner.width(), bottom - top);
}

// Tries every level through StepAt instead of inverting its rounding, so the range agrees with it
// exactly. At height 255 with 4 steps, step 1 covers 64 to 127; a step that no level reaches keeps
// -1, -1.
std::pair<int, int> StepLevels(int32_t step, int innerHeight, uint8_t stepCount) {
    std::pair<int, int> levels{-1, -1};
    for (int level = 0; level <= 255; ++level) {
        if (StepAt(LevelTop(innerHeight, static_cast<uint8_t>(level)), innerHeight, stepCount) ==
            step) {
            levels.first = levels.first < 0 ? level : levels.first;
            levels.second = level;
        }
    }
    return levels;
}

} // namespace tarvex
