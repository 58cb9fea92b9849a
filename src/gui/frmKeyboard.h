// The key picker: a PC keyboard of buttons, one per key code, and the Ctrl, Shift and Alt
// boxes. A click on a key hands the choice to setKey and hides the picker, which is kept for
// the next use; the close box destroys it without a choice.
#pragma once

#include "model/vocabulary.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;
class QScrollBar;

namespace tarvex {

class frmKeyboard : public QDialog {
    Q_OBJECT
public:
    using SetKeyFunction = std::function<void(int32_t Section, uint8_t Key, uint8_t KeyOperators)>;

    // screenWidth, the width the window's client area may take (by default the width of the
    // available area of the screen parent is on, less the window's frame), decides at load
    // whether the keyboard needs the scroll bar.
    explicit frmKeyboard(SetKeyFunction setKey, QWidget* parent = nullptr,
                         std::optional<int> screenWidth = std::nullopt);

    void setupKeyboard(int32_t Section, uint8_t Key, uint8_t KeyOperator);

    QWidget* picFrame;
    // Indexed by key code; null for codes without a button.
    std::array<QPushButton*, 256> cmdKey{};
    std::array<QCheckBox*, OfferedModifiers> chkOperator{};
    QScrollBar* ScrollBar;
    QTimer tmrSetFocus;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The close box ends the picker for good; a chosen key or Escape only hides it.
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load(int screenWidth);
    // The width the client area may take on the screen.
    int RoomOnScreen();
    void cmdKey_Click(uint8_t index);
    void ScrollBar_Change(int value);
    void tmrSetFocus_Timer();
    bool KeyPress(const QKeyEvent& event);
    // Moves the focus to the widget, and a key into view on a keyboard narrowed to the screen.
    void Focus(QWidget* widget);
    void MoveFromKey(uint8_t code, int navigationKey);
    bool MoveFromBox(QWidget* focused, int navigationKey);

    SetKeyFunction setKey;
    int32_t Section = 0;
    uint8_t Key = 0;
};

} // namespace tarvex
