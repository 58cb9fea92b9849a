// The graphs at the display's scale. CTest runs these at the scales of common screens (the
// environment's QT_SCALE_FACTOR) and once on two screens of different scales: at each, the
// graphs are drawn at the device pixels, a partial redraw leaves what a full one draws, and the
// window shows each image pixel for pixel.
#include "frmmain_fixture.h"
#include "gui/drawing_surface.h"
#include "gui/graphs.h"
#include "gui/settings_graph.h"
#include "qt_test_main.h"
#include "surface_support.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStaticText>

#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace tarvex {
namespace {

using namespace tarvex::testing;

constexpr uint8_t Directional = 6;
constexpr QRgb LevelGreen = qRgb(0, 200, 0);
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Magenta = qRgb(255, 0, 255);

// A surface in a window of its own, at a position whose device pixels start at a fraction at
// most scales, as the graphs in the windows do.
struct Placed {
    explicit Placed(QSize inner) {
        surface = new DrawingSurface(&window);
        surface->setGeometry(QRect(QPoint(7, 13), inner + QSize(4, 4)));
        window.resize(inner + QSize(30, 30));
    }
    QWidget window;
    DrawingSurface* surface;
};

double Ratio() {
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

// Draws at every level after every other, as a live graph may move between them, until a
// drawing answers a fault; answers that, or nothing.
template <typename Draw> QString FirstFaultOverLevels(Draw draw) {
    const uint8_t levels[] = {0, 1, 37, 38, 128, 200, 254, 255};
    for (uint8_t from : levels) {
        for (uint8_t to : levels) {
            for (uint8_t level : {from, to}) {
                const QString fault = draw(level);
                if (!fault.isEmpty()) {
                    return fault;
                }
            }
        }
    }
    return {};
}

// The colours of one image row or column, each run once with its length.
struct Run {
    QRgb colour;
    int length;
};
std::vector<Run> Runs(const QImage& image, QPoint start, QPoint step) {
    std::vector<Run> runs;
    for (QPoint p = start; image.rect().contains(p); p += step) {
        const QRgb colour = At(image, p.x(), p.y());
        if (!runs.empty() && runs.back().colour == colour) {
            ++runs.back().length;
        } else {
            runs.push_back({colour, 1});
        }
    }
    return runs;
}

// The window's pixels as the screen shows them: its backing store, at the device pixels.
QImage Shown(QWidget& window) {
    QPaintDevice* device = window.backingStore()->paintDevice();
    if (device->devType() != QInternal::Image) {
        return {};
    }
    return static_cast<QImage*>(device)->convertToFormat(QImage::Format_RGB32);
}

// The device pixels a widget's area covers in its window, as a painter fills it: from each
// edge rounded, halves up.
QRect DevicePixels(const QWidget& widget, QRect area) {
    const double r = widget.devicePixelRatioF();
    const QRectF device(QPointF(widget.mapTo(widget.window(), area.topLeft())) * r,
                        QSizeF(area.size()) * r);
    const auto first = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    return QRect(QPoint(first(device.left()), first(device.top())),
                 QPoint(first(device.right()) - 1, first(device.bottom()) - 1));
}

// Empty when the window shows the surface's image pixel for pixel in its inner area, and
// nothing of the window's background anywhere on the surface.
QString ShownAsDrawn(const QImage& shown, const DrawingSurface& surface) {
    const QRect inner =
        DevicePixels(surface, QRect(DrawingSurface::BorderWidth, DrawingSurface::BorderWidth,
                                    surface.InnerWidth(), surface.InnerHeight()));
    if (inner.size() != surface.Image().size()) {
        return QStringLiteral("the image is %1 x %2, the inner area %3 x %4 device pixels")
            .arg(surface.Image().width())
            .arg(surface.Image().height())
            .arg(inner.width())
            .arg(inner.height());
    }
    const QString difference = FirstDifference(shown.copy(inner), surface.Image());
    if (!difference.isEmpty()) {
        return QStringLiteral("inner area: ") + difference;
    }
    const QRect whole = DevicePixels(surface, surface.rect());
    for (int y = whole.top(); y <= whole.bottom(); ++y) {
        for (int x = whole.left(); x <= whole.right(); ++x) {
            if (At(shown, x, y) == Magenta) {
                return QStringLiteral("the background shows at (%1,%2)").arg(x).arg(y);
            }
        }
    }
    return {};
}

} // namespace

class DisplayScaleTest : public QObject {
    Q_OBJECT
private slots:
    void theImageCoversTheInnerAreaAtDeviceResolution() {
        Placed placed(QSize(77, 261));
        placed.surface->ImageGeneration();
        const QSize size = placed.surface->Image().size();
        QCOMPARE(size, DevicePixels(*placed.surface, QRect(2, 2, 77, 261)).size());
        QVERIFY(std::abs(size.width() - 77 * Ratio()) < 1);
        QVERIFY(std::abs(size.height() - 261 * Ratio()) < 1);
    }

    // Levels moving redraw only the rows between them, and arrows changing their light only
    // the arrows; changes of channel redraw it all; either way the image is what one full
    // drawing at the same scale gives.
    void channelGraphRedrawsLeaveWhatAFullDrawingGives() {
        const ChannelGraphInput pictures[] = {
            {0, 0, 3, 0},           {0, 1, Directional, 0}, {0, 0, Directional, 0},
            {0, 2, Directional, 1}, {0, 1, Directional, 1}, {0, 0, 5, 2},
            {0, 1, Directional, 2}, {0, 2, Directional, 2},
        };
        Placed updated(QSize(77, 261));
        Placed fresh(QSize(77, 261));
        std::optional<ChannelGraphInput> shown;
        for (const ChannelGraphInput& picture : pictures) {
            const QString fault = FirstFaultOverLevels([&](uint8_t level) {
                ChannelGraphInput input = picture;
                input.level = level;
                if (!shown || !MoveChannelLevel(*updated.surface, 77, 261, *shown, input)) {
                    DrawChannelGraph(*updated.surface, 77, 261, input);
                }
                shown = input;
                DrawChannelGraph(*fresh.surface, 77, 261, input);
                const QString difference =
                    FirstDifference(updated.surface->Image(), fresh.surface->Image());
                return difference.isEmpty() ? difference
                                            : QStringLiteral("steps %1, level %2: %3")
                                                  .arg(input.steps)
                                                  .arg(level)
                                                  .arg(difference);
            });
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    void settingsGraphRedrawsLeaveWhatAFullDrawingGives() {
        ChannelSettings bands = Channel(5, 1, 3);
        bands.Keys[4] = 4;
        bands.KeyOperators[4] = 3;
        const ChannelSettings eight = Channel(3, 0, 0);
        const ChannelSettings arrows = Channel(Directional, 2, 0);
        const struct {
            const ChannelSettings* work;
            uint8_t stepCount;
            uint8_t direction;
        } pictures[] = {{&eight, 1, 0},  {&eight, 8, 0},  {&bands, 32, 1},
                        {&arrows, 2, 1}, {&arrows, 2, 2}, {&bands, 32, 2}};
        Placed updated(QSize(221, 541));
        Placed fresh(QSize(221, 541));
        std::optional<DrawnSettingsGraph> drawn;
        for (const auto& picture : pictures) {
            const QString fault = FirstFaultOverLevels([&](uint8_t level) {
                const SettingsGraphInput input{*picture.work, picture.stepCount, level,
                                               picture.direction, QStringLiteral("Rx")};
                drawn = UpdateSettingsGraph(*updated.surface, drawn, input);
                DrawSettingsGraph(*fresh.surface, input);
                const QString difference =
                    FirstDifference(updated.surface->Image(), fresh.surface->Image());
                return difference.isEmpty() ? difference
                                            : QStringLiteral("%1 steps, level %2: %3")
                                                  .arg(picture.stepCount)
                                                  .arg(level)
                                                  .arg(difference);
            });
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    // The arrows' outlines are one device pixel wide, between the field or the bar and the
    // fill, and no pixel holds a blend of two colours.
    void arrowOutlinesAreOneDevicePixelWide() {
        Placed placed(QSize(77, 261));
        DrawChannelGraph(*placed.surface, 77, 261, {128, 1, Directional, 0});
        const QImage& image = placed.surface->Image();
        const std::set<QRgb> colours{Black, Green, Red, DarkRed, Blue, DarkBlue};
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QVERIFY2(colours.count(At(image, x, y)) == 1,
                         qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
            }
        }
        // Across each shaft, halfway along it.
        const ArrowShape shape = DirectionArrowShape(77, 261, 0);
        const double middle = (shape.x + 5 + shape.yEnd) / 2.0;
        for (const auto& [y, outline, fill] :
             {std::tuple{middle, Red, DarkRed}, std::tuple{261 - middle, Blue, DarkBlue}}) {
            const std::vector<Run> runs =
                Runs(image, QPoint(0, placed.surface->ImageRow(y)), QPoint(1, 0));
            QCOMPARE(runs.size(), size_t(5));
            QCOMPARE(runs[1].colour, outline);
            QCOMPARE(runs[1].length, 1);
            QCOMPARE(runs[2].colour, fill);
            QCOMPARE(runs[3].colour, outline);
            QCOMPARE(runs[3].length, 1);
        }
    }

    // Each boundary is one, two or three device pixels thick for Low, Medium and High
    // hysteresis, over the field and over the bar alike.
    void stepBoundariesAreAsThickAsTheHysteresisInDevicePixels_data() {
        QTest::addColumn<int>("hysteresis");
        QTest::newRow("Low") << 0;
        QTest::newRow("Medium") << 1;
        QTest::newRow("High") << 2;
    }
    void stepBoundariesAreAsThickAsTheHysteresisInDevicePixels() {
        QFETCH(int, hysteresis);
        Placed placed(QSize(221, 541));
        const ChannelSettings work = Channel(3, static_cast<uint8_t>(hysteresis), 0);
        DrawSettingsGraph(*placed.surface, {work, 8, 128, 0, QString()});
        // The left edge: the labels stand in the middle.
        std::vector<Run> runs = Runs(placed.surface->Image(), QPoint(0, 0), QPoint(0, 1));
        int boundaries = 0;
        for (const Run& run : runs) {
            QVERIFY(run.colour == Black || run.colour == LevelGreen || run.colour == Blue);
            if (run.colour == Blue) {
                QCOMPARE(run.length, hysteresis + 1);
                ++boundaries;
            }
        }
        QCOMPARE(boundaries, 7);
    }

    // A label's glyphs are rendered at the device resolution: they stand as many device rows
    // high as the scale makes them, and they are not the drawing at a scale of 1 enlarged.
    void labelsAreRenderedAtDeviceResolution_data() {
        QTest::addColumn<bool>("bold");
        QTest::newRow("plain key label") << false;
        QTest::newRow("bold joystick label") << true;
    }
    void labelsAreRenderedAtDeviceResolution() {
        QFETCH(bool, bold);
        const double r = Ratio();
        if (r == 1) {
            QSKIP("at a scale of 1 the device pixels are the pixels");
        }
        Placed placed(QSize(221, 541));
        DrawingSurface& surface = *placed.surface;
        const ChannelSettings work = Channel(3, 0, bold ? 1 : 0);
        DrawSettingsGraph(surface, {work, 1, 0, 0, QStringLiteral("Rx")});
        const QString text = bold ? QStringLiteral("Joystick: Rx") : QStringLiteral("Not Used");
        const QSizeF box = surface.TextSize(text, bold);
        const QPointF corner(Nearest(221 / 2.0) - box.width() / 2,
                             Nearest(541 / 2.0) - box.height() / 2);

        // The same label at a scale of 1, in a box of its own.
        QImage single(box.toSize() + QSize(2, 2), QImage::Format_RGB32);
        single.fill(Black);
        {
            QPainter painter(&single);
            QFont font = surface.font();
            font.setBold(bold);
            painter.setFont(font);
            painter.setPen(QColor::fromRgb(bold ? qRgb(255, 255, 0) : White));
            painter.drawText(QRectF(QPointF(0, 0), box), Qt::AlignLeft | Qt::AlignTop, text);
        }
        const auto inkRows = [](const QImage& image, QRect area) {
            int rows = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (At(image, x, y) != Black) {
                        ++rows;
                        break;
                    }
                }
            }
            return rows;
        };
        const QRect deviceBox(
            QPoint(surface.ImageRow(corner.x()) - 1, surface.ImageRow(corner.y()) - 1),
            (box * r).toSize() + QSize(2, 2));
        const int singleRows = inkRows(single, single.rect());
        const int deviceRows = inkRows(surface.Image(), deviceBox);
        // Hinting picks whole pixel sizes: within a sixth of the scaled height.
        QVERIFY2(std::abs(deviceRows - singleRows * r) <= singleRows * r / 6 + 1,
                 qPrintable(QStringLiteral("%1 rows of ink at scale 1, %2 at %3")
                                .arg(singleRows)
                                .arg(deviceRows)
                                .arg(r)));
        const QImage enlarged = single.scaled((QSizeF(single.size()) * r).toSize(),
                                              Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QImage drawn = surface.Image().copy(QRect(deviceBox.topLeft(), enlarged.size()));
        QVERIFY(!FirstDifference(drawn, enlarged).isEmpty());
    }

    // A label is the painter's drawing of it over whatever lies under it: over the field, the
    // bar, a boundary and another label, all of its rows or some, drawn again over colours it
    // has met before and new ones.
    void labelsAreWhatThePainterDraws() {
        // At the ratios tested, 40 pixels is a whole number of device pixels: the box starts
        // at 40 times the ratio.
        constexpr int Corner = 40;
        const double r = Ratio();
        const double device = Corner * r;
        if (device != std::floor(device)) {
            QSKIP("the label's box would not start on a whole device pixel");
        }
        const struct {
            const char* name;
            bool bold;
            int barTop;
            bool boundary;
            bool overAnother;
            int firstRow;
            int rows;
        } cases[] = {
            {"over the field", false, 200, false, false, 0, 1000},
            {"over the field, bold", true, 200, false, false, 0, 1000},
            {"over the bar", false, 0, false, false, 0, 1000},
            {"over the field again", false, 200, false, false, 0, 1000},
            {"half over the bar", false, 46, false, false, 0, 1000},
            {"across a boundary", false, 46, true, false, 0, 1000},
            {"over another label", false, 46, true, true, 0, 1000},
            {"under a row limit", false, 46, true, true, 5, 6},
            {"bold under a row limit", true, 200, true, false, 3, 9},
        };
        Placed placed(QSize(221, 541));
        DrawingSurface& surface = *placed.surface;
        const QString text = QStringLiteral("Shift + Page Down");
        for (const auto& c : cases) {
            surface.LimitToAllRows();
            surface.FillBox(0, 0, 220, 540, QColor::fromRgb(Black));
            surface.FillBox(0, c.barTop, 220, 540, QColor::fromRgb(LevelGreen));
            if (c.boundary) {
                surface.HorizontalLines(0, 221, Corner + 8, -1, 1, QColor::fromRgb(Blue));
            }
            if (c.overAnother) {
                surface.Text(QStringLiteral("Joystick: Rx"), Corner + 9, Corner + 3,
                             QColor::fromRgb(qRgb(255, 255, 0)), true);
            }
            const QColor pen = QColor::fromRgb(c.bold ? qRgb(255, 255, 0) : White);
            const int top = static_cast<int>(device) + c.firstRow;
            surface.LimitToRows(top, top + c.rows - 1);

            QImage expected = surface.Image().copy();
            {
                QPainter painter(&expected);
                painter.setClipRect(0, top, expected.width(), c.rows);
                QFont font = surface.font();
                font.setBold(c.bold);
                QStaticText layout(text);
                layout.setTextFormat(Qt::PlainText);
                layout.prepare(QTransform::fromScale(r, r), font);
                painter.setFont(font);
                painter.setPen(pen);
                painter.setTransform(QTransform(r, 0, 0, r, device, device));
                painter.drawStaticText(QPointF(0, 0), layout);
            }
            surface.Text(text, Corner, Corner, pen, c.bold);
            surface.LimitToAllRows();
            const QString difference = FirstDifference(surface.Image(), expected);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), difference)));
        }
    }

    // The main window shows each graph's image pixel for pixel, after full and partial
    // redraws, with no pixel of the window's background between the image and the border.
    void theMainWindowShowsEachImagePixelForPixel() {
        Program program(Devices(true, false));
        QPalette palette = program.window.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(Magenta));
        program.window.setPalette(palette);
        program.core.Settings.Channels[1].Steps = Directional;
        QVERIFY(program.start());
        program.waitTick();
        for (const uint8_t first : {40, 41, 90, 200, 7}) {
            const uint8_t levels[6] = {first,
                                       static_cast<uint8_t>(first + 3),
                                       static_cast<uint8_t>(255 - first),
                                       static_cast<uint8_t>(first / 2),
                                       128,
                                       static_cast<uint8_t>(first * 3 / 2)};
            program.vendor.bus.SetLevels(Device1, levels);
            program.window.tmrPollDevice_Timer();
            // The pacer paints the last pass within two frames.
            QTest::qWait(80);
            const QImage shown = Shown(program.window);
            for (int i = 0; i < 6; ++i) {
                const QString fault = ShownAsDrawn(shown, *program.window.picGraph[size_t(i)]);
                QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("level %1, channel %2: %3")
                                                         .arg(first)
                                                         .arg(i + 1)
                                                         .arg(fault)));
            }
        }
    }

    // Moved to a screen of another scale, the window's graphs are drawn again at the new
    // one by the next pass, whether or not their levels move. (The offscreen screens do not
    // resize a window's backing store on a move, so only the images are compared here.)
    void aWindowMovedToAnotherScaleIsRedrawnAtIt() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() < 2 ||
            screens[0]->devicePixelRatio() == screens[1]->devicePixelRatio()) {
            QSKIP("needs two screens of different scales");
        }
        Program program(Devices(true, false));
        QVERIFY(program.start());
        program.waitTick();
        program.window.tmrPollDevice_Timer();
        for (QScreen* screen : {screens[1], screens[0]}) {
            program.window.move(screen->geometry().topLeft() + QPoint(20, 20));
            QTRY_COMPARE(program.window.screen(), screen);
            program.window.tmrPollDevice_Timer();
            for (DrawingSurface* graph : program.window.picGraph) {
                const QImage& image = graph->Image();
                QCOMPARE(graph->Ratio(), screen->devicePixelRatio());
                QCOMPARE(image.size(), DevicePixels(*graph, QRect(2, 2, 77, 261)).size());
                QCOMPARE(At(image, 0, 0), Black);
                QCOMPARE(At(image, image.width() - 1, image.height() - 1), Green);
            }
        }
    }
};

} // namespace tarvex

TARVEX_QTEST_MAIN(tarvex::DisplayScaleTest)
#include "display_scale_test.moc"
