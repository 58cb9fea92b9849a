#include "gui/placement.h"

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace tarvex {

void CentreOverOwner(QWidget& window) {
    const QWidget* owner = window.parentWidget();
    if (owner == nullptr) {
        return;
    }
    owner = owner->window();
    window.winId();
    const QMargins frame = window.windowHandle()->frameMargins();
    // An owner not shown yet (the main window during the start-up) stands at the corner of
    // the screen: the dialog goes to the middle of the screen the owner will appear on, even
    // before its own frame is known.
    const bool ownerShown = owner->isVisible();
    if (frame.isNull() && ownerShown) {
        return;
    }
    const QScreen* screen = owner->screen();
    if (!ownerShown && screen == nullptr) {
        return;
    }
    const QRect area = ownerShown ? owner->frameGeometry() : screen->availableGeometry();
    const QSize outer = window.size().grownBy(frame);
    // A window's position is its frame's top-left corner.
    window.move(area.center() - QPoint((outer.width() - 1) / 2, (outer.height() - 1) / 2));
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
