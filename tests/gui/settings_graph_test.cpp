// The settings window's graph on its size: an inner area of 221 x 541.
#include "gui/drawing_surface.h"
#include "gui/level_words.h"
#include "gui/qt_test_main.h"
#include "gui/settings_graph.h"
#include "gui/surface_support.h"
#include "keys/modKeyboard.h"

#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace tarvex {
namespace {

using namespace tarvex::testing;

// Compares what the settings graph paints with pictures built by hand, pixel by pixel, and checks
// the arithmetic that ties rows, steps and levels together. Most drawing tests fill a channel,
// draw it on a Surface, and hand the same font and size to Expected, which repaints the scene from
// plain boxes and labels. The arrows are probed at single pixels instead, and incremental updates
// are compared with full drawings. The last tests need no surface: they check which step a press
// hits and which levels a band covers.
constexpr int W = 221;
constexpr int H = 541;
constexpr uint8_t Directional = 6;
constexpr QRgb LevelGreen = qRgb(0, 200, 0);
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Yellow = qRgb(255, 255, 0);

// The widget is 4 pixels larger each way than the inner area, so coordinates 0 to W - 1 and 0 to H
// - 1 cover exactly the area under test.
struct Surface {
    Surface() { widget.resize(W + 4, H + 4); }
    DrawingSurface widget;
};

// Halves to the even neighbour, as the graph rounds.
int Nearest(double v) {
    // nearbyint follows the current rounding mode, by default halves to even, so 270.5 gives 270.
    // std::round would give 271 and move the middle boundary by one row.
    return static_cast<int>(std::nearbyint(v));
}

// x and y are the centre of the text, not its top left corner. Expected subtracts half the
// measured size to place it.
struct Label {
    QString text;
    int x;
    int y;
    bool bold;
};

// What the graph should show, drawn by hand: the field, the bar's first row, the boundary
// rows, and labels centred on their points.
QImage Expected(const DrawingSurface& like, int firstBarRow, const std::set<int>& boundaryRows,
                const std::vector<Label>& labels) {
    DrawingSurface surface;
    // Text is measured and painted in the widget's own font, so font and size must match those of
    // the surface under test or the labels would differ.
    surface.setFont(like.font());
    surface.resize(like.size());
    surface.FillBox(0, 0, W, H, QColor::fromRgb(Black));
    // Later boxes cover earlier ones, so the order matters: field, bar, boundaries, then labels.
    // Passing H as the first row leaves no bar, since the last visible row is H - 1.
    surface.FillBox(0, firstBarRow, W, H, QColor::fromRgb(LevelGreen));
    for (int y : boundaryRows) {
        surface.FillBox(0, y, W - 1, y, QColor::fromRgb(Blue));
    }
    for (const Label& label : labels) {
        const QSizeF size = surface.TextSize(label.text, label.bold);
        surface.Text(label.text, label.x - size.width() / 2, label.y - size.height() / 2,
                     QColor::fromRgb(label.bold ? Yellow : White), label.bold);
    }
    // The surface dies on return, so the caller gets a deep copy of its pixels.
    return surface.Image().copy();
}

// The operator text brings its own trailing space, so the parts are joined directly: operator 1
// with key 4 gives "[ctrl] A".
QString StepText(const ChannelSettings& channel, int step) {
    return QString::fromStdString(modKeyboard::KeyOperatorText(channel.KeyOperators[step]) +
                                  modKeyboard::KeyName(channel.Keys[step]));
}

// Pixels bright in red and green: key labels (white) and the joystick label (yellow).
std::vector<QPoint> BrightPixels(const QImage& image) {
    std::vector<QPoint> found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The green bar has no red in it and so fails the test. Half intensity rather than
            // full also catches the blended edges of smoothed letters.
            if (qRed(p) >= 128 && qGreen(p) >= 128) {
                found.emplace_back(x, y);
            }
        }
    }
    return found;
}

} // namespace

class SettingsGraphTest : public QObject {
    Q_OBJECT

private slots:
    // Step boundaries at nearest(541 / 4 * i) = 135, 270, 406, one, two or three rows thick.
    void hysteresisSetsTheBoundaryThickness_data() {
        QTest::addColumn<int>("hysteresis");
        QTest::addColumn<std::set<int>>("rows");
        // 541 / 4 is 135.25, so the middle boundary falls on 270.5 and goes to the even row 270.
        // Medium adds the row below each boundary, High the rows on both sides.
        QTest::newRow("Low") << 0 << std::set<int>{135, 270, 406};
        QTest::newRow("Medium") << 1 << std::set<int>{135, 136, 270, 271, 406, 407};
        QTest::newRow("High") << 2 << std::set<int>{134, 135, 136, 269, 270, 271, 405, 406, 407};
    }
    void hysteresisSetsTheBoundaryThickness() {
        QFETCH(int, hysteresis);
        QFETCH(std::set<int>, rows);
        Surface surface;
        // Steps 2 means 2^2 = 4 bands, which must agree with the 4 passed to the drawing call
        // below. Level 0 keeps the bar out of the picture, and output mode 0 the joystick label.
        ChannelSettings channel = Channel(2, static_cast<uint8_t>(hysteresis), 0);
        channel.Keys = {4, 5, 6, 7};
        channel.KeyOperators = {1, 0, 6, 0};
        DrawSettingsGraph(surface.widget, {channel, 4, 0, 0, QStringLiteral("X")});
        // Each label is centred in its band: nearest(541 - 135.25 * (i + 0.5)).
        const std::vector<Label> labels{{"[ctrl] A", 110, 473, false},
                                        {"B", 110, 338, false},
                                        {"[shift] [alt] C", 110, 203, false},
                                        {"D", 110, 68, false}};
        const QString difference =
            FirstDifference(surface.widget.Image(), Expected(surface.widget, H, rows, labels));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void thirtyTwoStepsAreLabelledBottomUp() {
        Surface surface;
        ChannelSettings channel = Channel(5, 0, 0);
        for (int i = 0; i < 32; ++i) {
            // Even steps get the keys A, B, C and so on (step 30 gets 4 + 15), and odd steps get
            // 0, which reads as "Not Used".
            channel.Keys[i] = static_cast<uint8_t>(i % 2 == 0 ? 4 + i / 2 : 0);
        }
        // Step 31 has no key but does have an operator, and the graph still shows the operator in
        // front of "Not Used".
        channel.KeyOperators[31] = 4;
        DrawSettingsGraph(surface.widget, {channel, 32, 0, 0, QStringLiteral("X")});
        std::set<int> rows;
        std::vector<Label> labels;
        for (int i = 0; i < 32; ++i) {
            // 32 bands have 31 boundaries between them, so there is none for i = 0, which would be
            // the top edge.
            if (i > 0) {
                rows.insert(Nearest(541.0 / 32 * i));
            }
            labels.push_back(
                {StepText(channel, i), 110, Nearest(541 - 541.0 / 32 * (i + 0.5)), false});
        }
        // The expected labels come from modKeyboard, so a wrong word there could appear in both
        // pictures. These literals pin the words down separately.
        QCOMPARE(labels[0].text, QStringLiteral("A"));
        QCOMPARE(labels[1].text, QStringLiteral("Not Used"));
        QCOMPARE(labels[31].text, QStringLiteral("[alt] Not Used"));
        const QString difference =
            FirstDifference(surface.widget.Image(), Expected(surface.widget, H, rows, labels));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The bar's top is H - L / 255 * H; with neither output only the bar shows.
    void levelBar_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("firstBarRow");
        QTest::newRow("0: none") << 0 << H;
        // 128 / 255 * 541 is 271.56, and 541 - 271.56 = 269.44, which rounds to row 269.
        QTest::newRow("128: top 269.44") << 128 << 269;
        QTest::newRow("255: to the top") << 255 << 0;
    }
    void levelBar() {
        QFETCH(int, level);
        QFETCH(int, firstBarRow);
        Surface surface;
        // Eight steps and a medium hysteresis are set on purpose: boundaries and labels would
        // appear if output mode 2 did not suppress them.
        const ChannelSettings channel = Channel(3, 1, 2);
        DrawSettingsGraph(surface.widget,
                          {channel, 8, static_cast<uint8_t>(level), 0, QStringLiteral("X")});
        const QString difference =
            FirstDifference(surface.widget.Image(), Expected(surface.widget, firstBarRow, {}, {}));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void joystickOutputShowsTheAxisInBoldYellow_data() {
        QTest::addColumn<int>("outputMode");
        QTest::newRow("joystick only") << 1;
        QTest::newRow("both outputs") << 3;
    }
    void joystickOutputShowsTheAxisInBoldYellow() {
        QFETCH(int, outputMode);
        Surface surface;
        const ChannelSettings channel = Channel(1, 0, static_cast<uint8_t>(outputMode));
        DrawSettingsGraph(surface.widget, {channel, 2, 51, 0, QStringLiteral("Slider")});
        std::set<int> rows;
        std::vector<Label> labels;
        // With the joystick alone, the channel's two steps leave neither a boundary nor key
        // labels. With both outputs the single boundary is at 270.5, so row 270, and the key
        // labels are centred at 405.75 and 135.25, so rows 406 and 135.
        if (outputMode == 3) {
            rows = {270};
            labels = {{"Not Used", 110, 406, false}, {"Not Used", 110, 135, false}};
        }
        // This label is centred on the boundary row itself, so it has to be painted after the
        // boundary.
        labels.push_back({"Joystick: Slider", 110, 270, true});
        // Level 51 of 255: the bar starts at 541 - 108.2.
        const QString difference =
            FirstDifference(surface.widget.Image(), Expected(surface.widget, 433, rows, labels));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // x = nearest(221 / 2 - 5) = 106: the up arrow's stem walls stand at x = 58 and 164 and
    // end at nearest(270.5 - 10 * (hysteresis + 1) + 5); the down arrow mirrors it.
    void directionalArrowsLightWithTheMovement_data() {
        QTest::addColumn<int>("hysteresis");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("stemEnd");
        // 270.5 - 10 + 5 is 265.5, which rounds to the even 266. Each step of hysteresis shortens
        // both stems by 10 rows and so widens the gap between the arrows.
        QTest::newRow("Low, at rest") << 0 << 0 << 266;
        QTest::newRow("Medium, rising") << 1 << 1 << 256;
        QTest::newRow("High, falling") << 2 << 2 << 246;
    }
    void directionalArrowsLightWithTheMovement() {
        QFETCH(int, hysteresis);
        QFETCH(int, direction);
        QFETCH(int, stemEnd);
        Surface surface;
        ChannelSettings channel = Channel(Directional, static_cast<uint8_t>(hysteresis), 0);
        channel.Keys[0] = 81; // the down arrow key
        channel.Keys[1] = 82; // the up arrow key
        DrawSettingsGraph(surface.widget,
                          {channel, 2, 0, static_cast<uint8_t>(direction), QStringLiteral("X")});
        const QImage& image = surface.widget.Image();
        // Direction 1 lights the up arrow and 2 the down arrow. At 0 both stay blue.
        const QRgb upOutline = direction == 1 ? Red : Blue;
        const QRgb upFill = direction == 1 ? DarkRed : DarkBlue;
        const QRgb downOutline = direction == 2 ? Red : Blue;
        const QRgb downFill = direction == 2 ? DarkRed : DarkBlue;

        QCOMPARE(At(image, 111, 5), upOutline); // tip
        QCOMPARE(At(image, 111, 4), Black);
        QCOMPARE(At(image, 58, stemEnd), upOutline); // stem end row
        QCOMPARE(At(image, 164, stemEnd), upOutline);
        // Column 110 lies between the stem walls, so an outline pixel here shows that the stem is
        // closed at its end, and black one row further on shows that it stops there.
        QCOMPARE(At(image, 110, stemEnd), upOutline);
        QCOMPARE(At(image, 110, stemEnd + 1), Black);
        QCOMPARE(At(image, 60, stemEnd - 1), upFill);
        // The down arrow is checked at H - y for a row y of the up arrow: tip 5 becomes 536, and
        // stem end 266 becomes 275.
        QCOMPARE(At(image, 111, H - 5), downOutline);
        QCOMPARE(At(image, 110, H - stemEnd), downOutline);
        QCOMPARE(At(image, 110, H - stemEnd - 1), Black);
        QCOMPARE(At(image, 60, H - stemEnd + 1), downFill);

        // The keys sit in the arrow heads: step 1 centred on (110, 99), step 0 on (110, 442).
        const std::vector<QPoint> bright = BrightPixels(image);
        QVERIFY(!bright.empty());
        QRect up;
        QRect down;
        // A null QRect united with a pixel becomes that pixel, so both boxes grow from nothing. H
        // / 2 is 270 in whole numbers and splits the two labels.
        for (const QPoint& p : bright) {
            (p.y() < H / 2 ? up : down) |= QRect(p, QSize(1, 1));
        }
        const QSizeF upSize = surface.widget.TextSize(StepText(channel, 1), false);
        const QSizeF downSize = surface.widget.TextSize(StepText(channel, 0), false);
        QVERIFY(up.isValid() && down.isValid());
        // The bright pixels must lie within the measured text box, with one pixel of slack on each
        // side for rounding.
        QVERIFY(QRectF(110 - upSize.width() / 2 - 1, 99 - upSize.height() / 2 - 1,
                       upSize.width() + 2, upSize.height() + 2)
                    .contains(up));
        QVERIFY(QRectF(110 - downSize.width() / 2 - 1, 442 - downSize.height() / 2 - 1,
                       downSize.width() + 2, downSize.height() + 2)
                    .contains(down));
        // The down key's name is the longer one, so this fails if the two labels are swapped.
        QVERIFY(down.width() > up.width());
    }

    // A press picks step nearest((541 - y) * n) \ 541, the top row giving n - 1.
    // Drawing only what moved gives the picture a full drawing gives, for every pair of
    // levels, over bands with keys, thick boundaries and the joystick label; a change of
    // anything else, or arrows, draws afresh.
    void updatingEqualsDrawingAfresh() {
        // Thirty-two bands with the thickest boundaries and both outputs leave few rows where a
        // moving bar doesn't cross a label or a boundary.
        ChannelSettings bands = Channel(5, 2, 3);
        for (int step = 0; step < 32; ++step) {
            bands.Keys[step] = static_cast<uint8_t>(0x04 + step % 26);
            bands.KeyOperators[step] = static_cast<uint8_t>(step % 8);
        }
        ChannelSettings fewer = bands;
        fewer.Steps = 2;
        ChannelSettings arrows = bands;
        arrows.Steps = Directional;
        const struct {
            const ChannelSettings* work;
            uint8_t stepCount;
            uint8_t direction;
            // Neighbouring entries differ in axis, direction, step count or kind of picture, so
            // going from one to the next tests the switch to a full redraw.
            const char* axis;
        } pictures[] = {{&bands, 32, 0, "Z"},  {&bands, 32, 1, "Rx"}, {&fewer, 4, 0, "Rx"},
                        {&arrows, 2, 1, "Rx"}, {&arrows, 2, 2, "Rx"}, {&bands, 32, 2, "Rx"}};
        // Both ends, neighbours such as 37 and 38, and wide jumps, so bars that move by a few rows
        // or by the full height are covered.
        const uint8_t levels[] = {0, 1, 37, 38, 128, 200, 254, 255};
        Surface updated;
        Surface fresh;
        // Empty at first, which makes the first update draw everything. After that it describes
        // what stands on the updated surface, so it must be passed on from call to call and never
        // used with another surface.
        std::optional<DrawnSettingsGraph> drawn;
        for (const auto& picture : pictures) {
            for (uint8_t from : levels) {
                for (uint8_t to : levels) {
                    // Drawing from and then to puts the surface through that exact move, including
                    // the case where both are equal and nothing moves.
                    for (uint8_t level : {from, to}) {
                        const SettingsGraphInput input{*picture.work, picture.stepCount, level,
                                                       picture.direction,
                                                       QString::fromLatin1(picture.axis)};
                        drawn = UpdateSettingsGraph(updated.widget, drawn, input);
                        DrawSettingsGraph(fresh.widget, input);
                        const QString difference =
                            FirstDifference(updated.widget.Image(), fresh.widget.Image());
                        QVERIFY2(difference.isEmpty(),
                                 qPrintable(QStringLiteral("steps %1, level %2: %3")
                                                .arg(picture.work->Steps)
                                                .arg(level)
                                                .arg(difference)));
                    }
                }
            }
        }
    }

    void aPressPicksTheBandUnderIt_data() {
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("stepCount");
        QTest::addColumn<int>("step");
        // At y = 0 the division gives 541 * 32 / 541 = 32, one past the last step, so the result
        // is capped at 31.
        QTest::newRow("32 steps, top row") << 0.0 << 32 << 31;
        QTest::newRow("32 steps, bottom row") << 540.0 << 32 << 0;
        // Row 525 gives 16 * 32 = 512, less than 541, so step 0. Row 524 gives 17 * 32 = 544 and
        // so step 1.
        QTest::newRow("32 steps, below the lowest boundary") << 525.0 << 32 << 0;
        QTest::newRow("32 steps, on it") << 524.0 << 32 << 1;
        QTest::newRow("Directional, upper half") << 270.0 << 2 << 1;
        QTest::newRow("Directional, lower half") << 271.0 << 2 << 0;
        // A step count of 0 gives step 0 here, unlike StepOfLevel, which answers -1.
        QTest::newRow("no steps") << 10.0 << 0 << 0;
    }
    void aPressPicksTheBandUnderIt() {
        QFETCH(double, y);
        QFETCH(int, stepCount);
        QFETCH(int, step);
        QCOMPARE(StepAt(y, H, static_cast<uint8_t>(stepCount)), step);
    }

    // A band's levels, which its tooltip names, are those whose bar ends in it as the graph
    // draws it: together the bands take every level once, bottom up, each level in the step
    // a screen reader names for it.
    void eachBandHasTheLevelsWhoseBarEndsInIt_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("stepCount");
        // The second height shows that the split of the levels doesn't depend on the window's
        // size.
        for (const int height : {H, 300}) {
            for (const int stepCount : {2, 4, 8, 16, 32}) {
                QTest::addRow("%d steps, %d pixels", stepCount, height) << height << stepCount;
            }
        }
    }
    void eachBandHasTheLevelsWhoseBarEndsInIt() {
        QFETCH(int, height);
        QFETCH(int, stepCount);
        const auto n = static_cast<uint8_t>(stepCount);
        // The first level not yet claimed by a band. It is an int so that it can reach 256 after
        // level 255.
        int next = 0;
        for (int step = 0; step < stepCount; ++step) {
            const auto [lowest, highest] = StepLevels(step, height, n);
            // Starting exactly at next rules out both gaps and overlaps. With 8 steps, for
            // example, step 0 takes 0 to 31 and step 1 must start at 32.
            QCOMPARE(lowest, next);
            QVERIFY2(highest >= lowest, qPrintable(QStringLiteral("step %1").arg(step)));
            for (int level = lowest; level <= highest; ++level) {
                QCOMPARE(StepOfLevel(static_cast<uint8_t>(level), stepCount), step);
            }
            next = highest + 1;
        }
        QCOMPARE(next, 256);
        // The step just past the last one has no levels, and the pair of -1 says so.
        QCOMPARE(StepLevels(stepCount, height, n), std::make_pair(-1, -1));
    }
};

} // namespace tarvex

TARVEX_QTEST_MAIN(tarvex::SettingsGraphTest)
#include "settings_graph_test.moc"
