#include "gui/drawing_surface.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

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
    if (!(r > -CoordinateLimit)) {
        return static_cast<int>(-CoordinateLimit);
    }
    return static_cast<int>(std::min(r, CoordinateLimit));
}

// Format_RGB32 keeps 0xff in the unused byte; colours compare without it.
constexpr QRgb ColourBits = 0x00ffffff;

// The 2-pixel sunken border inside area, each of its pixels filled whole: lines at a
// fractional scale are one device pixel wide and would leave the window's background
// between them.
void DrawSunkenBorder(QPainter& painter, QRect area, const QPalette& palette) {
    const int x = area.x();
    const int y = area.y();
    const int w = area.width();
    const int h = area.height();
    const auto fill = [&](QRect pixels, QPalette::ColorRole role) {
        painter.fillRect(pixels, palette.color(role));
    };
    // The outer ring dark above and left, light below and right; the inner one in the
    // shadow and midlight colours.
    fill(QRect(x, y, 1, h - 1), QPalette::Dark);
    fill(QRect(x, y, w - 1, 1), QPalette::Dark);
    fill(QRect(x, y + h - 1, w, 1), QPalette::Light);
    fill(QRect(x + w - 1, y, 1, h), QPalette::Light);
    fill(QRect(x + 1, y + 1, 1, h - 3), QPalette::Shadow);
    fill(QRect(x + 1, y + 1, w - 3, 1), QPalette::Shadow);
    fill(QRect(x + 1, y + h - 2, w - 2, 1), QPalette::Midlight);
    fill(QRect(x + w - 2, y + 1, 1, h - 2), QPalette::Midlight);
}

// The device pixel where a painter's fill of an area that starts at v begins: v rounded,
// halves up.
int FillStart(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// Draws a laid-out text at device resolution with its box's top left at origin.
void DrawTextRun(QImage& image, const QStaticText& layout, const QFont& font, double ratio,
                 QPoint origin, const QColor& pen) {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(pen);
    painter.setTransform(QTransform(ratio, 0, 0, ratio, origin.x(), origin.y()));
    painter.drawStaticText(QPointF(0, 0), layout);
}

} // namespace

int DrawingSurface::DeviceGrid::X(double x) const {
    return ToPixel(fractionX + x * ratio);
}

int DrawingSurface::DeviceGrid::Y(double y) const {
    return ToPixel(fractionY + y * ratio);
}

DrawingSurface::DeviceGrid DrawingSurface::GridAt(QPointF corner, double ratio, QSize inner) {
    DeviceGrid grid;
    grid.ratio = ratio;
    grid.fractionX = corner.x() - FillStart(corner.x());
    grid.fractionY = corner.y() - FillStart(corner.y());
    // The image covers the device pixels a fill of the area would, as the painter's fills of
    // the window and the border around it do: no device pixel is left to neither.
    grid.size = QSize(FillStart(grid.fractionX + inner.width() * ratio),
                      FillStart(grid.fractionY + inner.height() * ratio));
    return grid;
}

DrawingSurface::DrawingSurface(QWidget* parent) : QWidget(parent), fillColor_(Qt::black) {
    // The frame and the image cover every pixel: a repaint of rows need not fill the window
    // beneath them first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    fitImage();
}

int DrawingSurface::InnerWidth() const {
    return std::max(0, width() - 2 * BorderWidth);
}

int DrawingSurface::InnerHeight() const {
    return std::max(0, height() - 2 * BorderWidth);
}

void DrawingSurface::fitImage() {
    const QSize inner(InnerWidth(), InnerHeight());
    if (fitted_ && inner == fittedInner_) {
        return;
    }
    fitImageAt(devicePixelRatioF());
}

void DrawingSurface::fitImageAt(double ratio) {
    const QSize inner(InnerWidth(), InnerHeight());
    fitted_ = true;
    fittedInner_ = inner;
    // A window's pixels lie on its device pixels at its position times the ratio, whatever
    // widgets lie between.
    const QPointF corner = QPointF(mapTo(window(), QPoint(BorderWidth, BorderWidth))) * ratio;
    const DeviceGrid grid = GridAt(corner, ratio, inner);
    if (grid == grid_ && !image_.isNull()) {
        return;
    }
    if (grid.ratio != grid_.ratio) {
        for (auto& runs : textRuns_) {
            runs.clear();
        }
    }
    grid_ = grid;
    ++generation_;
    endTextPainting();
    image_ = QImage(grid.size, QImage::Format_RGB32);
    image_.fill(palette().color(QPalette::Button));
    shown_ = image_.copy();
    dirtyTop_ = 0;
    dirtyBottom_ = -1;
    unsentTop_ = 0;
    unsentBottom_ = -1;
    update();
}

uint64_t DrawingSurface::ImageGeneration() {
    fitImage();
    return generation_;
}

int DrawingSurface::ImageRow(double y) {
    fitImage();
    return grid_.Y(y);
}

void DrawingSurface::markRows(int top, int bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, image_.height() - 1);
    if (top > bottom) {
        return;
    }
    if (dirtyTop_ > dirtyBottom_) {
        dirtyTop_ = top;
        dirtyBottom_ = bottom;
        return;
    }
    dirtyTop_ = std::min(dirtyTop_, top);
    dirtyBottom_ = std::max(dirtyBottom_, bottom);
}

void DrawingSurface::markAllRows() {
    markRows(0, image_.height() - 1);
}

void DrawingSurface::FillBox(double x1, double y1, double x2, double y2, const QColor& color) {
    fitImage();
    // From the device pixel the first corner falls on to the last device pixel of the pixel
    // the second corner rounds to.
    const int l = std::max(grid_.X(std::min(x1, x2)), 0);
    const int r = std::min(grid_.X(ToPixel(std::max(x1, x2)) + 1) - 1, image_.width() - 1);
    const int t = std::max({grid_.Y(std::min(y1, y2)), 0, limitTop_});
    const int b =
        std::min({grid_.Y(ToPixel(std::max(y1, y2)) + 1) - 1, image_.height() - 1, limitBottom_});
    fillPixels(l, t, r, b, color);
}

void DrawingSurface::fillPixels(int left, int top, int right, int bottom, const QColor& color) {
    if (left > right || top > bottom) {
        return;
    }
    markRows(top, bottom);
    const QRgb value = color.rgb();
    QRgb* bits = pixels();
    const std::ptrdiff_t step = stride();
    for (int y = top; y <= bottom; ++y) {
        QRgb* row = bits + y * step;
        std::fill(row + left, row + right + 1, value);
    }
}

void DrawingSurface::Line(double x1, double y1, double x2, double y2, const QColor& color) {
    fitImage();
    const int xs = grid_.X(x1);
    const int ys = grid_.Y(y1);
    const int dx = grid_.X(x2) - xs;
    const int dy = grid_.Y(y2) - ys;
    const int n = std::max(std::abs(dx), std::abs(dy));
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
    const QRgb value = color.rgb();
    const int w = image_.width();
    const int top = std::max(limitTop_, 0);
    const int bottom = std::min(limitBottom_, image_.height() - 1);
    QRgb* bits = pixels();
    const std::ptrdiff_t step = stride();
    int x = xs;
    int y = ys;
    for (int i = 0; i < n; ++i) {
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

void DrawingSurface::HorizontalLines(double x1, double x2, double y, int first, int last,
                                     const QColor& color) {
    fitImage();
    const int row = grid_.Y(y);
    const int from = grid_.X(x1);
    const int to = grid_.X(x2);
    // As a line, each covers its first point and stops short of its last.
    const int l = std::max(from < to ? from : to + 1, 0);
    const int r = std::min(from < to ? to - 1 : from, image_.width() - 1);
    const int t = std::max({row + first, 0, limitTop_});
    const int b = std::min({row + last, image_.height() - 1, limitBottom_});
    if (from != to) {
        fillPixels(l, t, r, b, color);
    }
}

void DrawingSurface::ReplaceColour(int first, int last, const QColor& from, const QColor& to) {
    fitImage();
    first = std::max(first, 0);
    last = std::min(last, image_.height() - 1);
    markRows(first, last);
    const QRgb old = from.rgb() & ColourBits;
    const QRgb value = to.rgb();
    QRgb* bits = pixels();
    const std::ptrdiff_t step = stride();
    const int w = image_.width();
    for (int y = first; y <= last; ++y) {
        QRgb* row = bits + y * step;
        // Written without a branch, so that the compiler takes many pixels at a time.
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = row[x];
            row[x] = (pixel & ColourBits) == old ? value : pixel;
        }
    }
}

void DrawingSurface::SetFillColor(const QColor& color) {
    fillColor_ = color;
}

void DrawingSurface::FloodFill(int seedX, int seedY, const QColor& border) {
    fitImage();
    const int x = grid_.X(seedX);
    const int y = grid_.Y(seedY);
    const int w = image_.width();
    const int h = image_.height();
    if (x < 0 || x >= w || y < 0 || y >= h) {
        return;
    }
    QRgb* const bits = pixels();
    const std::ptrdiff_t step = stride();
    const QRgb stop = border.rgb() & ColourBits;
    const QRgb value = fillColor_.rgb();
    if ((bits[y * step + x] & ColourBits) == stop) {
        return;
    }
    markAllRows();
    // Filled pixels are told by this mask, not by their colour: the fill colour may well be
    // one the area already holds.
    filled_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    uint8_t* const mask = filled_.data();

    // Span fill: each span is scanned once, the runs found on it are filled as they are
    // found, and the rows above and below are queued only where they may still hold open
    // pixels.
    spans_.clear();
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
            if (run < span.left) {
                spans_.push_back({run, span.left - 1, span.y - span.dy, -span.dy});
            }
        }
        int px = span.left;
        while (px <= span.right) {
            while (open(px)) {
                fill(px++);
            }
            if (px > run) {
                spans_.push_back({run, px - 1, span.y + span.dy, span.dy});
            }
            if (px - 1 > span.right) {
                spans_.push_back({span.right + 1, px - 1, span.y - span.dy, -span.dy});
            }
            ++px;
            while (px < span.right && !open(px)) {
                ++px;
            }
            run = px;
        }
    }
}

DrawingSurface::TextRun& DrawingSurface::textRun(const QString& text, bool bold) const {
    QHash<QString, TextRun>& runs = textRuns_[bold ? 1 : 0];
    auto kept = runs.find(text);
    if (kept != runs.end()) {
        return *kept;
    }
    // Labels come from a small set; a surface shown with ever new texts starts afresh.
    constexpr qsizetype MaxRuns = 256;
    if (runs.size() >= MaxRuns) {
        runs.clear();
    }
    const QFont& chosen = weightedFont(bold);
    const double r = grid_.ratio;
    QStaticText layout(text);
    layout.setTextFormat(Qt::PlainText);
    layout.setPerformanceHint(QStaticText::AggressiveCaching);
    layout.prepare(QTransform::fromScale(r, r), chosen);
    const QFontMetricsF metrics(chosen);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());

    // The ink is found by drawing the label on a canvas with room around its box for glyphs
    // that reach out of it: every pixel it touches changes black or white or both.
    const int margin = static_cast<int>(std::ceil(size.height() * r)) + 2;
    const QSize canvas = (size * r).toSize() + QSize(2 * margin, 2 * margin);
    const auto drawnOver = [&](QRgb background, QRgb pen) {
        QImage drawn(canvas, QImage::Format_RGB32);
        drawn.fill(background);
        DrawTextRun(drawn, layout, chosen, r, QPoint(margin, margin), QColor::fromRgb(pen));
        return drawn;
    };
    const QImage overBlack = drawnOver(qRgb(0, 0, 0), qRgb(255, 255, 255));
    const QImage overWhite = drawnOver(qRgb(255, 255, 255), qRgb(0, 0, 0));
    QRect touched;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* black = reinterpret_cast<const QRgb*>(overBlack.constScanLine(y));
        const auto* white = reinterpret_cast<const QRgb*>(overWhite.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if ((black[x] & ColourBits) != 0 || (white[x] & ColourBits) != ColourBits) {
                touched |= QRect(x, y, 1, 1);
            }
        }
    }
    const bool found =
        touched.isEmpty() || QRect(QPoint(1, 1), canvas - QSize(2, 2)).contains(touched);
    QRect ink;
    if (!found) {
        const auto far = static_cast<int>(CoordinateLimit);
        ink = QRect(QPoint(-far, -far), QPoint(far, far));
    } else if (!touched.isEmpty()) {
        // A pixel of room around the ink, so that nothing the blending might touch is left out.
        ink = touched.adjusted(-1, -1, 1, 1).translated(-margin, -margin);
    }
    return *runs.insert(text, {layout, size, ink, found, {}});
}

const QImage& DrawingSurface::stamp(TextRun& run, const QColor& pen, QRgb background,
                                    bool bold) const {
    for (const Stamp& kept : run.stamps) {
        if (kept.background == background && kept.pen == pen) {
            return kept.pixels;
        }
    }
    // A label meets few colours; one that meets ever new ones keeps the latest.
    constexpr size_t MaxStamps = 8;
    if (run.stamps.size() >= MaxStamps) {
        run.stamps.erase(run.stamps.begin());
    }
    QImage pixels(run.ink.size(), QImage::Format_RGB32);
    pixels.fill(background);
    DrawTextRun(pixels, run.layout, weightedFont(bold), grid_.ratio, -run.ink.topLeft(), pen);
    run.stamps.push_back({pen, background, std::move(pixels)});
    return run.stamps.back().pixels;
}

void DrawingSurface::Text(const QString& text, double x, double y, const QColor& color, bool bold) {
    fitImage();
    TextRun& run = textRun(text, bold);
    // The box starts on a whole device pixel, as every other drawing does.
    const QPoint box(grid_.X(x), grid_.Y(y));
    const QRect ink = run.ink.translated(box) & image_.rect();
    const int top = std::max(ink.top(), limitTop_);
    const int bottom = std::min(ink.bottom(), limitBottom_);
    if (ink.isEmpty() || top > bottom) {
        return;
    }
    markRows(top, bottom);
    if (!run.inkFound) {
        paintText(run, box, top, bottom, color, bold);
        return;
    }
    // Rows of one colour under the ink take the stamp's; the painter draws the others.
    QRgb* const bits = pixels();
    const std::ptrdiff_t step = stride();
    const int width = ink.width();
    const QPoint inStamp = ink.topLeft() - box - run.ink.topLeft();
    const QImage* stamped = nullptr;
    QRgb stampedOver = 0;
    int unstamped = -1;
    for (int row = top; row <= bottom; ++row) {
        QRgb* const line = bits + row * step + ink.left();
        const QRgb under = line[0];
        if (!std::all_of(line + 1, line + width, [under](QRgb pixel) { return pixel == under; })) {
            unstamped = unstamped < 0 ? row : unstamped;
            continue;
        }
        if (unstamped >= 0) {
            paintText(run, box, unstamped, row - 1, color, bold);
            unstamped = -1;
        }
        if (!stamped || stampedOver != under) {
            stamped = &stamp(run, color, under, bold);
            stampedOver = under;
        }
        const auto* from =
            reinterpret_cast<const QRgb*>(stamped->constScanLine(row - ink.top() + inStamp.y())) +
            inStamp.x();
        std::copy(from, from + width, line);
    }
    if (unstamped >= 0) {
        paintText(run, box, unstamped, bottom, color, bold);
    }
}

void DrawingSurface::paintText(const TextRun& run, QPoint box, int top, int bottom,
                               const QColor& pen, bool bold) {
    // One painter for the pass's labels: beginning one costs as much as drawing a label.
    if (!textPainter_) {
        textPainter_.emplace(&image_);
    }
    QPainter& painter = *textPainter_;
    // The clip is given in image pixels, before the glyphs' transform.
    painter.resetTransform();
    painter.setClipRect(0, top, image_.width(), bottom - top + 1);
    painter.setFont(weightedFont(bold));
    painter.setPen(pen);
    // Glyphs rendered at the device resolution, not drawn at one and scaled.
    painter.setTransform(QTransform(grid_.ratio, 0, 0, grid_.ratio, box.x(), box.y()));
    painter.drawStaticText(QPointF(0, 0), run.layout);
}

const QFont& DrawingSurface::weightedFont(bool bold) const {
    std::optional<QFont>& weighted = fonts_[bold ? 1 : 0];
    if (!weighted) {
        weighted = font();
        weighted->setBold(bold);
    }
    return *weighted;
}

void DrawingSurface::endTextPainting() {
    textPainter_.reset();
}

QSizeF DrawingSurface::TextSize(const QString& text, bool bold) const {
    return textRun(text, bold).size;
}

std::pair<int, int> DrawingSurface::TextRows(const QString& text, double y, bool bold) {
    fitImage();
    const QRect ink = textRun(text, bold).ink;
    if (ink.isEmpty()) {
        return {0, -1};
    }
    const int top = grid_.Y(y);
    return {top + ink.top(), top + ink.bottom()};
}

void DrawingSurface::LimitToRows(int top, int bottom) {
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
    endTextPainting();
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
        if (std::memcmp(image_.constScanLine(y), shown_.constScanLine(y), rowBytes) != 0) {
            std::memcpy(shown_.scanLine(y), image_.constScanLine(y), rowBytes);
            first = first < 0 ? y : first;
            last = y;
        }
    }
    if (first >= 0) {
        const bool none = unsentTop_ > unsentBottom_;
        unsentTop_ = none ? first : std::min(unsentTop_, first);
        unsentBottom_ = none ? last : std::max(unsentBottom_, last);
    }
    if (!held_) {
        update(TakeRefreshedRows());
    }
}

void DrawingSurface::HoldRefreshes() {
    held_ = true;
}

QRect DrawingSurface::TakeRefreshedRows() {
    if (unsentTop_ > unsentBottom_) {
        return {};
    }
    const int first = std::exchange(unsentTop_, 0);
    const int last = std::exchange(unsentBottom_, -1);
    // The widget's pixels that hold the image's edges e (column or row) counted from its
    // corner.
    const double r = grid_.ratio;
    const auto from = [r](int e, double fraction) {
        return static_cast<int>(std::floor(BorderWidth + (e - fraction) / r));
    };
    const auto to = [r](int e, double fraction) {
        return static_cast<int>(std::ceil(BorderWidth + (e - fraction) / r));
    };
    // The toolkit takes a repainted area to the device pixels a fill of it covers, each edge
    // rounded on its own, as the image is placed: these pixels cover the rows.
    const QRect rows(QPoint(from(0, grid_.fractionX), from(first, grid_.fractionY)),
                     QPoint(to(image_.width(), grid_.fractionX), to(last + 1, grid_.fractionY)) -
                         QPoint(1, 1));
    return rows & rect();
}

bool DrawingSurface::event(QEvent* event) {
    if (event->type() == QEvent::ScreenChangeInternal) {
        fitted_ = false;
    }
    return QWidget::event(event);
}

void DrawingSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // A parent moved within the window, or the window's scale changed, only shows here. The
    // painter has the ratio at hand; while it is the image's, asking the screen for it again
    // would cost more than the painting.
    const double painted = painter.deviceTransform().m11();
    fitImageAt(painted == grid_.ratio ? painted : devicePixelRatioF());
    const QRect inner(BorderWidth, BorderWidth, InnerWidth(), InnerHeight());
    if (!inner.contains(event->rect())) {
        DrawSunkenBorder(painter, rect(), palette());
    }
    // The image goes pixel for pixel onto the device pixels a fill of the inner area would
    // cover, where the border leaves off: no pixel is scaled, blended or skipped.
    const QTransform toDevice = painter.deviceTransform();
    const QPointF corner = toDevice.map(QPointF(BorderWidth, BorderWidth));
    const QPointF start(FillStart(corner.x()), FillStart(corner.y()));
    painter.setWorldTransform(QTransform::fromTranslate(start.x(), start.y()) *
                              toDevice.inverted());
    const QRectF asked = toDevice.mapRect(QRectF(event->rect()));
    const int top = std::max(static_cast<int>(std::floor(asked.top() - start.y())), 0);
    const int bottom =
        std::min(static_cast<int>(std::ceil(asked.bottom() - start.y())), shown_.height());
    if (top < bottom) {
        painter.drawImage(QPointF(0, top), shown_, QRect(0, top, shown_.width(), bottom - top));
    }
    painter.resetTransform();
    if (hasFocus() && !focusMark_.isEmpty()) {
        painter.setClipRect(inner);
        painter.setPen(QPen(palette().color(QPalette::Highlight), FocusMarkWidth));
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
    if (inner.x() >= 0 && inner.x() < InnerWidth() && inner.y() >= 0 && inner.y() < InnerHeight()) {
        emit Pressed(inner.y());
    }
    QWidget::mousePressEvent(event);
}

void DrawingSurface::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        for (auto& runs : textRuns_) {
            runs.clear();
        }
        for (auto& weighted : fonts_) {
            weighted.reset();
        }
    }
    QWidget::changeEvent(event);
}

void DrawingSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitted_ = false;
    fitImage();
}

void DrawingSurface::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fitted_ = false;
}

} // namespace tarvex
