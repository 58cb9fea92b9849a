#include "gui/placement.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tarvex {

namespace {

// The top-left corner that keeps a window of this outer size inside the area, as near to
// corner as it can; a window larger than the area keeps its title bar on it.
QPoint Inside(QPoint corner, QSize outer, const QRect& area) {
    const auto within = [](int at, int length, int start, int room) {
        return std::max(start, std::min(at, start + room - length));
    };
    return {within(corner.x(), outer.width(), area.left(), area.width()),
            within(corner.y(), outer.height(), area.top(), area.height())};
}

} // namespace

QRect AvailableArea(const QWidget& window) {
    const QWidget* owner =
        window.parentWidget() != nullptr ? window.parentWidget()->window() : window.window();
    const QScreen* screen = owner->screen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QMargins ExpectedFrame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
    if (!frame.isNull()) {
        return frame;
    }
    return {0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), 0, 0};
}

void CentreOverOwner(QWidget& window) {
    const QWidget* owner = window.parentWidget();
    // A shown window exists natively; winId() here would make a window that does not yet
    // exist native, and every child of its owner with it.
    const QWindow* handle = window.windowHandle();
    if (owner == nullptr || handle == nullptr) {
        return;
    }
    owner = owner->window();
    const QMargins frame = handle->frameMargins();
    // An owner not shown yet (the main window during the start-up) stands at the corner of
    // the screen: the dialog goes to the middle of the screen the owner will appear on, even
    // before its own frame is known.
    const bool ownerShown = owner->isVisible();
    if (frame.isNull() && ownerShown) {
        return;
    }
    const QRect available = AvailableArea(window);
    if (!ownerShown && available.isNull()) {
        return;
    }
    const QRect area = ownerShown ? owner->frameGeometry() : available;
    const QSize outer = window.size().grownBy(frame);
    // A window's position is its frame's top-left corner.
    const QPoint centred =
        area.center() - QPoint((outer.width() - 1) / 2, (outer.height() - 1) / 2);
    window.move(available.isNull() ? centred : Inside(centred, outer, available));
}

namespace {

class CentringFilter final : public QObject {
public:
    explicit CentringFilter(QWidget& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show && !event->spontaneous()) {
            CentreOverOwner(window_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
};

} // namespace

void KeepCentredOverOwner(QWidget& window) {
    window.installEventFilter(new CentringFilter(window));
}

} // namespace tarvex
