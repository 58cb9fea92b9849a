// The main window's channel graphs on its graph size: an inner area of 77 x 261.
#include "gui/drawing_surface.h"
#include "gui/graphs.h"
#include "gui/qt_test_main.h"
#include "gui/surface_support.h"

namespace tarvex {
namespace {

using namespace tarvex::testing;

constexpr int W = 77;
constexpr int H = 261;

constexpr uint8_t Directional = 6;

struct Surface {
    explicit Surface(QSize inner = QSize(W, H)) {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Button, QColor::fromRgb(ButtonFace));
        widget.setPalette(palette);
        widget.resize(inner.grownBy(QMargins(2, 2, 2, 2)));
    }
    void Draw(const ChannelGraphInput& input) {
        DrawChannelGraph(widget, widget.InnerWidth(), widget.InnerHeight(), input);
    }
    DrawingSurface widget;
};

enum class ArrowPart { Outside, Outline, Inside };

// Where (x, y) lies with respect to the up arrow of a 77-wide graph whose shaft ends at y = s:
// tip at (39, 5), head sides down to the base at y = 39 from x = 5 to 73, shaft walls at
// x = 22 and x = 56, shaft bottom at y = s.
ArrowPart UpArrow(int x, int y, int s) {
    const bool leftSide = y >= 6 && y <= 39 && x == 44 - y;
    const bool rightSide = y >= 5 && y <= 38 && x == y + 34;
    const bool base = y == 39 && ((x >= 5 && x <= 22) || (x >= 56 && x <= 73));
    const bool shaftWall = (x == 22 || x == 56) && y >= 39 && y <= s;
    const bool shaftBottom = y == s && x >= 22 && x <= 56;
    if (leftSide || rightSide || base || shaftWall || shaftBottom) {
        return ArrowPart::Outline;
    }
    const bool head = y >= 6 && y <= 38 && x >= 45 - y && x <= y + 33;
    const bool shaft = y >= 39 && y < s && x >= 23 && x <= 55;
    return head || shaft ? ArrowPart::Inside : ArrowPart::Outside;
}

// The down arrow is the up arrow's mirror image about the middle.
ArrowPart DownArrow(int x, int y, int s) {
    return UpArrow(x, H - y, s);
}

QImage BarOnly(int firstGreenRow) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(Black));
    for (int y = firstGreenRow; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            image.setPixel(x, y, Green);
        }
    }
    return image;
}

} // namespace

class GraphsTest : public QObject {
    Q_OBJECT

private slots:
    // The bar's top is H - L / 255 * H rounded to the nearest row.
    void levelBar_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("firstGreenRow");
        QTest::newRow("0: all black") << 0 << H;
        QTest::newRow("1: top 259.98") << 1 << 260;
        QTest::newRow("128: top 129.99") << 128 << 130;
        QTest::newRow("254: top 1.02") << 254 << 1;
        QTest::newRow("255: all green") << 255 << 0;
    }
    void levelBar() {
        QFETCH(int, level);
        QFETCH(int, firstGreenRow);
        Surface surface;
        surface.Draw({static_cast<uint8_t>(level), 0, 3, 1});
        const QString difference = FirstDifference(surface.widget.Image(), BarOnly(firstGreenRow));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void onlyDirectionalChannelsHaveArrows_data() {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("hysteresis");
        for (const int steps : {0, 1, 2, 3, 4, 5, 7, 255}) {
            for (const int direction : {0, 1, 2}) {
                QTest::addRow("steps %d, direction %d", steps, direction)
                    << steps << direction << direction % 3;
            }
        }
    }
    void onlyDirectionalChannelsHaveArrows() {
        QFETCH(int, steps);
        QFETCH(int, direction);
        QFETCH(int, hysteresis);
        Surface surface;
        // Whatever was there before is covered.
        surface.Draw({128, 1, Directional, 1});
        surface.Draw({128, static_cast<uint8_t>(direction), static_cast<uint8_t>(steps),
                      static_cast<uint8_t>(hysteresis)});
        const QString difference = FirstDifference(surface.widget.Image(), BarOnly(130));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Every pixel: the arrows' outlines and insides in the colours of the direction, the field
    // and the bar everywhere else, so a fill that leaks out of an arrow shows.
    void directionalArrows_data() {
        QTest::addColumn<int>("hysteresis");
        QTest::addColumn<int>("shaftEnd");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("firstGreenRow");
        const struct {
            int hysteresis;
            int shaftEnd;
        } gaps[] = {{0, 126}, {1, 116}, {2, 106}};
        const struct {
            int level;
            int firstGreenRow;
        } levels[] = {{0, H}, {128, 130}, {200, 56}, {255, 0}};
        for (const auto& gap : gaps) {
            for (const int direction : {0, 1, 2}) {
                for (const auto& bar : levels) {
                    QTest::addRow("hysteresis %d, direction %d, level %d", gap.hysteresis,
                                  direction, bar.level)
                        << gap.hysteresis << gap.shaftEnd << direction << bar.level
                        << bar.firstGreenRow;
                }
            }
        }
    }
    void directionalArrows() {
        QFETCH(int, hysteresis);
        QFETCH(int, shaftEnd);
        QFETCH(int, direction);
        QFETCH(int, level);
        QFETCH(int, firstGreenRow);
        Surface surface;
        surface.Draw({static_cast<uint8_t>(level), static_cast<uint8_t>(direction), Directional,
                      static_cast<uint8_t>(hysteresis)});

        const QRgb upOutline = direction == 1 ? Red : Blue;
        const QRgb upFill = direction == 1 ? DarkRed : DarkBlue;
        const QRgb downOutline = direction == 2 ? Red : Blue;
        const QRgb downFill = direction == 2 ? DarkRed : DarkBlue;
        QImage expected = BarOnly(firstGreenRow);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                switch (UpArrow(x, y, shaftEnd)) {
                case ArrowPart::Outline:
                    expected.setPixel(x, y, upOutline);
                    break;
                case ArrowPart::Inside:
                    expected.setPixel(x, y, upFill);
                    break;
                case ArrowPart::Outside:
                    break;
                }
                switch (DownArrow(x, y, shaftEnd)) {
                case ArrowPart::Outline:
                    expected.setPixel(x, y, downOutline);
                    break;
                case ArrowPart::Inside:
                    expected.setPixel(x, y, downFill);
                    break;
                case ArrowPart::Outside:
                    break;
                }
            }
        }
        const QString difference = FirstDifference(surface.widget.Image(), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The landmarks of Medium hysteresis one by one, so that a failure names the part.
    void mediumHysteresisLandmarks() {
        Surface surface;
        surface.Draw({0, 1, Directional, 1});
        const QImage image = surface.widget.Image();
        QCOMPARE(At(image, 39, 5), Red);    // tip
        QCOMPARE(At(image, 39, 4), Black);  // above the tip
        QCOMPARE(At(image, 5, 39), Red);    // base, left end
        QCOMPARE(At(image, 73, 39), Red);   // base, right end
        QCOMPARE(At(image, 4, 39), Black);  // left of the base
        QCOMPARE(At(image, 74, 39), Black); // right of the base
        QCOMPARE(At(image, 22, 116), Red);  // shaft, bottom left corner
        QCOMPARE(At(image, 56, 116), Red);  // shaft, bottom right corner
        QCOMPARE(At(image, 39, 117), Black);
        QCOMPARE(At(image, 34, 58), DarkRed); // up arrow's fill seed
        QCOMPARE(At(image, 22, 145), Blue);   // down shaft, top left corner
        QCOMPARE(At(image, 56, 145), Blue);   // down shaft, top right corner
        QCOMPARE(At(image, 39, 144), Black);
        QCOMPARE(At(image, 34, 203), DarkBlue); // down arrow's fill seed
        QCOMPARE(At(image, 39, 256), Blue);     // down arrow's tip
    }

    // u = nearest(W / 2 - 5) puts the tip at x = u + 5; s = nearest(H / 2 - 15) ends the
    // shafts at y = s and H - s (Medium hysteresis); halves go to the even neighbour.
    void arrowsFollowTheSurfaceSize_data() {
        QTest::addColumn<QSize>("inner");
        QTest::addColumn<int>("tipX");
        QTest::addColumn<int>("shaftEnd");
        QTest::newRow("77 x 261") << QSize(77, 261) << 39 << 116;
        QTest::newRow("u 34.5 to 34") << QSize(79, 261) << 39 << 116;
        QTest::newRow("u 35.5 to 36, s 116.5 to 116") << QSize(81, 263) << 41 << 116;
        QTest::newRow("u 32.5 to 32, s 114.5 to 114") << QSize(75, 259) << 37 << 114;
        QTest::newRow("odd u, odd s") << QSize(80, 260) << 40 << 115;
    }
    void arrowsFollowTheSurfaceSize() {
        QFETCH(QSize, inner);
        QFETCH(int, tipX);
        QFETCH(int, shaftEnd);
        Surface surface(inner);
        surface.Draw({0, 1, Directional, 1});
        const QImage image = surface.widget.Image();
        const int h = inner.height();

        QCOMPARE(At(image, tipX, 4), Black);
        QCOMPARE(At(image, tipX - 1, 5), Black);
        QCOMPARE(At(image, tipX, 5), Red);
        QCOMPARE(At(image, tipX + 1, 5), Black);
        QCOMPARE(At(image, tipX, 6), DarkRed);
        QCOMPARE(At(image, tipX, shaftEnd - 1), DarkRed);
        QCOMPARE(At(image, tipX, shaftEnd), Red);
        QCOMPARE(At(image, tipX, shaftEnd + 1), Black);

        QCOMPARE(At(image, tipX, h - shaftEnd - 1), Black);
        QCOMPARE(At(image, tipX, h - shaftEnd), Blue);
        QCOMPARE(At(image, tipX, h - shaftEnd + 1), DarkBlue);
        QCOMPARE(At(image, tipX, h - 6), DarkBlue);
        QCOMPARE(At(image, tipX, h - 5), Blue);
        QCOMPARE(At(image, tipX, h - 4), Black);

        // Neither fill leaks into the field: the side columns and the gap stay black.
        for (int y = 0; y < h; ++y) {
            QCOMPARE(At(image, 0, y), Black);
            QCOMPARE(At(image, inner.width() - 1, y), Black);
        }
        for (int y = shaftEnd + 1; y < h - shaftEnd; ++y) {
            for (int x = 0; x < inner.width(); ++x) {
                QCOMPARE(At(image, x, y), Black);
            }
        }
    }

    void clearShowsTheButtonFaceEverywhere() {
        Surface surface;
        surface.Draw({200, 2, Directional, 0});
        ClearChannelGraph(surface.widget);
        const QImage image = surface.widget.Image();
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                QCOMPARE(At(image, x, y), ButtonFace);
            }
        }
    }

    // Moving only the bar gives the picture a full drawing gives, over every pair of levels:
    // on Normal channels across changes of steps, and under a Directional channel's arrows in
    // each light and gap.
    void movingTheLevelEqualsDrawingAfresh_data() {
        QTest::addColumn<QList<ChannelGraphInput>>("pictures");
        QTest::newRow("normal") << QList<ChannelGraphInput>{
            {0, 1, 0, 2}, {0, 2, 0, 0}, {0, 1, 3, 2}, {0, 2, 3, 0}, {0, 1, 5, 2}, {0, 2, 5, 0}};
        // Every change of light, from each light to each other.
        for (const uint8_t hysteresis : {0, 1, 2}) {
            QTest::addRow("directional, hysteresis %d", hysteresis) << QList<ChannelGraphInput>{
                {0, 0, Directional, hysteresis}, {0, 1, Directional, hysteresis},
                {0, 2, Directional, hysteresis}, {0, 0, Directional, hysteresis},
                {0, 2, Directional, hysteresis}, {0, 1, Directional, hysteresis},
                {0, 0, Directional, hysteresis}};
        }
    }
    void movingTheLevelEqualsDrawingAfresh() {
        QFETCH(QList<ChannelGraphInput>, pictures);
        Surface moved;
        Surface fresh;
        const uint8_t levels[] = {0, 1, 2, 127, 128, 129, 254, 255};
        ChannelGraphInput previous = pictures.constFirst();
        moved.Draw(previous);
        for (const ChannelGraphInput& picture : pictures) {
            for (uint8_t from : levels) {
                for (uint8_t to : levels) {
                    for (const uint8_t level : {from, to}) {
                        ChannelGraphInput input = picture;
                        input.level = level;
                        QVERIFY(MoveChannelLevel(moved.widget, W, H, previous, input));
                        fresh.Draw(input);
                        const QString difference =
                            FirstDifference(moved.widget.Image(), fresh.widget.Image());
                        QVERIFY2(difference.isEmpty(),
                                 qPrintable(QStringLiteral("%1 -> %2, steps %3: %4")
                                                .arg(previous.level)
                                                .arg(input.level)
                                                .arg(input.steps)
                                                .arg(difference)));
                        previous = input;
                    }
                }
            }
        }
    }

    // Where the arrows appear, go or change their gap, moving the bar is not enough: it
    // declines and leaves the image as it is.
    void movingTheLevelDeclinesWhereArrowsChange_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<ChannelGraphInput>("previous");
        QTest::addColumn<ChannelGraphInput>("input");
        const QSize graph(W, H);
        QTest::newRow("to directional") << graph << ChannelGraphInput{100, 1, 3, 1}
                                        << ChannelGraphInput{120, 1, Directional, 1};
        QTest::newRow("from directional") << graph << ChannelGraphInput{100, 1, Directional, 1}
                                          << ChannelGraphInput{100, 1, 3, 1};
        QTest::newRow("another gap") << graph << ChannelGraphInput{100, 1, Directional, 1}
                                     << ChannelGraphInput{100, 1, Directional, 2};
        // Too narrow for the fill to start inside the shaft, too short for the arrows to stay
        // apart: the fill may reach past an outline in another light.
        QTest::newRow("another light, narrow")
            << QSize(25, H) << ChannelGraphInput{100, 1, Directional, 1}
            << ChannelGraphInput{100, 0, Directional, 1};
        QTest::newRow("another light, short")
            << QSize(W, 60) << ChannelGraphInput{100, 0, Directional, 0}
            << ChannelGraphInput{100, 2, Directional, 0};
    }
    void movingTheLevelDeclinesWhereArrowsChange() {
        QFETCH(QSize, size);
        QFETCH(ChannelGraphInput, previous);
        QFETCH(ChannelGraphInput, input);
        Surface moved(size);
        moved.Draw(previous);
        const QImage before = moved.widget.Image();
        QVERIFY(!MoveChannelLevel(moved.widget, size.width(), size.height(), previous, input));
        QCOMPARE(moved.widget.Image(), before);
    }

    // Both end with a refresh: without it the screen would keep the previous picture.
    void drawingAndClearingAreShown_data() {
        QTest::addColumn<bool>("clear");
        QTest::newRow("draw") << false;
        QTest::newRow("clear") << true;
    }
    void drawingAndClearingAreShown() {
        QFETCH(bool, clear);
        Surface surface;
        surface.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface.widget));
        if (clear) {
            surface.Draw({100, 1, Directional, 1});
        }
        QCoreApplication::processEvents();
        PaintCounter counter;
        surface.widget.installEventFilter(&counter);

        if (clear) {
            ClearChannelGraph(surface.widget);
        } else {
            surface.Draw({100, 1, Directional, 1});
        }
        QTRY_VERIFY(counter.paints > 0);
    }
};

} // namespace tarvex

TARVEX_QTEST_MAIN(tarvex::GraphsTest)
#include "graphs_test.moc"
