// The settings window, opened from the main window's Settings buttons over a simulated device.
#include "fakes/fake_ui.h"
#include "frmmain_fixture.h"
#include "gui/frmKeyboard.h"
#include "gui/frmSettings.h"
#include "gui/settings_graph.h"
#include "qt_test_main.h"
#include "window_checks.h"

#include <QAccessible>
#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>

namespace tarvex {
namespace {

using namespace tarvex::testing;

// Drives the settings window by clicks, key presses and direct calls, then checks its working
// copy, the stored channels, the live thresholds and the drawn pixels. Cases that need a main
// window build a Started program and pass their checks to WithSettings, which runs them from a
// timer inside the window's modal loop. Key picker cases nest a second timer in the same way
// through WithPicker. Cases about size, locale and centring create the window directly over a
// Standalone. A check that fails inside a lambda returns from that lambda alone, so WithSettings
// has to close the window itself.
constexpr uint8_t Directional = 6;
constexpr QRgb LevelColour = qRgb(0, 200, 0);
constexpr QRgb MainLevelColour = qRgb(0, 255, 0);

// The main window started, device 1 found and the defaults loaded.
struct Started : Program {
    // The flag is cleared last, after the start and the first tick, so a test that later finds it
    // set knows that something after the start set it.
    Started() : Program(Devices(true, false)) {
        start();
        waitTick();
        core.Settings.ConfigChanged = false;
    }
    // A reference into the stored settings, not a copy. Tests write starting values through it
    // before the window opens and read what OK stored through it afterwards.
    std::array<ChannelSettings, 6>& channels = core.Settings.Channels;
};

// Writes the stored settings directly, past the window's own checks, so a test can set up two
// channels that claim the same axis. ConfigChanged stays as it was.
void SetOutput(ChannelSettings& channel, uint8_t outputMode, uint8_t axis) {
    // The modes are codes, not one bit per output: 0 is keyboard only, 1 joystick only, 2 neither
    // and 3 both. Unticking the keyboard box therefore turns 0 into 2, and ticking the joystick
    // box after that gives 1.
    channel.OutputMode = outputMode;
    channel.JoystickAxis = axis;
}

// The settings window's surroundings without a main window, for creating it directly.
struct Standalone {
    // The order of these members matters, because the later ones are built from references to the
    // earlier ones and are destroyed first. A window built over them has to be declared after the
    // whole struct, so that it goes before anything it refers to.
    modSettings settings;
    UndoHistory history{settings};
    ConfigurationEdits edits{settings, history};
    fakes::SimVendor vendor;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    fakes::FakeUi ui;
    modDevicePolling polling{device, ui};
    QWidget main;
};

// Presses Settings button `index` and runs whileOpen inside the modal settings window. A
// window that whileOpen leaves shown is cancelled, so that a failing check cannot hang the
// test; the answer says whether that happened.
bool WithSettings(Program& program, int index, const std::function<void(frmSettings&)>& whileOpen) {
    // Stays false when whileOpen closes the window itself, by OK, Cancel, Escape or the close box.
    // A failed check inside whileOpen skips the closing click at its end, which leaves the window
    // visible and makes the answer false.
    bool leftOpen = false;
    // Fires inside the modal loop; dies with this call if that loop never ran.
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        frmSettings& window = *program.window.SettingsWindow();
        whileOpen(window);
        if (window.isVisible()) {
            leftOpen = true;
            // Cancel and not close(), because the close box keeps the edits as OK does. Cancelling
            // leaves the stored channel as it was.
            window.cmdCancel_Click();
        }
    });
    // Armed before the click, because click() does not return until the modal window has closed.
    // With no delay it fires as soon as that window's event loop runs.
    inside.start(0);
    program.window.cmdSettings[index]->click();
    return !leftOpen;
}

// Runs trigger, and inPicker inside the key picker that it opens; a picker left open is closed
// by its close box. The answer says whether a picker opened at all.
bool WithPicker(frmSettings& window, const std::function<void()>& trigger,
                const std::function<void(frmKeyboard&)>& inPicker) {
    bool opened = false;
    // Fires inside the picker's modal loop; dies with this call when no picker opened.
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        frmKeyboard* picker = window.KeyPicker();
        // A picker that exists is not proof that it opened: after a key click it is kept hidden
        // for the next use, so its visibility has to be checked as well.
        opened = picker != nullptr && picker->isVisible();
        if (opened) {
            inPicker(*picker);
            if (picker->isVisible()) {
                // Closing leaves the step's key and modifiers as they were, so a test that only
                // looks at the picker changes nothing. It also ends this picker, and the next
                // press makes a new one.
                picker->close();
            }
        }
    });
    // Armed before trigger for the same reason as in WithSettings: if a picker opens, trigger
    // blocks in its modal loop, and this timer is what gets it out again.
    inside.start(0);
    trigger();
    return opened;
}

// Presses the graph y pixels below the top of its inner area.
bool PressGraph(frmSettings& window, int y, const std::function<void(frmKeyboard&)>& inPicker) {
    return WithPicker(
        window,
        [&] {
            // Mouse positions count from the widget's outer corner, so the border is added to y.
            // With 541 inner rows in a height of 545 the border is 2 pixels, and the bottom inner
            // row, 540, is widget row 542.
            QTest::mouseClick(window.picGraph, Qt::LeftButton, {},
                              QPoint(50, y + DrawingSurface::BorderWidth));
        },
        inPicker);
}

// Presses a key on the graph.
bool PressGraphKey(frmSettings& window, Qt::Key key,
                   const std::function<void(frmKeyboard&)>& inPicker) {
    // The key is sent to the graph directly, so it arrives whether or not the graph has the focus.
    return WithPicker(
        window, [&] { QTest::keyClick(window.picGraph, key); }, inPicker);
}

// The graph as its window shows it now, border and all.
QImage Shown(DrawingSurface& graph) {
    // grab() paints the widget itself, so the picture includes the border and whatever is painted
    // over the drawing. The fixed format makes two pictures comparable and gives opaque pixels
    // that can be matched against QColor::rgb().
    return graph.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool Enabled(std::initializer_list<QWidget*> controls) {
    return std::all_of(controls.begin(), controls.end(), [](QWidget* c) { return c->isEnabled(); });
}

// Not the opposite of Enabled: for a mixture of enabled and disabled controls both answers are
// false, so either check fails on a single wrong control.
bool Disabled(std::initializer_list<QWidget*> controls) {
    return std::none_of(controls.begin(), controls.end(),
                        [](QWidget* c) { return c->isEnabled(); });
}

QStringList Entries(const QComboBox& list) {
    QStringList entries;
    for (int i = 0; i < list.count(); ++i) {
        entries.append(list.itemText(i));
    }
    return entries;
}

// Turns the mouse wheel over target by steps notches, positive towards the user (the next
// entry of a list).
void Wheel(QWidget* target, int steps) {
    // The event needs a local and a global position; both are the middle of the target.
    const QPointF at = QRectF(target->rect()).center();
    for (int i = 0; i < std::abs(steps); ++i) {
        // One event per notch, each of 120 units, the usual size of a wheel notch in Qt. The sign
        // is turned round because a negative angle means towards the user: 2 steps become two
        // events of -120. Sent straight to the target, they arrive even when it lacks the focus.
        QWheelEvent event(at, QPointF(target->mapToGlobal(at.toPoint())), QPoint(),
                          QPoint(0, steps > 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
}

enum class Edit { None, OutputMode, Axis, Steps };

// The height of a screen on which the settings window, frame included, is `excess` pixels
// taller than the rule allows.
int ScreenHeightFor(Standalone& core, int excess) {
    // The probe is given a screen so high that it keeps its full size. That height plus the
    // decoration and the 30 spare pixels is the lowest screen that still fits it. For a height of
    // 561 and a decoration of d the sum is 591 + d, so an excess of 39 gives 552 + d and leaves a
    // window 522 high.
    frmSettings probe(core.settings, core.edits, core.polling, &core.main, 10000);
    return probe.height() + probe.DecorationHeight() + 30 - excess;
}

// The window opened on channel 1 over its owner, shown and active: what NotShownWhenFocused
// finds in it.
QStringList NotShownWhenFocused(frmSettings& window, QWidget& main) {
    // Uses show(), not the modal call, so control comes straight back and no timer is needed. The
    // owner is shown first and the channel loaded before the window appears.
    main.show();
    window.LoadForm(0);
    window.show();
    if (!QTest::qWaitForWindowActive(&window)) {
        // Callers compare the result with an empty list, so returning the reason as an entry fails
        // the test and prints why.
        return {QStringLiteral("the window never became active")};
    }
    // The qualification is needed: this function has the same name and hides the one brought in by
    // the using directive, so a plain call would look no further than this one.
    QStringList found = testing::NotShownWhenFocused(window);
    window.cmdCancel_Click();
    return found;
}

} // namespace

// Each private slot is a test that builds its own program or Standalone, so edits made in one do
// not reach the next. A slot ending in _data supplies the rows for the slot of the same name,
// which then runs once per row.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void controlsSitAtTheirPlacesWithTheirEntries() {
        Started program;
        // The button index counts from 0 and the title from 1, so index 2 opens Channel 3.
        QVERIFY(WithSettings(program, 2, [](frmSettings& w) {
            QCOMPARE(w.windowTitle(),
                     QStringLiteral("Tarvex Configuration Utility - Channel 3 Settings"));
            QVERIFY(w.isModal());
            QCOMPARE(QApplication::activeModalWidget(), &w);
            QCOMPARE(w.size(), QSize(369, 561));
            // Positions are relative to the parent, which is why controls in both frames start at
            // 8, 24. The outer numbers add up to the window's size: 240 + 121 + 8 is 369 across,
            // and 8 + 545 + 8 is 561 down.
            const std::pair<QWidget*, QRect> places[] = {
                {w.picGraph, {8, 8, 225, 545}},       {w.Frame1, {240, 8, 121, 329}},
                {w.chkEnabled[0], {8, 24, 81, 17}},   {w.lblSteps, {8, 48, 97, 17}},
                {w.listSteps, {8, 64, 97, 21}},       {w.lblHysteresis, {8, 104, 97, 17}},
                {w.listHysteresis, {8, 120, 97, 21}}, {w.lblPreload, {8, 160, 97, 17}},
                {w.listPreload, {8, 176, 97, 21}},    {w.lblRepeat, {8, 216, 97, 17}},
                {w.listRepeat, {8, 232, 97, 21}},     {w.lblPeriodic, {8, 272, 97, 17}},
                {w.listPeriodic, {8, 288, 97, 21}},   {w.Frame2, {240, 344, 121, 97}},
                {w.chkEnabled[1], {8, 24, 81, 17}},   {w.lblJoystick, {8, 48, 97, 17}},
                {w.listJoystick, {8, 64, 97, 21}},    {w.cmdOK, {248, 480, 97, 33}},
                {w.cmdCancel, {248, 520, 97, 33}},
            };
            for (const auto& [control, place] : places) {
                QCOMPARE(control->geometry(), place);
            }
            QCOMPARE(w.picGraph->InnerWidth(), 221);
            QCOMPARE(w.picGraph->InnerHeight(), 541);
            QCOMPARE(w.Frame1->title(), QStringLiteral("Keyboard"));
            QCOMPARE(w.Frame2->title(), QStringLiteral("Joystick"));
            QCOMPARE(w.lblPeriodic->text(), QStringLiteral("Periodic keystrokes"));
            QCOMPARE(Entries(*w.listSteps),
                     QStringList({"2", "4", "8", "16", "32", "Directional"}));
            QCOMPARE(Entries(*w.listHysteresis), QStringList({"Low", "Medium", "High"}));
            QCOMPARE(Entries(*w.listPreload), QStringList({"Off", "On"}));
            QCOMPARE(Entries(*w.listRepeat), QStringList({"Off", "On"}));
            QVERIFY(w.tmrPollDevice.isActive());
            QCOMPARE(w.tmrPollDevice.interval(), 10);
            w.cmdOK->click();
        }));
        // The window object outlives its closing, so its timer has to be stopped explicitly;
        // otherwise the hidden window would go on polling beside the main one.
        QVERIFY(!program.window.SettingsWindow()->tmrPollDevice.isActive());
    }

    // The periodic list is written with the decimal separator of the user's locale.
    void periodicEntriesFollowTheLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("English") << QLocale(QLocale::English) << "0.1 sec"
                                 << "10.0 sec";
        QTest::newRow("German") << QLocale(QLocale::German) << "0,1 sec"
                                << "10,0 sec";
    }
    void periodicEntriesFollowTheLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QString, first);
        QFETCH(QString, last);
        // A default-constructed QLocale takes the current default, so this remembers what to put
        // back.
        const QLocale before;
        QLocale::setDefault(locale);
        Standalone core;
        frmSettings window(core.settings, core.edits, core.polling, &core.main);
        // Restored before the first check, since a failing QCOMPARE returns at once and would
        // leave the changed locale to the tests that follow. The entries were written in the
        // constructor and keep their separator.
        QLocale::setDefault(before);
        // Disabled comes first, then a hundred entries a tenth of a second apart, so row n reads n
        // / 10 seconds: row 1 is 0.1 and row 100 is 10.0.
        QCOMPARE(window.listPeriodic->count(), 101);
        QCOMPARE(window.listPeriodic->itemText(0), QStringLiteral("Disabled"));
        QCOMPARE(window.listPeriodic->itemText(1), first);
        QCOMPARE(window.listPeriodic->itemText(100), last);
    }

    void anAxisTakenByAnotherJoystickChannelGivesWayToTheFirstFreeOne() {
        Started program;
        auto& channels = program.channels;
        SetOutput(channels[0], 1, 0x30); // X
        SetOutput(channels[2], 3, 0x31); // Y, both outputs
        SetOutput(channels[3], 0, 0x32); // keyboard only: Z stays free
        // Channel index 1 now claims the axis that index 0 already uses. 0x30 and 0x31 are held by
        // channels with joystick output, while 0x32 belongs to one without it, so Z is the first
        // axis left and heads the list.
        SetOutput(channels[1], 1, 0x30);
        QVERIFY(WithSettings(program, 1, [](frmSettings& w) {
            QCOMPARE(w.listJoystick->itemText(0), QStringLiteral("Z"));
            QCOMPARE(w.listJoystick->currentText(), QStringLiteral("Z"));
            // The replacement is made in the working copy while loading. It reaches the stored
            // channel with OK, which then counts it as a real change and sets the flag.
            QCOMPARE(w.WorkSettings.JoystickAxis, uint8_t(0x32));
            w.cmdOK->click();
        }));
        QCOMPARE(channels[1].JoystickAxis, uint8_t(0x32));
        QVERIFY(program.core.Settings.ConfigChanged);
    }

    void sixJoystickChannelsLeaveEachItsOwnAxisAndTheSevenUnused() {
        Started program;
        for (int i = 0; i < 6; ++i) {
            program.channels[i].OutputMode = 1;
            program.channels[i].JoystickAxis = static_cast<uint8_t>(0x30 + i);
        }
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            // The five axes held by the other channels, 0x31 to 0x35, are left out. The channel's
            // own 0x30 stays, followed by ten that no channel holds, eleven entries in all.
            QCOMPARE(Entries(*w.listJoystick),
                     QStringList({"X", "Slider", "Dial", "Wheel", "Vx", "Vy", "Vz", "Vbrx", "Vbry",
                                  "Vbrz", "Vno"}));
            QCOMPARE(w.listJoystick->currentText(), QStringLiteral("X"));
            // The axis code is read from the entry's data, because rows and codes part ways once
            // entries are left out: Wheel is 0x38 but stands on row 3 here.
            QCOMPARE(w.listJoystick->currentData().toInt(), 0x30);
            w.cmdOK->click();
        }));
        QVERIFY(!program.core.Settings.ConfigChanged);
    }

    // The graph's joystick label names the axis the list shows: the one loaded at each
    // opening, of whichever channel, and the one chosen since, from the next tick on.
    void theGraphNamesTheAxisTheListShows() {
        Started program;
        SetOutput(program.channels[0], 3, 0x31); // Y, both outputs
        SetOutput(program.channels[1], 1, 0x30); // X
        const auto& polling = program.core.Polling;
        // Lets the window draw itself, then draws the same state again with the given axis name
        // and compares the two pictures. They match only if the window used that name. No events
        // are handled in between, so level and direction are still those of the tick.
        const auto shows = [&](frmSettings& w, const QString& axis) {
            w.tmrPollDevice_Timer();
            // The copy is essential: the second drawing goes onto the same surface, and a
            // reference would compare that drawing with itself.
            const QImage shown = w.picGraph->Image().copy();
            DrawSettingsGraph(*w.picGraph, {w.WorkSettings, w.WorkStepCount,
                                            polling.ChannelLevel[w.ChannelIndex],
                                            polling.ChannelDirection[w.ChannelIndex], axis});
            return shown == w.picGraph->Image();
        };
        QVERIFY(WithSettings(program, 0, [&](frmSettings& w) {
            QVERIFY(shows(w, QStringLiteral("Y")));
            // Shows that the axis name really changes the picture; without this the matching
            // checks would prove nothing.
            QVERIFY(!shows(w, QStringLiteral("X")));
            w.listJoystick->setCurrentIndex(w.listJoystick->findText("Wheel"));
            QVERIFY(shows(w, QStringLiteral("Wheel")));
            w.cmdCancel->click();
        }));
        QVERIFY(WithSettings(program, 1, [&](frmSettings& w) {
            QVERIFY(shows(w, QStringLiteral("X")));
            w.cmdCancel->click();
        }));
    }

    void okSetsTheChangeFlagOnlyForARealChange_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("changedBefore");
        QTest::addColumn<bool>("changedAfter");
        QTest::newRow("no edit") << Edit::None << false << false;
        // Guards the flag against being overwritten: OK without an edit must not clear a change
        // that is still unsaved.
        QTest::newRow("no edit keeps an earlier change") << Edit::None << true << true;
        QTest::newRow("output mode only") << Edit::OutputMode << false << true;
        QTest::newRow("axis only") << Edit::Axis << false << true;
        // A change is judged by comparing the values at OK, not by whether a control was touched,
        // so going to 32 steps and back counts as none.
        QTest::newRow("steps changed and changed back") << Edit::Steps << false << false;
    }
    void okSetsTheChangeFlagOnlyForARealChange() {
        QFETCH(Edit, edit);
        QFETCH(bool, changedBefore);
        QFETCH(bool, changedAfter);
        Started program;
        // With both outputs on, the axis list is enabled, and one click on the joystick box is
        // enough to move the mode from 3 to 0.
        program.channels[4].OutputMode = 3;
        program.core.Settings.ConfigChanged = changedBefore;
        const ChannelSettings before = program.channels[4];
        QVERIFY(WithSettings(program, 4, [&](frmSettings& w) {
            switch (edit) {
            case Edit::None:
                break;
            case Edit::OutputMode:
                w.chkEnabled[1]->click();
                QCOMPARE(w.WorkSettings.OutputMode, uint8_t(0));
                break;
            case Edit::Axis:
                w.listJoystick->setCurrentIndex(w.listJoystick->findText("Wheel"));
                QCOMPARE(w.WorkSettings.JoystickAxis, uint8_t(0x38));
                break;
            case Edit::Steps:
                // A row is one less than the stored Steps, and the step count is two to the power
                // of Steps: row 4 stores 5, which is 32 steps. Going back therefore selects
                // before.Steps - 1.
                w.listSteps->setCurrentIndex(4);
                QCOMPARE(w.WorkStepCount, uint8_t(32));
                w.listSteps->setCurrentIndex(before.Steps - 1);
                break;
            }
            w.cmdOK->click();
        }));
        QCOMPARE(program.core.Settings.ConfigChanged, changedAfter);
        // Worked out apart from changedAfter, because the two differ in one row: with an earlier
        // change and no edit the flag stays set although the stored channel is the same.
        const bool storedChange = edit == Edit::OutputMode || edit == Edit::Axis;
        QCOMPARE(modSettings::SettingsEqual(program.channels[4], before), !storedChange);
    }

    // Cancel, by its button or by Escape, puts the live threshold back to the stored
    // hysteresis's and leaves the model alone.
    void cancelRestoresTheLiveThreshold_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("escape");
        QTest::newRow("Low, High chosen, Cancel") << 0 << 2 << false;
        QTest::newRow("Medium, Low chosen, Cancel") << 1 << 0 << false;
        QTest::newRow("High, Medium chosen, Escape") << 2 << 1 << true;
    }
    void cancelRestoresTheLiveThreshold() {
        QFETCH(int, stored);
        QFETCH(int, chosen);
        QFETCH(bool, escape);
        // Indexed by the hysteresis value: Low, Medium and High give 8, 12 and 16.
        constexpr uint8_t Thresholds[] = {8, 12, 16};
        Started program;
        program.channels[5].Hysteresis = static_cast<uint8_t>(stored);
        // The live threshold is a value of its own in Polling, so both it and the stored
        // hysteresis are set, to start the window from a matching pair.
        program.core.Polling.SetHysteresisThreshold(static_cast<uint8_t>(stored), 5);
        const ChannelSettings before = program.channels[5];
        auto& threshold = program.core.Polling.ChannelThreshold[5];
        QVERIFY(WithSettings(program, 5, [&](frmSettings& w) {
            w.listHysteresis->setCurrentIndex(chosen);
            // Choosing an entry acts on the live threshold at once, before OK, and that is why
            // Cancel has something to undo. In the first row it goes from 8 to 16 and back to 8.
            QCOMPARE(threshold, Thresholds[chosen]);
            if (escape) {
                QTest::keyClick(&w, Qt::Key_Escape);
            } else {
                w.cmdCancel->click();
            }
        }));
        QCOMPARE(threshold, Thresholds[stored]);
        QVERIFY(modSettings::SettingsEqual(program.channels[5], before));
        QCOMPARE(program.channels[5].Hysteresis, uint8_t(stored));
        QVERIFY(!program.core.Settings.ConfigChanged);
        QVERIFY(!program.window.SettingsWindow()->tmrPollDevice.isActive());
    }

    void theCloseBoxKeepsTheEditsAsOkDoes() {
        Started program;
        frmSettings* first = nullptr;
        QVERIFY(WithSettings(program, 0, [&](frmSettings& w) {
            first = &w;
            w.listSteps->setCurrentIndex(3);
            w.listHysteresis->setCurrentIndex(2);
            // Step index, key and modifiers, in that order. Row 3 above gives 16 steps, so index 7
            // is among them.
            w.setKey(7, 4, 1);
            // close() answers false because the window refuses the close event, yet it must have
            // been hidden by then, or WithSettings would find it visible and fail the outer check.
            QVERIFY(!w.close());
        }));
        const ChannelSettings& stored = program.channels[0];
        QCOMPARE(stored.Steps, uint8_t(4));
        QCOMPARE(stored.Hysteresis, uint8_t(2));
        QCOMPARE(stored.Keys[7], uint8_t(4));
        QCOMPARE(stored.KeyOperators[7], uint8_t(1));
        QCOMPARE(program.core.Polling.ChannelThreshold[0], uint8_t(16));
        QVERIFY(program.core.Settings.ConfigChanged);
        // The window is kept for the next use, which loads afresh.
        QVERIFY(WithSettings(program, 1, [&](frmSettings& w) {
            QCOMPARE(&w, first);
            // Channel index 1 still has its default 3, while the window was last used with 4, so
            // this shows that opening reloads the working copy.
            QCOMPARE(w.WorkSettings.Steps, uint8_t(3));
            w.cmdOK->click();
        }));
    }

    void directionalAndRepeatDisableWhatTheyMakeMeaningless() {
        Started program;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            // Directional is the stored value 6, so its row is 5, the last in the list. It works
            // with two steps, one for each direction.
            w.listSteps->setCurrentIndex(Directional - 1);
            QCOMPARE(w.WorkStepCount, uint8_t(2));
            QVERIFY(Enabled({w.lblHysteresis, w.listHysteresis, w.lblSteps, w.listSteps}));
            QVERIFY(Disabled({w.lblPreload, w.listPreload, w.lblRepeat, w.listRepeat, w.lblPeriodic,
                              w.listPeriodic}));

            w.listSteps->setCurrentIndex(1);
            QVERIFY(Enabled({w.lblPreload, w.listPreload, w.lblRepeat, w.listRepeat, w.lblPeriodic,
                             w.listPeriodic}));
            // Repeat rules out periodic keystrokes alone; preload and repeat stay available, so
            // that repeat can be turned off again.
            w.listRepeat->setCurrentIndex(1);
            QVERIFY(Disabled({w.lblPeriodic, w.listPeriodic}));
            QVERIFY(Enabled({w.listPreload, w.listRepeat}));

            // The mode goes from 0 to 2, neither output, which disables the options of both
            // groups. Ticking the joystick box next gives 1 and brings back the axis list.
            w.chkEnabled[0]->click();
            QCOMPARE(w.WorkSettings.OutputMode, uint8_t(2));
            QVERIFY(Disabled({w.listSteps, w.listHysteresis, w.listPreload, w.listRepeat,
                              w.listPeriodic, w.listJoystick, w.lblJoystick}));
            w.chkEnabled[1]->click();
            QCOMPARE(w.WorkSettings.OutputMode, uint8_t(1));
            QVERIFY(Enabled({w.lblJoystick, w.listJoystick}));
            w.cmdCancel->click();
        }));
    }

    // Whatever the order of the clicks, the controls end in the states the values give.
    void everyClickOrderEndsInTheStatesOfTheValues() {
        enum Click { DirectionalSteps, RepeatOn, JoystickOn, KeyboardOff };
        // Channel 1 starts with the defaults: 8 steps, repeat off, keyboard output only.
        const struct {
            // The expected states follow from the final values: keyboard off disables all four,
            // Directional disables preload, repeat and periodic, and repeat disables periodic.
            // Each case ticks the joystick box, so the axis list is expected enabled throughout.
            std::vector<Click> order;
            bool steps;
            bool hysteresis;
            bool preloadAndRepeat;
            bool periodic;
        } cases[] = {
            {{DirectionalSteps, JoystickOn}, true, true, false, false},
            {{JoystickOn, DirectionalSteps}, true, true, false, false},
            {{RepeatOn, JoystickOn}, true, true, true, false},
            {{JoystickOn, RepeatOn}, true, true, true, false},
            {{RepeatOn, DirectionalSteps, JoystickOn}, true, true, false, false},
            {{DirectionalSteps, JoystickOn, KeyboardOff}, false, false, false, false},
            {{JoystickOn, KeyboardOff, RepeatOn}, false, false, false, false},
            {{KeyboardOff, JoystickOn}, false, false, false, false},
        };
        for (const auto& c : cases) {
            // A new program for each case, because OK stores the edits and the next case has to
            // start from the defaults.
            Started program;
            QVERIFY(WithSettings(program, 0, [&c](frmSettings& w) {
                for (Click click : c.order) {
                    switch (click) {
                    case DirectionalSteps:
                        w.listSteps->setCurrentIndex(Directional - 1);
                        break;
                    case RepeatOn:
                        // setCurrentIndex also works on a disabled list. The case that turns the
                        // keyboard off before this relies on it, to show that a later value change
                        // does not enable anything again.
                        w.listRepeat->setCurrentIndex(1);
                        break;
                    case JoystickOn:
                        w.chkEnabled[1]->click();
                        break;
                    case KeyboardOff:
                        w.chkEnabled[0]->click();
                        break;
                    }
                }
                const std::pair<QWidget*, bool> expected[] = {
                    {w.listSteps, c.steps},
                    {w.listHysteresis, c.hysteresis},
                    {w.listPreload, c.preloadAndRepeat},
                    {w.lblPreload, c.preloadAndRepeat},
                    {w.listRepeat, c.preloadAndRepeat},
                    {w.lblRepeat, c.preloadAndRepeat},
                    {w.listPeriodic, c.periodic},
                    {w.lblPeriodic, c.periodic},
                    {w.listJoystick, true},
                };
                for (const auto& [control, enabled] : expected) {
                    QCOMPARE(control->isEnabled(), enabled);
                }
                w.cmdOK->click();
            }));
        }
    }

    // A channel opened with keyboard output off offers none of the keyboard options.
    void aJoystickOnlyChannelOffersNoKeyboardOptions() {
        Started program;
        // Steps 2 means four steps, not Directional, so the lists below can be disabled only
        // because of the output mode.
        program.channels[3].Steps = 2;
        program.channels[3].KeyRepeat = 0;
        SetOutput(program.channels[3], 1, 0x33);
        QVERIFY(WithSettings(program, 3, [](frmSettings& w) {
            QVERIFY(!w.chkEnabled[0]->isChecked());
            QVERIFY(w.chkEnabled[1]->isChecked());
            QVERIFY(Disabled({w.lblSteps, w.listSteps, w.lblHysteresis, w.listHysteresis,
                              w.lblPreload, w.listPreload, w.lblRepeat, w.listRepeat, w.lblPeriodic,
                              w.listPeriodic}));
            QVERIFY(Enabled({w.lblJoystick, w.listJoystick}));
            QCOMPARE(w.WorkSettings.OutputMode, uint8_t(1));
            w.cmdOK->click();
        }));
        // Opening the channel and pressing OK must not tidy up values whose controls are disabled.
        QVERIFY(!program.core.Settings.ConfigChanged);
    }

    void theGraphTakesTheFocusAfterTheLastList() {
        Started program;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            QCOMPARE(w.picGraph->focusPolicy(), Qt::StrongFocus);
            // The focus chain also holds widgets that do not take the focus, so the graph has to
            // stand directly between the axis list and OK.
            QCOMPARE(w.listJoystick->nextInFocusChain(), w.picGraph);
            QCOMPARE(w.picGraph->nextInFocusChain(), w.cmdOK);
            w.cmdOK->click();
        }));
    }

    // Up and Down a step, Page Up and Page Down a quarter of them, Home and End the ends;
    // Enter opens the picker on the step's key as a press on its band does.
    void theGraphsKeysMoveAStepAndOpenItsKey() {
        Started program;
        program.channels[0].Keys[3] = 4;
        // Modifiers are a sum with 1, 2 and 4 for boxes 0, 1 and 2, so 5 ticks the first and the
        // third.
        program.channels[0].KeyOperators[3] = 5;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            w.picGraph->setFocus();
            QCOMPARE(w.GraphStep, 0);
            // With eight steps a page is two. The ends hold and do not wrap: Down at 0 stays 0, Up
            // at 7 stays 7, Page Down gives 5 and Page Up returns to 7. The last row leaves the
            // graph on index 3, whose key was set above.
            const std::pair<Qt::Key, int> moves[] = {
                {Qt::Key_Down, 0}, {Qt::Key_Up, 1},       {Qt::Key_End, 7},
                {Qt::Key_Up, 7},   {Qt::Key_PageDown, 5}, {Qt::Key_PageUp, 7},
                {Qt::Key_Home, 0}, {Qt::Key_PageUp, 2},   {Qt::Key_Up, 3},
            };
            for (const auto& [key, step] : moves) {
                QTest::keyClick(w.picGraph, key);
                QCOMPARE(w.GraphStep, step);
            }
            QVERIFY(PressGraphKey(w, Qt::Key_Return, [](frmKeyboard& picker) {
                QCOMPARE(picker.accessibleDescription(), QStringLiteral("Channel 1, step 4 of 8"));
                QVERIFY(picker.chkOperator[0]->isChecked());
                QVERIFY(!picker.chkOperator[1]->isChecked());
                QVERIFY(picker.chkOperator[2]->isChecked());
                // The picker's buttons are indexed by key value, so the step's key 4 is cmdKey[4].
                // The check waits, because the focus may arrive only after more events have been
                // handled.
                QTRY_COMPARE(picker.focusWidget(), picker.cmdKey[4]);
                picker.cmdKey[44]->click();
            }));
            QCOMPARE(w.WorkSettings.Keys[3], uint8_t(44));
            // The modifiers were ticked when the picker opened, so choosing another key keeps
            // them.
            QCOMPARE(w.WorkSettings.KeyOperators[3], uint8_t(5));
            QVERIFY(PressGraphKey(w, Qt::Key_Space, [](frmKeyboard& picker) {
                QCOMPARE(picker.accessibleDescription(), QStringLiteral("Channel 1, step 4 of 8"));
            }));
            // A press on a band moves the step there too.
            QVERIFY(PressGraph(w, 10, [](frmKeyboard&) {}));
            // Row 10 lies in the topmost of eight bands, and steps count upwards from the bottom,
            // so it is index 7.
            QCOMPARE(w.GraphStep, 7);

            // Fewer steps keep the step among them.
            w.listSteps->setCurrentIndex(0);
            // Row 0 means two steps, so index 7 is brought down to 1, the highest left.
            QCOMPARE(w.GraphStep, 1);
            w.cmdCancel->click();
        }));
    }

    void aJoystickOnlyGraphHasNoStepsToMoveOrOpen() {
        Started program;
        program.channels[0].OutputMode = 1;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            w.picGraph->setFocus();
            QTest::keyClick(w.picGraph, Qt::Key_Up);
            QCOMPARE(w.GraphStep, 0);
            // Enter must not open a picker here, so the helper's answer is false. The accessible
            // list below is empty for the same reason: without keyboard output there are no steps.
            QVERIFY(!PressGraphKey(w, Qt::Key_Return, [](frmKeyboard&) {}));
            QAccessibleInterface* graph = QAccessible::queryAccessibleInterface(w.picGraph);
            QCOMPARE(graph->role(), QAccessible::List);
            QCOMPARE(graph->childCount(), 0);
            w.cmdOK->click();
        }));
    }

    // The frame around the step shows only while the graph has the focus; without it, the
    // graph's pixels are the drawing's alone.
    void theStepsFrameShowsOnlyWithTheFocus() {
        Started program;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            // The tick is stopped so that no redraw can change pixels between the pictures; any
            // difference then comes from the focus.
            w.tmrPollDevice.stop();
            w.cmdOK->setFocus();
            const QImage unfocused = Shown(*w.picGraph);
            w.picGraph->setFocus();
            QTest::keyClick(w.picGraph, Qt::Key_Up);
            QTest::keyClick(w.picGraph, Qt::Key_Up);
            const QImage focused = Shown(*w.picGraph);
            // Step 3 of 8 over the inner area: its band's top row and left column are framed.
            const QRect band =
                StepBand(2, QSize(w.picGraph->InnerWidth(), w.picGraph->InnerHeight()), 8)
                    .translated(DrawingSurface::BorderWidth, DrawingSurface::BorderWidth);
            const QRgb highlight = w.picGraph->palette().color(QPalette::Highlight).rgb();
            QCOMPARE(focused.pixel(band.center().x(), band.top()), highlight);
            QCOMPARE(focused.pixel(band.left() + 1, band.center().y()), highlight);
            QVERIFY(unfocused.pixel(band.center().x(), band.top()) != highlight);
            // Rows outside the band have to match exactly, so the frame may not spill over into a
            // neighbouring step.
            for (int y = 0; y < focused.height(); ++y) {
                if (y < band.top() || y > band.bottom()) {
                    QCOMPARE(focused.copy(0, y, focused.width(), 1),
                             unfocused.copy(0, y, unfocused.width(), 1));
                }
            }
            w.cmdOK->setFocus();
            QCOMPARE(Shown(*w.picGraph), unfocused);
            w.cmdOK->click();
        }));
    }

    void theGraphReadsAsTheListOfItsSteps() {
        Started program;
        program.channels[1].Keys[2] = 4;
        // Key 4 with modifier 1 is what the accessible name below reads as Ctrl+A.
        program.channels[1].KeyOperators[2] = 1;
        QVERIFY(WithSettings(program, 1, [](frmSettings& w) {
            w.tmrPollDevice_Timer();
            QAccessibleInterface* graph = QAccessible::queryAccessibleInterface(w.picGraph);
            QCOMPARE(graph->role(), QAccessible::List);
            QCOMPARE(graph->text(QAccessible::Name), QStringLiteral("Channel 2 steps"));
            QCOMPARE(graph->childCount(), 8);
            QCOMPARE(graph->child(2)->text(QAccessible::Name),
                     QStringLiteral("Step 3 of 8: Ctrl+A"));
            QCOMPARE(graph->child(7)->text(QAccessible::Name),
                     QStringLiteral("Step 8 of 8: Not Used"));
            QCOMPARE(graph->child(2)->role(), QAccessible::ListItem);
            // The selected item is the step the keyboard is on, index 0 after opening. It is
            // separate from the step of the live level, which the graph's value reports: 80 lies
            // in the third of eight equal parts of 0 to 255, hence step 3.
            QVERIFY(graph->child(0)->state().selected);
            QVERIFY(!graph->child(2)->state().selected);
            QCOMPARE(graph->indexOfChild(graph->child(5)), 5);
            QCOMPARE(graph->valueInterface()->currentValue().toInt(), 80);
            QCOMPARE(graph->text(QAccessible::Value), QStringLiteral("80, step 3 of 8: Ctrl+A"));

            // The press action opens the picker on that step, as a press on its band does.
            QAccessibleActionInterface* press = graph->child(5)->actionInterface();
            QVERIFY(press != nullptr);
            QCOMPARE(press->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
            bool opened = false;
            QTimer inside;
            inside.setSingleShot(true);
            QObject::connect(&inside, &QTimer::timeout, [&] {
                frmKeyboard* picker = w.KeyPicker();
                opened = picker != nullptr && picker->isVisible();
                if (opened) {
                    QCOMPARE(picker->accessibleDescription(),
                             QStringLiteral("Channel 2, step 6 of 8"));
                    picker->cmdKey[5]->click();
                }
            });
            // The action has to return before the picker opens, and the timer is started after it
            // for that reason. Started earlier, the timer could fire before there was a picker; if
            // the action blocked, nothing would be left to close the picker.
            press->doAction(QAccessibleActionInterface::pressAction());
            inside.start(0);
            // Handles the events that open the picker and then run the timer in its loop. The wait
            // ends once the picker is closed, so the key is already stored for the checks that
            // follow.
            QTRY_VERIFY(opened);
            QCOMPARE(w.WorkSettings.Keys[5], uint8_t(5));
            QCOMPARE(w.GraphStep, 5);
            QVERIFY(graph->child(5)->state().selected);
            QCOMPARE(graph->child(5)->text(QAccessible::Name), QStringLiteral("Step 6 of 8: B"));
            w.cmdOK->click();
        }));
    }

    // A drop-down list reads as its value and offers its values as items, the chosen one
    // selected, and focused while the list has the focus.
    void aListReadsAsItsValueAndOffersItsValuesAsItems() {
        Started program;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.listHysteresis);
            QCOMPARE(list->role(), QAccessible::ComboBox);
            QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Hysteresis"));
            QCOMPARE(list->text(QAccessible::Value), QStringLiteral("Medium"));
            // An end of -1 asks for the text up to its end.
            QCOMPARE(list->textInterface()->text(0, -1), QStringLiteral("Medium"));
            QCOMPARE(list->childCount(), 3);
            QStringList items;
            QStringList selected;
            for (int i = 0; i < list->childCount(); ++i) {
                items << list->child(i)->text(QAccessible::Name);
                if (list->child(i)->state().selected) {
                    selected << list->child(i)->text(QAccessible::Name);
                }
            }
            QCOMPARE(items, (QStringList{"Low", "Medium", "High"}));
            QCOMPARE(selected, QStringList{"Medium"});
            QCOMPARE(list->indexOfChild(list->child(2)), 2);
            // A position past the last item yields no interface, so a screen reader's walk over
            // the items ends there.
            QVERIFY(list->child(3) == nullptr);

            w.listHysteresis->setFocus();
            // Down moves the closed list from Medium to High, and the value and the items must
            // follow without the drop-down being opened.
            QTest::keyClick(w.listHysteresis, Qt::Key_Down);
            QCOMPARE(list->textInterface()->text(0, -1), QStringLiteral("High"));
            QVERIFY(list->child(2)->state().selected && list->child(2)->state().focused);
            w.cmdCancel->click();
        }));
    }

    // A focused OK is told apart from OK as the default button that Enter presses.
    void aFocusedButtonShowsItsFocus() {
        Started program;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            // The focus goes to another control first, so that OK is pictured as the default
            // button without it. OK stays the default once focused, so a difference between the
            // pictures shows the focus.
            w.chkEnabled[0]->setFocus();
            QVERIFY(w.cmdOK->isDefault());
            const QImage asDefault = w.cmdOK->grab().toImage();
            w.cmdOK->setFocus();
            QVERIFY(w.cmdOK->grab().toImage() != asDefault);
            const QImage cancel = w.cmdCancel->grab().toImage();
            w.cmdCancel->setFocus();
            QVERIFY(w.cmdCancel->grab().toImage() != cancel);
            w.cmdCancel->click();
        }));
    }

    void aWindowOpenedAgainStartsAtItsFirstControl() {
        Started program;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            QCOMPARE(w.focusWidget(), w.chkEnabled[0]);
            // Leaves the focus on the last control on purpose: the window is kept, and without a
            // reset the next opening would start on Cancel.
            w.cmdCancel->setFocus();
            w.cmdCancel->click();
        }));
        QVERIFY(WithSettings(program, 3, [](frmSettings& w) {
            QCOMPARE(w.focusWidget(), w.chkEnabled[0]);
            w.cmdCancel->click();
        }));
    }

    void theWheelChangesOnlyTheListThatHasTheFocus() {
        Started program;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.cmdOK->setFocus();
            QCOMPARE(w.listHysteresis->currentText(), QStringLiteral("Medium"));
            // The events do reach the list, but without the focus it must neither change its value
            // nor take the focus. This protects a setting from someone scrolling past it.
            Wheel(w.listHysteresis, 2);
            QCOMPARE(w.listHysteresis->currentText(), QStringLiteral("Medium"));
            QVERIFY(w.cmdOK->hasFocus());

            w.listHysteresis->setFocus();
            Wheel(w.listHysteresis, 1);
            QCOMPARE(w.listHysteresis->currentText(), QStringLiteral("High"));
            w.cmdOK_Click();
        }));
        QCOMPARE(program.channels[0].Hysteresis, 2);
    }

    // One tick polls the device once and draws both windows' graphs.
    void eachTickPollsTheDeviceAndRedrawsTheGraph() {
        Started program;
        QVERIFY(WithSettings(program, 2, [&](frmSettings& w) {
            // References to the surfaces' own images, so the later checks see each redraw. Where
            // an older picture is needed, it is copied.
            const QImage& image = w.picGraph->Image();
            const QImage& mainImage = program.window.picGraph[2]->Image();
            QCOMPARE(QColor(image.pixel(0, 0)).rgb(), qRgb(0, 0, 0));
            QVERIFY(QColor(mainImage.pixel(0, 0)).rgb() != MainLevelColour);
            // Pixel 0, 0 is at the very top of the graph, so a full level is needed to colour it.
            const uint8_t full[6] = {0, 0, 255, 0, 0, 0};
            program.vendor.bus.SetLevels(Device1, full);
            const int32_t exchanges = program.vendor.bus.ExchangeCount(Device1);
            // Called directly, so exactly one tick falls between the two counts; no timer can fire
            // in between, as no events are handled there.
            w.tmrPollDevice_Timer();
            QCOMPARE(program.core.Polling.ChannelLevel[2], uint8_t(255));
            QCOMPARE(QColor(image.pixel(0, 0)).rgb(), LevelColour);
            QCOMPARE(QColor(mainImage.pixel(0, 0)).rgb(), MainLevelColour);
            // Two reads of three levels each.
            QCOMPARE(program.vendor.bus.ExchangeCount(Device1) - exchanges, 2);
            // An edit shows at the next tick, not before.
            const QImage before = image.copy();
            // Unticking the keyboard and ticking the joystick changes what the graph has to show,
            // yet the picture must stay the same until the next tick.
            w.chkEnabled[0]->click();
            w.chkEnabled[1]->click();
            QCOMPARE(image, before);
            w.tmrPollDevice_Timer();
            QVERIFY(image != before);
            w.cmdOK->click();
        }));
    }

    void aPressOnTheGraphPicksTheStepAndItsKey_data() {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("step");
        QTest::newRow("top row") << 0 << 31;
        QTest::newRow("bottom row") << 540 << 0;
        // 32 bands share 541 rows, about 16.9 each. Row 270 falls in the sixteenth from the top,
        // and since the steps count from the bottom that is 31 - 15, index 16.
        QTest::newRow("middle") << 270 << 16;
    }
    void aPressOnTheGraphPicksTheStepAndItsKey() {
        QFETCH(int, y);
        QFETCH(int, step);
        Started program;
        program.channels[1].Steps = 5;
        QVERIFY(WithSettings(program, 1, [&](frmSettings& w) {
            QVERIFY(PressGraph(w, y, [](frmKeyboard& picker) {
                // Boxes 0 and 2 stand for 1 and 4, so the stored modifiers are 5.
                picker.chkOperator[0]->setChecked(true);
                picker.chkOperator[2]->setChecked(true);
                picker.cmdKey[62]->click();
            }));
            QCOMPARE(w.WorkSettings.Keys[step], uint8_t(62));
            QCOMPARE(w.WorkSettings.KeyOperators[step], uint8_t(5));
            // Only the working copy changes until OK.
            QCOMPARE(program.channels[1].Keys[step], uint8_t(0));
            w.cmdOK->click();
        }));
        QCOMPARE(program.channels[1].Keys[step], uint8_t(62));
    }

    void notUsedClearsTheModifiersAndTheCloseBoxLeavesTheStep() {
        Started program;
        auto& channel = program.channels[0];
        // Directional splits the graph into two halves: rows above the middle are step 1, those
        // below it step 0. The presses at 100 and 400 therefore hit one each.
        channel.Steps = Directional;
        channel.Keys[0] = 4;
        channel.KeyOperators[0] = 3;
        channel.Keys[1] = 5;
        QVERIFY(WithSettings(program, 0, [&](frmSettings& w) {
            // A QPointer becomes null when its object is destroyed, so the test can tell that the
            // close box ended the picker without touching a stale pointer.
            QPointer<frmKeyboard> first;
            // The upper half is the up arrow's step 1; closing the picker changes nothing.
            QVERIFY(PressGraph(w, 100, [&](frmKeyboard& picker) {
                first = &picker;
                picker.chkOperator[1]->setChecked(true);
                picker.close();
            }));
            QCOMPARE(w.WorkSettings.Keys[1], uint8_t(5));
            QCOMPARE(w.WorkSettings.KeyOperators[1], uint8_t(0));
            QVERIFY(first.isNull());

            // The lower half is step 0; its modifiers show ticked, and "Not Used" clears them.
            QVERIFY(PressGraph(w, 400, [](frmKeyboard& picker) {
                QVERIFY(picker.chkOperator[0]->isChecked());
                QVERIFY(picker.chkOperator[1]->isChecked());
                QVERIFY(!picker.chkOperator[2]->isChecked());
                // Key 0 is the one that clears modifiers. Boxes 0 and 1 are still ticked at this
                // point, and with another key they would have been stored.
                picker.cmdKey[0]->click();
            }));
            QCOMPARE(w.WorkSettings.Keys[0], uint8_t(0));
            QCOMPARE(w.WorkSettings.KeyOperators[0], uint8_t(0));
            w.cmdOK->click();
        }));
    }

    // A key click only hides the picker, so the next press on the graph brings back the same
    // one, scrolled where it was; its close box ends it.
    void thePickerIsKeptUntilItsCloseBox() {
        Started program;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            const frmKeyboard* first = nullptr;
            int scrolled = 0;
            QVERIFY(PressGraph(w, 10, [&](frmKeyboard& picker) {
                first = &picker;
                scrolled = picker.ScrollBar->maximum();
                picker.ScrollBar->setValue(scrolled);
                picker.cmdKey[5]->click();
            }));
            QCOMPARE(w.KeyPicker().data(), first);

            QVERIFY(PressGraph(w, 10, [&](frmKeyboard& picker) {
                QCOMPARE(&picker, first);
                QCOMPARE(picker.ScrollBar->value(), scrolled);
                // Unlike the settings window, the picker accepts the close event, so close()
                // answers true.
                QVERIFY(picker.close());
            }));
            QVERIFY(w.KeyPicker().isNull());
            // The key chosen at the first press is still there, so closing the picker the second
            // time did not undo it. Row 10 is the topmost band, hence the last index.
            QCOMPARE(w.WorkSettings.Keys[w.WorkStepCount - 1], uint8_t(5));
            w.cmdOK->click();
        }));
    }

    void aJoystickOnlyGraphIgnoresPresses() {
        Started program;
        program.channels[0].OutputMode = 1;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            QVERIFY(!PressGraph(w, 10, [](frmKeyboard&) {}));
            // The press must not even create a hidden picker.
            QVERIFY(w.KeyPicker().isNull());
            w.cmdOK->click();
        }));
    }

    // The settings window's tick keeps the main graphs moving while the main window's own
    // tick rests, and the main window's tick takes over again when it closes.
    void theMainGraphsKeepMovingWhileTheSettingsAreOpen() {
        Started program;
        // Started here so that there is a running tick for the settings window to rest and to
        // resume.
        program.window.tmrPollDevice.start();
        const uint8_t levels[6] = {0, 0, 0, 0, 0, 255};
        QVERIFY(WithSettings(program, 0, [&](frmSettings& w) {
            QVERIFY(!program.window.tmrPollDevice.isActive());
            program.vendor.bus.SetLevels(Device1, levels);
            // No tick is called by hand here: the wait handles events until the settings window's
            // own timer has polled the new level and redrawn the main graph.
            QTRY_COMPARE(program.core.Polling.ChannelLevel[5], uint8_t(255));
            QTRY_COMPARE(QColor(program.window.picGraph[5]->Image().pixel(0, 0)).rgb(),
                         MainLevelColour);
            w.cmdOK->click();
        }));
        QVERIFY(program.window.tmrPollDevice.isActive());
    }

    // On a short screen the window's outer height becomes the screen's less 30 pixels; the
    // graph and the buttons give way, the frames stay, as long as the buttons clear them.
    void aShortScreenShortensTheWindow_data() {
        QTest::addColumn<int>("excess");
        QTest::newRow("tall screen") << 0;
        QTest::newRow("a pixel short") << 1;
        // At 39 pixels OK sits at 480 - 39 = 441, exactly where the joystick frame ends, 344 + 97.
        // This is the last size at which the frames stay directly in the window.
        QTest::newRow("OK right below the joystick frame") << 39;
    }
    void aShortScreenShortensTheWindow() {
        QFETCH(int, excess);
        Standalone core;
        const int screenHeight = ScreenHeightFor(core, excess);
        frmSettings window(core.settings, core.edits, core.polling, &core.main, screenHeight);
        QCOMPARE(window.height() + window.DecorationHeight(), screenHeight - 30);
        QCOMPARE(window.width(), 369);
        QCOMPARE(window.picGraph->geometry(), QRect(8, 8, 225, 545 - excess));
        QCOMPARE(window.cmdOK->pos(), QPoint(248, 480 - excess));
        QCOMPARE(window.cmdCancel->pos(), QPoint(248, 520 - excess));
        QCOMPARE(window.Frame1->parentWidget(), &window);
        QCOMPARE(window.Frame1->pos(), QPoint(240, 8));
        QCOMPARE(window.Frame2->pos(), QPoint(240, 344));
        // No scroll area is made while the buttons clear the frames.
        QVERIFY(window.FramesArea == nullptr);
        QCOMPARE(Overlapping(window), QStringList());
    }

    // Shorter still, the buttons would cover the frames: the window, the graph and the buttons
    // follow the same rule, and the frames scroll in a column above the buttons, which comes to
    // each control that takes the focus.
    void onAShorterScreenTheFramesScrollAboveTheButtons_data() {
        QTest::addColumn<int>("excess");
        // One pixel more than the limit above: OK at 440 would cover the frame's last row, so the
        // frames move into the scroll area.
        QTest::newRow("OK a pixel into the joystick frame") << 40;
        QTest::newRow("OK level with the keyboard frame") << 150;
        QTest::newRow("half the window") << 280;
    }
    void onAShorterScreenTheFramesScrollAboveTheButtons() {
        QFETCH(int, excess);
        Standalone core;
        const int screenHeight = ScreenHeightFor(core, excess);
        frmSettings window(core.settings, core.edits, core.polling, &core.main, screenHeight);
        QCOMPARE(window.height() + window.DecorationHeight(), screenHeight - 30);
        QCOMPARE(window.picGraph->geometry(), QRect(8, 8, 225, 545 - excess));
        QCOMPARE(window.cmdOK->pos(), QPoint(248, 480 - excess));
        QCOMPARE(window.cmdCancel->pos(), QPoint(248, 520 - excess));
        QScrollArea* area = window.FramesArea;
        QVERIFY(area != nullptr);
        // The area starts at the window's top edge and the frames keep y 8 inside it, so
        // unscrolled they appear where they would without it.
        QCOMPARE(area->pos(), QPoint(240, 0));
        // QRect::right() is the last column inside, one less than the left edge plus the width,
        // hence the 1.
        QCOMPARE(area->geometry().right() + 1, window.width());
        QVERIFY(area->geometry().bottom() < window.cmdOK->y());
        // The frames as they lie where the window fits, side by side with the scroll bar.
        QCOMPARE(window.Frame1->geometry(), QRect(0, 8, 121, 329));
        QCOMPARE(window.Frame2->geometry(), QRect(0, 344, 121, 97));
        // The tab order as where the window fits.
        QCOMPARE(window.listJoystick->nextInFocusChain(), window.picGraph);
        QCOMPARE(window.picGraph->nextInFocusChain(), window.cmdOK);
        QCOMPARE(Overlapping(window), QStringList());
        QCOMPARE(NotShownWhenFocused(window, core.main), QStringList());
        // 129 is what the full-size window has to the right of x 240, 369 - 240. The scroll bar
        // therefore takes none of the frames' width.
        QCOMPARE(area->viewport()->width(), 129);
    }

    // However short the screen, the frames keep room for their first controls.
    void theFramesKeepRoomOnTheShortestScreens() {
        Standalone core;
        // Here the usual rule cannot hold: the excess is at least 561 + 30 - 100 = 491, which
        // would put OK at -11, above the window's top edge. A minimum size has to take over.
        frmSettings window(core.settings, core.edits, core.polling, &core.main, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.FramesArea != nullptr);
        QVERIFY(window.picGraph->height() > 0);
        QVERIFY(window.FramesArea->geometry().bottom() < window.cmdOK->y());
        QCOMPARE(Overlapping(window), QStringList());
        // These are checked as first shown, without moving the focus, so no scrolling has helped
        // to bring them into view.
        for (QWidget* control : {static_cast<QWidget*>(window.chkEnabled[0]),
                                 static_cast<QWidget*>(window.listSteps)}) {
            QVERIFY2(WhollyShown(*control), qPrintable(Describe(*control)));
        }
        window.hide();
    }

    // Opening the settings window and its key picker leaves the windows below them without
    // native children: on a system that rounds each native window to whole device pixels by
    // itself, they would no longer line up with the window they belong to.
    void openingTheWindowsMakesNoChildNative() {
        Started program;
        QVERIFY(WithSettings(program, 0, [](frmSettings& w) {
            QCOMPARE(NativeChildren(*w.parentWidget()), QStringList());
            QVERIFY(PressGraphKey(w, Qt::Key_Return, [&](frmKeyboard&) {
                // Checked while the picker is open, since opening it is what could turn widgets of
                // the windows below into native ones. The picker itself is closed by the helper.
                QCOMPARE(NativeChildren(*w.parentWidget()), QStringList());
                QCOMPARE(NativeChildren(w), QStringList());
            }));
            w.cmdOK->click();
        }));
    }

    // Frame over frame, from the first opening on; on a short screen the outer height, frame
    // included, is the screen height less 30 pixels exactly.
    void theShownWindowIsCentredAndFitsWithItsRealFrame() {
        Standalone core;
        core.main.resize(600, 400);
        core.main.move(100, 80);
        core.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&core.main));
        constexpr int ScreenHeight = 480;
        frmSettings window(core.settings, core.edits, core.polling, &core.main, ScreenHeight);
        window.LoadForm(0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The frame's size is known only once the window is on the screen. Where there is none the
        // sums below would say nothing, so the window is hidden and the test skipped.
        if (window.windowHandle()->frameMargins().isNull()) {
            window.hide();
            QSKIP("this platform gives windows no frame");
        }
        QCOMPARE(window.frameGeometry().height(), ScreenHeight - 30);
        const QPoint offset = window.frameGeometry().center() - core.main.frameGeometry().center();
        // A pixel of play is allowed, because QRect::center() works in whole pixels and an even
        // size has no middle pixel.
        QVERIFY2(offset.manhattanLength() <= 1,
                 qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
        window.hide();
    }
};

} // namespace tarvex

// Stands outside the namespace, so the class needs its full name. The include after it compiles in
// the generated meta-object code, needed because a Q_OBJECT class is declared in a source file.
TARVEX_QTEST_MAIN(tarvex::SettingsWindowTest)
#include "frmSettings_test.moc"
