#include "gui/frame_pacer.h"

#include "gui/drawing_surface.h"

#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tarvex {

namespace {

// Where the screen does not say its refresh rate.
constexpr double CommonRefreshRate = 60;
// Levels look continuous at twenty-five pictures a second, as on television; painting more
// often costs CPU that no eye sees. Passes come every 10 ms: one in four is painted.
constexpr qint64 ShortestPaintInterval = 35;

} // namespace

void SendFramesThroughTheConnection() {
#if !defined(_WIN32)
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
#endif
}

FramePacer::FramePacer(QWidget* window) : window_(window) {
    lastPassMissed_.setSingleShot(true);
    lastPassMissed_.setTimerType(Qt::PreciseTimer);
    connect(&lastPassMissed_, &QTimer::timeout, this, [this] { paint(); });
}

void FramePacer::Add(DrawingSurface& surface) {
    surface.HoldRefreshes();
    surfaces_.push_back(&surface);
}

void FramePacer::Show() {
    if (!sincePainted_.isValid() || sincePainted_.hasExpired(interval_)) {
        paint();
    } else if (!lastPassMissed_.isActive()) {
        // Passes come every 10 ms and paint before this fires; it only catches the last one.
        lastPassMissed_.start(static_cast<int>(2 * interval_ - sincePainted_.elapsed()));
    }
}

// One synchronous repaint of the window: an update() per surface would post an event, and
// waking the event loop for it costs more than the painting.
void FramePacer::paint() {
    lastPassMissed_.stop();
    QRegion rows;
    for (DrawingSurface* surface : surfaces_) {
        const QRect taken = surface->TakeRefreshedRows();
        if (!taken.isEmpty()) {
            rows += taken.translated(surface->mapTo(window_, QPoint(0, 0)));
        }
    }
    window_->repaint(rows);
    sincePainted_.start();
    // Looked up at each painting, not at each pass: the window may have gone to another
    // screen.
    const double rate = window_->screen()->refreshRate();
    const auto frame = static_cast<qint64>(1000 / (rate >= 1 ? rate : CommonRefreshRate));
    interval_ = std::max(frame, ShortestPaintInterval);
}

} // namespace tarvex
