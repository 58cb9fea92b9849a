// A push button whose keyboard focus shows as a frame in the highlight colour, two pixels
// wide: the style's own mark is faint, looks like a default button's, and is partly covered
// where buttons overlap, as the key picker's keys do.
#pragma once

#include <QPushButton>

namespace tarvex {

class FocusButton final : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tarvex
