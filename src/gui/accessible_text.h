// A read-only text for assistive technology over what a control shows: screen readers read
// a control's value from its text where the toolkit's bridge carries no other way (a
// list's choice, a meter's level in words), and their review reads it there too.
#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

namespace tarvex {

class ShownText : public QAccessibleTextInterface {
public:
    // The text, and where on the screen it is shown.
    virtual QString Shown() const = 0;
    virtual QRect ShownRect() const = 0;

    void selection(int, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    // Each character a slice of the shown rectangle: a review that keeps only what is on the
    // screen finds the text there.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
};

} // namespace tarvex
