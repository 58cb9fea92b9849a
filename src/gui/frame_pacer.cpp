#include "gui/frame_pacer.h"

#include "gui/drawing_surface.h"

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

// The surfaces are opaque: each is painted alone, with nothing of the window under it. All
// but the last with rows to show are marked, and the last's repaint paints them together in
// one pass over the window's backing store, at once: waiting for the event loop would cost
// more than the painting.
void FramePacer::paint() {
    lastPassMissed_.stop();
    DrawingSurface* marked = nullptr;
    QRect markedRows;
    for (DrawingSurface* surface : surfaces_) {
        const QRect rows = surface->TakeRefreshedRows();
        if (rows.isEmpty()) {
            continue;
        }
        if (marked != nullptr) {
            marked->update(markedRows);
        }
        marked = surface;
        markedRows = rows;
    }
    if (marked != nullptr) {
        marked->repaint(markedRows);
    }
    sincePainted_.start();
    // Looked up at each painting, not at each pass: the window may have gone to another
    // screen.
    const double rate = window_->screen()->refreshRate();
    const auto frame = static_cast<qint64>(1000 / (rate >= 1 ? rate : CommonRefreshRate));
    interval_ = std::max(frame, ShortestPaintInterval);
}

} // namespace tarvex
