// The drawing surface's own pixel routines, checked pixel by pixel on the main window's graph
// size: an inner area of 77 x 261 inside a 2-pixel border.
#include "gui/drawing_surface.h"
#include "gui/frame_pacer.h"
#include "gui/qt_test_main.h"
#include "gui/surface_support.h"

#include <QElapsedTimer>
#include <QPaintEvent>

#include <algorithm>
#include <set>
#include <utility>

namespace tarvex {
namespace {

using namespace tarvex::testing;

// The last inner column is 76 and the last row 260. The expected values below spell out these
// numbers and the outer size, 81 x 265, by hand, so a change here has to be carried into them as
// well.
constexpr int InnerWidth = 77;
constexpr int InnerHeight = 261;

using PixelSet = std::set<std::pair<int, int>>;

// A surface of the graph's size, filled black, with a button face of its own so that the
// background is told from any colour the system may choose.
struct Surface {
    // The palette is set before anything is drawn, so a cleared surface shows ButtonFace. The
    // black box names column 77 and row 261, one past the edge; a box includes both its corners,
    // so the overshoot is clipped and the whole inner area is black.
    Surface() {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Button, QColor::fromRgb(ButtonFace));
        widget.setPalette(palette);
        widget.resize(InnerWidth + 2 * DrawingSurface::BorderWidth,
                      InnerHeight + 2 * DrawingSurface::BorderWidth);
        widget.FillBox(0, 0, InnerWidth, InnerHeight, QColor::fromRgb(Black));
    }
    DrawingSurface widget;
};

// The pixels whose colour is not the given one.
PixelSet PixelsNotOf(const QImage& image, QRgb colour) {
    // Pairs are (x, y), so the set is ordered by column and then by row. An image of no size gives
    // an empty set, and a check for emptiness then passes without having looked at a pixel.
    PixelSet found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (At(image, x, y) != colour) {
                found.emplace(x, y);
            }
        }
    }
    return found;
}

// Order and repeats are lost here: a comparison with this set tells which pixels were drawn, not
// in what sequence.
PixelSet ToSet(const QList<QPoint>& points) {
    PixelSet set;
    for (const QPoint& p : points) {
        set.emplace(p.x(), p.y());
    }
    return set;
}

// Used in failure messages; the pixels come out column by column, whatever the order in which they
// were drawn.
QString Describe(const PixelSet& pixels) {
    QStringList items;
    for (const auto& [x, y] : pixels) {
        items << QStringLiteral("(%1,%2)").arg(x).arg(y);
    }
    return items.join(' ');
}

// Flood fill fixtures are drawn as text at this offset on a surface otherwise of the border
// colour, so each picture is a closed world of its own.
constexpr int ArtX = 10;
// The largest picture is 11 x 11 and so takes columns 10 to 20 and rows 20 to 30, well inside the
// 77 x 261 area. A larger one must still leave a rim of border colour around it.
constexpr int ArtY = 20;

// '#' border (blue), '.' black, 'g' green, 'f' already the fill colour (dark red), 'S' the
// seed on a black pixel, '+' filled (dark red) in an expected picture.
QRgb ArtColour(QChar c) {
    // The dot and the seed 'S' both come out black through the default, as would a mistyped
    // character. 'f' and '+' share one colour because a filled pixel and one that had the fill
    // colour before cannot be told apart in an image.
    switch (c.toLatin1()) {
    case '#':
        return Blue;
    case 'g':
        return Green;
    case 'f':
    case '+':
        return DarkRed;
    default:
        return Black;
    }
}

// Whatever the picture does not cover stays blue, the colour the fills stop at. A fill that leaks
// out of its outline therefore runs to the picture's edge and no further, and the '+' marks can
// show all of it.
QImage ArtImage(const QStringList& art) {
    QImage image(InnerWidth, InnerHeight, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(Blue));
    for (int row = 0; row < art.size(); ++row) {
        for (int col = 0; col < art[row].size(); ++col) {
            image.setPixel(ArtX + col, ArtY + row, ArtColour(art[row][col]));
        }
    }
    return image;
}

// The areas that paint events asked for.
class RegionRecorder : public QObject {
public:
    // The event is noted and then passed on with the base class's answer, which lets it through,
    // so the watched widget still paints itself. The cast is valid because the type has been
    // checked first.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return QObject::eventFilter(watched, event);
    }
    // One entry for each paint event, in order of arrival, in the watched widget's own
    // coordinates. These include the border, so inner row 120 appears as row 122.
    QList<QRegion> regions;
};

} // namespace

// Qt Test runs each private slot as a test, once for each row added by the slot of the same name
// ending in _data. The tests build their own surfaces, so no drawing, fill colour or row limit
// passes from one to the next.
class DrawingSurfaceTest : public QObject {
    Q_OBJECT

private slots:
    // The inner size is the widget's size less 4 pixels each way, and not below zero: 81 x 265
    // gives 77 x 261, while 3 x 1 gives 0 x 0 and not a negative size.
    void imageFollowsTheInnerSize_data() {
        QTest::addColumn<QSize>("widgetSize");
        QTest::addColumn<QSize>("innerSize");
        QTest::newRow("main graph") << QSize(81, 265) << QSize(77, 261);
        QTest::newRow("wider only") << QSize(130, 300) << QSize(126, 296);
        QTest::newRow("settings graph") << QSize(225, 545) << QSize(221, 541);
        QTest::newRow("border only") << QSize(4, 4) << QSize(0, 0);
        QTest::newRow("smaller than the border") << QSize(3, 1) << QSize(0, 0);
    }
    void imageFollowsTheInnerSize() {
        QFETCH(QSize, widgetSize);
        QFETCH(QSize, innerSize);
        Surface surface;
        // The height of 300 belongs with the "wider only" row, which goes from 120 x 300 to 130 x
        // 300 and so changes the width alone.
        surface.widget.resize(120, 300);
        // Qt holds back a hidden widget's resize event until it is shown. With the window exposed,
        // the resize below goes through the event as it does in a running program.
        surface.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface.widget));
        // Green everywhere, so that old contents carried over into the resized image would show up
        // as pixels that are not of the button face.
        surface.widget.FillBox(0, 0, 1000, 1000, QColor::fromRgb(Green));

        surface.widget.resize(widgetSize);

        QCOMPARE(surface.widget.InnerWidth(), innerSize.width());
        QCOMPARE(surface.widget.InnerHeight(), innerSize.height());
        const QImage image = surface.widget.Image();
        QCOMPARE(image.size(), innerSize);
        // For the two sizes without an inner area this passes with nothing to look at; there the
        // comparison of sizes above does the checking.
        QVERIFY2(PixelsNotOf(image, ButtonFace).empty(), "a resized image starts empty");
        // Drawing anywhere on any size stays inside the image.
        surface.widget.FillBox(-5, -5, 1000, 1000, QColor::fromRgb(Red));
        surface.widget.Line(-5, -5, 1000, 1000, QColor::fromRgb(Blue));
        surface.widget.FloodFill(0, 0, QColor::fromRgb(Blue));
        QCOMPARE(surface.widget.Image().size(), innerSize);
    }

    // The main window clears its graphs while it is still hidden, before any resize event.
    void aHiddenSurfaceDrawsAtItsCurrentSize() {
        // A bare DrawingSurface and not the fixture, because the fixture's constructor already
        // draws, and here the line has to be the first drawing of all.
        DrawingSurface widget;
        widget.resize(81, 265);
        // The line is aimed at row 300 and is cut off at the bottom edge. Row 260 can only be red
        // if the image already had its 261 rows when the line was drawn.
        widget.Line(0, 0, 0, 300, QColor::fromRgb(Red));
        const QImage image = widget.Image();
        QCOMPARE(image.size(), QSize(77, 261));
        QCOMPARE(At(image, 0, 260), Red);
    }

    // Both the red box and the black laid down by the fixture have to go, so a Clear that covered
    // just part of the area would be noticed.
    void clearShowsTheButtonFace() {
        Surface surface;
        surface.widget.FillBox(10, 10, 30, 30, QColor::fromRgb(Red));
        surface.widget.Clear();
        QVERIFY(PixelsNotOf(surface.widget.Image(), ButtonFace).empty());
    }

    // Both corners belong to the box: columns 2 to 5 make a width of 4, and rows 3 to 7 a height
    // of 5. The expected QRect holds position and size, not two corners.
    void fillBoxCoversBothCorners_data() {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRect>("covered");
        QTest::newRow("corners in order") << QPointF(2, 3) << QPointF(5, 7) << QRect(2, 3, 4, 5);
        QTest::newRow("corners reversed") << QPointF(5, 7) << QPointF(2, 3) << QRect(2, 3, 4, 5);
        QTest::newRow("one pixel") << QPointF(4, 4) << QPointF(4, 4) << QRect(4, 4, 1, 1);
        QTest::newRow("whole area and beyond")
            << QPointF(0, 0) << QPointF(77, 261) << QRect(0, 0, 77, 261);
        QTest::newRow("clipped top left")
            << QPointF(-10, -10) << QPointF(3, 2) << QRect(0, 0, 4, 3);
        // Columns 70 to 100 are cut at 76, which leaves 7, and rows 250 to 300 at 260, which
        // leaves 11.
        QTest::newRow("clipped bottom right")
            << QPointF(70, 250) << QPointF(100, 300) << QRect(70, 250, 7, 11);
        QTest::newRow("wholly outside") << QPointF(80, 0) << QPointF(90, 10) << QRect();
        // 2.5 goes to 2, 3.5 to 4, 129.5 to 130.
        QTest::newRow("halves to even")
            << QPointF(2.5, 129.5) << QPointF(3.5, 131.5) << QRect(2, 130, 3, 3);
        // Both corners lie on row 261, one below the last row. The box is one row high there, not
        // empty, but that row is outside the area.
        QTest::newRow("no height at the bottom edge")
            << QPointF(0, 261) << QPointF(77, 261) << QRect();
    }
    void fillBoxCoversBothCorners() {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QRect, covered);
        Surface surface;
        surface.widget.FillBox(from.x(), from.y(), to.x(), to.y(), QColor::fromRgb(Red));
        QImage expected(InnerWidth, InnerHeight, QImage::Format_RGB32);
        expected.fill(QColor::fromRgb(Black));
        // An empty QRect has its bottom one above its top, so for the cases that cover nothing the
        // loops do not run and the expected image stays black.
        for (int y = covered.top(); y <= covered.bottom(); ++y) {
            for (int x = covered.left(); x <= covered.right(); ++x) {
                expected.setPixel(x, y, Red);
            }
        }
        const QString difference = FirstDifference(surface.widget.Image(), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The pixel at the end point is left out, whichever way the line runs. Swapping the ends
    // therefore changes the result: 3 to 8 draws columns 3 to 7, and 8 to 3 draws columns 8 to 4.
    void lineDrawsItsFirstPointButNotItsLast_data() {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QList<QPoint>>("pixels");
        QTest::newRow("rightwards") << QPointF(3, 5) << QPointF(8, 5)
                                    << QList<QPoint>{{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}};
        QTest::newRow("leftwards") << QPointF(8, 5) << QPointF(3, 5)
                                   << QList<QPoint>{{8, 5}, {7, 5}, {6, 5}, {5, 5}, {4, 5}};
        QTest::newRow("downwards")
            << QPointF(4, 2) << QPointF(4, 6) << QList<QPoint>{{4, 2}, {4, 3}, {4, 4}, {4, 5}};
        QTest::newRow("upwards") << QPointF(4, 6) << QPointF(4, 2)
                                 << QList<QPoint>{{4, 6}, {4, 5}, {4, 4}, {4, 3}};
        QTest::newRow("diagonal down right")
            << QPointF(1, 1) << QPointF(5, 5) << QList<QPoint>{{1, 1}, {2, 2}, {3, 3}, {4, 4}};
        QTest::newRow("diagonal up right")
            << QPointF(1, 5) << QPointF(5, 1) << QList<QPoint>{{1, 5}, {2, 4}, {3, 3}, {4, 2}};
        QTest::newRow("diagonal down left")
            << QPointF(5, 1) << QPointF(1, 5) << QList<QPoint>{{5, 1}, {4, 2}, {3, 3}, {2, 4}};
        // Off the diagonal each pixel is the nearest to the ideal line: 2/5 per step.
        QTest::newRow("shallow") << QPointF(0, 0) << QPointF(5, 2)
                                 << QList<QPoint>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
        // The same slope from the other end: at columns 4, 3, 2 and 1 the ideal heights are 1.6,
        // 1.2, 0.8 and 0.4, which round to 2, 1, 1 and 0. Between the ends, both directions meet
        // the same pixels.
        QTest::newRow("shallow backwards") << QPointF(5, 2) << QPointF(0, 0)
                                           << QList<QPoint>{{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}};
        // When the line is steeper than the diagonal, there is one pixel for each row instead of
        // each column, and x is the rounded value: 0.4, 0.8, 1.2 and 1.6 give 0, 1, 1 and 2.
        QTest::newRow("steep") << QPointF(0, 0) << QPointF(2, 5)
                               << QList<QPoint>{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}};
        // A slope that does not divide evenly, with both directions negative: x falls by 3/7 a
        // row, so row 9 has 9.57 and stays at 10, while row 8 has 9.14 and goes to 9.
        QTest::newRow("steep up left")
            << QPointF(10, 10) << QPointF(7, 3)
            << QList<QPoint>{{10, 10}, {10, 9}, {9, 8}, {9, 7}, {8, 6}, {8, 5}, {7, 4}};
        QTest::newRow("one pixel long") << QPointF(3, 3) << QPointF(4, 3) << QList<QPoint>{{3, 3}};
        QTest::newRow("single point") << QPointF(4, 4) << QPointF(4, 4) << QList<QPoint>{};
        // Both ends round halves to even: 2.5 to 2, 9.5 to 10, 3.5 to 4, 0.5 to 0.
        QTest::newRow("halves to even")
            << QPointF(2.5, 3.5) << QPointF(9.5, 3.5)
            << QList<QPoint>{{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}};
        QTest::newRow("halves to even, vertical")
            << QPointF(0.5, 0.5) << QPointF(0.4, 2.5) << QList<QPoint>{{0, 0}, {0, 1}};
        // 6.4 and 5.5 both round to 6, so the first point is also the last, and the last is not
        // drawn. The ends are rounded before the line's length is judged.
        QTest::newRow("same pixel after rounding")
            << QPointF(6.4, 6) << QPointF(5.5, 6) << QList<QPoint>{};
        // The line steps through -3, -2 and -1 without drawing and enters the area at (0, 0),
        // still on the pixels it would have had without the clipping.
        QTest::newRow("from outside the area")
            << QPointF(-3, -3) << QPointF(3, 3) << QList<QPoint>{{0, 0}, {1, 1}, {2, 2}};
        QTest::newRow("out of the area") << QPointF(74, 258) << QPointF(80, 264)
                                         << QList<QPoint>{{74, 258}, {75, 259}, {76, 260}};
        // Column 76 is drawn although it is the last one visible: the pixel left out is the end
        // that was asked for, at 90, not the point where the edge cuts the line.
        QTest::newRow("across the right edge")
            << QPointF(70, 10) << QPointF(90, 10)
            << QList<QPoint>{{70, 10}, {71, 10}, {72, 10}, {73, 10}, {74, 10}, {75, 10}, {76, 10}};
        QTest::newRow("along the right edge")
            << QPointF(76, 255) << QPointF(76, 300)
            << QList<QPoint>{{76, 255}, {76, 256}, {76, 257}, {76, 258}, {76, 259}, {76, 260}};
    }
    // The fixture's black is the background, so every pixel of another colour counts as drawn. The
    // sets must be equal, which catches stray pixels as well as missing ones.
    void lineDrawsItsFirstPointButNotItsLast() {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QList<QPoint>, pixels);
        Surface surface;
        surface.widget.Line(from.x(), from.y(), to.x(), to.y(), QColor::fromRgb(Red));
        const PixelSet drawn = PixelsNotOf(surface.widget.Image(), Black);
        QVERIFY2(drawn == ToSet(pixels), qPrintable("drawn: " + Describe(drawn)));
    }

    // Each row is a pair of pictures of the same shape, the first with a single 'S'. Dots that
    // remain in the second are part of the check: they are pixels the fill must not have reached.
    void floodFillSpreadsThroughSidesOnly_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("closed box") << QStringList{
            "#####....",
            "#...#....",
            "#.S.#....",
            "#...#....",
            "#####....",
        } << QStringList{
            "#####....",
            "#+++#....",
            "#+++#....",
            "#+++#....",
            "#####....",
        };
        // The outline's pixels touch one another at corners only. A fill that also stepped
        // diagonally would slip out between them.
        QTest::newRow("diagonal outline holds") << QStringList{
            "...#...",
            "..#.#..",
            ".#...#.",
            "#..S..#",
            ".#...#.",
            "..#.#..",
            "...#...",
        } << QStringList{
            "...#...",
            "..#+#..",
            ".#+++#.",
            "#+++++#",
            ".#+++#.",
            "..#+#..",
            "...#...",
        };
        // The outline lacks its lower right corner. The inner pixel at column 3, row 3 meets the
        // open one at column 4, row 4 only by a corner, so the fill must stay inside.
        QTest::newRow("missing corner touches outside only diagonally") << QStringList{
            "#####...",
            "#S..#...",
            "#...#...",
            "#...#...",
            "####....",
        } << QStringList{
            "#####...",
            "#+++#...",
            "#+++#...",
            "#+++#...",
            "####....",
        };
        // The right wall is open in the third row. Outside, the fill takes the whole of the
        // picture's right part, the green pixel included, and stops at the blue around the
        // picture.
        QTest::newRow("gap in a side leaks") << QStringList{
            "#####...",
            "#S..#...",
            "#.......",
            "#...#.g.",
            "#####...",
        } << QStringList{
            "#####+++",
            "#+++#+++",
            "#+++++++",
            "#+++#+++",
            "#####+++",
        };
        QTest::newRow("fills over every colour but the border") << QStringList{
            "########",
            "#S.g.gg#",
            "#g.gf..#",
            "########",
        } << QStringList{
            "########",
            "#++++++#",
            "#++++++#",
            "########",
        };
        // Pixels already of the fill colour are no barrier: the right part is reached only
        // through them.
        QTest::newRow("through pixels of the fill colour") << QStringList{
            "#######",
            "#S.f..#",
            "#..f..#",
            "#######",
        } << QStringList{
            "#######",
            "#+++++#",
            "#+++++#",
            "#######",
        };
        // Reached only from the seed itself, straight up and straight down.
        QTest::newRow("pockets above and below the seed") << QStringList{
            "#####",
            "##.##",
            "#.S.#",
            "##.##",
            "#####",
        } << QStringList{
            "#####",
            "##+##",
            "#+++#",
            "##+##",
            "#####",
        };
        // Runs that open up above and below the seed's row, and turn back on themselves.
        QTest::newRow("winding corridor") << QStringList{
            "###########",
            "#.........#",
            "#.#######.#",
            "#.#.....#.#",
            "#.#.###.#.#",
            "#.#.#S#.#.#",
            "#.#.#.#.#.#",
            "#.#...#...#",
            "#.#########",
            "#.......#..",
            "#########..",
        } << QStringList{
            "###########",
            "#+++++++++#",
            "#+#######+#",
            "#+#+++++#+#",
            "#+#+###+#+#",
            "#+#+#+#+#+#",
            "#+#+#+#+#+#",
            "#+#+++#+++#",
            "#+#########",
            "#+++++++#..",
            "#########..",
        };
        // The seed's row touches four separate openings above and three below. Following just the
        // first one found in a neighbouring row would leave teeth unfilled.
        QTest::newRow("comb with teeth up and down") << QStringList{
            "#########",
            "#.#.#.#.#",
            "#.#.#.#.#",
            "#...S...#",
            "##.#.#.##",
            "##.#.#.##",
            "#########",
        } << QStringList{
            "#########",
            "#+#+#+#+#",
            "#+#+#+#+#",
            "#+++++++#",
            "##+#+#+##",
            "##+#+#+##",
            "#########",
        };
    }
    void floodFillSpreadsThroughSidesOnly() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QPoint seed;
        for (int row = 0; row < before.size(); ++row) {
            // The seed is turned from a place in the picture into a place on the surface by the
            // same offsets that ArtImage uses; the two must stay in step.
            if (const int col = before[row].indexOf('S'); col >= 0) {
                seed = QPoint(ArtX + col, ArtY + row);
            }
        }
        const QImage art = ArtImage(before);
        Surface surface;
        for (int y = 0; y < InnerHeight; ++y) {
            for (int x = 0; x < InnerWidth; ++x) {
                // A box from a point to itself covers exactly that pixel, so this copies the
                // picture, with the blue around it, onto the surface one pixel at a time.
                surface.widget.FillBox(x, y, x, y, QColor::fromRgb(At(art, x, y)));
            }
        }
        // This has to be the colour that ArtColour gives for '+'. The colour handed to FloodFill
        // below is the border's, not the fill's.
        surface.widget.SetFillColor(QColor::fromRgb(DarkRed));

        surface.widget.FloodFill(seed.x(), seed.y(), QColor::fromRgb(Blue));

        // The whole area is compared, not just the picture, so a fill that damaged the surrounding
        // blue fails too.
        const QString difference = FirstDifference(surface.widget.Image(), ArtImage(after));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A border line across the whole width splits the area; each fill reaches the edges of
    // its own part and never crosses. A closed pocket at the left edge stays as it is: a fill
    // running along the right edge must not wrap round into the next row.
    void floodFillReachesTheEdges_data() {
        // The flag tells which side of the line on row 100 the seed lies on, and so which part is
        // expected to turn red. The seeds sit at the left and right ends of rows, where a mistake
        // at an edge would show.
        QTest::addColumn<QPoint>("seed");
        QTest::addColumn<bool>("upper");
        QTest::newRow("top left corner") << QPoint(0, 0) << true;
        QTest::newRow("just above the line") << QPoint(76, 99) << true;
        QTest::newRow("just below the line") << QPoint(0, 101) << false;
        QTest::newRow("bottom right corner") << QPoint(76, 260) << false;
    }
    void floodFillReachesTheEdges() {
        QFETCH(QPoint, seed);
        QFETCH(bool, upper);
        Surface surface;
        surface.widget.FillBox(0, 100, 76, 100, QColor::fromRgb(Blue));
        // This block lies in the lower part. A fill from below must paint over it, as green is not
        // the border colour, and one from above must leave it green.
        surface.widget.FillBox(30, 200, 40, 210, QColor::fromRgb(Green));
        // Three walls each close off one pixel at the left edge, (0, 51) and (0, 151). In an image
        // stored row by row, (0, 51) comes straight after (76, 50), which the upper fill does
        // reach, so running on past a row's end would turn the pocket red.
        const QList<QPoint> pocketWalls{{0, 50}, {1, 51}, {0, 52}, {0, 150}, {1, 151}, {0, 152}};
        for (const QPoint& p : pocketWalls) {
            surface.widget.FillBox(p.x(), p.y(), p.x(), p.y(), QColor::fromRgb(Blue));
        }
        surface.widget.SetFillColor(QColor::fromRgb(Red));

        surface.widget.FloodFill(seed.x(), seed.y(), QColor::fromRgb(Blue));

        const QImage image = surface.widget.Image();
        for (int y = 0; y < InnerHeight; ++y) {
            for (int x = 0; x < InnerWidth; ++x) {
                QRgb expected = Black;
                // The order of these cases matters. The line and the walls keep their colour
                // whatever was filled, and the two pockets must be picked out before the test for
                // the filled part, or they would be expected to be red.
                if (y == 100 || pocketWalls.contains(QPoint(x, y))) {
                    expected = Blue;
                } else if (x == 0 && (y == 51 || y == 151)) {
                    expected = Black;
                } else if ((y < 100) == upper) {
                    expected = Red;
                } else if (x >= 30 && x <= 40 && y >= 200 && y <= 210) {
                    // Reached only when the upper part was filled; otherwise the case before it
                    // has already claimed the block as red.
                    expected = Green;
                }
                QCOMPARE(At(image, x, y), expected);
            }
        }
    }

    // The seeds outside are one pixel beyond each edge, the nearest that must be refused. The
    // point (20, 20) lies within the blue box that the test draws from 10 to 30.
    void floodFillOnTheBorderOrOutsideDoesNothing_data() {
        QTest::addColumn<QPoint>("seed");
        QTest::newRow("on the border colour") << QPoint(20, 20);
        QTest::newRow("left of the area") << QPoint(-1, 50);
        QTest::newRow("right of the area") << QPoint(77, 50);
        QTest::newRow("above the area") << QPoint(10, -1);
        QTest::newRow("below the area") << QPoint(10, 261);
    }
    void floodFillOnTheBorderOrOutsideDoesNothing() {
        QFETCH(QPoint, seed);
        Surface surface;
        surface.widget.FillBox(10, 10, 30, 30, QColor::fromRgb(Blue));
        // A deep copy, so that drawing into the surface afterwards cannot change the picture it is
        // compared with.
        const QImage before = surface.widget.Image().copy();
        surface.widget.SetFillColor(QColor::fromRgb(Red));

        surface.widget.FloodFill(seed.x(), seed.y(), QColor::fromRgb(Blue));

        const QString difference = FirstDifference(surface.widget.Image(), before);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void paintShowsTheImageInsideASunkenBorder() {
        Surface surface;
        surface.widget.FillBox(0, 0, 76, 130, QColor::fromRgb(Green));
        surface.widget.Line(0, 200, 77, 200, QColor::fromRgb(Red));
        // Without this the grab would not show the box and the line, since drawing alone does not
        // reach what the widget paints.
        surface.widget.Refresh();

        const QImage shown = surface.widget.grab().toImage();

        // Holds at a device pixel ratio of 1, since a grab has the screen's device pixels: 77 + 4
        // by 261 + 4.
        QCOMPARE(shown.size(), QSize(81, 265));
        const QString difference = FirstDifference(
            shown.copy(2, 2, InnerWidth, InnerHeight).convertToFormat(QImage::Format_RGB32),
            surface.widget.Image());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Sunken: the top and left edges are shaded darker than the bottom and right ones.
        for (const int inset : {0, 1}) {
            // The two insets are the two rings of the border: rows 0 and 1 at the top against 264
            // and 263 at the bottom, and likewise columns 0 and 1 against 80 and 79. The samples
            // lie well along each edge, away from the corners where the shades meet.
            const int topShade = qGray(shown.pixel(40, inset));
            const int leftShade = qGray(shown.pixel(inset, 130));
            const int bottomShade = qGray(shown.pixel(40, 264 - inset));
            const int rightShade = qGray(shown.pixel(80 - inset, 130));
            QVERIFY2(topShade < bottomShade, qPrintable(QString::number(inset)));
            QVERIFY2(leftShade < rightShade, qPrintable(QString::number(inset)));
        }
    }

    // Drawing goes into the image only; the screen follows at a refresh, so a half-drawn
    // picture is never shown.
    void drawingReachesTheScreenOnlyAtARefresh() {
        Surface surface;
        // Puts the fixture's black on show first, so that the comparison starts from a picture
        // known to have been refreshed.
        surface.widget.Refresh();
        // A grab makes the widget paint itself anew. The check is therefore stronger than waiting
        // for no repaint: even a repaint forced by the system in the middle of a drawing must
        // still give the old picture.
        const auto screen = [&] {
            return surface.widget.grab()
                .toImage()
                .copy(2, 2, InnerWidth, InnerHeight)
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage before = screen();

        surface.widget.Clear();
        surface.widget.FillBox(0, 0, 77, 100, QColor::fromRgb(Green));
        surface.widget.Line(0, 0, 50, 50, QColor::fromRgb(Red));
        surface.widget.SetFillColor(QColor::fromRgb(Blue));
        surface.widget.FloodFill(40, 40, QColor::fromRgb(Red));
        QVERIFY2(FirstDifference(screen(), before).isEmpty(), "shown before the refresh");

        surface.widget.Refresh();
        const QString difference = FirstDifference(screen(), surface.widget.Image());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A refresh sends only the rows that changed, and nothing when none did.
    void aRefreshRepaintsOnlyTheChangedRows() {
        Surface surface;
        surface.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface.widget));
        // The first refresh and the paints caused by showing the window are dealt with before the
        // recorder is installed, so it sees only what the steps below cause.
        surface.widget.Refresh();
        QCoreApplication::processEvents();
        RegionRecorder recorder;
        surface.widget.installEventFilter(&recorder);

        surface.widget.Refresh();
        QCoreApplication::processEvents();
        QVERIFY(recorder.regions.isEmpty());

        // Rows 120 to 125 are six rows, and the border moves them to 122. The box is only 11
        // columns wide, but the repaint expected is the full inner width.
        surface.widget.FillBox(10, 120, 20, 125, QColor::fromRgb(Green));
        surface.widget.Refresh();
        // The paint may arrive later through the event loop, so this keeps processing events until
        // it has.
        QTRY_VERIFY(!recorder.regions.isEmpty());
        // Whole rows, as wide as the window lets the surface be (a top-level window may not be
        // as narrow as a graph everywhere).
        QCOMPARE(recorder.regions.constFirst().boundingRect(),
                 QRect(2, 122, surface.widget.InnerWidth(), 6));
    }

    // A paced window's graphs reach the screen together, painted within the pass that shows
    // them; rows shown within 35 ms of the last painting wait, but no more than 70 ms when no
    // pass follows.
    void pacedSurfacesReachTheScreenTogetherOnceAFrame() {
        // The window is declared before its children. Locals are destroyed in reverse order, so
        // the surfaces leave their parent before it goes; a window destroyed first would try to
        // delete them itself, although they are on the stack.
        QWidget window;
        window.resize(200, 300);
        DrawingSurface first(&window);
        DrawingSurface second(&window);
        first.setGeometry(0, 0, 81, 265);
        second.setGeometry(100, 0, 81, 265);
        FramePacer pacer(&window);
        pacer.Add(first);
        pacer.Add(second);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RegionRecorder firstPaints;
        RegionRecorder secondPaints;
        first.installEventFilter(&firstPaints);
        second.installEventFilter(&secondPaints);
        // Delivers the events still waiting and then forgets the paints they caused, so that each
        // stage counts from nothing.
        const auto settled = [&] {
            QCoreApplication::processEvents();
            firstPaints.regions.clear();
            secondPaints.regions.clear();
        };
        // Longer than the 35 ms between paintings, so the next Show may paint at once instead of
        // waiting.
        QTest::qWait(50);
        settled();

        first.FillBox(0, 10, 20, 19, QColor::fromRgb(Green));
        second.FillBox(0, 30, 20, 39, QColor::fromRgb(Green));
        first.Refresh();
        second.Refresh();
        // Once a surface has been added to the pacer, its Refresh alone paints nothing, even when
        // the event loop gets a turn.
        QCoreApplication::processEvents();
        QVERIFY(firstPaints.regions.isEmpty() && secondPaints.regions.isEmpty());

        pacer.Show();
        QElapsedTimer sincePainted;
        sincePainted.start();
        // No events are processed between Show and these checks, so the paints must have happened
        // inside the call. Rows 10 to 19 become 12 to 21 with the border, and rows 30 to 39 become
        // 32 to 41.
        QCOMPARE(firstPaints.regions, QList<QRegion>{QRegion(2, 12, 77, 10)});
        QCOMPARE(secondPaints.regions, QList<QRegion>{QRegion(2, 32, 77, 10)});

        first.FillBox(0, 100, 20, 109, QColor::fromRgb(Green));
        first.Refresh();
        pacer.Show();
        // On a slow machine the interval may have run out before this point, and a second paint
        // would then be right. The checks that the rows wait apply only when less than 8 ms have
        // passed.
        const bool withinTheInterval = sincePainted.elapsed() < 8;
        QCoreApplication::processEvents();
        if (withinTheInterval) {
            QCOMPARE(firstPaints.regions.size(), 1);
        }
        // Show is not called again, so the pacer has to paint the waiting rows of its own accord.
        // The 200 ms leave room for a busy machine beyond the 70 ms promised.
        QTRY_VERIFY_WITH_TIMEOUT(firstPaints.regions.constLast().contains(QRect(2, 102, 77, 10)),
                                 200);
        QVERIFY(sincePainted.elapsed() >= 35 || !withinTheInterval);
        // The second surface has not changed since its first painting, so it must not be painted
        // again along with the other.
        QCOMPARE(secondPaints.regions.size(), 1);
        settled();
        // With everything shown, another spell longer than the interval must bring no paints: the
        // pacer does not go on painting when nothing changes.
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QVERIFY(firstPaints.regions.isEmpty() && secondPaints.regions.isEmpty());
    }

    // A frame paints the surfaces' rows on the surfaces alone: the window beneath them, and
    // what else it holds, are not painted again.
    void aFramePaintsOnlyTheSurfaces() {
        QWidget window;
        window.resize(200, 300);
        DrawingSurface surface(&window);
        // The surface ends at column 90 and the other widget starts at 100. They do not overlap,
        // so a paint of the neighbour could not be put down to its lying over the changed rows.
        surface.setGeometry(10, 10, 81, 265);
        QWidget beside(&window);
        beside.setGeometry(100, 0, 100, 300);
        FramePacer pacer(&window);
        pacer.Add(surface);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
        QCoreApplication::processEvents();
        RegionRecorder windowPaints;
        RegionRecorder besidePaints;
        RegionRecorder surfacePaints;
        window.installEventFilter(&windowPaints);
        beside.installEventFilter(&besidePaints);
        surface.installEventFilter(&surfacePaints);

        surface.FillBox(0, 10, 76, 19, QColor::fromRgb(Green));
        surface.Refresh();
        pacer.Show();
        // The surface is painted within Show, but a repaint asked of the window or the neighbour
        // could still be waiting. It gets its chance to arrive before their lists are checked.
        QCoreApplication::processEvents();

        // The region is in the surface's own coordinates, so its place at (10, 10) in the window
        // does not enter: rows 10 to 19 move by the border alone.
        QCOMPARE(surfacePaints.regions, QList<QRegion>{QRegion(2, 12, 77, 10)});
        QVERIFY(windowPaints.regions.isEmpty());
        QVERIFY(besidePaints.regions.isEmpty());
    }

    // Text lands inside the box TextSize gives, from its top-left corner snapped to the
    // nearest pixel, in its colour, over what is there; bold takes more room.
    void textFillsTheBoxItsSizeGives_data() {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("normal, white") << false << qRgb(255, 255, 255);
        QTest::newRow("bold, yellow") << true << qRgb(255, 255, 0);
    }
    void textFillsTheBoxItsSizeGives() {
        QFETCH(bool, bold);
        QFETCH(QRgb, colour);
        const QString text = QStringLiteral("[ctrl] Wq");
        Surface surface;
        surface.widget.Text(text, 10.4, 30.6, QColor::fromRgb(colour), bold);
        const PixelSet ink = PixelsNotOf(surface.widget.Image(), Black);
        QVERIFY(!ink.empty());
        const QSizeF size = surface.widget.TextSize(text, bold);
        // The corner (10.4, 30.6) snaps to (10, 31). One column more than the measured width is
        // allowed on the right; on the other sides ink must keep within the size.
        const QRectF box(10, 31, size.width() + 1, size.height());
        for (const auto& [x, y] : ink) {
            QVERIFY2(box.contains(x, y), qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
        }
        // Smoothed glyph edges are blends of the text's colour and the black beneath, so it is
        // enough that one pixel has the colour unmixed.
        const bool pure = std::any_of(ink.begin(), ink.end(), [&](const auto& p) {
            return At(surface.widget.Image(), p.first, p.second) == colour;
        });
        QVERIFY(pure);

        Surface snapped;
        // Drawn at the whole-pixel corner, the text must give the very same image. Glyphs shifted
        // by a fraction of a pixel would differ at their smoothed edges.
        snapped.widget.Text(text, 10, 31, QColor::fromRgb(colour), bold);
        QCOMPARE(snapped.widget.Image(), surface.widget.Image());

        QVERIFY(surface.widget.TextSize(text, true).width() >
                surface.widget.TextSize(text, false).width());
    }

    // Under a limit of one row, text leaves that row as a full drawing does and no other
    // row touched, whichever row it is: above, across and below the glyphs, with accents
    // and descenders, in both weights and at two sizes.
    void textUnderARowLimitDrawsWhatAFullDrawingDraws_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        // A size of 0 leaves the widget's own font in place.
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("key label") << QStringLiteral("[shift] Q") << false << 0;
        QTest::newRow("accents and descenders") << QStringLiteral("ÄÉ gjpqy|") << false << 0;
        QTest::newRow("joystick label, large") << QStringLiteral("Joystick: Rz") << true << 24;
        QTest::newRow("punctuation only") << QStringLiteral("-_.") << false << 0;
    }
    void textUnderARowLimitDrawsWhatAFullDrawingDraws() {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(int, pixelSize);
        Surface full;
        Surface limited;
        if (pixelSize > 0) {
            QFont font = full.widget.font();
            font.setPixelSize(pixelSize);
            full.widget.setFont(font);
            // Both surfaces need the same font, or their rows could not be compared.
            limited.widget.setFont(font);
        }
        const double y = 100.4;
        full.widget.Text(text, 3, y, QColor::fromRgb(Green), bold);
        // The height fixes how far the loop goes. If it were 13, rows 87 to 126 would be tried one
        // by one, from a full height above the text's top to a full height below its bottom, where
        // nothing may be drawn.
        const int height = static_cast<int>(full.widget.TextSize(text, bold).height());
        for (int row = 100 - height; row <= 100 + 2 * height; ++row) {
            // Each round starts from black; otherwise the row drawn in the round before would
            // count as ink outside the limit.
            limited.widget.FillBox(0, 0, InnerWidth, InnerHeight, QColor::fromRgb(Black));
            limited.widget.LimitToRows(row, row);
            limited.widget.Text(text, 3, y, QColor::fromRgb(Green), bold);
            // A limit stays in force until it is lifted, and the next round's clearing has to
            // reach all rows again.
            limited.widget.LimitToAllRows();
            for (const auto& [x, inkRow] : PixelsNotOf(limited.widget.Image(), Black)) {
                QVERIFY2(
                    inkRow == row,
                    qPrintable(QStringLiteral("row %1 drew (%2,%3)").arg(row).arg(x).arg(inkRow)));
            }
            const QImage& drawn = limited.widget.Image();
            const QImage& expected = full.widget.Image();
            // The first check finds ink outside the row, this one finds wrong or missing ink
            // within it. Every column is compared, so a row without glyphs must be black in both.
            for (int x = 0; x < InnerWidth; ++x) {
                QVERIFY2(At(drawn, x, row) == At(expected, x, row),
                         qPrintable(QStringLiteral("row %1, x %2").arg(row).arg(x)));
            }
        }
    }

    // The rows TextRows gives hold every pixel Text changes, a pixel of room above and below
    // at most; a text without ink has none.
    void textRowsHoldWhatTextDraws_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<double>("y");
        QTest::newRow("key label") << QStringLiteral("[shift] Q") << false << 0 << 100.4;
        QTest::newRow("descenders, bold") << QStringLiteral("gjpqy|") << true << 0 << 100.6;
        QTest::newRow("large, accented") << QStringLiteral("ÄRz") << false << 24 << 30.5;
        QTest::newRow("no ink") << QStringLiteral("   ") << false << 0 << 50.0;
    }
    void textRowsHoldWhatTextDraws() {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(int, pixelSize);
        QFETCH(double, y);
        Surface surface;
        if (pixelSize > 0) {
            QFont font = surface.widget.font();
            font.setPixelSize(pixelSize);
            surface.widget.setFont(font);
        }
        // The rows are asked for before anything is drawn, with the same text, height, weight and
        // font that Text gets next; the answer holds for that combination only.
        const auto [first, last] = surface.widget.TextRows(text, y, bold);
        surface.widget.Text(text, 3, y, QColor::fromRgb(Green), bold);
        const PixelSet ink = PixelsNotOf(surface.widget.Image(), Black);
        if (ink.empty()) {
            // A first row greater than the last is how TextRows says that there is nothing to
            // draw, as for the text made of spaces.
            QVERIFY(first > last);
            return;
        }
        // Both start beyond the opposite edge, so the first pixel of ink sets the two of them.
        int top = InnerHeight;
        int bottom = -1;
        for (const auto& pixel : ink) {
            top = std::min(top, pixel.second);
            bottom = std::max(bottom, pixel.second);
        }
        // The range may not cut off ink and may have one spare row at each end: for ink on rows
        // 101 to 110, an answer of 100 to 111 passes and 99 to 111 does not.
        QVERIFY2(first <= top && top - first <= 1 && bottom <= last && last - bottom <= 1,
                 qPrintable(QStringLiteral("ink on rows %1..%2, given %3..%4")
                                .arg(top)
                                .arg(bottom)
                                .arg(first)
                                .arg(last)));
    }

    // A press reports its distance from the inner area's top; the border reports nothing.
    void pressesReportTheirInnerRow_data() {
        // A row of -1 means that no report is expected. Position (40, 262) is the last inner row,
        // 262 - 2 = 260, and 263 is the first row of the border below it.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<double>("row");
        QTest::newRow("inner top left") << QPoint(2, 2) << 0.0;
        QTest::newRow("inner bottom row") << QPoint(40, 262) << 260.0;
        QTest::newRow("top border") << QPoint(40, 1) << -1.0;
        QTest::newRow("bottom border") << QPoint(40, 263) << -1.0;
        QTest::newRow("left border") << QPoint(0, 100) << -1.0;
    }
    void pressesReportTheirInnerRow() {
        QFETCH(QPoint, at);
        QFETCH(double, row);
        Surface surface;
        std::vector<double> rows;
        connect(&surface.widget, &DrawingSurface::Pressed, [&](double y) { rows.push_back(y); });
        // The right button is used, so the report does not depend on the left one being pressed.
        QTest::mousePress(&surface.widget, Qt::RightButton, {}, at);
        if (row < 0) {
            QVERIFY(rows.empty());
        } else {
            // Comparing the whole list also demands that the press is reported exactly once.
            QCOMPARE(rows, std::vector<double>{row});
        }
    }
};

} // namespace tarvex

// The class with Q_OBJECT is defined in this source file, so the output of moc has to be included
// after it; without that its meta-object code would be missing when the program is linked.
TARVEX_QTEST_MAIN(tarvex::DrawingSurfaceTest)
#include "drawing_surface_test.moc"
