// A push button whose keyboard focus shows as a frame in the highlight colour, two pixels
// wide: the style's own mark is faint, looks like a default button's, and is partly covered
// where buttons overlap, as the key picker's keys do. Enter presses it as Space does, also
// outside a dialog, whose own buttons Enter presses anyway.
#pragma once

#include <QPushButton>

namespace tarvex {

class FocusButton final : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tarvex
