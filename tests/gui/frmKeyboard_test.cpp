/*
 * Drives the key picker window through real widget events and checks which key and modifier bits
 * it hands back. A Picker helper owns one window and records its callbacks; a test opens it for a
 * section, a current key and a modifier mask, acts by mouse or keyboard, then compares the
 * recorded choices, the focus or the geometry. Keys are identified by their index in cmdKey, with
 * 0 standing for Not Used. The mask has Ctrl as 1, Shift as 2 and Alt as 4, matching the order of
 * chkOperator. Opening places the focus later by a timer, so tests either wait for it or stop the
 * timer and set the focus themselves.
 */
#include "gui/frmKeyboard.h"
#include "keys/modKeyboard.h"
#include "keys/physical_keys.h"
#include "native_keys.h"
#include "qt_test_main.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

namespace tarvex {
namespace {

// One recorded callback. The defaulted comparison lets a test compare the whole vector at once, so
// a missing, repeated or reordered call fails as well as a wrong value.
struct Choice {
    int32_t section;
    uint8_t key;
    uint8_t operators;
    bool operator==(const Choice&) const = default;
};

// The picker as the settings window uses it, with every setKey call recorded. The picker
// may destroy itself, so it is held by a guarded pointer.
struct Picker {
    // The default width of 2000 is well above the 905 pixels the keyboard needs, so tests that
    // don't ask for a narrow screen run without a scroll bar. The callback captures this, which is
    // why a Picker must stay where it was built and copying is deleted.
    explicit Picker(int screenWidth = 2000)
        : window(new frmKeyboard(
              [this](int32_t section, uint8_t key, uint8_t operators) {
                  choices.push_back({section, key, operators});
              },
              nullptr, screenWidth)) {}
    // If the window has already destroyed itself the guarded pointer is null, and deleting null
    // does nothing, so both endings are covered.
    ~Picker() { delete window.data(); }
    Picker(const Picker&) = delete;
    Picker& operator=(const Picker&) = delete;

    // Reusable on a window that was hidden by an earlier choice. The focus isn't on the key yet
    // when this returns; wait with QTRY_COMPARE or call focusOn.
    void open(int32_t section, uint8_t key, uint8_t operators) {
        window->setupKeyboard(section, key, operators);
        window->show();
    }

    // Builds the event by hand because QTest::keyClick can't carry a native scan code, which is
    // what tells the physical position. The event goes to the focused control, or to the window if
    // there is none, and is handled before this returns. No release follows.
    void press(Qt::Key key, quint32 scanCode, const QString& text = {},
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window.data();
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
        QApplication::sendEvent(target, &event);
    }

    // A navigation key, pressed and released on the focused control as a keyboard does.
    void navigate(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Needs a focused control. The release matters: a Qt button or box reacts to Space when it
        // is let go. These events carry no native scan code, so the picker has only the Qt key to
        // go by.
        QTest::keyClick(window->focusWidget(), key, modifiers);
    }

    // The focus on a key at once, without the moment the picker waits before placing it.
    void focusOn(uint8_t code) {
        // A timer still pending from open would later pull the focus back to the key the picker
        // was opened on.
        window->tmrSetFocus.stop();
        window->cmdKey[code]->setFocus();
    }

    // The key the focus is on; -1 when it is elsewhere.
    int focusedKey() const {
        // The index in cmdKey is the key code, so the distance from the start is the answer. A
        // focused operator box isn't in the array and gives -1.
        const auto& keys = window->cmdKey;
        const auto found = std::find(keys.begin(), keys.end(), window->focusWidget());
        return found == keys.end() ? -1 : int(found - keys.begin());
    }

    // On the tick mark: a box's label may end before the box's middle.
    void tick(size_t box) {
        // This is a real click, so it toggles: on a box that opening has already ticked it would
        // clear it.
        QCheckBox* check = window->chkOperator[box];
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    }

    // In the order the calls arrived. Tests that go through several uses either compare the full
    // list or clear it between rounds.
    std::vector<Choice> choices;
    QPointer<frmKeyboard> window;
};

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data supplies the rows for
// the slot without that ending. Each test that needs a window builds its own Picker, so no focus,
// tick or choice carries over between rows.
class KeyPickerTest : public QObject {
    Q_OBJECT
private slots:
    void everyOfferedKeyAndNotUsedHasOneButton() {
        Picker picker;
        // Not Used is added by hand, since the expected set is otherwise built from the offered
        // keys.
        std::set<int> expected{0};
        for (const KeyEntry& entry : modKeyboard::OfferedKeys()) {
            expected.insert(entry.code);
        }
        std::set<int> present;
        for (int code = 0; code < 256; ++code) {
            QPushButton* button = picker.window->cmdKey[size_t(code)];
            if (button != nullptr) {
                present.insert(code);
                QCOMPARE(button->parentWidget(), picker.window->picFrame);
                const QString name = QString::fromStdString(modKeyboard::KeyName(uint8_t(code)));
                QCOMPARE(button->toolTip(), name);
                QCOMPARE(button->accessibleName(), name);
            }
        }
        QCOMPARE(present, expected);
        // Counts the child buttons rather than the array entries: two buttons made for one code
        // would leave just one in cmdKey, and the set comparison above wouldn't notice.
        QCOMPARE(picker.window->picFrame->findChildren<QPushButton*>().size(), qsizetype(105));
    }

    // Neighbours overlap by one pixel so that their borders coincide: Left Ctrl covers x 0 to 64
    // and Left Win starts at 64. The tall keypad keys are 40 + 41 = 81 high. The bottom row ends
    // at 208 + 41 = 249 and the rightmost column at 864 + 41 = 905, which is the size of picFrame.
    void keyButtonsHaveTheirCaptionsAndPlaces_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("pixels");
        // Twips / 15: 600-twip pitch = 40 px, standard key 615 twips = 41 px.
        QTest::newRow("Esc") << 41 << "Esc" << QRect(0, 0, 41, 41);
        QTest::newRow("F5") << 62 << "F5" << QRect(256, 0, 41, 41);
        QTest::newRow("F12") << 69 << "F12" << QRect(552, 0, 41, 41);
        QTest::newRow("Not Used") << 0 << "Not Used" << QRect(744, 0, 161, 41);
        QTest::newRow("grave") << 53 << "` ~" << QRect(0, 48, 41, 41);
        // Qt reads a single ampersand in a button's text as a shortcut mark, so it is doubled to
        // be shown as one.
        QTest::newRow("7 &") << 36 << "7 &&" << QRect(280, 48, 41, 41);
        QTest::newRow("Backspace") << 42 << "Backspace" << QRect(520, 48, 73, 41);
        QTest::newRow("- (Num)") << 86 << "-" << QRect(864, 48, 41, 41);
        QTest::newRow("Tab") << 43 << "Tab" << QRect(0, 88, 57, 41);
        QTest::newRow("P") << 19 << "P" << QRect(416, 88, 41, 41);
        QTest::newRow("backslash") << 49 << "\\ |" << QRect(536, 88, 57, 41);
        QTest::newRow("+ (Num)") << 87 << "+" << QRect(864, 88, 41, 81);
        QTest::newRow("CapsLk") << 57 << "CapsLk" << QRect(0, 128, 73, 41);
        QTest::newRow("L") << 15 << "L" << QRect(392, 128, 41, 41);
        QTest::newRow("apostrophe") << 52 << "' \"" << QRect(472, 128, 41, 41);
        QTest::newRow("Enter") << 40 << "Enter" << QRect(512, 128, 81, 41);
        QTest::newRow("6 (Num)") << 94 << "6" << QRect(824, 128, 41, 41);
        QTest::newRow("Left Shift") << 225 << "Shift" << QRect(0, 168, 89, 41);
        QTest::newRow("M") << 16 << "M" << QRect(328, 168, 41, 41);
        QTest::newRow("Right Shift") << 229 << "Shift" << QRect(488, 168, 105, 41);
        QTest::newRow("Up") << 82 << "Up" << QRect(648, 168, 41, 41);
        QTest::newRow("Ent") << 88 << "Ent" << QRect(864, 168, 41, 81);
        QTest::newRow("Left Ctrl") << 224 << "Ctrl" << QRect(0, 208, 65, 41);
        QTest::newRow("Left Win") << 227 << "Win" << QRect(64, 208, 49, 41);
        QTest::newRow("Space") << 44 << "Space" << QRect(160, 208, 217, 41);
        QTest::newRow("Right Alt") << 230 << "Alt" << QRect(376, 208, 49, 41);
        QTest::newRow("Apl") << 101 << "Apl" << QRect(472, 208, 49, 41);
        QTest::newRow("Right Ctrl") << 228 << "Ctrl" << QRect(520, 208, 73, 41);
        QTest::newRow("Right Arrow") << 79 << "Right" << QRect(688, 208, 41, 41);
        QTest::newRow("0 (Num)") << 98 << "0" << QRect(744, 208, 81, 41);
        QTest::newRow(". (Num)") << 99 << "." << QRect(824, 208, 41, 41);
    }
    void keyButtonsHaveTheirCaptionsAndPlaces() {
        QFETCH(int, code);
        QFETCH(QString, caption);
        QFETCH(QRect, pixels);
        Picker picker;
        QPushButton* button = picker.window->cmdKey[size_t(code)];
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->geometry(), pixels);
    }

    // Sorts the buttons by position and then walks the window's focus chain from the top left one,
    // keeping just the key buttons. Other widgets, such as the boxes, may sit in the chain without
    // upsetting the comparison.
    void tabOrderRunsRowByRowLeftToRight() {
        Picker picker;
        std::vector<QPushButton*> byPlace;
        for (QPushButton* button : picker.window->cmdKey) {
            if (button != nullptr) {
                byPlace.push_back(button);
            }
        }
        // The top edge decides first, then the left edge. A tall key therefore belongs to the row
        // it starts in: the keypad + at y 88 comes in the Tab row.
        std::sort(byPlace.begin(), byPlace.end(), [](QPushButton* a, QPushButton* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        const auto& keys = picker.window->cmdKey;
        std::vector<QPushButton*> chain;
        QWidget* widget = byPlace.front();
        do {
            auto* button = qobject_cast<QPushButton*>(widget);
            if (button != nullptr && std::find(keys.begin(), keys.end(), button) != keys.end()) {
                chain.push_back(button);
            }
            widget = widget->nextInFocusChain();
        } while (widget != byPlace.front() && chain.size() <= byPlace.size());
        // The walk stops on returning to the start or after one key too many, so a faulty order
        // shows up here as a difference in length or sequence.
        QCOMPARE(chain, byPlace);
    }

    // The boxes are stacked in the opposite order to their indexes: Alt (2) on top at y 264, Shift
    // (1) at 284, Ctrl (0) at 304. The arrow and Tab tests depend on this arrangement.
    void windowHoldsTheKeyboardAndTheBoxes() {
        Picker picker;
        frmKeyboard& window = *picker.window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Select a key"));
        QCOMPARE(window.picFrame->geometry(), QRect(0, 0, 905, 249));
        QCOMPARE(window.chkOperator[0]->text(), QStringLiteral("Ctrl"));
        QCOMPARE(window.chkOperator[0]->geometry(), QRect(16, 304, 81, 25));
        QCOMPARE(window.chkOperator[1]->text(), QStringLiteral("Shift"));
        QCOMPARE(window.chkOperator[1]->geometry(), QRect(16, 284, 81, 25));
        QCOMPARE(window.chkOperator[2]->text(), QStringLiteral("Alt"));
        QCOMPARE(window.chkOperator[2]->geometry(), QRect(16, 264, 81, 25));
        QCOMPARE(window.size(), QSize(905, 337));
        // The window hasn't been shown, so isVisible would be false for any child. isHidden tells
        // whether the bar itself was hidden.
        QVERIFY(window.ScrollBar->isHidden());
    }

    // The mask splits into bits: 3 is 1 + 2, Ctrl and Shift; 5 is 1 + 4, Ctrl and Alt; 7 is all
    // three.
    void openingTicksTheBoxesAndFocusesTheCurrentKey_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("operators");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("alt");
        QTest::newRow("A with Ctrl+Shift") << 4 << 3 << true << true << false;
        QTest::newRow("F5 with Alt") << 62 << 4 << false << false << true;
        QTest::newRow("Not Used, all bits") << 0 << 7 << true << true << true;
        QTest::newRow("Right Win, Ctrl+Alt") << 231 << 5 << true << false << true;
    }
    void openingTicksTheBoxesAndFocusesTheCurrentKey() {
        QFETCH(int, key);
        QFETCH(int, operators);
        QFETCH(bool, ctrl);
        QFETCH(bool, shift);
        QFETCH(bool, alt);
        Picker picker;
        picker.open(9, uint8_t(key), uint8_t(operators));
        QCOMPARE(picker.window->chkOperator[0]->isChecked(), ctrl);
        QCOMPARE(picker.window->chkOperator[1]->isChecked(), shift);
        QCOMPARE(picker.window->chkOperator[2]->isChecked(), alt);
        QTRY_COMPARE(picker.window->focusWidget(), picker.window->cmdKey[size_t(key)]);
        // Once the focus is placed the timer must be idle, or it would keep taking the focus back
        // while the user moves about.
        QVERIFY(!picker.window->tmrSetFocus.isActive());
    }

    // Code 50 has no button. The picker is first opened on key 4 to give the focus a known place,
    // then reopened on 50; the timer must still run out, and the focus must stay on 4.
    void aKeyWithoutAButtonLeavesTheFocusAlone() {
        Picker picker;
        picker.open(0, 4, 0);
        QTRY_COMPARE(picker.window->focusWidget(), picker.window->cmdKey[4]);
        picker.window->hide();
        picker.open(0, 50, 0);
        // Waits on the timer because the focus isn't expected to change, so there is no change of
        // focus to wait for.
        QTRY_VERIFY(!picker.window->tmrSetFocus.isActive());
        QCOMPARE(picker.window->focusWidget(), picker.window->cmdKey[4]);
        QVERIFY(picker.choices.empty());
    }

    void clickingAKeyHandsItBackWithTheBoxes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<int>("operators");
        // The third column is the sum of the ticked bits: box 2 gives 4, boxes 0 and 2 give 1 + 4
        // = 5. Choosing a Shift key adds nothing to the mask; left Shift with no box ticked yields
        // 0.
        QTest::newRow("Alt + F5") << 62 << QList<int>{2} << 4;
        QTest::newRow("Not Used keeps the boxes") << 0 << QList<int>{0, 1} << 3;
        QTest::newRow("left Shift") << 225 << QList<int>{} << 0;
        QTest::newRow("right Shift") << 229 << QList<int>{1} << 2;
        QTest::newRow("Ctrl + Alt + Del") << 76 << QList<int>{0, 2} << 5;
        QTest::newRow("all three + Z") << 29 << QList<int>{0, 1, 2} << 7;
    }
    void clickingAKeyHandsItBackWithTheBoxes() {
        QFETCH(int, key);
        QFETCH(QList<int>, ticked);
        QFETCH(int, operators);
        Picker picker;
        picker.open(17, 4, 0);
        for (int box : ticked) {
            picker.tick(size_t(box));
        }
        // Ticking a box alone must not report anything; the mask is handed over together with the
        // key.
        QVERIFY(picker.choices.empty());
        QTest::mouseClick(picker.window->cmdKey[size_t(key)], Qt::LeftButton);
        QCOMPARE(picker.choices, (std::vector<Choice>{{17, uint8_t(key), uint8_t(operators)}}));
        QVERIFY(picker.window->isHidden());
        // Gives the event loop a chance to carry out a deferred deletion. After a choice the
        // picker must be merely hidden, so the pointer has to survive this.
        QTest::qWait(10);
        QVERIFY(!picker.window.isNull());
    }

    // The second opening uses another section and mask, which must replace the first ones
    // entirely: Ctrl from mask 1 is cleared, and the second choice reports section 4 with mask 2.
    void aHiddenPickerServesTheNextUse() {
        Picker picker;
        picker.open(3, 4, 1);
        QTest::mouseClick(picker.window->cmdKey[5], Qt::LeftButton);
        picker.open(4, 5, 2);
        QVERIFY(!picker.window->chkOperator[0]->isChecked());
        QTest::mouseClick(picker.window->cmdKey[6], Qt::LeftButton);
        QCOMPARE(picker.choices, (std::vector<Choice>{{3, 5, 1}, {4, 6, 2}}));
    }

    void theCloseBoxChoosesNothingAndDestroysThePicker() {
        Picker picker;
        picker.open(5, 4, 3);
        QVERIFY(picker.window->close());
        // Unlike a choice, closing ends the window's life. The wait lets the event loop run, as
        // the deletion needn't happen inside close.
        QTRY_VERIFY(picker.window.isNull());
        QVERIFY(picker.choices.empty());
    }

    void aNarrowScreenNarrowsTheWindowAndScrollsTheKeyboard() {
        const int screenWidth = 640;
        Picker picker(screenWidth);
        frmKeyboard& window = *picker.window;
        // 905 - 640 = 265 pixels don't fit. That is the scroll range, and the keyboard's x runs
        // from 0 to -265 as the bar goes from one end to the other.
        const int excess = 905 - screenWidth;
        QCOMPARE(window.width(), screenWidth);
        QVERIFY(!window.ScrollBar->isHidden());
        QCOMPARE(window.ScrollBar->minimum(), 0);
        QCOMPARE(window.ScrollBar->maximum(), excess);
        QCOMPARE(window.ScrollBar->pageStep(), excess);
        QCOMPARE(window.ScrollBar->value(), 0);
        QCOMPARE(window.ScrollBar->geometry(), QRect(0, 249, screenWidth, 15));
        QCOMPARE(window.picFrame->x(), 0);

        window.ScrollBar->setValue(excess);
        QCOMPARE(window.picFrame->x(), -excess);
        // These four keys end at the right edge of the keyboard. Scrolled fully, the keypad +
        // starts at 864 - 265 = 599 and ends exactly at 640, so one pixel less of scrolling would
        // cut it off.
        for (int code : {0, 86, 87, 88}) {
            const QRect onWindow(window.cmdKey[size_t(code)]->mapTo(&window, QPoint(0, 0)),
                                 window.cmdKey[size_t(code)]->size());
            QVERIFY2(window.rect().contains(onWindow), qPrintable(QString::number(code)));
        }
        const QRect esc(window.cmdKey[41]->mapTo(&window, QPoint(0, 0)), QSize(41, 41));
        QVERIFY(!window.rect().intersects(esc));
    }

    // The boundary case: a screen exactly as wide as the keyboard counts as wide enough.
    void aScreenAsWideAsTheKeyboardNeedsNoScrollBar() {
        Picker picker(905);
        QVERIFY(picker.window->ScrollBar->isHidden());
        QCOMPARE(picker.window->width(), 905);
    }

    void physicalKeysMoveTheFocusByPosition_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        // The layout's character is ignored: the Q position gives "a" on some layouts.
        QTest::newRow("Q position, other layout")
            << int(Qt::Key_A) << NativeScanCode(keys::Q) << QStringLiteral("a") << 20;
        QTest::newRow("Q position, Cyrillic")
            << int(0x0439) << NativeScanCode(keys::Q) << QStringLiteral("й") << 20;
        QTest::newRow("left Shift alone")
            << int(Qt::Key_Shift) << NativeScanCode(keys::LeftShift) << QString() << 225;
        QTest::newRow("right Shift alone")
            << int(Qt::Key_Shift) << NativeScanCode(keys::RightShift) << QString() << 229;
        QTest::newRow("right Alt alone")
            << int(Qt::Key_AltGr) << NativeScanCode(keys::RightAlt) << QString() << 230;
        QTest::newRow("left Win alone")
            << int(Qt::Key_Meta) << NativeScanCode(keys::LeftWin) << QString() << 227;
        QTest::newRow("keypad 7") << int(Qt::Key_7) << NativeScanCode(keys::Keypad7)
                                  << QStringLiteral("7") << 95;
        QTest::newRow("F12") << int(Qt::Key_F12) << NativeScanCode(keys::F12) << QString() << 69;
        QTest::newRow("Menu") << int(Qt::Key_Menu) << NativeScanCode(keys::Menu) << QString()
                              << 101;
    }
    // Starts from key 4, which no row expects, so each row proves a real move. Pressing a physical
    // key just moves the focus; the window stays open and nothing is chosen, even for a modifier
    // pressed alone.
    void physicalKeysMoveTheFocusByPosition() {
        QFETCH(int, qtKey);
        QFETCH(quint32, scanCode);
        QFETCH(QString, text);
        QFETCH(int, code);
        Picker picker;
        picker.open(1, 4, 0);
        QTRY_COMPARE(picker.window->focusWidget(), picker.window->cmdKey[4]);
        picker.press(Qt::Key(qtKey), scanCode, text);
        QCOMPARE(picker.window->focusWidget(), picker.window->cmdKey[size_t(code)]);
        QVERIFY(picker.window->isVisible());
        QVERIFY(picker.choices.empty());
    }

    void aKeyHeldWithCtrlAltOrWinIsLeftToTheWindow_data() {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Alt+F4") << int(Qt::AltModifier);
        QTest::newRow("Ctrl+F4") << int(Qt::ControlModifier);
        QTest::newRow("Win+F4") << int(Qt::MetaModifier);
    }
    void aKeyHeldWithCtrlAltOrWinIsLeftToTheWindow() {
        QFETCH(int, modifiers);
        Picker picker;
        picker.open(1, 4, 0);
        picker.focusOn(4);
        // F4 with one of these modifiers must leave the focus on key 4, so that window commands
        // such as Alt+F4 aren't taken as a choice of F4.
        picker.press(Qt::Key_F4, NativeScanCode(keys::F4), {}, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(picker.focusedKey(), 4);
        // Shift is the exception: the same key held with Shift still moves the focus, to F4's code
        // 61. This also shows that the press above was refused because of its modifier.
        picker.press(Qt::Key_F4, NativeScanCode(keys::F4), {}, Qt::ShiftModifier);
        QCOMPARE(picker.focusedKey(), 61);
    }

    // Moves follow the drawn places, not the codes or the Tab order. Enter spans x 512 to 592 with
    // its middle at 552, which falls within the backslash key (536 to 592), hence 49. The keypad +
    // reaches from y 88 to 168, so it counts as part of the row at 128 and is where End lands. At
    // an edge the focus stays put.
    void theArrowsHomeAndEndMoveAmongTheKeysAsTheyLie_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("A right") << 4 << int(Qt::Key_Right) << 22;
        QTest::newRow("A left") << 4 << int(Qt::Key_Left) << 57;
        QTest::newRow("CapsLk left, at the edge") << 57 << int(Qt::Key_Left) << 57;
        QTest::newRow("A up") << 4 << int(Qt::Key_Up) << 20;
        QTest::newRow("A down") << 4 << int(Qt::Key_Down) << 29;
        QTest::newRow("A home") << 4 << int(Qt::Key_Home) << 57;
        QTest::newRow("A end, the tall keypad +") << 4 << int(Qt::Key_End) << 87;
        QTest::newRow("Space up") << 44 << int(Qt::Key_Up) << 5;
        QTest::newRow("Esc up, at the edge") << 41 << int(Qt::Key_Up) << 41;
        QTest::newRow("Not Used down, the first under its middle") << 0 << int(Qt::Key_Down) << 84;
        QTest::newRow("Pause right") << 72 << int(Qt::Key_Right) << 0;
        QTest::newRow("keypad + down") << 87 << int(Qt::Key_Down) << 88;
        QTest::newRow("keypad Ent up") << 88 << int(Qt::Key_Up) << 87;
        QTest::newRow("keypad 6 right") << 94 << int(Qt::Key_Right) << 87;
        QTest::newRow("keypad . right") << 99 << int(Qt::Key_Right) << 88;
        QTest::newRow("Left arrow up, nearest") << 80 << int(Qt::Key_Up) << 82;
        QTest::newRow("Enter up") << 40 << int(Qt::Key_Up) << 49;
        QTest::newRow("Tab right") << 43 << int(Qt::Key_Right) << 20;
    }
    void theArrowsHomeAndEndMoveAmongTheKeysAsTheyLie() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        Picker picker;
        picker.open(1, 4, 0);
        picker.focusOn(uint8_t(from));
        picker.navigate(Qt::Key(key));
        QCOMPARE(picker.focusedKey(), to);
        QVERIFY(picker.choices.empty());
    }

    void theBoxesLieUnderTheBottomRow() {
        Picker picker;
        picker.open(1, 4, 0);
        picker.focusOn(44);
        const auto& boxes = picker.window->chkOperator;
        // The moves form one continuous walk, each starting where the last ended. Left and Right
        // do nothing on a box, and Down stops at Ctrl. The final Up goes to Left Ctrl, not back to
        // Space: a box's middle, 16 + 40 = 56, lies under the key covering x 0 to 64.
        const std::pair<Qt::Key, QWidget*> moves[] = {
            {Qt::Key_Down, boxes[2]},
            {Qt::Key_Down, boxes[1]},
            {Qt::Key_Left, boxes[1]},
            {Qt::Key_Right, boxes[1]},
            {Qt::Key_Down, boxes[0]},
            {Qt::Key_Down, boxes[0]},
            {Qt::Key_Up, boxes[1]},
            {Qt::Key_Up, boxes[2]},
            {Qt::Key_Up, picker.window->cmdKey[224]},
        };
        for (const auto& [key, to] : moves) {
            picker.navigate(key);
            QCOMPARE(picker.window->focusWidget(), to);
        }
        picker.window->chkOperator[1]->setFocus();
        // On a box Space toggles the tick; it neither moves the focus to the Space key nor chooses
        // anything.
        picker.navigate(Qt::Key_Space);
        QVERIFY(picker.window->chkOperator[1]->isChecked());
        QVERIFY(picker.choices.empty());
    }

    void tabAndShiftTabRunRowByRowThenThroughTheBoxes() {
        Picker picker;
        picker.open(1, 4, 0);
        // The keypad dot is last in the Tab order, so the next steps cross into the boxes, from
        // the top one down, and then wrap round to Esc and the key after it.
        picker.focusOn(99);
        const auto& boxes = picker.window->chkOperator;
        for (QWidget* next : std::initializer_list<QWidget*>{boxes[2], boxes[1], boxes[0],
                                                             picker.window->cmdKey[41],
                                                             picker.window->cmdKey[58]}) {
            picker.navigate(Qt::Key_Tab);
            QCOMPARE(picker.window->focusWidget(), next);
        }
        for (QWidget* previous :
             std::initializer_list<QWidget*>{picker.window->cmdKey[41], boxes[0], boxes[1],
                                             boxes[2], picker.window->cmdKey[99]}) {
            picker.navigate(Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(picker.window->focusWidget(), previous);
        }
        QVERIFY(picker.choices.empty());
    }

    void escapeClosesThePickerWithoutAChoice() {
        Picker picker;
        picker.open(1, 4, 0);
        // With the Esc button focused, the Escape key still closes the picker instead of choosing
        // that button.
        picker.focusOn(41);
        picker.navigate(Qt::Key_Escape);
        QVERIFY(picker.window->isHidden());
        QVERIFY(picker.choices.empty());
    }

    void spaceReturnAndEnterPressTheFocusedKey_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("key");
        QTest::newRow("Space on Space") << 44 << int(Qt::Key_Space);
        QTest::newRow("Return on Enter") << 40 << int(Qt::Key_Return);
        QTest::newRow("keypad Enter on Ent") << 88 << int(Qt::Key_Enter);
        QTest::newRow("Space on Esc") << 41 << int(Qt::Key_Space);
        QTest::newRow("Return on Tab") << 43 << int(Qt::Key_Return);
        QTest::newRow("Return on Not Used") << 0 << int(Qt::Key_Return);
        QTest::newRow("Space on Up") << 82 << int(Qt::Key_Space);
    }
    // Space, Return and Enter act on whichever key has the focus, whatever key they are
    // themselves: Space on Esc reports 41. This is how keys that steer the picker, such as Tab or
    // the arrows, can be chosen without the mouse.
    void spaceReturnAndEnterPressTheFocusedKey() {
        QFETCH(int, code);
        QFETCH(int, key);
        Picker picker;
        picker.open(12, 4, 2);
        picker.focusOn(uint8_t(code));
        picker.navigate(Qt::Key(key));
        QCOMPARE(picker.choices, (std::vector<Choice>{{12, uint8_t(code), 2}}));
        QVERIFY(picker.window->isHidden());
    }

    // Every key by the arrows, Home and End from the key the picker opens on, then Return;
    // the boxes by Tab and Space.
    void everyKeyAndEveryModifierCanBeChosenByKeyboardAlone() {
        Picker picker;
        picker.open(1, 4, 0);
        // A breadth-first search from key 4. The map holds, for each key reached so far, the
        // presses that lead to it, and the queue holds the keys still to be explored, so a
        // recorded path is a shortest one.
        std::map<int, std::vector<Qt::Key>> paths{{4, {}}};
        std::vector<int> queue{4};
        // Goes by index because the queue grows inside the loop, which could invalidate an
        // iterator.
        for (size_t next = 0; next < queue.size(); ++next) {
            const int from = queue[next];
            for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home,
                                Qt::Key_End}) {
                // The previous press may have moved the focus, so each direction is tried afresh
                // from the same key.
                picker.focusOn(uint8_t(from));
                picker.navigate(key);
                const int to = picker.focusedKey();
                // Landing on a box gives -1 and is skipped, as the paths run over keys alone.
                // emplace succeeds just the first time a key is reached; the new entry starts as a
                // copy of the path to the current key, and the press is then appended.
                if (to >= 0 && paths.emplace(to, paths[from]).second) {
                    paths[to].push_back(key);
                    queue.push_back(to);
                }
            }
        }
        // As many as there are key buttons, so none is cut off from the arrows, Home and End.
        QCOMPARE(paths.size(), size_t(105));

        // Combines the 8 masks with the 105 keys, 840 choices in all, on the same window.
        for (int mask = 0; mask < 8; ++mask) {
            for (const auto& [code, path] : paths) {
                picker.choices.clear();
                // The choice in the previous round hid the window. Reopening with mask 0 clears
                // the ticks that round left behind.
                picker.open(3, 4, 0);
                // Shift+Tab from the first key reaches Ctrl, Shift and Alt in turn.
                picker.focusOn(41);
                for (size_t bit = 0; bit < 3; ++bit) {
                    picker.navigate(Qt::Key_Backtab, Qt::ShiftModifier);
                    // For mask 5 this ticks the first and third box reached, Ctrl and Alt, and
                    // passes over Shift.
                    if ((mask >> bit) & 1) {
                        picker.navigate(Qt::Key_Space);
                    }
                }
                // The paths were recorded from key 4, so replaying them from anywhere else would
                // end on a different key.
                picker.focusOn(4);
                for (Qt::Key key : path) {
                    picker.navigate(key);
                }
                picker.navigate(Qt::Key_Return);
                QCOMPARE(picker.choices, (std::vector<Choice>{{3, uint8_t(code), uint8_t(mask)}}));
            }
        }
    }

    void theFocusedKeyIsDrawn() {
        Picker picker;
        picker.open(1, 4, 0);
        // Qt gives a widget the keyboard focus just while its window is active, so without this
        // the two pictures could come out the same.
        picker.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(picker.window));
        picker.focusOn(4);
        const QRect a = picker.window->cmdKey[4]->geometry();
        const QImage focused = picker.window->picFrame->grab(a).toImage();
        picker.focusOn(22);
        // Grabs the same area again after the focus has gone to another key, so the focus mark is
        // what should make the pictures differ.
        const QImage unfocused = picker.window->picFrame->grab(a).toImage();
        QVERIFY(focused != unfocused);
    }

    void aKeyFocusedOnANarrowScreenSlidesIntoView() {
        Picker picker(640);
        picker.open(1, 4, 0);
        picker.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(picker.window));
        picker.focusOn(4);
        QCOMPARE(picker.window->ScrollBar->value(), 0);
        // End lands on the keypad +, whose right edge is at 905. To show it whole on 640 pixels
        // the bar must go to 265, its maximum. Home then focuses CapsLk at x 0, which brings the
        // bar back to 0.
        picker.navigate(Qt::Key_End);
        QCOMPARE(picker.focusedKey(), 87);
        const QRect plus(picker.window->cmdKey[87]->mapTo(picker.window, QPoint(0, 0)),
                         picker.window->cmdKey[87]->size());
        QVERIFY(picker.window->rect().contains(plus));
        picker.navigate(Qt::Key_Home);
        QCOMPARE(picker.window->ScrollBar->value(), 0);
    }

    // Code 0 is both the answer for a key the mapping doesn't know and the code of the Not Used
    // button, so an unknown press must not be taken as a move to that button.
    void anUnknownPhysicalKeyLeavesTheFocus() {
        Picker picker;
        picker.open(1, 4, 0);
        QTRY_COMPARE(picker.window->focusWidget(), picker.window->cmdKey[4]);
        picker.press(Qt::Key_VolumeUp, NativeScanCode(keys::VolumeUp));
        picker.press(Qt::Key_A, 0, QStringLiteral("a"));
        QCOMPARE(picker.window->focusWidget(), picker.window->cmdKey[4]);
    }

    void returnChoosesTheFocusedKey_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<quint32>("scanCode");
        QTest::newRow("Return") << int(Qt::Key_Return) << NativeScanCode(keys::Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << NativeScanCode(keys::KeypadEnter);
    }
    void returnChoosesTheFocusedKey() {
        QFETCH(int, qtKey);
        QFETCH(quint32, scanCode);
        Picker picker;
        picker.open(6, 4, 0);
        QTRY_COMPARE(picker.window->focusWidget(), picker.window->cmdKey[4]);
        picker.tick(0);
        // The click on the box may have taken the focus, so it is put back on a key before the
        // presses.
        picker.window->cmdKey[4]->setFocus();
        // Moves the focus to left Shift but doesn't tick the Shift box. The expected mask is
        // therefore 1, from the Ctrl box alone, and not 3.
        picker.press(Qt::Key_Shift, NativeScanCode(keys::LeftShift));
        picker.press(Qt::Key(qtKey), scanCode);
        QCOMPARE(picker.choices, (std::vector<Choice>{{6, 225, 1}}));
        QVERIFY(picker.window->isHidden());
    }

    void returnOnABoxChoosesNothing() {
        Picker picker;
        picker.open(6, 4, 0);
        picker.window->chkOperator[1]->setFocus();
        picker.press(Qt::Key_Return, NativeScanCode(keys::Return));
        QVERIFY(picker.choices.empty());
        // The picker must neither choose nor go away, so that Return pressed on a box doesn't end
        // the selection by accident.
        QVERIFY(!picker.window.isNull());
    }

    // Translates Linux evdev key codes to the picker's codes, with 0 for those that have no key
    // here. The last rows check the limits: XKB keycodes lie 8 above evdev codes, so a keycode of
    // 0 would come out as -8, and both that and a huge value must give 0 instead of reading
    // outside a table.
    void evdevCodesMapToKeyCodes_data() {
        QTest::addColumn<int>("evdev");
        QTest::addColumn<int>("code");
        QTest::newRow("KEY_RESERVED") << 0 << 0;
        QTest::newRow("KEY_ESC") << 1 << 41;
        QTest::newRow("KEY_1") << 2 << 30;
        QTest::newRow("KEY_0") << 11 << 39;
        QTest::newRow("KEY_BACKSPACE") << 14 << 42;
        QTest::newRow("KEY_Q") << 16 << 20;
        QTest::newRow("KEY_P") << 25 << 19;
        QTest::newRow("KEY_ENTER") << 28 << 40;
        QTest::newRow("KEY_LEFTCTRL") << 29 << 224;
        QTest::newRow("KEY_A") << 30 << 4;
        QTest::newRow("KEY_GRAVE") << 41 << 53;
        QTest::newRow("KEY_BACKSLASH") << 43 << 49;
        QTest::newRow("KEY_M") << 50 << 16;
        QTest::newRow("KEY_KPASTERISK") << 55 << 85;
        QTest::newRow("KEY_F10") << 68 << 67;
        QTest::newRow("KEY_NUMLOCK") << 69 << 83;
        QTest::newRow("KEY_KPDOT") << 83 << 99;
        QTest::newRow("KEY_ZENKAKUHANKAKU") << 85 << 0;
        QTest::newRow("KEY_102ND") << 86 << 0;
        QTest::newRow("KEY_F11") << 87 << 68;
        QTest::newRow("KEY_KPENTER") << 96 << 88;
        QTest::newRow("KEY_SYSRQ") << 99 << 70;
        QTest::newRow("KEY_LINEFEED") << 101 << 0;
        QTest::newRow("KEY_DELETE") << 111 << 76;
        QTest::newRow("KEY_PAUSE") << 119 << 72;
        QTest::newRow("KEY_COMPOSE") << 127 << 101;
        QTest::newRow("KEY_STOP") << 128 << 0;
        QTest::newRow("negative") << -8 << 0;
        QTest::newRow("far beyond") << 100000 << 0;
    }
    void evdevCodesMapToKeyCodes() {
        QFETCH(int, evdev);
        QFETCH(int, code);
        QCOMPARE(int(KeyCodeFromEvdev(evdev)), code);
    }
};

} // namespace tarvex

// The .moc include below is needed because the Q_OBJECT class is defined in a source file and not
// in a header; without it the class's meta-object code wouldn't be linked in.
TARVEX_QTEST_MAIN(tarvex::KeyPickerTest)
#include "frmKeyboard_test.moc"
