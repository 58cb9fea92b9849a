/*
 * Draws boxes, lines, fills and text into image_, while paintEvent paints from a second image,
 * shown_. The drawing methods first call fitImage, so that the image matches the widget's size,
 * and then mark the rows they may touch. Refresh compares the marked rows of the two images,
 * copies those that differ into shown_, and either asks for their repaint at once or, when
 * refreshes are held, keeps them for TakeRefreshedRows. Drawing without a later Refresh therefore
 * stays off the screen.
 */
#include "gui/DrawingSurface.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tarvex {

namespace {

// Far beyond any surface, and small enough that line arithmetic cannot overflow.
constexpr double CoordinateLimit = 1 << 20;

// Nearest whole pixel, halves to the even neighbour (the default rounding mode).
int ToPixel(double v) {
    const double r = std::nearbyint(v);
    // Negated so that NaN, which fails every comparison, also ends at the lower limit; converting
    // it to int would be undefined.
    if (!(r > -CoordinateLimit)) {
        return static_cast<int>(-CoordinateLimit);
    }
    return static_cast<int>(std::min(r, CoordinateLimit));
}

// Format_RGB32 keeps 0xff in the unused byte; colours compare without it.
constexpr QRgb ColourBits = 0x00ffffff;

} // namespace

DrawingSurface::DrawingSurface(QWidget* parent) : QWidget(parent), fillColor_(Qt::black) {
    // Not marked opaque, though the frame and the image cover every pixel: a window's
    // repaint leaves opaque children out, and FramePacer repaints its window.
    fitImage();
}

int DrawingSurface::InnerWidth() const {
    // A widget narrower than its two borders has no inner area: a width of 3 gives 0, not -1.
    return std::max(0, width() - 2 * BorderWidth);
}

int DrawingSurface::InnerHeight() const {
    return std::max(0, height() - 2 * BorderWidth);
}

void DrawingSurface::fitImage() {
    const QSize inner(InnerWidth(), InnerHeight());
    if (image_.size() == inner) {
        return;
    }
    image_ = QImage(inner, QImage::Format_RGB32);
    image_.fill(palette().color(QPalette::Button));
    // A deep copy, so both images start out equal and no row is dirty; the update below then
    // repaints the whole widget.
    shown_ = image_.copy();
    dirtyTop_ = 0;
    dirtyBottom_ = -1;
    update();
}

void DrawingSurface::markRows(int top, int bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, image_.height() - 1);
    if (top > bottom) {
        return;
    }
    // An empty range is replaced, not merged: its top of 0 would otherwise stretch rows 40..50 to
    // 0..50.
    if (dirtyTop_ > dirtyBottom_) {
        dirtyTop_ = top;
        dirtyBottom_ = bottom;
        return;
    }
    // One range covers all drawing: rows 10..12 and then 90..92 give 10..92, and Refresh sorts out
    // which of them really changed.
    dirtyTop_ = std::min(dirtyTop_, top);
    dirtyBottom_ = std::max(dirtyBottom_, bottom);
}

void DrawingSurface::markAllRows() {
    markRows(0, image_.height() - 1);
}

void DrawingSurface::FillBox(double x1, double y1, double x2, double y2, const QColor& color) {
    fitImage();
    const int px1 = ToPixel(x1);
    const int px2 = ToPixel(x2);
    const int py1 = ToPixel(y1);
    const int py2 = ToPixel(y2);
    // The corners may come in any order and are rounded before they are clipped: x from 3.5 to 1.2
    // fills columns 1 to 4.
    const int l = std::max(std::min(px1, px2), 0);
    const int r = std::min(std::max(px1, px2), image_.width() - 1);
    const int t = std::max({std::min(py1, py2), 0, limitTop_});
    const int b = std::min({std::max(py1, py2), image_.height() - 1, limitBottom_});
    if (l > r || t > b) {
        return;
    }
    markRows(t, b);
    const QRgb value = color.rgb();
    // Fetched only after fitImage, which may replace the image and with it the memory this points
    // to.
    QRgb* bits = pixels();
    const int step = stride();
    for (int y = t; y <= b; ++y) {
        QRgb* row = bits + y * step;
        std::fill(row + l, row + r + 1, value);
    }
}

void DrawingSurface::Line(double x1, double y1, double x2, double y2, const QColor& color) {
    fitImage();
    const int xs = ToPixel(x1);
    const int ys = ToPixel(y1);
    const int dx = ToPixel(x2) - xs;
    const int dy = ToPixel(y2) - ys;
    const int n = std::max(std::abs(dx), std::abs(dy));
    // A line whose ends round to the same pixel draws nothing, since its last point is left out.
    if (n == 0 || std::max(ys, ys + dy) < limitTop_ || std::min(ys, ys + dy) > limitBottom_) {
        return;
    }
    markRows(std::max(std::min(ys, ys + dy), limitTop_),
             std::min(std::max(ys, ys + dy), limitBottom_));
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int sx = (dx > 0) - (dx < 0);
    const int sy = (dy > 0) - (dy < 0);
    const int minorStep = 2 * (xMajor ? std::abs(dy) : std::abs(dx));
    // The minor offset after i steps is floor((n + 2i * minor) / 2n): the ideal line rounded
    // to the nearest pixel, kept in integers.
    int error = n;
    // From (0, 0) to (4, 2), n is 4, minorStep is 4 and error starts at 4, so the pixels set are
    // (0, 0), (1, 1), (2, 1) and (3, 2).
    const QRgb value = color.rgb();
    const int w = image_.width();
    const int top = std::max(limitTop_, 0);
    const int bottom = std::min(limitBottom_, image_.height() - 1);
    QRgb* bits = pixels();
    const int step = stride();
    int x = xs;
    int y = ys;
    for (int i = 0; i < n; ++i) {
        // Pixels outside are skipped but their steps are still taken, so the visible part has the
        // same pixels whether or not a limit or an edge cuts the line.
        if (x >= 0 && x < w && y >= top && y <= bottom) {
            bits[y * step + x] = value;
        }
        error += minorStep;
        if (error >= 2 * n) {
            error -= 2 * n;
            if (xMajor) {
                y += sy;
            } else {
                x += sx;
            }
        }
        if (xMajor) {
            x += sx;
        } else {
            y += sy;
        }
    }
}

void DrawingSurface::SetFillColor(const QColor& color) {
    fillColor_ = color;
}

void DrawingSurface::FloodFill(int x, int y, const QColor& border) {
    fitImage();
    const int w = image_.width();
    const int h = image_.height();
    if (x < 0 || x >= w || y < 0 || y >= h) {
        return;
    }
    QRgb* const bits = pixels();
    const int step = stride();
    const QRgb stop = border.rgb() & ColourBits;
    const QRgb value = fillColor_.rgb();
    // A start on the border colour has no area to fill.
    if ((bits[y * step + x] & ColourBits) == stop) {
        return;
    }
    // How far the fill will spread is not known yet, so every row is marked.
    markAllRows();
    // Filled pixels are told by this mask, not by their colour: the fill colour may well be
    // one the area already holds.
    filled_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    uint8_t* const mask = filled_.data();

    // Span fill: each span is scanned once, the runs found on it are filled as they are
    // found, and the rows above and below are queued only where they may still hold open
    // pixels.
    spans_.clear();
    // Two seeds start the fill: the starting row, working downwards, and the row above it, working
    // upwards.
    spans_.push_back({x, x, y, 1});
    spans_.push_back({x, x, y - 1, -1});
    while (!spans_.empty()) {
        const FillSpan span = spans_.back();
        spans_.pop_back();
        if (span.y < 0 || span.y >= h) {
            continue;
        }
        QRgb* const row = bits + span.y * step;
        uint8_t* const done = mask + static_cast<ptrdiff_t>(span.y) * w;
        const auto open = [&](int px) {
            return px >= 0 && px < w && done[px] == 0 && (row[px] & ColourBits) != stop;
        };
        const auto fill = [&](int px) {
            row[px] = value;
            done[px] = 1;
        };
        int run = span.left;
        if (open(run)) {
            while (open(run - 1)) {
                fill(--run);
            }
            // The run reaches left of the span it came from, so the row behind may be open there
            // too. With span 10..20 on row 5, dy 1 and a run starting at 7, columns 7..9 of row 4
            // are queued, going back up.
            if (run < span.left) {
                spans_.push_back({run, span.left - 1, span.y - span.dy, -span.dy});
            }
        }
        int px = span.left;
        while (px <= span.right) {
            while (open(px)) {
                fill(px++);
            }
            // The next row in the same direction is queued under the whole run, including any part
            // found left of the span.
            if (px > run) {
                spans_.push_back({run, px - 1, span.y + span.dy, span.dy});
            }
            // The same turn back on the right: if that run ends at column 24, columns 21..24 of
            // row 4 are queued.
            if (px - 1 > span.right) {
                spans_.push_back({span.right + 1, px - 1, span.y - span.dy, -span.dy});
            }
            // The pixel at px has just ended the run, so it is known to be closed and the search
            // for the next run starts after it.
            ++px;
            while (px < span.right && !open(px)) {
                ++px;
            }
            run = px;
        }
    }
}

// The reference is good only until the next call, which may insert into the table or clear it;
// callers use it at once.
const DrawingSurface::TextRun& DrawingSurface::textRun(const QString& text, bool bold) const {
    QHash<QString, TextRun>& runs = textRuns_[bold ? 1 : 0];
    auto found = runs.constFind(text);
    if (found != runs.constEnd()) {
        return *found;
    }
    // Labels come from a small set; a surface shown with ever new texts starts afresh.
    constexpr qsizetype MaxRuns = 256;
    if (runs.size() >= MaxRuns) {
        runs.clear();
    }
    QFont chosen = font();
    chosen.setBold(bold);
    QStaticText layout(text);
    // Without this Qt would guess the format, and a label that looks like markup would lose its
    // tags.
    layout.setTextFormat(Qt::PlainText);
    layout.setPerformanceHint(QStaticText::AggressiveCaching);
    // Prepared with the font Text sets on its painter; with another one Qt would have to lay the
    // text out again when drawing.
    layout.prepare(QTransform(), chosen);
    const QFontMetricsF metrics(chosen);
    // The outline from the baseline, which lies an ascent below the box's top; smoothing
    // may touch a row either side of it.
    const QRectF outline = metrics.tightBoundingRect(text);
    // With an ascent of 12 and an outline from -9.3 to 2.6 around the baseline, the ink rows are 1
    // to 16.
    const int inkTop = static_cast<int>(std::floor(metrics.ascent() + outline.top())) - 1;
    const int inkBottom = static_cast<int>(std::ceil(metrics.ascent() + outline.bottom())) + 1;
    return *runs.insert(
        text, {layout, {metrics.horizontalAdvance(text), metrics.height()}, inkTop, inkBottom});
}

void DrawingSurface::Text(const QString& text, double x, double y, const QColor& color, bool bold) {
    fitImage();
    const TextRun& run = textRun(text, bold);
    const int boxTop = ToPixel(y);
    if (boxTop + run.inkBottom < limitTop_ || boxTop + run.inkTop > limitBottom_) {
        return;
    }
    markRows(limitTop_, limitBottom_);
    QFont chosen = font();
    chosen.setBold(bold);
    QPainter painter(&image_);
    const int top = std::max(limitTop_, 0);
    const int bottom = std::min(limitBottom_, image_.height() - 1);
    // The clip is needed only when the limit cuts off rows of the image. If none of its rows
    // remain, the height becomes 0 and nothing is drawn.
    if (top > 0 || bottom < image_.height() - 1) {
        painter.setClipRect(0, top, image_.width(), std::max(bottom - top + 1, 0));
    }
    painter.setFont(chosen);
    painter.setPen(color);
    // The box starts on a whole pixel, as every other drawing does.
    painter.drawStaticText(QPointF(ToPixel(x), ToPixel(y)), run.layout);
}

QSizeF DrawingSurface::TextSize(const QString& text, bool bold) const {
    // Shares its layout with Text, so measuring a label and then drawing it lays it out once.
    return textRun(text, bold).size;
}

void DrawingSurface::LimitToRows(int top, int bottom) {
    // Stored as given; the drawing methods cut the limit to the image's height, so it stays valid
    // when the surface is resized.
    limitTop_ = top;
    limitBottom_ = bottom;
}

void DrawingSurface::LimitToAllRows() {
    limitTop_ = 0;
    limitBottom_ = std::numeric_limits<int>::max();
}

void DrawingSurface::Clear() {
    fitImage();
    markAllRows();
    image_.fill(palette().color(QPalette::Button));
}

void DrawingSurface::Refresh() {
    fitImage();
    // Only the rows that changed reach the screen: at a hundred passes a second, sending
    // whole images costs far more than drawing them. Only rows drawn on can have changed.
    int first = -1;
    int last = -1;
    const auto rowBytes = static_cast<size_t>(image_.bytesPerLine());
    const int top = dirtyTop_;
    const int bottom = dirtyBottom_;
    dirtyTop_ = 0;
    dirtyBottom_ = -1;
    for (int y = top; y <= bottom; ++y) {
        // A row drawn over with the same pixels, such as one cleared and redrawn unchanged, counts
        // as unchanged here.
        if (std::memcmp(image_.constScanLine(y), shown_.constScanLine(y), rowBytes) != 0) {
            std::memcpy(shown_.scanLine(y), image_.constScanLine(y), rowBytes);
            first = first < 0 ? y : first;
            last = y;
        }
    }
    if (first >= 0) {
        // Joined into one bounding rectangle with rows not yet taken, and moved by the border:
        // first 10 and last 14 give y 12 and height 5.
        unsentRows_ |= QRect(BorderWidth, BorderWidth + first, image_.width(), last - first + 1);
    }
    if (!held_) {
        // When no row changed the rectangle is empty, and no repaint follows.
        update(TakeRefreshedRows());
    }
}

void DrawingSurface::HoldRefreshes() {
    held_ = true;
}

QRect DrawingSurface::TakeRefreshedRows() {
    // Emptied as it is handed over, so that the same rows are not sent twice.
    return std::exchange(unsentRows_, QRect());
}

void DrawingSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect inner(BorderWidth, BorderWidth, shown_.width(), shown_.height());
    // The border is drawn only when the repaint reaches it; a refresh of inner rows leaves it
    // alone.
    if (!inner.contains(event->rect())) {
        qDrawWinPanel(&painter, rect(), palette(), true);
    }
    const QRect target = event->rect() & inner;
    // Taken from shown_, so a repaint between two refreshes cannot show a half-finished drawing.
    painter.drawImage(target, shown_, target.translated(-BorderWidth, -BorderWidth));
    if (hasFocus() && !focusMark_.isEmpty()) {
        painter.setClipRect(inner);
        painter.setPen(QPen(palette().color(QPalette::Highlight), FocusMarkWidth));
        // The pen is centred on its path, so the frame is drawn half a pen width further in to
        // keep the whole stroke inside the area.
        painter.drawRect(QRectF(focusMarkFrame())
                             .adjusted(FocusMarkWidth / 2.0, FocusMarkWidth / 2.0,
                                       -FocusMarkWidth / 2.0, -FocusMarkWidth / 2.0));
    }
}

QRect DrawingSurface::focusMarkFrame() const {
    return focusMark_.translated(BorderWidth, BorderWidth);
}

void DrawingSurface::SetFocusMark(const QRect& area) {
    if (area == focusMark_) {
        return;
    }
    // The old place is repainted to remove the mark and the new one to show it; without the focus
    // there is nothing to see in either.
    if (hasFocus()) {
        update(focusMarkFrame());
    }
    focusMark_ = area;
    if (hasFocus()) {
        update(focusMarkFrame());
    }
}

void DrawingSurface::focusInEvent(QFocusEvent* event) {
    update(focusMarkFrame());
    QWidget::focusInEvent(event);
}

void DrawingSurface::focusOutEvent(QFocusEvent* event) {
    update(focusMarkFrame());
    QWidget::focusOutEvent(event);
}

void DrawingSurface::mousePressEvent(QMouseEvent* event) {
    const QPointF inner = event->position() - QPointF(BorderWidth, BorderWidth);
    // A press on the border emits nothing, though the base class still gets the event.
    if (inner.x() >= 0 && inner.x() < InnerWidth() && inner.y() >= 0 && inner.y() < InnerHeight()) {
        emit Pressed(inner.y());
    }
    QWidget::mousePressEvent(event);
}

void DrawingSurface::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The cached layouts and sizes belong to the old font, and their keys hold only text and
        // weight, so they would still be found.
        for (auto& runs : textRuns_) {
            runs.clear();
        }
    }
    QWidget::changeEvent(event);
}

void DrawingSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new inner size discards the drawing and leaves the background colour, so the content has
    // to be drawn again afterwards.
    fitImage();
}

} // namespace tarvex
