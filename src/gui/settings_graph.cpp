/*
 * Paints the settings graph, a level bar under step boundaries or arrows and their labels, and
 * converts between heights, steps and levels. A full paint measures the labels and keeps them in
 * the returned record. The next update compares that record with the new input and, if nothing but
 * the bar can look different, repaints only the rows its edge crossed, with the labels already
 * measured. The caller therefore passes each returned record back as the previous one. Step 0 is
 * at the bottom throughout.
 */
#include "gui/settings_graph.h"

#include "gui/drawing_surface.h"
#include "gui/graphs.h"
#include "keys/modKeyboard.h"

#include <QColor>

#include <algorithm>
#include <limits>
#include <utility>

namespace tarvex {

namespace {

constexpr QRgb FieldColour = qRgb(0, 0, 0);
constexpr QRgb LevelColour = qRgb(0, 200, 0);
constexpr QRgb BoundaryColour = qRgb(0, 0, 255);
constexpr QRgb KeyLabelColour = qRgb(255, 255, 255);
constexpr QRgb JoystickLabelColour = qRgb(255, 255, 0);

// The height of the bar's top edge, left unrounded for the callers to round. At H = 200, level 0
// gives 200 (no bar), level 51 gives 160 and level 255 gives 0.
double LevelTop(int H, uint8_t level) {
    return H - level / 255.0 * H;
}

QString StepText(const ChannelSettings& work, int step) {
    return QString::fromStdString(modKeyboard::KeyOperatorText(work.KeyOperators[step]) +
                                  modKeyboard::KeyName(work.Keys[step]));
}

using Labels = std::vector<SettingsLabel>;

// Centred on (X, Y).
void PlaceLabel(Labels& labels, DrawingSurface& surface, QString Text, int X, int Y, bool Bold) {
    // The text is measured before it is moved into the label. The rows it covers are stored too,
    // so that a partial repaint can tell which labels it touches.
    const QSizeF size = surface.TextSize(Text, Bold);
    const QPointF at(X - size.width() / 2, Y - size.height() / 2);
    const auto [first, last] = surface.TextRows(Text, at.y(), Bold);
    labels.push_back({std::move(Text), at, Bold, first, last});
}

// The labels in the order they are drawn: the keys over what the steps draw, the joystick's
// last.
Labels PlaceLabels(DrawingSurface& surface, int W, int H, const SettingsGraphInput& input) {
    // Measured at the scale of the image they are drawn on.
    surface.ImageGeneration();
    Labels labels;
    if (modSettings::KeyboardEnabled(input.work.OutputMode)) {
        if (input.work.Steps == DirectionalSteps) {
            // Each key sits inside the head of its arrow.
            const ArrowShape shape = DirectionArrowShape(W, H, input.work.Hysteresis);
            // Step 0 is the falling step, so its key goes into the down arrow at the bottom. With
            // W = 100 the shape's x is 45, and the two labels stand 38 from the bottom and 38 from
            // the top.
            PlaceLabel(labels, surface, StepText(input.work, 0), Nearest(W / 2.0), H - shape.x + 7,
                       false);
            PlaceLabel(labels, surface, StepText(input.work, 1), Nearest(W / 2.0), shape.x - 7,
                       false);
        } else {
            const int n = input.stepCount;
            for (int i = 0; i < n; ++i) {
                // The half step puts the label in the middle of its band: with H = 200 and 4
                // steps, step 0 is centred at 200 - 50 * 0.5 = 175.
                PlaceLabel(labels, surface, StepText(input.work, i), Nearest(W / 2.0),
                           Nearest(H - static_cast<double>(H) / n * (i + 0.5)), false);
            }
        }
    }
    if (modSettings::JoystickEnabled(input.work.OutputMode)) {
        // Bold also marks this label as the joystick's when PaintGraph picks the colour.
        PlaceLabel(labels, surface, QStringLiteral("Joystick: ") + input.joystickAxis,
                   Nearest(W / 2.0), Nearest(H / 2.0), true);
    }
    return labels;
}

void DrawBoundaries(DrawingSurface& surface, int W, int H, const SettingsGraphInput& input) {
    const int n = input.stepCount;
    const QColor boundary = QColor::fromRgb(BoundaryColour);
    // The hysteresis shows as the boundaries' thickness: 1, 2 or 3 device pixels.
    int first = 0;
    // An empty range to begin with, so a hysteresis code other than 0, 1 or 2 draws no lines.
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
    // n steps have n - 1 boundaries between them; with n at 0 or 1 the loop does not run, so there
    // is no division by zero.
    for (int i = 1; i < n; ++i) {
        const int y = Nearest(static_cast<double>(H) / n * i);
        surface.HorizontalLines(0, W, y, first, last, boundary);
    }
}

// The whole picture, or under a row limit the labels that can reach the rows top..bottom.
void PaintGraph(DrawingSurface& surface, const SettingsGraphInput& input, const Labels& labels,
                int top, int bottom) {
    const int W = surface.InnerWidth();
    const int H = surface.InnerHeight();
    surface.FillBox(0, 0, W, H, QColor::fromRgb(FieldColour));
    surface.FillBox(0, LevelTop(H, input.level), W, H, QColor::fromRgb(LevelColour));
    if (modSettings::KeyboardEnabled(input.work.OutputMode)) {
        if (input.work.Steps == DirectionalSteps) {
            DrawDirectionArrows(surface, H, DirectionArrowShape(W, H, input.work.Hysteresis),
                                input.direction);
        } else {
            DrawBoundaries(surface, W, H, input);
        }
    }
    for (const SettingsLabel& label : labels) {
        // Both row ranges include their ends, so a label that shares a single row with the
        // repainted strip is drawn again. Without that, the fills above would cut a piece out of
        // it.
        if (label.firstRow <= bottom && label.lastRow >= top) {
            surface.Text(label.text, label.at.x(), label.at.y(),
                         QColor::fromRgb(label.bold ? JoystickLabelColour : KeyLabelColour),
                         label.bold);
        }
    }
    surface.Refresh();
}

} // namespace

void DrawSettingsGraph(DrawingSurface& surface, const SettingsGraphInput& input) {
    PaintGraph(surface, input,
               PlaceLabels(surface, surface.InnerWidth(), surface.InnerHeight(), input),
               std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

DrawnSettingsGraph UpdateSettingsGraph(DrawingSurface& surface,
                                       const std::optional<DrawnSettingsGraph>& previous,
                                       const SettingsGraphInput& input) {
    const QSize size(surface.InnerWidth(), surface.InnerHeight());
    DrawnSettingsGraph now{
        input.work, input.stepCount,           input.level, input.direction, input.joystickAxis,
        size,       surface.ImageGeneration(), nullptr};
    // The arrows are flood-filled, which a row limit cannot confine.
    const bool barOnly = previous && previous->size == size && previous->image == now.image &&
                         input.work.Steps != DirectionalSteps &&
                         modSettings::SettingsEqual(previous->work, input.work) &&
                         previous->stepCount == input.stepCount &&
                         previous->joystickAxis == input.joystickAxis;
    // Level and direction are not compared: the level is what the short path handles, and the
    // direction shows only in the arrows, which always take the full path.
    if (!barOnly) {
        now.labels = std::make_shared<const Labels>(
            PlaceLabels(surface, size.width(), size.height(), input));
        PaintGraph(surface, input, *now.labels, std::numeric_limits<int>::min(),
                   std::numeric_limits<int>::max());
        return now;
    }
    now.labels = previous->labels;
    const int from = surface.ImageRow(LevelTop(size.height(), previous->level));
    const int to = surface.ImageRow(LevelTop(size.height(), input.level));
    if (from != to) {
        const int top = std::min(from, to);
        // The row at the larger value looks the same before and after, so it stays out. An edge
        // moving from row 160 to row 120 repaints rows 120 to 159.
        const int bottom = std::max(from, to) - 1;
        surface.LimitToRows(top, bottom);
        PaintGraph(surface, input, *now.labels, top, bottom);
        // The limit has to be lifted again, or the next full paint would be confined to these
        // rows.
        surface.LimitToAllRows();
    }
    return now;
}

// The step at height y, measured down from the top; 0 when there are no steps or no height to
// divide by. With a height of 200 and 8 steps, y = 130 gives 560 / 200 = 2.
int32_t StepAt(double y, int innerHeight, uint8_t stepCount) {
    const int n = stepCount;
    if (n == 0 || innerHeight <= 0) {
        return 0;
    }
    // The whole-number quotient of two rounded values, as the bands are laid out.
    const int32_t step = Nearest((innerHeight - y) * n) / innerHeight;
    // The top edge itself, y = 0, divides to n, one past the last step.
    return step >= n ? n - 1 : step;
}

// The rectangle a step covers, or the whole area when the step does not exist.
QRect StepBand(int32_t step, QSize inner, uint8_t stepCount) {
    const int n = stepCount;
    if (n == 0 || step < 0 || step >= n) {
        return QRect(QPoint(0, 0), inner);
    }
    const double H = inner.height();
    // A step's top and the bottom of the step above round the same product, so bands meet without
    // gap or overlap. With a height of 100 and 8 steps, step 2 runs from 62 to 75 and step 3 ends
    // at 62.
    const int top = Nearest(H / n * (n - 1 - step));
    const int bottom = Nearest(H / n * (n - step));
    return QRect(0, top, inner.width(), bottom - top);
}

// Finds the range by sending each level through LevelTop and StepAt, so it agrees with their
// rounding. With a height of 200 and 4 steps, step 1 gets 64 to 127. Both values stay -1 when no
// level falls in the step.
std::pair<int, int> StepLevels(int32_t step, int innerHeight, uint8_t stepCount) {
    std::pair<int, int> levels{-1, -1};
    // The counter is an int because a uint8_t would wrap after 255 and the loop would never end.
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
