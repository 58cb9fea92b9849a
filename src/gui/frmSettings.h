// The settings window of one channel. It edits a working copy of the channel's record; OK
// hands the copy to the configuration's edits, Cancel drops it. While it is shown, its own
// timer polls the device and redraws its graph.
#pragma once

#include "app/configuration_edits.h"
#include "device/modDevicePolling.h"
#include "gui/drawing_surface.h"
#include "gui/frame_pacer.h"
#include "gui/graph_reading.h"
#include "gui/settings_graph.h"
#include "model/modSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace tarvex {

class frmKeyboard;

class frmSettings final : public QDialog {
    Q_OBJECT
public:
    // mainWindow gives the caption and the icon; screenHeight, the height of the screen's
    // available area (by default the one of the screen mainWindow is on), decides at creation
    // whether the window must be shortened to fit.
    frmSettings(const modSettings& settings, ConfigurationEdits& edits, modDevicePolling& polling,
                QWidget* mainWindow, std::optional<int> screenHeight = std::nullopt);

    // Loads channel Index (0..5) into the window without showing it.
    void LoadForm(int16_t Index);
    // The key picker's answer for step Section.
    void setKey(int32_t Section, uint8_t Key, uint8_t KeyOperators);

    // The height of the window's title bar and borders, as far as it is known.
    int DecorationHeight();

    int32_t ChannelIndex = 0;
    ChannelSettings WorkSettings{};
    uint8_t WorkStepCount = 0;
    // The step the graph's keyboard focus is on, step 0 at the bottom.
    int32_t GraphStep = 0;

    DrawingSurface* picGraph;
    QGroupBox* Frame1;
    QGroupBox* Frame2;
    std::array<QCheckBox*, 2> chkEnabled{};
    QLabel* lblSteps;
    QComboBox* listSteps;
    QLabel* lblHysteresis;
    QComboBox* listHysteresis;
    QLabel* lblPreload;
    QComboBox* listPreload;
    QLabel* lblRepeat;
    QComboBox* listRepeat;
    QLabel* lblPeriodic;
    QComboBox* listPeriodic;
    QLabel* lblJoystick;
    QComboBox* listJoystick;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QTimer tmrPollDevice;
    // Where the frames scroll on a screen so short that the buttons would cover them; none
    // where they fit.
    QScrollArea* FramesArea = nullptr;

    // The key picker while it exists: from the first press on the graph until its close box.
    QPointer<frmKeyboard> KeyPicker() const { return keyPicker_; }

    void cmdOK_Click();
    void cmdCancel_Click();
    void tmrPollDevice_Timer();
    void picGraph_MouseDown(double Y);

protected:
    // A close request is refused and runs OK.
    void closeEvent(QCloseEvent* event) override;
    // Escape cancels, as the Cancel button does.
    void reject() override;
    // The graph's keys.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void fitToScreen(int screenHeight);
    void scrollFrames();
    // Enables each option control that the current values make meaningful.
    void ShowEnabledStates();

    void chkEnabled_Click();
    void listSteps_Click();
    void listHysteresis_Click();
    void listRepeat_Click();
    void listPeriodic_Click();
    void listPreload_Click();
    void listJoystick_Click();

    bool GraphKey(const QKeyEvent& event);
    // Moves the graph's focus to the step, kept within the steps there are.
    void MoveGraphStep(int32_t Step);
    // The step's key in the picker, as a press on its band gives it.
    void OpenKeyPicker(int32_t Section);
    // The step's tooltip, at At (global) or else in the middle of its band: its number, key
    // and levels.
    void ShowStepTip(int32_t Step, std::optional<QPoint> At);

    void AddJoystickAxis(uint8_t Usage, const QString& AxisName);
    void SelectJoystickAxis(uint8_t Usage);
    void DrawGraph();

    const modSettings& settings_;
    ConfigurationEdits& edits_;
    modDevicePolling& polling_;
    QWidget* mainWindow_;
    QPointer<frmKeyboard> keyPicker_;
    std::unique_ptr<GraphReading> graphReading_;
    // What the graph shows; none before its first drawing.
    std::optional<DrawnSettingsGraph> drawn_;
    // The chosen axis's name, as the list shows it: asking the list at every tick costs more
    // than the graph's drawing.
    QString joystickAxis_;
    FramePacer graphPacer_{this};
};

} // namespace tarvex
