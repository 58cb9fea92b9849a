#include "gui/frmKeyboard.h"

#include "gui/focus_button.h"
#include "gui/placement.h"
#include "gui/twips.h"
#include "keys/modKeyboard.h"
#include "keys/physical_keys.h"
#include "model/vocabulary.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <utility>

namespace tarvex {
namespace {

struct KeyButton {
    std::string_view caption; // "&&" shows a literal ampersand on a push button
    uint8_t code;
    int left;
    int top;
    int width = 615;
    int height = 615;
};

// Row by row, left to right: the order is also the tab order.
constexpr KeyButton KeyButtons[] = {
    {"Esc", 41, 0, 0},
    {"F1", 58, 1200, 0},
    {"F2", 59, 1800, 0},
    {"F3", 60, 2400, 0},
    {"F4", 61, 3000, 0},
    {"F5", 62, 3840, 0},
    {"F6", 63, 4440, 0},
    {"F7", 64, 5040, 0},
    {"F8", 65, 5640, 0},
    {"F9", 66, 6480, 0},
    {"F10", 67, 7080, 0},
    {"F11", 68, 7680, 0},
    {"F12", 69, 8280, 0},
    {"PrtSc", 70, 9120, 0},
    {"ScrLk", 71, 9720, 0},
    {"Pause", 72, 10320, 0},
    {NotUsed, 0, 11160, 0, 2415},

    {"` ~", 53, 0, 720},
    {"1 !", 30, 600, 720},
    {"2 @", 31, 1200, 720},
    {"3 #", 32, 1800, 720},
    {"4 $", 33, 2400, 720},
    {"5 %", 34, 3000, 720},
    {"6 ^", 35, 3600, 720},
    {"7 &&", 36, 4200, 720},
    {"8 *", 37, 4800, 720},
    {"9 (", 38, 5400, 720},
    {"0 )", 39, 6000, 720},
    {"- _", 45, 6600, 720},
    {"= +", 46, 7200, 720},
    {"Backspace", 42, 7800, 720, 1095},
    {"Ins", 73, 9120, 720},
    {"Home", 74, 9720, 720},
    {"PgUp", 75, 10320, 720},
    {"Num", 83, 11160, 720},
    {"/", 84, 11760, 720},
    {"*", 85, 12360, 720},
    {"-", 86, 12960, 720},

    {"Tab", 43, 0, 1320, 855},
    {"Q", 20, 840, 1320},
    {"W", 26, 1440, 1320},
    {"E", 8, 2040, 1320},
    {"R", 21, 2640, 1320},
    {"T", 23, 3240, 1320},
    {"Y", 28, 3840, 1320},
    {"U", 24, 4440, 1320},
    {"I", 12, 5040, 1320},
    {"O", 18, 5640, 1320},
    {"P", 19, 6240, 1320},
    {"[ {", 47, 6840, 1320},
    {"] }", 48, 7440, 1320},
    {"\\ |", 49, 8040, 1320, 855},
    {"Del", 76, 9120, 1320},
    {"End", 77, 9720, 1320},
    {"PgDn", 78, 10320, 1320},
    {"7", 95, 11160, 1320},
    {"8", 96, 11760, 1320},
    {"9", 97, 12360, 1320},
    {"+", 87, 12960, 1320, 615, 1215},

    {"CapsLk", 57, 0, 1920, 1095},
    {"A", 4, 1080, 1920},
    {"S", 22, 1680, 1920},
    {"D", 7, 2280, 1920},
    {"F", 9, 2880, 1920},
    {"G", 10, 3480, 1920},
    {"H", 11, 4080, 1920},
    {"J", 13, 4680, 1920},
    {"K", 14, 5280, 1920},
    {"L", 15, 5880, 1920},
    {"; :", 51, 6480, 1920},
    {"' \"", 52, 7080, 1920},
    {"Enter", 40, 7680, 1920, 1215},
    {"4", 92, 11160, 1920},
    {"5", 93, 11760, 1920},
    {"6", 94, 12360, 1920},

    {"Shift", 225, 0, 2520, 1335},
    {"Z", 29, 1320, 2520},
    {"X", 27, 1920, 2520},
    {"C", 6, 2520, 2520},
    {"V", 25, 3120, 2520},
    {"B", 5, 3720, 2520},
    {"N", 17, 4320, 2520},
    {"M", 16, 4920, 2520},
    {", <", 54, 5520, 2520},
    {". >", 55, 6120, 2520},
    {"/ ?", 56, 6720, 2520},
    {"Shift", 229, 7320, 2520, 1575},
    {"Up", 82, 9720, 2520},
    {"1", 89, 11160, 2520},
    {"2", 90, 11760, 2520},
    {"3", 91, 12360, 2520},
    {"Ent", 88, 12960, 2520, 615, 1215},

    {"Ctrl", 224, 0, 3120, 975},
    {"Win", 227, 960, 3120, 735},
    {"Alt", 226, 1680, 3120, 735},
    {"Space", 44, 2400, 3120, 3255},
    {"Alt", 230, 5640, 3120, 735},
    {"Win", 231, 6360, 3120, 735},
    {"Apl", 101, 7080, 3120, 735},
    {"Ctrl", 228, 7800, 3120, 1095},
    {"Left", 80, 9120, 3120},
    {"Down", 81, 9720, 3120},
    {"Right", 79, 10320, 3120},
    {"0", 98, 11160, 3120, 1215},
    {".", 99, 12360, 3120},
};
static_assert(std::size(KeyButtons) == 105);

// Indexed by modifier bit: Ctrl, Shift, Alt.
constexpr std::array<int, OfferedModifiers> OperatorBoxTops{4560, 4260, 3960};

constexpr int FrameWidth = 13575;
constexpr int FrameHeight = 3735;
// Ends where the topmost box (Alt) starts.
constexpr int ScrollBarHeight = 225;
// The lowest box (Ctrl) plus a margin as wide as the boxes' left margin.
constexpr int ClientHeight = 4560 + 375 + 120;

// The tops of the keyboard's rows; a key 1215 twips high stands in two of them.
constexpr int RowTops[] = {0, 720, 1320, 1920, 2520, 3120};

int FirstRow(const KeyButton& key) {
    return static_cast<int>(std::find(std::begin(RowTops), std::end(RowTops), key.top) -
                            std::begin(RowTops));
}

int LastRow(const KeyButton& key) {
    return FirstRow(key) + (key.height > 615 ? 1 : 0);
}

bool InRow(const KeyButton& key, int row) {
    return FirstRow(key) <= row && row <= LastRow(key);
}

// The key a navigation key moves to from `from`, as the keys lie on a keyboard: along the
// row, to the row's ends, or to the row above or below (the key under the middle of `from`,
// or else the nearest one); `from` itself at an edge.
const KeyButton& Neighbour(const KeyButton& from, int navigationKey) {
    const int row = FirstRow(from);
    const int middle = from.left + from.width / 2;
    // How far a key lies to the side of the middle of `from`; 0 when it is under it.
    const auto aside = [middle](const KeyButton& key) {
        return std::max({0, key.left - middle, middle - (key.left + key.width)});
    };
    const KeyButton* best = &from;
    for (const KeyButton& key : KeyButtons) {
        const bool none = best == &from;
        bool better = false;
        switch (navigationKey) {
        case Qt::Key_Left:
            better = InRow(key, row) && key.left < from.left && (none || key.left > best->left);
            break;
        case Qt::Key_Right:
            better = InRow(key, row) && key.left > from.left && (none || key.left < best->left);
            break;
        case Qt::Key_Home:
            better = InRow(key, row) && key.left < best->left;
            break;
        case Qt::Key_End:
            better = InRow(key, row) && key.left > best->left;
            break;
        case Qt::Key_Up:
            better = InRow(key, row - 1) && (none || aside(key) < aside(*best));
            break;
        case Qt::Key_Down:
            better = InRow(key, LastRow(from) + 1) && (none || aside(key) < aside(*best));
            break;
        default:
            break;
        }
        if (better) {
            best = &key;
        }
    }
    return *best;
}

// The physical position of a key event as a key code; 0 when the platform gives none.
uint8_t PhysicalKeyCode(const QKeyEvent& event) {
#if defined(_WIN32)
    return KeyCodeFromWindowsScanCode(static_cast<int>(event.nativeScanCode()));
#elif defined(__linux__)
    // X11 and Wayland keycodes are Linux input codes offset by 8.
    return KeyCodeFromEvdev(static_cast<int>(event.nativeScanCode()) - 8);
#else
    (void)event;
    return 0;
#endif
}

} // namespace

frmKeyboard::frmKeyboard(SetKeyFunction setKey, QWidget* parent, std::optional<int> screenWidth)
    : QDialog(parent), picFrame(new QWidget(this)), ScrollBar(new QScrollBar(Qt::Horizontal, this)),
      setKey(std::move(setKey)) {
    setWindowTitle(QStringLiteral("Select a key"));

    picFrame->setGeometry(TwipRect(0, 0, FrameWidth, FrameHeight));
    QPushButton* previous = nullptr;
    for (const KeyButton& key : KeyButtons) {
        auto* button = new FocusButton(
            QString::fromUtf8(key.caption.data(), static_cast<qsizetype>(key.caption.size())),
            picFrame);
        button->setGeometry(TwipRect(key.left, key.top, key.width, key.height));
        button->setAutoDefault(false);
        const QString name = QString::fromStdString(modKeyboard::KeyName(key.code));
        button->setToolTip(name);
        button->setAccessibleName(name);
        const uint8_t code = key.code;
        connect(button, &QPushButton::clicked, this, [this, code] { cmdKey_Click(code); });
        if (previous != nullptr) {
            setTabOrder(previous, button);
        }
        previous = button;
        cmdKey[code] = button;
    }

    for (size_t bit = 0; bit < chkOperator.size(); ++bit) {
        const std::string_view caption = ModifierNames[bit];
        auto* box = new QCheckBox(
            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), this);
        box->setGeometry(TwipRect(240, OperatorBoxTops[bit], 1215, 375));
        chkOperator[bit] = box;
    }
    // After the last row of keys, the boxes as they lie: Alt, Shift, Ctrl.
    setTabOrder(previous, chkOperator[2]);
    setTabOrder(chkOperator[2], chkOperator[1]);
    setTabOrder(chkOperator[1], chkOperator[0]);

    ScrollBar->setGeometry(TwipRect(0, FrameHeight, FrameWidth, ScrollBarHeight));
    ScrollBar->hide();
    connect(ScrollBar, &QScrollBar::valueChanged, this, &frmKeyboard::ScrollBar_Change);

    tmrSetFocus.setInterval(100);
    connect(&tmrSetFocus, &QTimer::timeout, this, &frmKeyboard::tmrSetFocus_Timer);

    // Every key press passes here first, whichever child has the focus.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }

    Form_Load(screenWidth ? *screenWidth : RoomOnScreen());
    KeepCentredOverOwner(*this);
}

int frmKeyboard::RoomOnScreen() {
    // The frame is known once the native window exists; create() makes it without marking
    // the window native, as winId() would, which would turn the owner's children native too.
    create();
    const QMargins frame = ExpectedFrame(*this);
    return AvailableArea(*this).width() - frame.left() - frame.right();
}

void frmKeyboard::Form_Load(int screenWidth) {
    int width = Px(FrameWidth);
    if (width > screenWidth) {
        const int excess = width - screenWidth;
        ScrollBar->show();
        ScrollBar->setGeometry(ScrollBar->x(), ScrollBar->y(),
                               (Px(FrameWidth) - ScrollBar->x()) - excess, ScrollBar->height());
        ScrollBar->setRange(0, excess);
        ScrollBar->setPageStep(excess);
        ScrollBar->setValue(0);
        width = screenWidth;
    }
    setFixedSize(width, Px(ClientHeight));
}

void frmKeyboard::setupKeyboard(int32_t Section, uint8_t Key, uint8_t KeyOperator) {
    this->Section = Section;
    this->Key = Key;
    for (size_t bit = 0; bit < chkOperator.size(); ++bit) {
        chkOperator[bit]->setChecked(((KeyOperator >> bit) & 1) != 0);
    }
    tmrSetFocus.start();
}

void frmKeyboard::tmrSetFocus_Timer() {
    // Focus given to a hidden window would be lost when it is shown.
    if (!isVisible()) {
        return;
    }
    if (cmdKey[Key] != nullptr) {
        Focus(cmdKey[Key]);
    }
    tmrSetFocus.stop();
}

void frmKeyboard::cmdKey_Click(uint8_t index) {
    uint8_t KeyOperators = 0;
    for (size_t bit = 0; bit < chkOperator.size(); ++bit) {
        if (chkOperator[bit]->isChecked()) {
            KeyOperators = static_cast<uint8_t>(KeyOperators | (1u << bit));
        }
    }
    setKey(Section, index, KeyOperators);
    hide();
}

// Not delete-on-close: a modal run deletes such a dialog however it ends, and a picker that
// is only hidden keeps its scroll position and boxes for the next use.
void frmKeyboard::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    if (event->isAccepted()) {
        deleteLater();
    }
}

void frmKeyboard::ScrollBar_Change(int value) {
    picFrame->move(-value, picFrame->y());
}

bool frmKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && KeyPress(static_cast<const QKeyEvent&>(*event))) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The focus is drawn from the start, for whoever drives the picker by keyboard.
void frmKeyboard::showEvent(QShowEvent* event) {
    setAttribute(Qt::WA_KeyboardFocusChange);
    QDialog::showEvent(event);
}

void frmKeyboard::Focus(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    if (widget->parentWidget() != picFrame || ScrollBar->isHidden()) {
        return;
    }
    const int left = widget->x();
    const int right = widget->x() + widget->width();
    if (left < ScrollBar->value()) {
        ScrollBar->setValue(left);
    } else if (right > ScrollBar->value() + width()) {
        ScrollBar->setValue(right - width());
    }
}

// The boxes lie under the bottom row of keys, Alt at the top: Down from that row reaches
// them.
void frmKeyboard::MoveFromKey(uint8_t code, int navigationKey) {
    const KeyButton& from =
        *std::find_if(std::begin(KeyButtons), std::end(KeyButtons),
                      [code](const KeyButton& key) { return key.code == code; });
    if (navigationKey == Qt::Key_Down &&
        LastRow(from) == static_cast<int>(std::size(RowTops)) - 1) {
        Focus(chkOperator[2]);
        return;
    }
    Focus(cmdKey[Neighbour(from, navigationKey).code]);
}

// Up and Down go through the boxes as they lie, and from the top one up to the key above it.
bool frmKeyboard::MoveFromBox(QWidget* focused, int navigationKey) {
    // Top to bottom.
    const std::array<QWidget*, 3> boxes{chkOperator[2], chkOperator[1], chkOperator[0]};
    const auto box = std::find(boxes.begin(), boxes.end(), focused);
    if (box == boxes.end()) {
        return false;
    }
    if (navigationKey == Qt::Key_Up) {
        Focus(box == boxes.begin() ? cmdKey[224] : *(box - 1));
    } else if (navigationKey == Qt::Key_Down && box + 1 != boxes.end()) {
        Focus(*(box + 1));
    }
    return true;
}

// The keys a keyboard user moves and chooses with keep their usual meaning: Tab and
// Shift+Tab follow the tab order (the keys row by row, then the boxes), the arrows, Home and
// End move among the keys and the boxes as they lie, Space, Return and Enter press the
// focused control, Escape closes the picker without a choice, and a key held with Ctrl, Alt
// or Win does what it does in any window. Any other key moves the focus to its own button by
// its position, so that a user finds a key by pressing it; the keys above are reached with
// the arrows.
bool frmKeyboard::KeyPress(const QKeyEvent& event) {
    QWidget* focused = focusWidget();
    const auto focusedKey = std::find(cmdKey.begin(), cmdKey.end(), focused);
    const bool onKey = focused != nullptr && focusedKey != cmdKey.end();
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        focusNextPrevChild(event.key() == Qt::Key_Tab &&
                           (event.modifiers() & Qt::ShiftModifier) == 0);
        if (focusWidget() != nullptr) {
            Focus(focusWidget());
        }
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Space:
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!onKey) {
            return false;
        }
        (*focusedKey)->click();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (onKey) {
            MoveFromKey(static_cast<uint8_t>(focusedKey - cmdKey.begin()), event.key());
            return true;
        }
        return MoveFromBox(focused, event.key());
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        break;
    default:
        if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
            return false;
        }
        break;
    }
    const uint8_t code = PhysicalKeyCode(event);
    QPushButton* button = cmdKey[code];
    if (code == 0 || button == nullptr) {
        return false;
    }
    Focus(button);
    return true;
}

} // namespace tarvex
