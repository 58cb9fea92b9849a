// Checks that hold for every window, whatever the screen: no control covers another, each
// control shows whole when it has the focus, and no child turns into a native window.
#pragma once

#include "gui/frmKeyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

namespace tarvex::testing {

inline QString Describe(const QWidget& widget) {
    QString text = widget.accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text();
    } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
    } else if (const auto* frame = qobject_cast<const QGroupBox*>(&widget)) {
        text = frame->title();
    }
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget.metaObject()->className()), text);
}

// Where a control draws and takes clicks: a label's text, a check box's box and caption, all
// of any other control. The layouts give labels and check boxes more room than they draw in,
// some of it over their neighbours (a label's bottom row over its list, the key picker's
// boxes over one another), which covers nothing.
inline QRect DrawnArea(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control);
        label != nullptr && !label->text().isEmpty()) {
        const int flags =
            static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect text =
            label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
        return text.translated(label->pos()) & label->geometry();
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        option.icon = box->icon();
        option.iconSize = box->iconSize();
        return box->style()
            ->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box)
            .translated(box->pos());
    }
    return control.geometry();
}

// Whether two sibling controls cover each other. Neighbouring keys of the key picker share
// their edge, 15 twips wide.
inline bool Covering(const QWidget& a, const QWidget& b) {
    const QRect common = DrawnArea(a) & DrawnArea(b);
    if (common.isEmpty()) {
        return false;
    }
    const auto* picker = qobject_cast<const frmKeyboard*>(a.window());
    const bool keys = picker != nullptr && a.parentWidget() == picker->picFrame;
    return !keys || (common.width() > 1 && common.height() > 1);
}

// The pairs of shown sibling controls that cover each other, anywhere below parent.
inline QStringList Overlapping(const QWidget& parent) {
    QList<QWidget*> shown;
    for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->isHidden()) {
            shown.append(child);
        }
    }
    QStringList found;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            if (Covering(*shown[i], *shown[j])) {
                found.append(Describe(*shown[i]) + QStringLiteral(" / ") + Describe(*shown[j]));
            }
        }
        found.append(Overlapping(*shown[i]));
    }
    return found;
}

// Whether the whole control shows: no part of it cut off by what it lies in.
inline bool WhollyShown(const QWidget& control) {
    const QWidget* window = control.window();
    const QRect area(control.mapTo(window, QPoint(0, 0)), control.size());
    QRect visible = area & window->rect();
    for (const QWidget* outer = control.parentWidget(); outer != window;
         outer = outer->parentWidget()) {
        visible &= QRect(outer->mapTo(window, QPoint(0, 0)), outer->size());
    }
    return visible == area;
}

// Goes through the shown, active window's controls with Tab from the one with the focus, and
// names each that does not show whole while it has the focus, or that Tab never reaches.
inline QStringList NotShownWhenFocused(QWidget& window) {
    QList<QWidget*> missed;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) != 0 && child->isEnabled() &&
            child->isVisibleTo(&window)) {
            missed.append(child);
        }
    }
    QStringList found;
    // Twice round, in case the window moves the focus by itself on the way.
    const qsizetype steps = 2 * missed.size();
    QWidget* focused = QApplication::focusWidget();
    for (qsizetype step = 0; step < steps && focused != nullptr && !missed.isEmpty(); ++step) {
        if (missed.removeAll(focused) > 0 && !WhollyShown(*focused)) {
            found.append(Describe(*focused));
        }
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
    }
    for (const QWidget* control : missed) {
        found.append(Describe(*control) + QStringLiteral(" never reached"));
    }
    return found;
}

// The window's children that have become native windows of their own.
inline QStringList NativeChildren(const QWidget& window) {
    QStringList found;
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->isWindow() &&
            (child->testAttribute(Qt::WA_NativeWindow) || child->internalWinId() != 0)) {
            found.append(Describe(*child));
        }
    }
    return found;
}

} // namespace tarvex::testing
