// Undo and redo, the channels' context menus and the graphs' tooltips, through the main
// window and its settings window over a simulated device.
#include "frmmain_fixture.h"
#include "gui/frmSettings.h"
#include "modal_answerer.h"
#include "model/image_of.h"
#include "qt_test_main.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolTip>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace tarvex {
namespace {

using namespace tarvex::testing;

// The test counts shown messages by this exact text, so a change of wording in the program, even
// of the line break, makes the counts come out as zero.
const QString SaveQuestion =
    QStringLiteral("The current configuration has changed.\nDo you want to save the changes?");

// The main window started, device 1 viewed, the defaults loaded, and the window active, so that
// its shortcuts reach it.
struct Started : Program {
    // The order matters: the device has to be found by a tick before a poll can read its levels.
    // The poll is called directly, so the starting levels are recorded before any test changes
    // them; the tooltip tests rely on that when they expect a lowest or highest value from the
    // start.
    Started() : Program(Devices(true, false)) {
        start();
        waitTick();
        window.tmrPollDevice_Timer();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
    }
    // A failed check inside a constructor could not end the test, so the result is kept here.
    // Tests that send shortcuts or need focus verify it first.
    bool active = false;
};

// What the rest of the program sees of the configuration in memory.
struct Seen {
    // Copies, not references, so a snapshot stays as it was while the program goes on changing its
    // settings.
    std::array<ChannelSettings, 6> channels;
    uint8_t delay;
    // These live in the polling code, not in the settings, so an undo that put the settings back
    // but left the old thresholds working would show up as a difference.
    std::array<uint8_t, 6> thresholds;
    // The delay items that carry the tick mark.
    QList<int> ticked;

    // The channels are compared byte by byte, so a key in a slot beyond the current number of
    // steps counts as well.
    bool operator==(const Seen& other) const {
        return std::memcmp(channels.data(), other.channels.data(), sizeof(channels)) == 0 &&
               delay == other.delay && thresholds == other.thresholds && ticked == other.ticked;
    }
};

// Gathers the snapshot from three places: the settings, the polling thresholds and the tick marks
// of the menu. They have to agree after each change, undo and redo.
Seen See(Program& program) {
    Seen seen{program.core.Settings.Channels,
              program.core.Settings.PowerOnDelay,
              program.core.Polling.ChannelThreshold,
              {}};
    // All 31 items are looked at and gathered in a list, so no tick at all, or two at once,
    // differs from the expected single one.
    for (int n = 0; n <= 30; ++n) {
        if (program.window.mnuSupressItem[n]->isChecked()) {
            seen.ticked.append(n);
        }
    }
    return seen;
}

// Used for failure messages only; equality is decided by the comparison above. It prints a
// selection of the fields, so two snapshots that differ in another key, for example Keys[1], can
// read the same.
QString Describe(const Seen& seen) {
    QString text = QStringLiteral("delay %1, ticked").arg(seen.delay);
    for (int n : seen.ticked) {
        text += QStringLiteral(" %1").arg(n);
    }
    for (int c = 0; c < 6; ++c) {
        const ChannelSettings& s = seen.channels[c];
        text += QStringLiteral("; channel %1: steps %2, hysteresis %3 (threshold %4), key %5, "
                               "axis %6")
                    .arg(c + 1)
                    .arg(s.Steps)
                    .arg(s.Hysteresis)
                    .arg(seen.thresholds[c])
                    .arg(s.Keys[0])
                    .arg(s.JoystickAxis);
    }
    return text;
}

// Opens channel `index`'s settings window with its button, moves its hysteresis on by one,
// gives its first step another key, and presses OK.
void EditInSettingsWindow(Program& program, int index) {
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        frmSettings& window = *program.window.SettingsWindow();
        // The remainder wraps 2 round to 0, so the new index differs from the old one whatever it
        // was, and the edit is a real change.
        window.listHysteresis->setCurrentIndex((window.listHysteresis->currentIndex() + 1) % 3);
        // Adding 4 in eight bits can wrap, 252 becoming 0, but never gives the same key back, so
        // repeated edits of one channel keep changing it.
        window.setKey(0, static_cast<uint8_t>(window.WorkSettings.Keys[0] + 4), 1);
        window.cmdOK->click();
    });
    inside.start(0);
    program.window.cmdSettings[index]->click();
}

// The two lists run in parallel and leave separators out, so index 1 is the paste item in both.
struct MenuSeen {
    QStringList items;
    QList<bool> enabled;
    // The item chosen as the menu opened.
    QString active;
    // Stays false when no menu came up, which is what the transfer test looks for.
    bool opened = false;
    // True only if the wanted item was found, enabled and confirmed with Enter; callers verify it
    // so that a disabled item fails the test instead of silently doing nothing.
    bool chosen = false;
};

// Opens target's context menu as the toolkit does for a press of the right button (Mouse) or
// of the Menu key (Keyboard), notes its items, and chooses `choice` with Down and Enter;
// with no such item it closes the menu.
MenuSeen ChooseFromMenu(QWidget* target, QContextMenuEvent::Reason reason, const QString& choice,
                        const std::function<void()>& open = {}) {
    // Filled by the timer's function while the menu's loop runs inside the call that opens it, so
    // it is complete when that call returns. If no menu opens, it is returned with both flags
    // false.
    MenuSeen seen;
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        // The cast gives null both when there is no popup and when the popup is not a menu.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        seen.opened = true;
        // Read before any key is pressed, because Down moves the active item. It tells the two
        // ways of opening apart: the tests expect the first item active by keyboard and none by
        // mouse.
        seen.active = menu->activeAction() != nullptr ? menu->activeAction()->text() : QString();
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator()) {
                seen.items.append(item->text());
                seen.enabled.append(item->isEnabled());
            }
        }
        // At most one Down for each item, so a choice that is not in the menu ends the search
        // instead of going round for ever.
        for (int k = 0; k < seen.items.size() &&
                        (menu->activeAction() == nullptr || menu->activeAction()->text() != choice);
             ++k) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        // The search can also end without a match or on a disabled item; Enter is pressed for
        // neither.
        if (menu->activeAction() != nullptr && menu->activeAction()->text() == choice &&
            menu->activeAction()->isEnabled()) {
            QTest::keyClick(menu, Qt::Key_Return);
            seen.chosen = true;
        }
        // A menu left open would keep its loop running, and the call that opened it would never
        // return.
        if (menu->isVisible()) {
            menu->close();
        }
    });
    inside.start(0);
    // A caller's own way of opening replaces the event, and `reason` is then not used.
    if (open) {
        open();
    } else {
        const QPoint middle = target->rect().center();
        QContextMenuEvent event(reason, middle, target->mapToGlobal(middle));
        // Sent directly, not posted, so the handler, and the menu's loop inside it, has finished
        // before the next line runs.
        QApplication::sendEvent(target, &event);
    }
    return seen;
}

// The tooltip that resting the pointer at `at` over the widget shows.
QString TipAt(QWidget* widget, QPoint at) {
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. Each test function builds its own program, so no row sees the history, settings
// or device of another.
class EditingTest : public QObject {
    Q_OBJECT
private slots:
    // Each row is a sequence of changes and other commands, each with whether the
    // configuration has unsaved changes after it, after undoing the last change from there
    // and, where it differs from the first, after redoing that; after every step Ctrl+Z and
    // then Ctrl+Y (or Ctrl+Shift+Z) must give back the configurations before and after, with
    // their live thresholds and delay mark. Explicit undo and redo steps say whether there
    // are unsaved changes after them. At the end, the close box asks about them exactly when
    // there are.
    void undoAndRedoFollowEveryChange_data() {
        // Fields are split at the bars. The number after settings, copy, paste and reset is a
        // channel counted from 1; after delay it is the menu item's index. Explicit undo and redo
        // steps have just one state field, because the loop goes on to the next step before
        // reading another.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("settings window OK, undone to the start")
            << QStringList{"settings 2 | changed | clean",
                           "settings 5 | changed | changed",
                           "undo | changed",
                           "undo | clean",
                           "redo | changed",
                           "redo | changed"};
        // The only row with a fourth field. Going from 0 to 5 and back to 0 by hand counts as
        // unsaved, although the values equal the starting ones. Reaching that same configuration
        // again by redo counts as clean.
        QTest::newRow("power-on delay, back to its old value by a change")
            << QStringList{"delay 5 | changed | clean", "delay 0 | changed | changed | clean",
                           "undo | changed", "undo | clean"};
        // Copy adds nothing to the history, so the three changes after it are undone by exactly
        // three undo steps, the last one arriving at the clean start.
        QTest::newRow("copy, paste and reset") << QStringList{"copy 3 | clean | clean",
                                                              "paste 6 | changed | clean",
                                                              "settings 3 | changed | changed",
                                                              "reset 3 | changed | changed",
                                                              "undo | changed",
                                                              "undo | changed",
                                                              "undo | clean"};
        // Saving moves the clean point from the start to the configuration after the first edit.
        // Undoing past it therefore gives unsaved changes, and redoing up to it gives none.
        QTest::newRow("a save is the configuration to come back to")
            << QStringList{"settings 1 | changed | clean",
                           "save | clean | changed",
                           "settings 4 | changed | clean",
                           "undo | clean",
                           "undo | changed",
                           "redo | clean",
                           "redo | changed"};
        // New is an entry in the history like the others, so the edit that was not saved comes
        // back with undo, and is unsaved again.
        QTest::newRow("New after an edit, the edit not saved")
            << QStringList{"settings 2 | changed | clean", "new | clean | changed",
                           "undo | changed", "redo | clean"};
        // The clean point is now the opened file: one undo reaches it, and both earlier
        // configurations, the starting one included, count as changed.
        QTest::newRow("Open after an edit, then an edit of the opened file")
            << QStringList{"delay 9 | changed | clean",
                           "open | clean | changed",
                           "settings 1 | changed | clean",
                           "undo | clean",
                           "undo | changed",
                           "undo | changed"};
        // Unlike New and Open, a read over unsaved edits does not make a clean point, so the
        // configuration is unsaved before it, after it and after redo.
        QTest::newRow("Read keeps edits that were not saved unsaved")
            << QStringList{"settings 2 | changed | clean", "read | changed | changed",
                           "undo | changed", "redo | changed"};
        QTest::newRow("Read with nothing unsaved is the configuration to come back to")
            << QStringList{"read | clean | changed", "settings 6 | changed | clean", "undo | clean",
                           "undo | changed"};
        // Writing to the device neither adds an entry nor marks the configuration as saved: undo
        // goes straight back to the clean start.
        QTest::newRow("a write is no change")
            << QStringList{"settings 4 | changed | clean", "write | changed | clean",
                           "undo | clean", "redo | changed"};
        // After the undo the history stands at the first edit; the delay takes the place of the
        // second. The redo that follows must leave everything as it is, and two undo steps reach
        // the start.
        QTest::newRow("a change after an undo leaves nothing to redo")
            << QStringList{"settings 1 | changed | clean",
                           "settings 2 | changed | changed",
                           "undo | changed",
                           "delay 3 | changed | changed",
                           "redo | changed",
                           "undo | changed",
                           "undo | clean"};
    }
    void undoAndRedoFollowEveryChange() {
        QFETCH(QStringList, steps);
        // Declared before the program, so it is there for any dialog from the start and is
        // destroyed after it.
        ModalAnswerer answerer;
        Started program;
        QVERIFY(program.active);
        frmmain& window = program.window;
        modSettings& settings = program.core.Settings;

        QTemporaryDir folder;
        const QString opened = folder.filePath(QStringLiteral("opened.tvx"));
        const QString saved = folder.filePath(QStringLiteral("saved.tvx"));
        // The file, the device image below and the defaults all differ, so New, Open and Read each
        // lead to a configuration that can be told from the one before.
        const ConfigImage file = ImageOf([](modSettings& s) {
            s.Channels[0].Steps = 4;
            s.Channels[0].Hysteresis = 2;
            s.Channels[0].Keys[1] = 0x1E;
            s.PowerOnDelay = 7;
        });
        QFile out(opened);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(reinterpret_cast<const char*>(file.data()), file.size()),
                 qint64(file.size()));
        // Closing flushes the bytes to disk before the program opens the same path.
        out.close();
        ConfigImage device = ImageOf([](modSettings& s) {
            s.Channels[1].Steps = DirectionalSteps;
            s.Channels[1].Hysteresis = 0;
            s.Channels[1].Keys[1] = 0x52;
            s.PowerOnDelay = 12;
        });
        device[510] = 'T';
        device[511] = 'X';
        // Goes to the simulated bus directly, past the program, whose own configuration stays at
        // the defaults until a read step.
        QCOMPARE(program.vendor.bus.WriteMemory(Device1, device.data()), 0);

        // The configurations the test has seen, each with the change that led to it.
        std::vector<std::pair<QString, Seen>> states{{QString(), See(program)}};
        // Index of the configuration the program should be showing. Undo is possible when it is
        // above 0, redo when at + 1 is still inside `states`; this is the test's own model of the
        // history, kept apart from the program's.
        std::size_t at = 0;
        bool shiftZ = false;
        // The desktop makes the main window active again when a dialog closes; the offscreen
        // platform leaves the closed dialog the active window.
        const auto activate = [&] { QApplication::setActiveWindow(&window); };
        const auto undo = [&] {
            activate();
            QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
        };
        const auto redo = [&] {
            activate();
            // Both of its shortcuts, in turn.
            if (std::exchange(shiftZ, !shiftZ)) {
                QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            } else {
                QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
            }
        };
        // Empty when the program shows configuration k and the state said.
        const auto differences = [&](std::size_t k, bool changed) {
            QStringList found;
            const Seen now = See(program);
            if (!(now == states[k].second)) {
                found << QStringLiteral("expected %1\n   shown %2")
                             .arg(Describe(states[k].second), Describe(now));
            }
            if (settings.ConfigChanged != changed) {
                found << QStringLiteral("ConfigChanged %1").arg(settings.ConfigChanged);
            }
            // Undo is named after the change that led to configuration k, redo after the one that
            // leads on from it. With "Channel 2 Settings" and then "New" in the history and k at
            // 1, the texts are "Undo Channel 2 Settings" and "Redo New". At either end the bare
            // word remains.
            const QString undoText =
                k == 0 ? QStringLiteral("Undo") : QStringLiteral("Undo ") + states[k].first;
            const QString redoText = k + 1 == states.size()
                                         ? QStringLiteral("Redo")
                                         : QStringLiteral("Redo ") + states[k + 1].first;
            if (window.UndoAction->text() != undoText || window.RedoAction->text() != redoText) {
                found << window.UndoAction->text() + " / " + window.RedoAction->text();
            }
            return found.join('\n');
        };
        // A running total over the whole test, so callers take it before and after a command and
        // compare the difference.
        const auto questions = [&] {
            return std::count_if(answerer.messages.begin(), answerer.messages.end(),
                                 [](const ShownMessage& m) { return m.text == SaveQuestion; });
        };

        for (const QString& step : steps) {
            const QStringList parts = step.split('|');
            const QStringList words = parts[0].simplified().split(' ');
            const QString command = words[0];
            const int number = words.size() > 1 ? words[1].toInt() : 0;
            const bool changed = parts[1].trimmed() == QStringLiteral("changed");
            if (command == QStringLiteral("undo") || command == QStringLiteral("redo")) {
                const bool undoing = command == QStringLiteral("undo");
                // Worked out before the key press. The key is pressed even when nothing is
                // possible, and `at` then stays put, so the check proves that the press had no
                // effect.
                const bool possible = undoing ? at > 0 : at + 1 < states.size();
                undoing ? undo() : redo();
                at = possible ? (undoing ? at - 1 : at + 1) : at;
                const QString found = differences(at, changed);
                QVERIFY2(found.isEmpty(), qPrintable(step + ": " + found));
                continue;
            }

            // Both are read before the command runs, since whether it should ask depends on the
            // state it finds, not on the one it leaves.
            const bool changedBefore = settings.ConfigChanged;
            const auto asked = questions();
            // The name of the change, or none for a command that changes nothing.
            QString change;
            if (command == QStringLiteral("settings")) {
                // The rows count channels from 1, the arrays from 0.
                EditInSettingsWindow(program, number - 1);
                change = QStringLiteral("Channel %1 Settings").arg(number);
            } else if (command == QStringLiteral("copy")) {
                QVERIFY(ChooseFromMenu(window.picGraph[number - 1], QContextMenuEvent::Mouse,
                                       QStringLiteral("Copy Channel %1 Settings").arg(number))
                            .chosen);
            } else if (command == QStringLiteral("paste")) {
                QVERIFY(ChooseFromMenu(window.cmdSettings[number - 1], QContextMenuEvent::Keyboard,
                                       QStringLiteral("Paste Settings to Channel %1").arg(number))
                            .chosen);
                change = QStringLiteral("Paste Settings to Channel %1").arg(number);
            } else if (command == QStringLiteral("reset")) {
                QVERIFY(ChooseFromMenu(window.picGraph[number - 1], QContextMenuEvent::Mouse,
                                       QStringLiteral("Reset Channel %1 to Defaults").arg(number))
                            .chosen);
                change = QStringLiteral("Reset Channel %1 to Defaults").arg(number);
            } else if (command == QStringLiteral("delay")) {
                window.mnuSupressItem[number]->trigger();
                change = QStringLiteral("Delay Keystrokes at Power On");
            } else if (command == QStringLiteral("save")) {
                answerer.files = {saved};
                window.mnuSave->trigger();
            } else if (command == QStringLiteral("write")) {
                window.mnuWrite->trigger();
            } else {
                // Discarding commands: the edits are not saved when they ask.
                if (changedBefore) {
                    // An answer is set up only when the question is expected.
                    answerer.buttons = {QMessageBox::No};
                }
                if (command == QStringLiteral("new")) {
                    window.mnuNew->trigger();
                    change = QStringLiteral("New");
                } else if (command == QStringLiteral("open")) {
                    answerer.files = {opened};
                    window.mnuOpen->trigger();
                    change = QStringLiteral("Open");
                } else {
                    // This branch takes whatever no other branch did, so a misspelt command in a
                    // row fails here instead of being run as a read.
                    QCOMPARE(command, QStringLiteral("read"));
                    window.mnuRead->trigger();
                    change = QStringLiteral("Read from Tarvex");
                }
                // An answer left over must not reply to a dialog of a later step.
                answerer.buttons.clear();
                // Exactly one question with unsaved edits and none without; asking twice fails as
                // well.
                QVERIFY2(questions() - asked == (changedBefore ? 1 : 0), qPrintable(step));
            }
            if (!change.isEmpty()) {
                // Cuts off whatever could still be redone, as the program should. With three
                // configurations and `at` at 1, two are kept and the new one becomes index 2.
                states.resize(at + 1);
                states.emplace_back(change, See(program));
                ++at;
                // If a change left everything as it was, the undo and redo checks after it would
                // pass without proving anything.
                QVERIFY2(!(states[at].second == states[at - 1].second),
                         qPrintable(step + ": changed nothing"));
            }
            QString found = differences(at, changed);
            QVERIFY2(found.isEmpty(), qPrintable(step + ": " + found));

            // At every point: one step back and forward again.
            const bool changedAfterUndo = parts[2].trimmed() == QStringLiteral("changed");
            const bool changedAfterRedo =
                parts.size() > 3 ? parts[3].trimmed() == QStringLiteral("changed") : changed;
            undo();
            // At the start there is nothing to undo, so the same configuration and the same
            // unsaved state are expected and the row's second state field is not used.
            found = differences(at == 0 ? 0 : at - 1, at == 0 ? changed : changedAfterUndo);
            QVERIFY2(found.isEmpty(), qPrintable(step + ", undone: " + found));
            // Expected to return to `at`. A row must therefore not place a command without a
            // change at the start while there is something to redo, because the undo would do
            // nothing and this redo would move on to configuration 1.
            redo();
            found = differences(at, at == 0 ? changed : changedAfterRedo);
            QVERIFY2(found.isEmpty(), qPrintable(step + ", undone and redone: " + found));
        }

        const bool unsaved = settings.ConfigChanged;
        const auto asked = questions();
        // Cancel keeps the program open, so with unsaved changes it must not have ended, while
        // without them it ends with no question asked.
        answerer.buttons = {QMessageBox::Cancel};
        window.close();
        QCOMPARE(questions() - asked, unsaved ? 1 : 0);
        QCOMPARE(program.ended, !unsaved);
    }

    // Ctrl+Z in the settings window is the settings window's: the main window's history is
    // left alone, and so is the window's working copy.
    void theShortcutsStayOutOfTheSettingsWindow() {
        ModalAnswerer answerer;
        Started program;
        QVERIFY(program.active);
        // Gives the main window something to undo. If a shortcut leaked through, the delay would
        // no longer be 5 at the end.
        program.window.mnuSupressItem[5]->trigger();
        bool inside = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            frmSettings& window = *program.window.SettingsWindow();
            window.activateWindow();
            inside = QTest::qWaitForWindowActive(&window);
            // An edit of the working copy that has not reached the configuration yet; OK carries
            // it over after the keys, so the final 2 shows that no key took it back.
            window.listHysteresis->setCurrentIndex(2);
            for (const QKeyCombination key :
                 {Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z}) {
                // Sent to the control inside the window, from where an unhandled key could travel
                // on to a shortcut.
                QTest::keyClick(window.listHysteresis, key.key(), key.keyboardModifiers());
            }
            window.cmdOK->click();
        });
        timer.start(0);
        program.window.cmdSettings[0]->click();
        // Also fails if the timer's function never ran.
        QVERIFY(inside);
        QCOMPARE(program.core.Settings.PowerOnDelay, uint8_t(5));
        QCOMPARE(program.core.Settings.Channels[0].Hysteresis, uint8_t(2));
        QCOMPARE(program.window.UndoAction->text(), QStringLiteral("Undo Channel 1 Settings"));
    }

    // Enter and the keypad's Enter open a focused Settings button's window, as Space does;
    // with a modifier, or repeated by a key held down, they open nothing.
    void enterOnAFocusedSettingsButtonOpensItsWindow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("repeated");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false << true;
        // The keypad's key brings a modifier flag of its own, which must not count as a modifier
        // held down.
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << false << true;
        QTest::newRow("Ctrl+Enter")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << false;
        QTest::newRow("Enter held down")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true << false;
    }
    void enterOnAFocusedSettingsButtonOpensItsWindow() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, repeated);
        QFETCH(bool, opens);
        Started program;
        QVERIFY(program.active);
        QPushButton* button = program.window.cmdSettings[2];
        button->setFocus();
        // Stays at -1 when no window opens; otherwise it holds the window's channel, counted from
        // 0, so the third button gives 2.
        int opened = -1;
        QTimer inside;
        inside.setSingleShot(true);
        QObject::connect(&inside, &QTimer::timeout, [&] {
            frmSettings* settings = program.window.SettingsWindow();
            // The timer fires in the opened window's loop, or else in the wait below, where there
            // may be no settings window or only a hidden one.
            if (settings != nullptr && settings->isVisible()) {
                opened = settings->ChannelIndex;
                settings->cmdCancel->click();
            }
        });
        inside.start(0);
        if (repeated) {
            // Built by hand for its last argument, which marks the press as an automatic repeat; a
            // simulated click sends an ordinary press.
            QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), true);
            QApplication::sendEvent(button, &press);
        } else {
            QTest::keyClick(button, Qt::Key(key), modifiers);
        }
        // Lets the timer run when the key opened nothing.
        QTest::qWait(20);
        QCOMPARE(opened, opens ? 2 : -1);
    }

    // The menu of a graph (right button) and of a Settings button (Menu key, or Shift+F10,
    // which Windows turns into the Menu key's request itself): copy, paste, reset, and undo
    // and redo naming what they would do.
    void theChannelMenuCopiesPastesAndResetsByMouseAndKeyboard() {
        ModalAnswerer answerer;
        Started program;
        QVERIFY(program.active);
        frmmain& window = program.window;
        auto& channels = program.core.Settings.Channels;

        // No item matches the choice, so the menu is only listed and closed. Nothing has been
        // copied or changed yet, hence paste, undo and redo are disabled.
        const MenuSeen first =
            ChooseFromMenu(window.cmdSettings[4], QContextMenuEvent::Keyboard, QString());
        QVERIFY(first.opened);
        QCOMPARE(first.items, QStringList({"Copy Channel 5 Settings", "Paste Settings to Channel 5",
                                           "Reset Channel 5 to Defaults", "Undo", "Redo"}));
        QCOMPARE(first.enabled, QList<bool>({true, false, true, false, false}));
        QCOMPARE(first.active, QStringLiteral("Copy Channel 5 Settings"));

        // Channel 2 on 8 steps, with a key left in step 21 from when it had 32.
        QTimer inside;
        inside.setSingleShot(true);
        QObject::connect(&inside, &QTimer::timeout, [&] {
            frmSettings& settings = *window.SettingsWindow();
            // Index 4 stands for 32 steps and index 2 for 8. The key for slot 20 has to be set in
            // between, while that step exists.
            settings.listSteps->setCurrentIndex(4);
            settings.setKey(20, 0x1E, 0);
            settings.setKey(3, 0x04, 1);
            settings.listSteps->setCurrentIndex(2);
            settings.cmdOK->click();
        });
        inside.start(0);
        window.cmdSettings[1]->click();
        // Reducing the steps and pressing OK leaves the old key in its slot; without this the
        // comparison after the paste would not test anything.
        QCOMPARE(channels[1].Keys[20], uint8_t(0x1E));
        ChannelSettings expected = channels[1];
        // A copy carries just the keys of steps in use. With 8 steps these are slots 0 to 7, so
        // slot 20 arrives as zero although channel 2 itself still holds 0x1E.
        expected.Keys[20] = 0;

        const MenuSeen copy = ChooseFromMenu(window.picGraph[1], QContextMenuEvent::Mouse,
                                             QStringLiteral("Copy Channel 2 Settings"));
        QVERIFY(copy.chosen);
        QCOMPARE(copy.active, QString());
        window.cmdSettings[4]->setFocus();
#if defined(_WIN32)
        // Windows itself turns Shift+F10 into the request the Menu key makes.
        const std::function<void()> shiftF10;
#else
        // Only the key press is sent, so here the program has to open the menu by itself.
        const std::function<void()> shiftF10 = [&] {
            QTest::keyClick(window.cmdSettings[4], Qt::Key_F10, Qt::ShiftModifier);
        };
#endif
        const MenuSeen paste =
            ChooseFromMenu(window.cmdSettings[4], QContextMenuEvent::Keyboard,
                           QStringLiteral("Paste Settings to Channel 5"), shiftF10);
        QVERIFY(paste.chosen);
        QCOMPARE(paste.enabled[1], true);
        QCOMPARE(paste.active, QStringLiteral("Copy Channel 5 Settings"));
        // Covers the whole channel, including the joystick axis and the cleared slot.
        QVERIFY(std::memcmp(&channels[4], &expected, sizeof expected) == 0);
        // The paste has to reach the polling code too, not just the settings.
        QCOMPARE(program.core.Polling.ChannelThreshold[4],
                 program.core.Polling.ChannelThreshold[1]);
        QVERIFY(program.core.Settings.ConfigChanged);

        const MenuSeen undo = ChooseFromMenu(window.picGraph[4], QContextMenuEvent::Mouse,
                                             QStringLiteral("Undo Paste Settings to Channel 5"));
        QVERIFY(undo.chosen);
        // The list was noted before the item was chosen, so it shows the menu as it stood with the
        // paste still in place. The first three items are the channel's own commands.
        QCOMPARE(undo.items.mid(3), QStringList({"Undo Paste Settings to Channel 5", "Redo"}));
        QCOMPARE(channels[4].Keys[3], uint8_t(0));
        QCOMPARE(channels[4].JoystickAxis, uint8_t(0x34));
        // Channel 2's edit is still unsaved.
        QVERIFY(program.core.Settings.ConfigChanged);

        const MenuSeen reset = ChooseFromMenu(window.cmdSettings[1], QContextMenuEvent::Keyboard,
                                              QStringLiteral("Reset Channel 2 to Defaults"));
        QVERIFY(reset.chosen);
        // The undone paste can still be redone here; the reset chosen from this menu then replaces
        // it, which is why the redo text ends up bare.
        QCOMPARE(reset.items.mid(3),
                 QStringList({"Undo Channel 2 Settings", "Redo Paste Settings to Channel 5"}));
        QCOMPARE(channels[1].Steps, uint8_t(3));
        QCOMPARE(channels[1].Keys[3], uint8_t(0));
        QCOMPARE(window.UndoAction->text(), QStringLiteral("Undo Reset Channel 2 to Defaults"));
        QCOMPARE(window.RedoAction->text(), QStringLiteral("Redo"));
    }

    // A menu's own loop would hold a transfer up inside its status updates, and an edit would
    // miss the image being written.
    void noChannelMenuWhileATransferRuns() {
        ModalAnswerer answerer;
        Started program;
        // Both start at the failing value, so the test cannot pass if the function below never
        // runs.
        bool menuOpened = true;
        bool undoEnabled = true;
        // A zero timer waits for events to be handled, which happens during the transfer, while
        // Write is still on the stack.
        QTimer::singleShot(0, &program.window, [&] {
            undoEnabled = program.window.UndoAction->isEnabled();
            menuOpened = ChooseFromMenu(program.window.picGraph[0], QContextMenuEvent::Mouse,
                                        QStringLiteral("Copy Channel 1 Settings"))
                             .opened;
        });
        // With a change in the history, undo is enabled before and after the write, so finding it
        // disabled in between can only come from the transfer.
        program.window.mnuSupressItem[4]->trigger();
        QVERIFY(program.window.UndoAction->isEnabled());
        program.window.mnuWrite->trigger();
        QVERIFY(!menuOpened);
        QVERIFY(!undoEnabled);
        QVERIFY(program.window.UndoAction->isEnabled());
    }

    // Over a channel graph: the level with its share, the step and key as a screen reader
    // hears them, and the lowest and highest level since the device was opened.
    void aChannelGraphsTooltipHasTheNumbersBehindIt_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("nextLevel");
        QTest::addColumn<QString>("tip");
        // The levels start at 40, 80, ..., 240.
        QTest::newRow("a step with its key")
            << 1 << 90
            << QStringLiteral("90 (35 %), step 3 of 8: Ctrl+A\n"
                              "Lowest 80, highest 90 since the device was opened");
        // Without keyboard output the step and key are left out. The level falls from 160 to 150,
        // so here the starting value is the highest.
        QTest::newRow("no keyboard output")
            << 3 << 150
            << QStringLiteral("150 (59 %)\nLowest 150, highest 160 since the device was opened");
        // The direction comes from the change between two polls: 120 to 140 is rising, which
        // selects the second of the two steps.
        QTest::newRow("Directional, rising")
            << 2 << 140
            << QStringLiteral("140 (55 %), step 2 of 2 (rising): Up Arrow\n"
                              "Lowest 120, highest 140 since the device was opened");
        QTest::newRow("the whole range")
            << 5 << 0
            << QStringLiteral("0 (0 %), step 1 of 8: Not Used\n"
                              "Lowest 0, highest 240 since the device was opened");
    }
    void aChannelGraphsTooltipHasTheNumbersBehindIt() {
        QFETCH(int, channel);
        QFETCH(int, nextLevel);
        QFETCH(QString, tip);
        Started program;
        QVERIFY(program.active);
        frmmain& window = program.window;
        auto& channels = program.core.Settings.Channels;
        // Written straight into the configuration, without the settings window, so these edits are
        // not in the undo history.
        channels[1].Keys[2] = 0x04;
        channels[1].KeyOperators[2] = 1;
        channels[2].Steps = DirectionalSteps;
        channels[2].Keys[1] = 0x52;
        channels[3].OutputMode = 1;
        std::array<uint8_t, 6> levels{40, 80, 120, 160, 200, 240};
        // The other channels keep their starting levels; only the row's channel moves.
        levels[channel] = static_cast<uint8_t>(nextLevel);
        program.vendor.bus.SetLevels(Device1, levels.data());
        // Polled by hand, so the new level is in before the tooltip is asked for.
        window.tmrPollDevice_Timer();

        DrawingSurface* graph = window.picGraph[channel];
        QCOMPARE(TipAt(graph, QPoint(30, 100)), tip);
        // A screen reader has it as the graph's help.
        QCOMPARE(QAccessible::queryAccessibleInterface(graph)->text(QAccessible::Help), tip);
        // By keyboard, from the channel's Settings button.
        QToolTip::hideText();
        QTest::keyClick(window.cmdSettings[channel], Qt::Key_F1, Qt::ShiftModifier);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tip);
    }

    // A shown tooltip follows the level; without a level there are no numbers, and a device
    // opened again starts its range afresh.
    void theTooltipFollowsTheLevelAndTheRangeStartsWhenTheDeviceOpens() {
        Started program;
        QVERIFY(program.active);
        frmmain& window = program.window;
        QCOMPARE(TipAt(window.picGraph[0], QPoint(30, 100)),
                 QStringLiteral("40 (16 %), step 2 of 8: Not Used\n"
                                "Lowest 40, highest 40 since the device was opened"));
        const uint8_t higher[6] = {60, 80, 120, 160, 200, 240};
        program.vendor.bus.SetLevels(Device1, higher);
        // The comma expression is evaluated again on each try, so every try polls first and then
        // reads the text. No new help event is sent: the tooltip already showing has to update
        // itself.
        QTRY_COMPARE((window.tmrPollDevice_Timer(), QToolTip::text()),
                     QStringLiteral("60 (24 %), step 2 of 8: Not Used\n"
                                    "Lowest 40, highest 60 since the device was opened"));

        // Makes the device fail, so that the poll below loses it and its level.
        QCOMPARE(program.vendor.bus.FailAfter(Device1, 0), 0);
        window.tmrPollDevice_Timer();
        QCOMPARE(TipAt(window.picGraph[0], QPoint(30, 100)), QStringLiteral("No level"));
        QCOMPARE(program.vendor.bus.SetPresent(Device1, 1), 0);
        // The device is found and opened again in a tick, not by the poll.
        program.waitTick();
        QCOMPARE(window.lblStatus->text(), QStringLiteral("Viewing device 1"));
        window.tmrPollDevice_Timer();
        // The bus still holds 60. A lowest value of 40 here would mean that the range had outlived
        // the reopening.
        QCOMPARE(TipAt(window.picGraph[0], QPoint(30, 100)),
                 QStringLiteral("60 (24 %), step 2 of 8: Not Used\n"
                                "Lowest 60, highest 60 since the device was opened"));
    }

    // Over a band of the settings graph: the step, the levels its band covers as drawn, and
    // its key; by keyboard for the framed step; a screen reader hears the levels as the
    // step's description.
    void aSettingsBandsTooltipHasItsStepLevelsAndKey_data() {
        // The stored setting, not the number of steps: 1, 3 and 5 mean 2, 8 and 32, and 6 is
        // Directional. The column `step` counts from 0, with -1 for no step at all.
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("outputMode");
        QTest::addColumn<double>("share"); // of the height, from the top
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("tip");
        // A share of 0.55 from the top is 0.45 from the bottom; times 8 that is 3.6, so band 3,
        // shown as step 4. It covers 32 levels from 96.
        QTest::newRow("8 steps") << 3 << 0 << 0.55 << 3
                                 << QStringLiteral("Step 4 of 8: Ctrl+A\nLevels 96 to 127");
        QTest::newRow("32 steps, the top row") << 5 << 3 << 0.0 << 31
                                               << QStringLiteral("Step 32 of 32: Not Used\n"
                                                                 "Levels 248 to 255");
        // Just under 1, because a share of 1 would lie one row below the drawing.
        QTest::newRow("2 steps, the bottom row")
            << 1 << 0 << 0.999 << 0 << QStringLiteral("Step 1 of 2: Not Used\nLevels 0 to 127");
        // The steps stand for directions, not for parts of the range, so there is no line with
        // levels.
        QTest::newRow("Directional, the upper half")
            << 6 << 0 << 0.3 << 1 << QStringLiteral("Step 2 of 2 (rising): Not Used");
        QTest::newRow("joystick only") << 3 << 1 << 0.5 << -1 << QString();
    }
    void aSettingsBandsTooltipHasItsStepLevelsAndKey() {
        QFETCH(int, steps);
        QFETCH(int, outputMode);
        QFETCH(double, share);
        QFETCH(int, step);
        QFETCH(QString, tip);
        Started program;
        // Has to be changed before the window opens, because the window works on its own copy.
        ChannelSettings& edited = program.core.Settings.Channels[1];
        edited.Steps = static_cast<uint8_t>(steps);
        edited.OutputMode = static_cast<uint8_t>(outputMode);
        edited.Keys[3] = 0x04;
        edited.KeyOperators[3] = 1;
        // Not empty, because the joystick row expects an empty tooltip and would otherwise pass
        // even if the timer's function never ran.
        QString shown = QStringLiteral("none");
        QString keyboard;
        QString description;
        QTimer inside;
        inside.setSingleShot(true);
        QObject::connect(&inside, &QTimer::timeout, [&] {
            frmSettings& window = *program.window.SettingsWindow();
            DrawingSurface* graph = window.picGraph;
            const int y = static_cast<int>(share * graph->InnerHeight());
            // The height is that of the area inside the border, while the event's position counts
            // from the widget's edge, so the border is added.
            shown = TipAt(graph, QPoint(50, y + DrawingSurface::BorderWidth));
            if (step >= 0) {
                graph->setFocus();
                // The frame moves up by keyboard until it reaches the wanted step. The count
                // limits the loop, so a frame that does not move makes the comparison fail instead
                // of hanging the test.
                for (int k = 0; k < StepSlots && window.GraphStep < step; ++k) {
                    QTest::keyClick(graph, Qt::Key_Up);
                }
                QToolTip::hideText();
                QTest::keyClick(graph, Qt::Key_F1, Qt::ShiftModifier);
                keyboard = QToolTip::isVisible() ? QToolTip::text() : QString();
                // Each step is a child of the graph for a screen reader, with the step's index as
                // the child's.
                description = QAccessible::queryAccessibleInterface(graph)->child(step)->text(
                    QAccessible::Description);
            }
            // Closes the window without taking anything over; until then the click below does not
            // return.
            window.cmdCancel_Click();
        });
        inside.start(0);
        program.window.cmdSettings[1]->click();
        // Compared out here because a failed check inside the timer's function would leave only
        // that function and the window would stay open.
        QCOMPARE(shown, tip);
        if (step >= 0) {
            QCOMPARE(keyboard, tip);
            // Everything after the first line of the tooltip, such as "Levels 96 to 127"; for
            // Directional there is no second line and the description must be empty.
            QCOMPARE(description, tip.section('\n', 1));
        }
    }
};

} // namespace tarvex

TARVEX_QTEST_MAIN(tarvex::EditingTest)
#include "editing_test.moc"
