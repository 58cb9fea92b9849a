// The main window: six channel graphs with their Settings buttons, the status strip, the
// menus and the two timers that drive the device link. It is the core's window side.
#pragma once

#include "app/configurator.h"
#include "app/live_view.h"
#include "app/program_arguments.h"
#include "app/ui_seams.h"
#include "device/vendor_api.h"
#include "files/file_system.h"
#include "gui/drawing_surface.h"
#include "gui/frame_pacer.h"
#include "gui/graph_reading.h"
#include "gui/graphs.h"
#include "model/vocabulary.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvex {

class frmStatus;
class frmAbout;
class frmSettings;

class frmmain final : public QMainWindow, public UiSeams {
    Q_OBJECT
public:
    // Starts a copy of the program with administrator rights where the system needs one; true
    // when it was started and this copy must end. arguments: the program's; owner: the main
    // window's native handle.
    using RelaunchFunction = std::function<bool(const ProgramArguments& arguments, void* owner)>;

    // endProgram ends the process at once; relaunch is the start-up's elevated relaunch, none
    // on a system without one. Tests pass their own of both. stop: the requests to end
    // that come from outside the program.
    frmmain(VendorApi& library, DeviceLocks& locks, FileSystem& fileSystem, const StopRequest& stop,
            std::function<void()> endProgram, RelaunchFunction relaunch = {});
    ~frmmain() override;

    // The start-up; false when the program ended in it and the window must not be shown.
    // arguments: the command line's. Its file is opened after New; once it is open, the
    // program goes on without a device, searching for one.
    bool Form_Load(const ProgramArguments& arguments = {});

    // Fits the window, frame included, into a screen area of that height: on a screen too
    // short for it, the graphs give up the height that is missing, down to half their own,
    // and the Settings buttons and the status strip move up by it. Where it fits, everything
    // stays where it belongs.
    void FitToScreen(int availableHeight);

    Configurator& Core() { return core_; }

    // The stop request was made: the program ends without questions, once a running
    // transfer has stopped at its next exchange; edits in memory are not saved.
    void StopRequested();

    std::array<QLabel*, ChannelCount> lblChannel{};
    std::array<DrawingSurface*, ChannelCount> picGraph{};
    std::array<QPushButton*, ChannelCount> cmdSettings{};
    QWidget* picStatus = nullptr;
    QLabel* lblStatus = nullptr;
    QFrame* LineStatusDivider = nullptr;
    std::array<QCheckBox*, 2> chkID{};
    QLabel* lblBoardID = nullptr;
    QTimer tmrPollDevice;
    QTimer tmrWaitForDevice;

    QMenu* mnuFile = nullptr;
    QAction* mnuNew = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuRead = nullptr;
    QAction* mnuWrite = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuOptions = nullptr;
    std::array<QAction*, 2> mnuDevice{};
    QMenu* mnuSuppress = nullptr;
    std::array<QAction*, MaxPowerOnDelay + 1> mnuSupressItem{};
    QMenu* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;

    // Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z, in this window only: the settings window's Cancel
    // already takes its edits back. Their texts name the change; the channels' context menus
    // hold them too.
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;

    // The status window of the transfer that runs, if any.
    QPointer<frmStatus> StatusWindow() const { return status_; }

    // The settings window, once a Settings button has made it.
    frmSettings* SettingsWindow() const { return settings_; }

    void cmdSettings_Click(int Index);
    void mnuNew_Click();
    void mnuOpen_Click();
    void mnuSave_Click();
    void mnuRead_Click();
    void mnuWrite_Click();
    void mnuExit_Click();
    void mnuDevice_Click(int Index);
    void chkID_Click(int Index);
    void mnuSupressItem_Click(int Index);
    void mnuAbout_Click();
    void tmrPollDevice_Timer();
    void tmrWaitForDevice_Timer();
    void UndoChange();
    void RedoChange();

    // The core's seams.
    MessageAnswer ShowMessage(const MessageRequest& request) override;
    void DoEvents() override;
    void ShowStatusWindow() override;
    void SetStatus(const TransferProgress& progress, const std::string& text) override;
    void CloseStatusWindow() override;
    // The windows show an outcome by its message box alone.
    void TransferEnded(const TransferOutcome&) override {}
    void ClearGraphs() override;
    void DrawGraphs() override;
    void StartDeviceSearch() override;
    std::optional<std::string> GetSaveFileName(const FileDialogRequest& request) override;
    std::optional<std::string> GetOpenFileName(const FileDialogRequest& request) override;
    void BusyChanged(bool busy) override;
    void HideMainWindow() override;
    void setSupressMenu() override;

protected:
    // Form_QueryUnload: the close box runs the exit sequence and never closes by itself.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The channels' context menus and the graphs' tooltips.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls(QWidget* client);
    void createMenus();
    void showViewing();
    // File > Open for a file given on the command line; true when it was loaded.
    bool openFile(const std::string& path);
    // The exit asked while a transfer ran, once it has stopped: what it interrupted, then the
    // exit sequence.
    void exitAfterTransfer();
    void createEditActions();
    // The undo and redo items name the changes they would take back and make again.
    void updateEditActions();
    // Copy, paste and reset of channel Index, and undo and redo, at the global position at.
    void showChannelMenu(int Index, const QPoint& at, bool byKeyboard);
    // Graph Index's tooltip at the global position at, kept up with the level while shown.
    void showGraphTip(int Index, const QPoint& at);
    void refreshGraphTip(std::chrono::steady_clock::time_point now);
    std::optional<std::string> fileDialog(const FileDialogRequest& request, bool save);

    Configurator core_;
    const StopRequest& stop_;
    std::function<void()> endProgram_;
    RelaunchFunction relaunch_;
    QPointer<frmStatus> status_;
    frmAbout* about_ = nullptr;
    frmSettings* settings_ = nullptr;
    // What each graph shows now, and on which of its surface's images; a graph whose inputs
    // are unchanged is already right.
    std::array<std::optional<ChannelGraphInput>, ChannelCount> shown_{};
    std::array<uint64_t, ChannelCount> shownOn_{};
    // What a screen reader reads of each graph.
    std::array<std::unique_ptr<GraphReading>, ChannelCount> readings_;
    FramePacer graphsPacer_{this};
    // Where the focus was when a transfer began.
    QPointer<QWidget> focusBeforeBusy_;
    // A close request that came while a transfer ran; honoured when it has stopped.
    bool exitDeferred_ = false;
    // The poll timer was stopped for that exit; it runs again should the exit not end the
    // program.
    bool pollHeldForExit_ = false;
    // The device viewed, its status and the range of each channel's levels since it was
    // opened.
    LiveView view_;
    // The graph whose tooltip was shown last, where, and what it says.
    int tipGraph_ = -1;
    QPoint tipAt_;
    QString tipText_;
    std::chrono::steady_clock::time_point tipShown_{};
};

} // namespace tarvex
