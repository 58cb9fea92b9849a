#include "gui/frame_pacer.h"

#include "gui/DrawingSurface.h"

#include <QScreen>
#include <QWidget>

namespace tarvex {

namespace {

// Where the screen does not say its refresh rate.
constexpr double CommonRefreshRate = 60;

} // namespace

FramePacer::FramePacer(QWidget* window) : window_(window) {
    frameEnd_.setSingleShot(true);
    frameEnd_.setTimerType(Qt::PreciseTimer);
    connect(&frameEnd_, &QTimer::timeout, this, [this] { send(); });
}

void FramePacer::Add(DrawingSurface& surface) {
    surface.HoldRefreshes();
    surfaces_.push_back(&surface);
}

void FramePacer::Show() {
    const double rate = window_->screen()->refreshRate();
    const auto frame = static_cast<qint64>(1000 / (rate >= 1 ? rate : CommonRefreshRate));
    if (!sinceSent_.isValid() || sinceSent_.hasExpired(frame)) {
        send();
    } else if (!frameEnd_.isActive()) {
        frameEnd_.start(static_cast<int>(frame - sinceSent_.elapsed()));
    }
}

void FramePacer::send() {
    frameEnd_.stop();
    for (DrawingSurface* surface : surfaces_) {
        surface->SendRefreshedRows();
    }
    sinceSent_.start();
}

} // namespace tarvex
