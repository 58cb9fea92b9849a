#include "gui/frmSettings.h"

#include "gui/accessible_choice.h"
#include "gui/accessible_graph.h"
#include "gui/focus_button.h"
#include "gui/frmKeyboard.h"
#include "gui/level_words.h"
#include "gui/placement.h"
#include "gui/settings_graph.h"
#include "gui/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace tarvex {

namespace {

constexpr int ClientWidth = 5535;
constexpr int ClientHeight = 8415;
// Room left on the screen below a window that has to be shortened.
constexpr int ScreenMargin = 30;
// Between the frames, and between the frames and the buttons where the frames scroll.
constexpr int FrameGap = Px(5160) - Px(120 + 4935);

using Widgets = std::initializer_list<QWidget*>;

constexpr int ListWidth = 1455;
constexpr int ListHeight = 315;
constexpr int LabelHeight = 255;
// From a label's top to its list's.
constexpr int LabelToList = 240;
// On the shortest screens the frames still show the Enabled box and the first list.
constexpr int SmallestFramesArea = Px(120) + Px(960 + ListHeight);

// Keeps a caption within its twip width: where the desktop's font is wider than the one the
// layout was made for, the label's font is made smaller until the caption fits.
void FitCaption(QLabel* label) {
    QFont font = label->font();
    constexpr double SmallestPointSize = 6;
    while (font.pointSizeF() > SmallestPointSize &&
           QFontMetricsF(font).horizontalAdvance(label->text()) > label->width()) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    label->setFont(font);
}

// A list that the wheel changes only once the user has picked it: a wheel turned to scroll
// past it goes to the window instead of editing a value nobody chose.
class FocusedWheelList final : public QComboBox {
public:
    explicit FocusedWheelList(QWidget* parent) : QComboBox(parent) {
        // Qt's default for a list, the wheel focus, would pick it by the wheel alone.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        if (hasFocus()) {
            QComboBox::wheelEvent(event);
        } else {
            event->ignore();
        }
    }
};

// A label over its list, inside a frame; the list follows the label by 240 twips.
std::pair<QLabel*, QComboBox*> LabelledList(QGroupBox* frame, const QString& caption, int top,
                                            const QStringList& entries) {
    auto* label = new QLabel(caption, frame);
    label->setGeometry(TwipRect(120, top, ListWidth, LabelHeight));
    FitCaption(label);
    auto* list = new FocusedWheelList(frame);
    list->setGeometry(TwipRect(120, top + LabelToList, ListWidth, ListHeight));
    list->addItems(entries);
    // Filling a list selects its first entry; the lists start without a selection.
    list->setCurrentIndex(-1);
    label->setBuddy(list);
    return {label, list};
}

QString FromName(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The periodic list's seconds, with the decimal separator of the user's locale.
std::string LocalSeconds(uint8_t tenths) {
    return QLocale().toString(tenths / 10.0, 'f', 1).toStdString();
}

QCheckBox* EnabledBox(QGroupBox* frame) {
    auto* box = new QCheckBox(QStringLiteral("Enabled"), frame);
    box->setGeometry(TwipRect(120, 360, 1215, 255));
    box->setChecked(true);
    return box;
}

// The settings graph as a screen reader reads it: the list of the steps, the current one
// where the graph's focus mark is, and the channel's live level.
class SettingsReading final : public GraphReading {
public:
    SettingsReading(const frmSettings& window, const modDevicePolling& polling,
                    std::function<void(int32_t)> press)
        : window_(window), polling_(polling), press_(std::move(press)) {}

    int Level() const override { return polling_.ChannelLevel[window_.ChannelIndex]; }
    QString LevelText() const override {
        return LevelWords(polling_.ChannelLevel[window_.ChannelIndex],
                          polling_.ChannelDirection[window_.ChannelIndex], window_.WorkSettings);
    }
    bool ListsSteps() const override { return true; }
    int StepCount() const override {
        return modSettings::KeyboardEnabled(window_.WorkSettings.OutputMode) ? window_.WorkStepCount
                                                                             : 0;
    }
    QString StepText(int step) const override { return StepWords(window_.WorkSettings, step); }
    int CurrentStep() const override { return StepCount() > 0 ? window_.GraphStep : -1; }
    void PressStep(int step) override { press_(step); }
    // A Directional channel's steps are its directions, not ranges of levels.
    QString StepRange(int step) const override {
        if (StepCount() == 0 || window_.WorkSettings.Steps == DirectionalSteps) {
            return {};
        }
        const auto [lowest, highest] =
            StepLevels(step, window_.picGraph->InnerHeight(), window_.WorkStepCount);
        return lowest < 0 ? QString() : QStringLiteral("Levels %1 to %2").arg(lowest).arg(highest);
    }

private:
    const frmSettings& window_;
    const modDevicePolling& polling_;
    std::function<void(int32_t)> press_;
};

} // namespace

frmSettings::frmSettings(const modSettings& settings, ConfigurationEdits& edits,
                         modDevicePolling& polling, QWidget* mainWindow,
                         std::optional<int> screenHeight)
    : QDialog(mainWindow), settings_(settings), edits_(edits), polling_(polling),
      mainWindow_(mainWindow) {
    // A fixed border with a close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(mainWindow->windowIcon());
    setFixedSize(TwipSize(ClientWidth, ClientHeight));
    InstallAccessibleGraphs();
    InstallAccessibleChoices();
    createControls();
    graphReading_ = std::make_unique<SettingsReading>(
        *this, polling, [this](int32_t step) { OpenKeyPicker(step); });
    picGraph->SetReading(graphReading_.get());
    picGraph->setAccessibleDescription(
        QStringLiteral("Up and Down choose a step, Enter opens the key picker for it"));

    tmrPollDevice.setInterval(PollInterval);
    connect(&tmrPollDevice, &QTimer::timeout, this, [this] { tmrPollDevice_Timer(); });
    connect(picGraph, &DrawingSurface::Pressed, this, [this](double y) { picGraph_MouseDown(y); });
    connectHandlers();

    listPeriodic->setCurrentIndex(WorkSettings.PeriodicInterval);
    listPreload->setCurrentIndex(WorkSettings.Preload);
    fitToScreen(screenHeight.value_or(AvailableArea(*this).height()));
    KeepCentredOverOwner(*this);
}

void frmSettings::createControls() {
    picGraph = new DrawingSurface(this);
    picGraph->setGeometry(TwipRect(120, 120, 3375, 8175));
    graphPacer_.Add(*picGraph);

    Frame1 = new QGroupBox(QStringLiteral("Keyboard"), this);
    Frame1->setGeometry(TwipRect(3600, 120, 1815, 4935));
    chkEnabled[0] = EnabledBox(Frame1);
    QStringList steps;
    for (const StepsChoice& choice : StepsChoices) {
        steps.append(FromName(choice.name));
    }
    std::tie(lblSteps, listSteps) =
        LabelledList(Frame1, QStringLiteral("Number of steps"), 720, steps);
    QStringList hysteresis;
    for (std::string_view name : HysteresisNames) {
        hysteresis.append(FromName(name));
    }
    std::tie(lblHysteresis, listHysteresis) =
        LabelledList(Frame1, QStringLiteral("Hysteresis"), 1560, hysteresis);
    const QStringList offOn{QStringLiteral("Off"), QStringLiteral("On")};
    std::tie(lblPreload, listPreload) =
        LabelledList(Frame1, QStringLiteral("Preload"), 2400, offOn);
    std::tie(lblRepeat, listRepeat) =
        LabelledList(Frame1, QStringLiteral("Key repeat"), 3240, offOn);
    QStringList periods;
    for (int n = 0; n <= MaxPeriodicInterval; ++n) {
        periods.append(
            QString::fromStdString(PeriodicIntervalText(static_cast<uint8_t>(n), LocalSeconds)));
    }
    std::tie(lblPeriodic, listPeriodic) =
        LabelledList(Frame1, QStringLiteral("Periodic keystrokes"), 4080, periods);

    Frame2 = new QGroupBox(QStringLiteral("Joystick"), this);
    Frame2->setGeometry(TwipRect(3600, 5160, 1815, 1455));
    chkEnabled[1] = EnabledBox(Frame2);
    std::tie(lblJoystick, listJoystick) = LabelledList(Frame2, QStringLiteral("Axis"), 720, {});

    cmdOK = new FocusButton(QStringLiteral("OK"), this);
    cmdOK->setGeometry(TwipRect(3720, 7200, 1455, 495));
    cmdCancel = new FocusButton(QStringLiteral("Cancel"), this);
    cmdCancel->setGeometry(TwipRect(3720, 7800, 1455, 495));

    // The graph takes the focus after the last list, where its keys choose a step.
    picGraph->setFocusPolicy(Qt::StrongFocus);
    picGraph->installEventFilter(this);
    setTabOrder(listJoystick, picGraph);
    setTabOrder(picGraph, cmdOK);
}

// Each handler runs on every change of its control's value, by the user or by the program,
// and on no other occasion.
void frmSettings::connectHandlers() {
    for (QCheckBox* box : chkEnabled) {
        connect(box, &QCheckBox::toggled, this, [this] { chkEnabled_Click(); });
    }
    const std::pair<QComboBox*, void (frmSettings::*)()> lists[] = {
        {listSteps, &frmSettings::listSteps_Click},
        {listHysteresis, &frmSettings::listHysteresis_Click},
        {listRepeat, &frmSettings::listRepeat_Click},
        {listPeriodic, &frmSettings::listPeriodic_Click},
        {listPreload, &frmSettings::listPreload_Click},
        {listJoystick, &frmSettings::listJoystick_Click},
    };
    for (const auto& [list, handler] : lists) {
        connect(list, &QComboBox::currentIndexChanged, this, handler);
    }
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

int frmSettings::DecorationHeight() {
    // Windows tells the frame of a native window as soon as it exists. create() makes it
    // without marking the window native, which winId() would do, turning every child of the
    // main window into a native window of its own.
    create();
    const QMargins frame = ExpectedFrame(*this);
    return frame.top() + frame.bottom();
}

void frmSettings::fitToScreen(int screenHeight) {
    const int excess = std::min(height() + DecorationHeight() - (screenHeight - ScreenMargin),
                                cmdOK->y() - FrameGap - SmallestFramesArea);
    if (excess <= 0) {
        return;
    }
    setFixedSize(width(), height() - excess);
    picGraph->resize(picGraph->width(), picGraph->height() - excess);
    for (QPushButton* button : {cmdOK, cmdCancel}) {
        button->move(button->x(), button->y() - excess);
    }
    // The buttons would cover the frames once they no longer lie below the last one.
    if (cmdOK->y() <= Frame2->geometry().bottom()) {
        scrollFrames();
    }
}

// The buttons would cover the frames: the frames go into a column of their own above the
// buttons, where they scroll, and the column follows the keyboard focus. So every control
// stays where it can be seen and reached, the buttons stay in view, and the graph keeps the
// whole height of the window.
void frmSettings::scrollFrames() {
    const int left = Frame1->x();
    FramesArea = new QScrollArea(this);
    FramesArea->setFrameShape(QFrame::NoFrame);
    FramesArea->setFocusPolicy(Qt::NoFocus);
    FramesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FramesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* column = new QWidget;
    // The frames keep their margins: the right one of the window, none below the last frame.
    column->resize(width() - left, Frame2->geometry().bottom() + 1);
    FramesArea->setWidget(column);
    // Within the same window, so the tab order stays as it is.
    for (QGroupBox* frame : {Frame1, Frame2}) {
        const QPoint at = frame->pos() - QPoint(left, 0);
        frame->setParent(column);
        frame->move(at);
        frame->show();
    }
    const int barWidth = FramesArea->verticalScrollBar()->sizeHint().width();
    FramesArea->setGeometry(left, 0, column->width() + barWidth, cmdOK->y() - FrameGap);
    setFixedSize(width() + barWidth, height());
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && FramesArea->widget()->isAncestorOf(now)) {
            // With the label above a list.
            FramesArea->ensureWidgetVisible(now, 0, Px(LabelToList));
        }
    });
}

void frmSettings::LoadForm(int16_t Index) {
    ChannelIndex = Index;
    setWindowTitle(mainWindow_->windowTitle() + QStringLiteral(" - Channel ") +
                   QString::number(Index + 1) + QStringLiteral(" Settings"));
    WorkSettings = settings_.Channels[ChannelIndex];
    picGraph->setAccessibleName(QStringLiteral("Channel %1 steps").arg(Index + 1));

    // A code the window cannot show leaves both boxes as they are.
    if (WorkSettings.OutputMode <= MaxOutputMode) {
        chkEnabled[0]->setChecked(modSettings::KeyboardEnabled(WorkSettings.OutputMode));
        chkEnabled[1]->setChecked(modSettings::JoystickEnabled(WorkSettings.OutputMode));
    }

    listSteps->setCurrentIndex(WorkSettings.Steps - 1);
    WorkStepCount = modSettings::StepCount(WorkSettings.Steps);
    listHysteresis->setCurrentIndex(WorkSettings.Hysteresis);
    listRepeat->setCurrentIndex(WorkSettings.KeyRepeat);
    listPeriodic->setCurrentIndex(WorkSettings.PeriodicInterval);
    listPreload->setCurrentIndex(WorkSettings.Preload);

    {
        // Emptying and refilling the list is not a change of the axis; the selection below is.
        const QSignalBlocker quiet(listJoystick);
        listJoystick->clear();
        for (const JoystickAxisEntry& axis : JoystickAxes) {
            AddJoystickAxis(axis.code, FromName(axis.name));
        }
        listJoystick->setCurrentIndex(-1);
    }
    SelectJoystickAxis(WorkSettings.JoystickAxis);

    GraphStep = 0;
    MoveGraphStep(0);
    DrawGraph();
    // Each opening starts at the first control, whichever the last one ended on.
    if (FramesArea != nullptr) {
        FramesArea->verticalScrollBar()->setValue(0);
    }
    chkEnabled[0]->setFocus(Qt::OtherFocusReason);
    tmrPollDevice.stop();
    tmrPollDevice.start();
}

void frmSettings::AddJoystickAxis(uint8_t Usage, const QString& AxisName) {
    if (!settings_.JoystickAxisTaken(Usage, ChannelIndex)) {
        listJoystick->addItem(AxisName, Usage);
    }
}

void frmSettings::SelectJoystickAxis(uint8_t Usage) {
    const int found = listJoystick->findData(Usage);
    listJoystick->setCurrentIndex(found >= 0 ? found : 0);
}

void frmSettings::chkEnabled_Click() {
    const bool keyboard = chkEnabled[0]->isChecked();
    const bool joystick = chkEnabled[1]->isChecked();
    WorkSettings.OutputMode = modSettings::OutputModeOf(keyboard, joystick);
    ShowEnabledStates();
    MoveGraphStep(GraphStep);
}

// From the values alone, so that no order of clicks can leave an option offered that the
// values make meaningless: keyboard options only with keyboard output, hysteresis only with
// steps, preload and repeat not with Directional, periodic keystrokes not with repeat.
void frmSettings::ShowEnabledStates() {
    const bool keyboard = modSettings::KeyboardEnabled(WorkSettings.OutputMode);
    const uint8_t steps = WorkSettings.Steps;
    const bool stepped = keyboard && steps > 0 && steps < DirectionalSteps;
    lblSteps->setEnabled(keyboard);
    listSteps->setEnabled(keyboard);
    lblHysteresis->setEnabled(keyboard && steps > 0);
    listHysteresis->setEnabled(keyboard && steps > 0);
    for (QWidget* control : Widgets{lblPreload, listPreload, lblRepeat, listRepeat}) {
        control->setEnabled(stepped);
    }
    lblPeriodic->setEnabled(stepped && WorkSettings.KeyRepeat == 0);
    listPeriodic->setEnabled(stepped && WorkSettings.KeyRepeat == 0);
    lblJoystick->setEnabled(modSettings::JoystickEnabled(WorkSettings.OutputMode));
    listJoystick->setEnabled(modSettings::JoystickEnabled(WorkSettings.OutputMode));
}

void frmSettings::listSteps_Click() {
    WorkSettings.Steps = static_cast<uint8_t>(listSteps->currentIndex() + 1);
    WorkStepCount = modSettings::StepCount(WorkSettings.Steps);
    ShowEnabledStates();
    MoveGraphStep(GraphStep);
}

void frmSettings::listHysteresis_Click() {
    WorkSettings.Hysteresis = static_cast<uint8_t>(listHysteresis->currentIndex());
    // The live direction display follows the new threshold at once.
    polling_.SetHysteresisThreshold(WorkSettings.Hysteresis, ChannelIndex);
}

void frmSettings::listRepeat_Click() {
    WorkSettings.KeyRepeat = static_cast<uint8_t>(listRepeat->currentIndex());
    ShowEnabledStates();
}

void frmSettings::listPeriodic_Click() {
    WorkSettings.PeriodicInterval = static_cast<uint8_t>(listPeriodic->currentIndex());
}

void frmSettings::listPreload_Click() {
    WorkSettings.Preload = static_cast<uint8_t>(listPreload->currentIndex());
}

void frmSettings::listJoystick_Click() {
    WorkSettings.JoystickAxis = static_cast<uint8_t>(listJoystick->currentData().toUInt());
    joystickAxis_ = listJoystick->currentText();
}

void frmSettings::cmdOK_Click() {
    tmrPollDevice.stop();
    edits_.ApplyChannelSettings(ChannelIndex, WorkSettings);
    hide();
}

void frmSettings::cmdCancel_Click() {
    tmrPollDevice.stop();
    // Undoes any threshold change made through the hysteresis list.
    polling_.SetHysteresisThreshold(settings_.Channels[ChannelIndex].Hysteresis, ChannelIndex);
    hide();
}

void frmSettings::closeEvent(QCloseEvent* event) {
    event->ignore();
    cmdOK_Click();
}

void frmSettings::reject() {
    cmdCancel_Click();
}

void frmSettings::showEvent(QShowEvent* event) {
    // The focus shows from the start, not only after the first Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
    QDialog::showEvent(event);
}

bool frmSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picGraph) {
        if (event->type() == QEvent::KeyPress && GraphKey(static_cast<QKeyEvent&>(*event))) {
            return true;
        }
        // The step with its key, also on coming back from the picker: after the toolkit has
        // told of the list's own focus, which would cover the step told before it.
        if (event->type() == QEvent::FocusIn) {
            QMetaObject::invokeMethod(
                picGraph,
                [graph = QPointer<DrawingSurface>(picGraph)] {
                    if (graph != nullptr && graph->hasFocus()) {
                        AnnounceStep(*graph);
                    }
                },
                Qt::QueuedConnection);
        }
        if (event->type() == QEvent::ToolTip) {
            const auto& help = static_cast<QHelpEvent&>(*event);
            ShowStepTip(StepAt(help.pos().y() - DrawingSurface::BorderWidth,
                               picGraph->InnerHeight(), WorkStepCount),
                        help.globalPos());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Up and Down move to the band above or below, Page Up and Page Down by a quarter of the
// steps, Home and End to the bottom and the top step; Enter and Space open the step's key.
bool frmSettings::GraphKey(const QKeyEvent& event) {
    const int count = graphReading_->StepCount();
    if (count == 0) {
        return false;
    }
    if (event.key() == Qt::Key_F1 && event.modifiers() == Qt::ShiftModifier) {
        ShowStepTip(GraphStep, std::nullopt);
        return true;
    }
    const int page = std::max(1, count / 4);
    switch (event.key()) {
    case Qt::Key_Up:
        MoveGraphStep(GraphStep + 1);
        return true;
    case Qt::Key_Down:
        MoveGraphStep(GraphStep - 1);
        return true;
    case Qt::Key_PageUp:
        MoveGraphStep(GraphStep + page);
        return true;
    case Qt::Key_PageDown:
        MoveGraphStep(GraphStep - page);
        return true;
    case Qt::Key_Home:
        MoveGraphStep(0);
        return true;
    case Qt::Key_End:
        MoveGraphStep(count - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        OpenKeyPicker(GraphStep);
        return true;
    default:
        return false;
    }
}

void frmSettings::MoveGraphStep(int32_t Step) {
    const int count = graphReading_->StepCount();
    const int32_t step = std::clamp(Step, 0, std::max(0, count - 1));
    const bool moved = step != GraphStep;
    GraphStep = step;
    picGraph->SetFocusMark(StepBand(GraphStep,
                                    QSize(picGraph->InnerWidth(), picGraph->InnerHeight()),
                                    static_cast<uint8_t>(count)));
    if (moved) {
        AnnounceStep(*picGraph);
    }
}

void frmSettings::ShowStepTip(int32_t Step, std::optional<QPoint> At) {
    const int count = graphReading_->StepCount();
    if (count == 0) {
        QToolTip::hideText();
        return;
    }
    const QString range = graphReading_->StepRange(Step);
    const QString tip =
        graphReading_->StepText(Step) + (range.isEmpty() ? QString() : '\n' + range);
    // Gone once the pointer leaves the band, so that the next band shows its own.
    const QRect band = StepBand(Step, QSize(picGraph->InnerWidth(), picGraph->InnerHeight()),
                                static_cast<uint8_t>(count))
                           .translated(DrawingSurface::BorderWidth, DrawingSurface::BorderWidth);
    QToolTip::showText(At.value_or(picGraph->mapToGlobal(band.center())), tip, picGraph, band);
}

void frmSettings::tmrPollDevice_Timer() {
    polling_.PollDevice();
    DrawGraph();
}

void frmSettings::DrawGraph() {
    // A hundred times a second, mostly with only the level moved: only what changed is drawn.
    drawn_ = UpdateSettingsGraph(*picGraph, drawn_,
                                 {WorkSettings, WorkStepCount, polling_.ChannelLevel[ChannelIndex],
                                  polling_.ChannelDirection[ChannelIndex], joystickAxis_});
    graphPacer_.Show();
}

void frmSettings::picGraph_MouseDown(double Y) {
    if (!modSettings::KeyboardEnabled(WorkSettings.OutputMode)) {
        return;
    }
    OpenKeyPicker(StepAt(Y, picGraph->InnerHeight(), WorkStepCount));
}

void frmSettings::OpenKeyPicker(int32_t Section) {
    if (!modSettings::KeyboardEnabled(WorkSettings.OutputMode)) {
        return;
    }
    MoveGraphStep(Section);
    if (keyPicker_ == nullptr) {
        keyPicker_ = new frmKeyboard([this](int32_t section, uint8_t key,
                                            uint8_t operators) { setKey(section, key, operators); },
                                     this);
    }
    keyPicker_->setupKeyboard(Section, WorkSettings.Keys[Section],
                              WorkSettings.KeyOperators[Section]);
    keyPicker_->setAccessibleDescription(QStringLiteral("Channel %1, step %2 of %3")
                                             .arg(ChannelIndex + 1)
                                             .arg(Section + 1)
                                             .arg(WorkStepCount));
    keyPicker_->exec();
    // A picker ended by its close box is gone now, not at some later pass of the event loop.
    if (keyPicker_ != nullptr) {
        QCoreApplication::sendPostedEvents(keyPicker_, QEvent::DeferredDelete);
    }
}

void frmSettings::setKey(int32_t Section, uint8_t Key, uint8_t KeyOperators) {
    WorkSettings.Keys[Section] = Key;
    // A step without a key has no modifiers either.
    if (Key == 0) {
        KeyOperators = 0;
    }
    WorkSettings.KeyOperators[Section] = KeyOperators;
}

} // namespace tarvex
