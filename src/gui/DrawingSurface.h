// A drawing surface: a widget that keeps what is drawn on it in an image of its own, shows
// it inside a 2-pixel sunken border, and is refreshed as a whole. Coordinates are pixels
// of the inner area, (0, 0) at its top left, y downwards.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QStaticText>
#include <QWidget>

#include <cstdint>
#include <limits>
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

    // Fills the box with corners (x1, y1) and (x2, y2), both included, clipped to the area.
    void FillBox(double x1, double y1, double x2, double y2, const QColor& color);
    // A line from its first point up to, but not including, its last point.
    void Line(double x1, double y1, double x2, double y2, const QColor& color);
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
    // Empties the image to the background colour, the system's button face.
    void Clear();
    // Until LimitToAllRows, FillBox, Line and Text change only rows top..bottom, as if the
    // rest were drawn and thrown away; what they leave there is what they would have drawn
    // without the limit. FloodFill and Clear ignore the limit.
    void LimitToRows(int top, int bottom);
    void LimitToAllRows();
    // Shows the image as it now is.
    void Refresh();
    // From now on a refresh keeps the rows it would show until they are taken, so that a
    // window's graphs reach the screen together (see FramePacer).
    void HoldRefreshes();
    // The rows refreshed since they were last taken, in widget coordinates; empty when none.
    QRect TakeRefreshedRows();

    const QImage& Image() const { return image_; }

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
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The focus mark's frame in widget coordinates.
    QRect focusMarkFrame() const;

    // Re-creates the image, cleared, when the inner size has changed; a hidden widget gets
    // its resize event only when shown, and it may be drawn on before that.
    void fitImage();
    QRgb* pixels() { return reinterpret_cast<QRgb*>(image_.bits()); }
    int stride() const { return static_cast<int>(image_.bytesPerLine() / sizeof(QRgb)); }

    // Pixels left to right on row y whose runs are still to be filled; they were reached from
    // row y - dy.
    struct FillSpan {
        int left;
        int right;
        int y;
        int dy;
    };

    // A text laid out once in one weight: graphs draw the same few labels many times a second.
    struct TextRun {
        QStaticText layout;
        QSizeF size;
        // The rows its glyphs may touch, counted from the box's top: under a row limit, a
        // label outside them is left alone.
        int inkTop;
        int inkBottom;
    };
    const TextRun& textRun(const QString& text, bool bold) const;

    // Rows top..bottom (none when top > bottom) may have been drawn on since the last refresh.
    void markRows(int top, int bottom);
    void markAllRows();

    QImage image_;
    // What the screen shows: the image as of the last refresh.
    QImage shown_;
    int dirtyTop_ = 0;
    int dirtyBottom_ = -1;
    bool held_ = false;
    QRect unsentRows_;
    // The rows drawing may change.
    int limitTop_ = 0;
    int limitBottom_ = std::numeric_limits<int>::max();
    QColor fillColor_;
    // FloodFill's working storage, kept between fills so that a pass allocates nothing.
    std::vector<uint8_t> filled_;
    std::vector<FillSpan> spans_;
    // Indexed by weight: normal, bold.
    mutable QHash<QString, TextRun> textRuns_[2];
    GraphReading* reading_ = nullptr;
    QRect focusMark_;
};

} // namespace tarvex
