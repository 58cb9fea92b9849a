// A drawing surface: a widget that keeps what is drawn on it in an image of its own, shows
// it inside a 2-pixel sunken border, and is refreshed as a whole. Coordinates are pixels
// of the inner area, (0, 0) at its top left, y downwards. The image is made at the screen's
// device pixels, as many as the inner area covers at the window's scale, and everything is
// drawn at that resolution: a one-pixel line is one device pixel wide. At a scale of 1 the
// image's pixels are the inner area's.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QStaticText>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace tarvex {

class GraphReading;

class DrawingSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int BorderWidth = 2;
    static constexpr int FocusMarkWidth = 2;

    explicit DrawingSurface(QWidget* parent = nullptr);

    // The inner area's size in pixels: the widget's size less the border.
    int InnerWidth() const;
    int InnerHeight() const;

    // Answers how many images have been made: what was drawn on an earlier one is gone, and a
    // drawing that builds on it has to start afresh. A pass over the graph starts with it.
    // The image is fitted anew to the inner area's device pixels when the surface is resized,
    // moved, painted or taken to another screen: a new scale or position always comes with
    // one of these, since the toolkit has to repaint the window for it.
    uint64_t ImageGeneration();
    // The row of the image that y falls on.
    int ImageRow(double y);

    // Fills the box from (x1, y1) to the pixel (x2, y2), both corners included, clipped to the
    // area; the top-left corner keeps its fraction at device resolution.
    void FillBox(double x1, double y1, double x2, double y2, const QColor& color);
    // A line from its first point up to, but not including, its last point.
    void Line(double x1, double y1, double x2, double y2, const QColor& color);
    // Horizontal lines from x1 up to, but not including, x2 on the image rows first..last
    // away from the row of y: a rule that many device pixels thick.
    void HorizontalLines(double x1, double x2, double y, int first, int last, const QColor& color);
    // On the image rows first..last, every pixel of the colour from takes the colour to.
    void ReplaceColour(int first, int last, const QColor& from, const QColor& to);
    // The colour FloodFill paints with.
    void SetFillColor(const QColor& color);
    // Paints the area around (x, y) that is bounded by pixels of the border colour, spreading
    // through horizontal and vertical neighbours only.
    void FloodFill(int x, int y, const QColor& border);
    // Draws the text with the top-left corner of its box at (x, y), in the surface's font,
    // normal or bold, over what is there.
    void Text(const QString& text, double x, double y, const QColor& color, bool bold);
    // The box that Text would fill.
    QSizeF TextSize(const QString& text, bool bold) const;
    // The image rows first..last that Text with the box's top at y may change (first > last
    // when none), while the image and the font stay.
    std::pair<int, int> TextRows(const QString& text, double y, bool bold);
    // Empties the image to the background colour, the system's button face.
    void Clear();
    // Until LimitToAllRows, FillBox, the lines and Text change only the image's rows
    // top..bottom, as if the rest were drawn and thrown away; what they leave there is what
    // they would have drawn without the limit. FloodFill and Clear ignore the limit.
    void LimitToRows(int top, int bottom);
    void LimitToAllRows();
    // Shows the image as it now is.
    void Refresh();
    // From now on a refresh keeps the rows it would show until they are taken, so that a
    // window's graphs reach the screen together (see FramePacer).
    void HoldRefreshes();
    // The rows refreshed since they were last taken, in widget coordinates, covering every
    // device pixel of them; empty when none.
    QRect TakeRefreshedRows();

    const QImage& Image() const { return image_; }
    // Device pixels per pixel of the image's last fitting.
    double Ratio() const { return grid_.ratio; }

    // What assistive technology reads of the drawing; set once, before it is first asked,
    // by the window that draws it and outlives it.
    void SetReading(GraphReading* reading) { reading_ = reading; }
    GraphReading* Reading() const { return reading_; }

    // While the surface has the focus, a frame in the highlight colour around this part of
    // the inner area; the image stays as it is drawn.
    void SetFocusMark(const QRect& area);

signals:
    // A mouse button went down over the inner area, y pixels below its top.
    void Pressed(double y);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Where the inner area lies on the window's device pixels. A window's pixels at a
    // fractional scale do not all cover the same number of device pixels: which edges round
    // which way depends on where the area starts.
    struct DeviceGrid {
        double ratio = 1;
        // How far, in device pixels, the inner area's corner lies from the device pixel edge
        // where the image starts: in [-0.5, 0.5), 0 at whole-number positions.
        double fractionX = 0;
        double fractionY = 0;
        QSize size;

        bool operator==(const DeviceGrid&) const = default;
        // The image column and row of a point of the inner area.
        int X(double x) const;
        int Y(double y) const;
    };
    // The grid of an inner area whose top-left corner lies at the device position corner.
    static DeviceGrid GridAt(QPointF corner, double ratio, QSize inner);

    // The focus mark's frame in widget coordinates.
    QRect focusMarkFrame() const;

    // Re-creates the image, cleared, when the inner area's device pixels have changed; a
    // hidden widget gets its resize event only when shown, and it may be drawn on before
    // that.
    void fitImage();
    void fitImageAt(double ratio);
    QRgb* pixels() { return reinterpret_cast<QRgb*>(image_.bits()); }
    // Fills the image's pixels left..right on rows top..bottom, clipped before.
    void fillPixels(int left, int top, int right, int bottom, const QColor& color);
    std::ptrdiff_t stride() const {
        return static_cast<std::ptrdiff_t>(image_.bytesPerLine() / sizeof(QRgb));
    }

    // Pixels left to right on row y whose runs are still to be filled; they were reached from
    // row y - dy.
    struct FillSpan {
        int left;
        int right;
        int y;
        int dy;
    };

    // The label as the painter draws it over a background of one colour, its ink area's
    // pixels.
    struct Stamp {
        QColor pen;
        QRgb background;
        QImage pixels;
    };
    // A text laid out once in one weight: graphs draw the same few labels many times a second.
    struct TextRun {
        QStaticText layout;
        QSizeF size;
        // The device pixels its glyphs may touch, counted from the box's top left, as found by
        // drawing it (none for a text without ink): under a row limit, a label outside them is
        // left alone.
        QRect ink;
        // Whether the glyphs stayed inside the canvas they were found on; when not, ink is
        // everywhere and the painter draws every row.
        bool inkFound;
        // A label drawn where the bar moves is drawn again and again over the same plain
        // colours; the painter's pixels for each are kept. A pixel the painter draws depends
        // on nothing but its coverage, the pen and the pixel under it.
        std::vector<Stamp> stamps;
    };
    TextRun& textRun(const QString& text, bool bold) const;
    // The run's pixels over background, drawn once.
    const QImage& stamp(TextRun& run, const QColor& pen, QRgb background, bool bold) const;
    // Draws the run with its box at the device pixel box, on the image rows top..bottom only.
    void paintText(const TextRun& run, QPoint box, int top, int bottom, const QColor& pen,
                   bool bold);
    // The surface's font in one weight.
    const QFont& weightedFont(bool bold) const;
    // Labels are drawn with one painter until the pass's Refresh.
    void endTextPainting();

    // Rows top..bottom (none when top > bottom) may have been drawn on since the last refresh.
    void markRows(int top, int bottom);
    void markAllRows();

    QImage image_;
    DeviceGrid grid_;
    // Whether the grid is still the one looked up, and for which inner size: looking it up is
    // the dearest part of a small drawing.
    bool fitted_ = false;
    QSize fittedInner_;
    uint64_t generation_ = 0;
    // What the screen shows: the image as of the last refresh.
    QImage shown_;
    int dirtyTop_ = 0;
    int dirtyBottom_ = -1;
    bool held_ = false;
    // Image rows refreshed and not yet taken.
    int unsentTop_ = 0;
    int unsentBottom_ = -1;
    // The rows drawing may change.
    int limitTop_ = 0;
    int limitBottom_ = std::numeric_limits<int>::max();
    QColor fillColor_;
    // FloodFill's working storage, kept between fills so that a pass allocates nothing.
    std::vector<uint8_t> filled_;
    std::vector<FillSpan> spans_;
    // Indexed by weight: normal, bold.
    mutable QHash<QString, TextRun> textRuns_[2];
    mutable std::optional<QFont> fonts_[2];
    std::optional<QPainter> textPainter_;
    GraphReading* reading_ = nullptr;
    QRect focusMark_;
};

} // namespace tarvex
