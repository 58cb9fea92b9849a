#include "gui/frmmain.h"

#include "app/startup.h"
#include "app/startup_sequence.h"
#include "gui/accessible_choice.h"
#include "gui/accessible_graph.h"
#include "gui/focus_button.h"
#include "gui/frmAbout.h"
#include "gui/frmSettings.h"
#include "gui/graph_reading.h"
#include "gui/graphs.h"
#include "gui/level_words.h"
#include "gui/placement.h"
#include "gui/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QStyle>

#include <algorithm>
#include <string>
#include <utility>

namespace tarvex {

namespace {

constexpr int ClientWidth = 8040;
constexpr int ClientHeight = 5415;
constexpr int GraphTop = 360;
constexpr int GraphHeight = 3975;
constexpr int SettingsTop = 4440;
constexpr int StatusTop = 5040;
// Pixels of the screen left free below a main window shortened to fit.
constexpr int ShortScreenMargin = 30;

} // namespace

frmmain::frmmain(VendorApi& library, DeviceLocks& locks, FileSystem& fileSystem,
                 const StopRequest& stop, std::function<void()> endProgram,
                 RelaunchFunction relaunch)
    : core_(library, locks, *this, fileSystem, stop), stop_(stop),
      endProgram_(std::move(endProgram)), relaunch_(std::move(relaunch)),
      view_(core_.Polling,
            [this](const std::string& text) { lblStatus->setText(QString::fromStdString(text)); }) {
    setWindowTitle(MainCaption);
    setWindowIcon(QIcon(QStringLiteral(":/tarvex/tarvex.png")));
    // A fixed single border without a maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* client = new QWidget(this);
    client->setFixedSize(TwipSize(ClientWidth, ClientHeight));
    setCentralWidget(client);
    createControls(client);
    createMenus();
    createEditActions();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    tmrPollDevice.setInterval(PollInterval);
    tmrWaitForDevice.setInterval(SearchInterval);
    connect(&tmrPollDevice, &QTimer::timeout, this, [this] { tmrPollDevice_Timer(); });
    connect(&tmrWaitForDevice, &QTimer::timeout, this, [this] { tmrWaitForDevice_Timer(); });
    tmrPollDevice.start();
    tmrWaitForDevice.start();
}

frmmain::~frmmain() = default;

namespace {

// A channel's graph as a screen reader reads it: the level it shows, with the step.
class ChannelReading final : public GraphReading {
public:
    // Keeps references, not copies, so each query answers from the window's current state. The
    // settings, the shown_ entry and the ranges must therefore outlive the reading.
    ChannelReading(const modSettings& settings, const std::optional<ChannelGraphInput>& shown,
                   const LevelRanges& ranges, int channel)
        : settings_(settings), shown_(shown), ranges_(ranges), channel_(channel) {}

    // Zero also stands for nothing drawn; LevelText tells the two cases apart.
    int Level() const override { return shown_ ? shown_->level : 0; }
    QString LevelText() const override {
        return shown_ ? LevelWords(shown_->level, shown_->direction, settings_.Channels[channel_])
                      : QStringLiteral("No level");
    }
    // Needs a drawn level and a recorded range. showViewing resets the ranges without touching
    // shown_, so a level can be present while there is no lowest or highest value to report yet.
    QString Tip() const override {
        return shown_ && ranges_.Seen()
                   ? ChannelTip(shown_->level, shown_->direction, settings_.Channels[channel_],
                                ranges_.Lowest(channel_), ranges_.Highest(channel_))
                   : QStringLiteral("No level");
    }

private:
    const modSettings& settings_;
    const std::optional<ChannelGraphInput>& shown_;
    const LevelRanges& ranges_;
    int channel_;
};

} // namespace

void frmmain::createControls(QWidget* client) {
    InstallAccessibleGraphs();
    InstallAccessibleChoices();
    for (int i = 0; i < ChannelCount; ++i) {
        const int left = 120 + 1320 * i;
        lblChannel[i] = new QLabel(QStringLiteral("Channel %1").arg(i + 1), client);
        lblChannel[i]->setGeometry(TwipRect(left, 120, 1215, 255));
        lblChannel[i]->setAlignment(Qt::AlignCenter);

        picGraph[i] = new DrawingSurface(client);
        picGraph[i]->setGeometry(TwipRect(left, GraphTop, 1215, GraphHeight));
        graphsPacer_.Add(*picGraph[i]);
        readings_[i] =
            std::make_unique<ChannelReading>(core_.Settings, shown_[i], view_.Ranges(), i);
        picGraph[i]->SetReading(readings_[i].get());
        picGraph[i]->setAccessibleName(lblChannel[i]->text());

        cmdSettings[i] = new FocusButton(QStringLiteral("Settings"), client);
        cmdSettings[i]->setGeometry(TwipRect(left, SettingsTop, 1215, 495));
        // Six buttons say "Settings"; a screen reader says whose.
        cmdSettings[i]->setAccessibleName(QStringLiteral("Channel %1 settings").arg(i + 1));
        connect(cmdSettings[i], &QPushButton::clicked, this, [this, i] { cmdSettings_Click(i); });
        picGraph[i]->installEventFilter(this);
        cmdSettings[i]->installEventFilter(this);
    }
    for (int i = 1; i < ChannelCount; ++i) {
        setTabOrder(cmdSettings[i - 1], cmdSettings[i]);
    }

    picStatus = new QWidget(client);
    picStatus->setGeometry(TwipRect(0, StatusTop, ClientWidth, 375));

    lblStatus = new QLabel(QStringLiteral("Status"), picStatus);
    lblStatus->setGeometry(TwipRect(15, 15, 6360, 375));
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    LineStatusDivider = new QFrame(picStatus);
    LineStatusDivider->setGeometry(Px(6480), Px(35), 1, Px(335) - Px(35));
    LineStatusDivider->setAutoFillBackground(true);
    LineStatusDivider->setBackgroundRole(QPalette::Dark);

    chkID[0] = new QCheckBox(picStatus);
    chkID[0]->setGeometry(TwipRect(6600, 60, 255, 255));
    chkID[0]->setChecked(true);
    lblBoardID = new QLabel(QStringLiteral("Device 1"), picStatus);
    lblBoardID->setGeometry(TwipRect(6840, 75, 735, 255));
    lblBoardID->setAlignment(Qt::AlignCenter);
    chkID[1] = new QCheckBox(picStatus);
    chkID[1]->setGeometry(TwipRect(7680, 75, 255, 255));
    // The boxes have no captions of their own; the label beside them names only the first.
    chkID[0]->setAccessibleName(QStringLiteral("Device 1"));
    chkID[1]->setAccessibleName(QStringLiteral("Device 2"));
    for (int i = 0; i < 2; ++i) {
        // Runs on every change of the box, by the user or by the program.
        connect(chkID[i], &QCheckBox::toggled, this, [this, i] { chkID_Click(i); });
    }
}

void frmmain::createMenus() {
    auto action = [this](QMenu* menu, const QString& caption, auto handler,
                         const QKeySequence& shortcut = {}) {
        QAction* item = menu->addAction(caption);
        item->setShortcut(shortcut);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuNew = action(
        mnuFile, QStringLiteral("&New"), [this] { mnuNew_Click(); },
        QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFile->addSeparator();
    mnuOpen = action(
        mnuFile, QStringLiteral("&Open"), [this] { mnuOpen_Click(); },
        QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuSave = action(
        mnuFile, QStringLiteral("&Save"), [this] { mnuSave_Click(); },
        QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFile->addSeparator();
    mnuRead = action(
        mnuFile, QStringLiteral("&Read from Tarvex"), [this] { mnuRead_Click(); },
        QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuWrite = action(
        mnuFile, QStringLiteral("&Write to Tarvex"), [this] { mnuWrite_Click(); },
        QKeySequence(Qt::CTRL | Qt::Key_W));
    mnuFile->addSeparator();
    mnuExit = action(mnuFile, QStringLiteral("E&xit"), [this] { mnuExit_Click(); });

    mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    for (int i = 0; i < 2; ++i) {
        mnuDevice[i] = action(mnuOptions, QStringLiteral("Device &%1").arg(i + 1),
                              [this, i] { mnuDevice_Click(i); });
        mnuDevice[i]->setCheckable(true);
    }
    mnuDevice[0]->setChecked(true);
    mnuOptions->addSeparator();
    mnuSuppress = mnuOptions->addMenu(QStringLiteral("&Delay keystrokes at power on"));
    for (int n = 0; n <= MaxPowerOnDelay; ++n) {
        const QString caption = QString::fromStdString(PowerOnDelayText(static_cast<uint8_t>(n)));
        mnuSupressItem[n] = action(mnuSuppress, caption, [this, n] { mnuSupressItem_Click(n); });
        mnuSupressItem[n]->setCheckable(true);
    }
    mnuSupressItem[0]->setChecked(true);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuAbout = action(mnuHelp, QStringLiteral("&About"), [this] { mnuAbout_Click(); });
}

bool frmmain::Form_Load(const ProgramArguments& arguments) {
    // The system's handle of the window, as the relaunch's owner.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (relaunch_ && relaunch_(arguments, reinterpret_cast<void*>(winId()))) {
        tmrPollDevice.stop();
        tmrWaitForDevice.stop();
        return false;
    }
    auto& polling = core_.Polling;
    auto& device = core_.Device;
    const int32_t found = ProbeDevices(device);
    const auto endWithoutDevice = [&] {
        DoEvents();
        ShowMessage({NoDeviceEndMessage(ReadDeviceFindings(device)), AppTitle, MessageButtons::Ok,
                     MessageIcon::Exclamation});
        tmrPollDevice.stop();
        tmrWaitForDevice.stop();
        return false;
    };
    if (!StartupGoesOn(found, arguments.file.has_value())) {
        return endWithoutDevice();
    }

    mnuNew_Click();
    // A file that does not open has been told of by Open; the start-up goes on as without it.
    const bool fileOpen = arguments.file && openFile(*arguments.file);
    if (!StartupGoesOn(found, fileOpen)) {
        return endWithoutDevice();
    }
    polling.CloseMainConnection();
    ClearGraphs();
    polling.ClaimAllDevices();
    lblStatus->setText(SearchingForDevice);
    tmrWaitForDevice.start();

    if (const auto warning = StartupWarning(found, ReadDeviceFindings(device))) {
        ShowMessage({*warning, AppTitle, MessageButtons::Ok, MessageIcon::Exclamation});
    }
    if (RunsFromDistributionDisc(CurrentVolumeLabel())) {
        ShowMessage(
            {DistributionDiscWarning(), AppTitle, MessageButtons::Ok, MessageIcon::Exclamation});
    }
    return true;
}

void frmmain::showEvent(QShowEvent* event) {
    // The focused Settings button shows its focus from the start, not only after a Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
    // Here the window exists, with its style, frame and screen, and is not yet on the screen.
    if (!event->spontaneous()) {
        // Spontaneous show events come from the window system, for example on restoring a
        // minimized window. They skip this block, so the window does not jump back after the user
        // has moved it.
        const QRect available = AvailableArea(*this);
        FitToScreen(available.height());
        // Shortened to the screen, it fits only from the top of the area: where the system
        // would put it, its bottom could be off the screen.
        if (centralWidget()->height() < Px(ClientHeight) && !testAttribute(Qt::WA_Moved)) {
            const QMargins frame = ExpectedFrame(*this);
            const int outerWidth = frame.left() + width() + frame.right();
            // Centres the window including its frame: with an area 1366 pixels wide and an outer
            // width of 546, it starts (1366 - 546) / 2 = 410 pixels from the area's left edge. A
            // position set explicitly earlier is kept, which the WA_Moved test ensures.
            move(available.left() + (available.width() - outerWidth) / 2, available.top());
        }
    }
    QMainWindow::showEvent(event);
}

void frmmain::FitToScreen(int availableHeight) {
    QWidget* client = centralWidget();
    layout()->activate();
    const QMargins frame = ExpectedFrame(*this);
    const int outer = frame.top() + frame.bottom() + height() - client->height() + Px(ClientHeight);
    // A window too tall for the screen leaves room below it, as the settings window does: a
    // system may draw a frame a few pixels larger than it tells (Wine does). Half the graph's
    // height is the most it gives up: below that it would say too little.
    const int excess =
        outer > availableHeight
            ? std::min(outer - (availableHeight - ShortScreenMargin), Px(GraphHeight) / 2)
            : 0;
    client->setFixedSize(Px(ClientWidth), Px(ClientHeight) - excess);
    for (int i = 0; i < ChannelCount; ++i) {
        picGraph[i]->resize(picGraph[i]->width(), Px(GraphHeight) - excess);
        cmdSettings[i]->move(cmdSettings[i]->x(), Px(SettingsTop) - excess);
    }
    picStatus->move(0, Px(StatusTop) - excess);
    layout()->activate();
}

void frmmain::closeEvent(QCloseEvent* event) {
    // The event is refused so that the toolkit does not hide the window by itself; mnuExit_Click
    // decides whether the program ends, now or after a running transfer.
    event->ignore();
    mnuExit_Click();
}

void frmmain::cmdSettings_Click(int Index) {
    if (settings_ == nullptr) {
        settings_ = new frmSettings(core_.Settings, core_.Changes, core_.Polling, this);
    }
    settings_->LoadForm(static_cast<int16_t>(Index));
    // While the settings window is open, its tick polls the device and draws both windows'
    // graphs: one poll and one pass of the event loop a tick instead of two.
    tmrPollDevice.stop();
    settings_->exec();
    tmrPollDevice.start();
    updateEditActions();
}

void frmmain::mnuNew_Click() {
    core_.Command.New();
    // New, Open and Read are followed by this refresh, as they can change what there is to undo.
    // Save and Write do without it.
    updateEditActions();
}

void frmmain::mnuOpen_Click() {
    core_.Command.Open();
    updateEditActions();
}

bool frmmain::openFile(const std::string& path) {
    const bool loaded = core_.Command.Open(path);
    updateEditActions();
    return loaded;
}

void frmmain::mnuSave_Click() {
    core_.Command.Save();
}

void frmmain::mnuRead_Click() {
    core_.Command.Read();
    updateEditActions();
}

void frmmain::mnuWrite_Click() {
    core_.Command.Write();
}

void frmmain::mnuExit_Click() {
    if (core_.Command.Busy()) {
        // The transfer stops before its next exchange, and its end brings the exit back here.
        // No poll may come in between: on a slow device it would hold the end up.
        exitDeferred_ = true;
        core_.Command.InterruptTransfer();
        pollHeldForExit_ = true;
        tmrPollDevice.stop();
        return;
    }
    if (stop_.Requested() ? core_.Command.End() : core_.Command.Exit()) {
        tmrPollDevice.stop();
        tmrWaitForDevice.stop();
        endProgram_();
    } else if (std::exchange(pollHeldForExit_, false)) {
        tmrPollDevice.start();
    }
}

void frmmain::exitAfterTransfer() {
    // Before the exit's own question: a write cut short leaves the device in a state the user
    // must know of. A stop from outside asks and tells nothing.
    if (!stop_.Requested()) {
        if (const std::string notice = core_.Command.InterruptionNotice(); !notice.empty()) {
            ShowMessage({notice, MainCaption, MessageButtons::Ok, MessageIcon::Exclamation});
        }
    }
    mnuExit_Click();
}

void frmmain::StopRequested() {
    // The only modal window a transfer shows is its closing message; closed, the transfer
    // ends and its end brings the exit.
    if (core_.Command.Busy()) {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    }
    // If the transfer is still busy, this just sets exitDeferred_, and the exit follows at the
    // transfer's end.
    mnuExit_Click();
}

void frmmain::mnuDevice_Click(int Index) {
    // Emits toggled only if the box was clear, so choosing the device already selected does not
    // run chkID_Click and leaves the connection alone.
    chkID[Index]->setChecked(true);
    // Choosing an item toggles its mark by itself; the boxes decide the marks.
    mnuDevice[Index]->setChecked(chkID[Index]->isChecked());
}

void frmmain::chkID_Click(int Index) {
    auto& polling = core_.Polling;
    chkID[1 - Index]->setChecked(!chkID[Index]->isChecked());
    for (int i = 0; i < 2; ++i) {
        mnuDevice[i]->setChecked(chkID[i]->isChecked());
    }
    polling.SelectDevice(chkID[1]->isChecked() ? 1 : 0);
    lblBoardID->setText(QString::fromStdString("Device " + DeviceNumber(polling.SelectedDevice())));
    if (polling.CloseMainConnection()) {
        ClearGraphs();
        StartDeviceSearch();
    }
}

void frmmain::mnuSupressItem_Click(int Index) {
    if (core_.Changes.SetPowerOnDelay(static_cast<uint8_t>(Index))) {
        updateEditActions();
    }
    // Choosing an item toggles its tick by itself; the delay decides the ticks.
    setSupressMenu();
}

void frmmain::mnuAbout_Click() {
    if (about_ == nullptr) {
        about_ = new frmAbout(this);
    }
    about_->exec();
}

void frmmain::tmrPollDevice_Timer() {
    core_.Polling.PollDevice();
}

void frmmain::tmrWaitForDevice_Timer() {
    auto& polling = core_.Polling;
    if (!view_.Find(false)) {
        return;
    }
    tmrWaitForDevice.stop();
    chkID[polling.SelectedDevice()]->setChecked(true);
    showViewing();
}

void frmmain::showViewing() {
    lblBoardID->setText(
        QString::fromStdString("Device " + DeviceNumber(core_.Polling.SelectedDevice())));
    view_.View();
}

} // namespace tarvex
