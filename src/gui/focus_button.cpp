#include "gui/focus_button.h"

#include <QPainter>

namespace tarvex {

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
