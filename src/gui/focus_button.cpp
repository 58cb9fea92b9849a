#include "gui/focus_button.h"

#include <QKeyEvent>
#include <QPainter>

namespace tarvex {

// QPushButton leaves Enter to a button that is not a dialog's default, so that on the main
// window it pressed nothing.
void FocusButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && plain && !autoDefault() && !isDefault()) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void FocusButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    // As the style shows focus: once the window is driven by keyboard.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
}

} // namespace tarvex
