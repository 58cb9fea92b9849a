/*
 * Drives the main window from start-up to exit over simulated devices and checks what it shows,
 * which messages it raises and what reaches the device. A test builds a Program and usually calls
 * start(), which runs the start-up and stops both timers; the test then gives the ticks itself,
 * waitTick() for the device search and tmrPollDevice_Timer() for the levels. Message boxes and
 * file dialogs run inside the calls that raise them, so a test hands its answers to ModalAnswerer
 * before the action and reads the recorded messages after it. Configurations are compared as whole
 * images, in files and in the device's memory alike.
 */
#include "frmmain_fixture.h"
#include "gui/frmStatus.h"
#include "gui/frmmain.h"
#include "modal_answerer.h"
#include "qt_test_main.h"
#include "window_checks.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

namespace tarvex {
namespace {

using namespace tarvex::testing;

// Stops at the first pixel that differs; an image without pixels passes, as neither loop runs. The
// comparison includes the alpha byte, so callers pass a colour from QColor::rgb(), which is
// opaque.
bool AllPixels(const DrawingSurface& surface, QRgb colour) {
    const QImage& image = surface.Image();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != colour) {
                return false;
            }
        }
    }
    return true;
}

// A configuration unlike the defaults: channel 3 with Ctrl+A on the first of its steps, and a
// 5-second power-on delay.
modSettings FileSettings() {
    // The defaults come first, because setting them after the edits would wipe the edits out. The
    // indices count from 0: Channels[2] is channel 3 and Keys[0] its first step.
    modSettings settings;
    settings.SetDefaultSettings();
    settings.Channels[2].Keys[0] = 0x04;
    settings.Channels[2].KeyOperators[0] = 1;
    settings.PowerOnDelay = 5;
    return settings;
}

// Takes the settings by value, so that building the image cannot change the caller's. The image
// starts zeroed, which makes two images of equal settings comparable byte for byte.
ConfigImage ImageOf(modSettings settings) {
    ConfigImage image{};
    settings.BuildConfigImage(image);
    return image;
}

// The length is given, so zero bytes inside the image do not end the array. The constructor copies
// the bytes, so the result may outlive a temporary image, as in Bytes(ImageOf(...)).
QByteArray Bytes(const ConfigImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

// Writes bytes to the file at path, which it returns in UTF-8.
std::string WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure too. qFatal ends the whole run: with a damaged input file
    // the test after it would report on the wrong thing.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    // The QFile closes as the function returns, so the bytes are flushed before the program under
    // test opens the path.
    return path.toStdString();
}

// A file that cannot be opened reads as empty, so an absent file and an empty one look alike to
// the caller.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test calls the private slots one by one, and a slot ending in _data first fills the table
// that its namesake fetches rows from. The tests share no members: each builds its own Program.
// Where a ModalAnswerer is used it is declared before the Program, so it is destroyed after the
// window and is still there for a message raised late.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The relaunch comes first; a copy started with administrator rights ends this one before
    // any device is touched, and a refused one lets it go on.
    void theElevatedRelaunchComesFirst_data() {
        QTest::addColumn<bool>("started");
        QTest::newRow("elevated copy started") << true;
        QTest::newRow("refused or not needed") << false;
    }
    // Runs one start-up per answer of the relaunch. Whether it goes on is read from two places:
    // what start() returns, and whether device 1 has been claimed on the bus.
    void theElevatedRelaunchComesFirst() {
        QFETCH(bool, started);
        testing::ModalAnswerer answerer;
        Program program(Devices(true, false));
        // Set before start(), because the relaunch callback returns this value while Form_Load
        // runs.
        program.relaunchStarted = started;
        QTemporaryDir folder;
        const std::string file =
            WriteFile(folder.filePath(QStringLiteral("pedal.tvx")), Bytes(ImageOf(FileSettings())));
        // A started copy makes Form_Load return false, so this instance does not show its window;
        // a refusal returns true and the start-up goes on.
        QCOMPARE(program.start(ParseProgramArguments({file})), !started);
        QCOMPARE(program.relaunches.size(), size_t(1));
        // The copy is started with the file, which this one has not opened yet.
        QCOMPARE(program.relaunches[0].first.file, std::optional<std::string>(file));
        // The callback gets the arguments without the elevated mark.
        QVERIFY(!program.relaunches[0].first.elevated);
        // The owner handed over is the window's native handle, although the window has not been
        // shown yet; winId() creates the handle when there is none.
        QCOMPARE(program.relaunches[0].second, reinterpret_cast<void*>(program.window.winId()));
        // Taken into use only by a start-up that goes on.
        QCOMPARE(program.vendor.bus.ClaimByte(Device1) == -1, started);
        QVERIFY(answerer.messages.empty());
        // Ending in favour of the copy is told by the return value alone; the callback that ends a
        // running program is not called.
        QVERIFY(!program.ended);
    }

    // Form_Load returns false after a single warning, and the window stays hidden. The message box
    // therefore has no visible parent to be centred on, which is why its place is checked as well
    // as its text.
    void withoutADeviceTheProgramEndsBeforeShowingTheWindow() {
        testing::ModalAnswerer answerer;
        Program program(Devices(false, false));
        QVERIFY(!program.start());
        QVERIFY(!program.window.isVisible());
        QCOMPARE(answerer.messages.size(), size_t(1));
        const auto& message = answerer.messages[0];
        // In the middle of the screen the main window would have appeared on, not at the
        // corner where the hidden main window stands.
        const QPoint middle = program.window.screen()->availableGeometry().center();
        // QRect::center() rounds to whole pixels, so the two centres may differ by one pixel in
        // each direction, a Manhattan length of 2.
        QVERIFY2((message.frame.center() - middle).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centred at %1,%2 on a screen centred at %3,%4")
                                .arg(message.frame.center().x())
                                .arg(message.frame.center().y())
                                .arg(middle.x())
                                .arg(middle.y())));
        QCOMPARE(message.title, QStringLiteral("Tarvex"));
        QCOMPARE(message.icon, QMessageBox::Warning);
        QCOMPARE(message.text, QStringLiteral("        No Tarvex devices detected !\n\n"
                                              "Click the OK button below, plug the Tarvex\n"
                                              "into the USB Port, and restart the program."));
    }

    // Never a silent run without locks: the program names the folder and opens nothing.
    void withoutASafeLockFolderTheProgramSaysWhyAndEnds() {
        testing::ModalAnswerer answerer;
        QTemporaryDir folder;
        // The folder is named but not created; the temporary folder around it exists, so just the
        // last part of the path is at fault.
        const std::filesystem::path missing =
            folder.filePath(QStringLiteral("missing")).toStdString();
        // Device 1 is present, so the lock folder is the one reason left to refuse the start.
        Program program(Devices(true, false), missing);
        QVERIFY(!program.start());
        QVERIFY(!program.window.isVisible());
        QCOMPARE(answerer.messages.size(), size_t(1));
        const QString text = answerer.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("No Tarvex is opened without its device lock: ")) &&
                     text.contains(QString::fromStdString(missing.string())),
                 qPrintable(text));
        // In these tests ClaimByte reads -1 for a device that was not touched, 0 once the program
        // has taken it into use and 1 after it was handed back.
        QCOMPARE(program.vendor.bus.ClaimByte(Device1), -1);
    }

    // A file given on the command line is opened as File > Open opens it; with no device the
    // program shows it, searches, and saves it; a device plugged in later is found, and the
    // configuration written to it.
    void aFileGivenAtStartIsShownSavedAndWrittenWithOrWithoutADevice_data() {
        QTest::addColumn<bool>("present");
        QTest::newRow("no device at start") << false;
        QTest::newRow("device 1 at start") << true;
    }
    // Follows one file through the whole program: opened at start, edited, saved under another
    // name, written to the device. The two rows differ in when device 1 appears, and the end must
    // be the same for both.
    void aFileGivenAtStartIsShownSavedAndWrittenWithOrWithoutADevice() {
        QFETCH(bool, present);
        testing::ModalAnswerer answerer;
        QTemporaryDir folder;
        const std::string file =
            WriteFile(folder.filePath(QStringLiteral("pedal.tvx")), Bytes(ImageOf(FileSettings())));
        Program program(Devices(present, false));
        frmmain& w = program.window;
        // Calls Form_Load directly instead of start(), which would stop the search timer before
        // the test could see that it runs.
        QVERIFY(w.Form_Load(ParseProgramArguments({file})));
        QVERIFY(w.tmrWaitForDevice.isActive());
        // Both timers stop here, so that later ticks come from the test alone and the status text
        // can be checked between them.
        w.tmrWaitForDevice.stop();
        w.tmrPollDevice.stop();
        w.show();
        QVERIFY(answerer.messages.empty());
        // The text is the same with device 1 plugged in: the start-up leaves opening the device to
        // the first wait tick.
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Searching for device..."));
        QCOMPARE(program.core.Files.ConfigFileName, file);
        // A configuration just opened counts as unchanged, so closing at this point would have
        // nothing to ask about.
        QVERIFY(!program.core.Settings.ConfigChanged);
        QCOMPARE(program.core.Settings.Channels[2].Keys[0], uint8_t(0x04));
        // The index of a delay item is its number of seconds, so the 5-second delay of the file
        // ticks item 5 and takes the tick from item 0.
        QVERIFY(w.mnuSupressItem[5]->isChecked() && !w.mnuSupressItem[0]->isChecked());
        QCOMPARE(w.UndoAction->text(), QStringLiteral("Undo Open"));

        // An edit, saved.
        w.mnuSupressItem_Click(7);
        const QString saved = folder.filePath(QStringLiteral("saved.tvx"));
        // Handed over before the click, because the file dialog opens and closes inside
        // mnuSave_Click().
        answerer.files = {saved};
        w.mnuSave_Click();
        QCOMPARE(answerer.dialogTitles, std::vector<QString>{QStringLiteral("Save File")});
        // Starts again from the file's settings and changes the delay alone, 5 to 7. The saved
        // bytes thus also show that channel 3's key survived opening, editing and saving.
        modSettings expected = FileSettings();
        expected.PowerOnDelay = 7;
        QCOMPARE(ReadFile(saved), Bytes(ImageOf(expected)));
        QVERIFY(!program.core.Settings.ConfigChanged);

        // A tick with nothing plugged in must leave the search going. Device 1 is then plugged in,
        // which brings this row to where the other one has been since the start.
        if (!present) {
            program.waitTick();
            QCOMPARE(w.lblStatus->text(), QStringLiteral("Searching for device..."));
            QCOMPARE(program.vendor.bus.SetPresent(Device1, 1), 0);
        }
        // This tick finds device 1 in both rows. Opening the device does not replace the
        // configuration from the file, or the write below would not match it.
        program.waitTick();
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Viewing device 1"));
        QVERIFY(program.core.Polling.DeviceOpen);
        w.mnuWrite_Click();
        QCOMPARE(answerer.messages.back().text,
                 QStringLiteral("The configuration was successfully saved to the device"));
        ConfigImage memory{};
        program.vendor.bus.ReadMemory(Device1, memory.data());
        // The first 510 bytes must be the configuration. Bytes 510 and 511 are checked by
        // themselves for the marker TX, which stands for a complete configuration and is cleared
        // while a write is under way.
        QCOMPARE(Bytes(memory).left(510), Bytes(ImageOf(expected)).left(510));
        QCOMPARE(Bytes(memory).right(2), QByteArray("TX"));

        // Taken into use by the search, and handed back at the end as after any start.
        w.mnuExit->trigger();
        QVERIFY(program.ended);
        // One restart follows from the completed write. A write that fails or is stopped leaves
        // this count at 0, as later tests check.
        QCOMPARE(program.vendor.bus.RestartCount(Device1), 1);
    }

    // A file that does not open gets Open's own message; the start-up then goes on as if none
    // had been given: with a device on defaults, without one to the end.
    void aFileThatDoesNotOpenAtStartIsToldAndTheStartUpGoesOnWithoutIt_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("error");
        const QString unreadable = QStringLiteral("Error opening the file");
        const QString invalid = QStringLiteral("Invalid configuration file");
        // A channel takes 80 bytes with its steps code at offset 64, so index 80 * 2 + 64 = 224 is
        // the steps code of channel 3. 0xFF is no valid code, while the rest of the image stays as
        // a good file has it.
        ConfigImage badSteps = ImageOf(FileSettings());
        badSteps[80 * 2 + 64] = 0xFF;
        // Empty bytes mean that no file is written, so the path leads nowhere.
        QTest::newRow("missing, no device") << QByteArray() << false << unreadable;
        // One byte less than the 512 of a full image.
        QTest::newRow("too short, no device") << QByteArray(511, '\0') << false << invalid;
        QTest::newRow("bad steps, no device") << Bytes(badSteps) << false << invalid;
        QTest::newRow("bad steps, device 1") << Bytes(badSteps) << true << invalid;
    }
    // Expects the error about the file first and, without a device, the usual no-device message
    // second. The file itself must come through unchanged.
    void aFileThatDoesNotOpenAtStartIsToldAndTheStartUpGoesOnWithoutIt() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, present);
        QFETCH(QString, error);
        testing::ModalAnswerer answerer;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("pedal.tvx"));
        if (!bytes.isEmpty()) {
            WriteFile(path, bytes);
        }
        Program program(Devices(present, false));
        // The result depends on the device alone: a file that failed does not count as a file
        // being open.
        QCOMPARE(program.start(ParseProgramArguments({path.toStdString()})), present);
        QCOMPARE(answerer.messages.size(), size_t(present ? 1 : 2));
        QCOMPARE(answerer.messages[0].text, error);
        QCOMPARE(answerer.messages[0].title, QStringLiteral("Tarvex Configuration Utility"));
        QCOMPARE(answerer.messages[0].icon, QMessageBox::Critical);
        if (present) {
            QVERIFY(program.window.isVisible());
            // The bad file holds a delay of 5, so 0 shows that none of its valid fields were taken
            // over before the bad one was found.
            QCOMPARE(program.core.Settings.PowerOnDelay, uint8_t(0));
            QVERIFY(!program.core.Settings.ConfigChanged);
        } else {
            QVERIFY(!program.window.isVisible());
            QVERIFY(answerer.messages[1].text.startsWith(
                QStringLiteral("        No Tarvex devices detected !")));
        }
        // For the missing file both sides are empty, so the check also catches a start-up that
        // leaves content at that path.
        QCOMPARE(ReadFile(path), bytes);
    }

    // With a file open and no device, only what plugging one in cannot mend is told; the
    // program goes on with the file.
    void withAFileAndNoDeviceOnlyWhatPluggingInCannotMendIsTold_data() {
        QTest::addColumn<bool>("lockFolderMissing");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<QString>("told");
        // An empty text stands for no message at all: a device that is simply not plugged in is
        // left to the search.
        QTest::newRow("nothing plugged in") << false << false << QString();
        QTest::newRow("no safe lock folder")
            << true << false << QStringLiteral("No Tarvex is opened without its device lock: ");
        QTest::newRow("access denied")
            << false << true
            << QStringLiteral("A Tarvex is plugged in but this user may not open it: install the "
                              "udev rule 70-tarvex.rules, then unplug and replug the Tarvex.");
    }
    // The open file is what lets the start-up go on here; without one, the same two causes end the
    // program in other tests.
    void withAFileAndNoDeviceOnlyWhatPluggingInCannotMendIsTold() {
        QFETCH(bool, lockFolderMissing);
        QFETCH(bool, denied);
        QFETCH(QString, told);
        testing::ModalAnswerer answerer;
        QTemporaryDir folder;
        const std::string file =
            WriteFile(folder.filePath(QStringLiteral("pedal.tvx")), Bytes(ImageOf(FileSettings())));
        // An empty path switches locking off, so the missing folder matters in its own row alone.
        // Both branches are spelled out as paths because the conditional operator needs a common
        // type.
        Program program(
            Devices(false, false),
            lockFolderMissing
                ? std::filesystem::path(folder.filePath(QStringLiteral("missing")).toStdString())
                : std::filesystem::path());
        if (denied) {
            // The device is absent from the list of present ones yet refused on access, which is
            // how the simulation shows a device that is plugged in but may not be opened. It has
            // to be set before start().
            program.vendor.accessDenied = {Device1};
        }
        QVERIFY(program.start(ParseProgramArguments({file})));
        QVERIFY(program.window.isVisible());
        // The delay of 5 comes from the file, so the configuration stayed open through the
        // warning.
        QCOMPARE(program.core.Settings.PowerOnDelay, uint8_t(5));
        QCOMPARE(answerer.messages.size(), size_t(told.isEmpty() ? 0 : 1));
        if (!told.isEmpty()) {
            // Compares the beginning alone, because the text about locks goes on with details such
            // as the folder.
            QVERIFY2(answerer.messages[0].text.startsWith(told),
                     qPrintable(answerer.messages[0].text));
            // A warning, not an error: the program goes on.
            QCOMPARE(answerer.messages[0].icon, QMessageBox::Warning);
        }
    }

    void aDeviceThatMayNotBeOpenedAddsHowToAllowIt_data() {
        QTest::addColumn<bool>("device1Present");
        QTest::addColumn<int>("deniedProductId");
        QTest::addColumn<bool>("starts");
        QTest::newRow("device 1 denied") << false << Device1 << false;
        QTest::newRow("device 2 denied") << false << Device2 << false;
        // With a device it can use, the program says nothing about the one it may not open.
        QTest::newRow("device 2 denied, device 1 open") << true << Device2 << true;
    }

    // The hint about access rights is added after the usual no-device text, with a blank line
    // between, and appears for either device.
    void aDeviceThatMayNotBeOpenedAddsHowToAllowIt() {
        QFETCH(bool, device1Present);
        QFETCH(int, deniedProductId);
        QFETCH(bool, starts);
        testing::ModalAnswerer answerer;
        Program program(Devices(device1Present, false));
        program.vendor.accessDenied = {deniedProductId};
        QCOMPARE(program.start(), starts);
        if (starts) {
            QVERIFY(answerer.messages.empty());
            // The row that starts has no message to compare; the checks below belong to the rows
            // that end.
            return;
        }
        QCOMPARE(answerer.messages.size(), size_t(1));
        QCOMPARE(answerer.messages[0].text,
                 QStringLiteral("        No Tarvex devices detected !\n\n"
                                "Click the OK button below, plug the Tarvex\n"
                                "into the USB Port, and restart the program.\n\n"
                                "A Tarvex is plugged in but this user may not open it: install "
                                "the udev rule 70-tarvex.rules, then unplug and replug the "
                                "Tarvex."));
    }

    // On a screen too short for the window, frame included, the graphs give up the height
    // that is missing and 30 pixels more, down to half their own, and the Settings buttons
    // and the status strip move up by it; where it fits, nothing moves.
    void aShortScreenShortensTheGraphs_data() {
        QTest::addColumn<int>("missing");
        QTest::addColumn<int>("shortened");
        QTest::newRow("fits") << 0 << 0;
        // One pixel missing plus the 30 extra make 31.
        QTest::newRow("a pixel short") << 1 << 31;
        QTest::newRow("200 % on a 768-pixel screen") << 60 << 90;
        // 400 + 30 would be 430, but the graphs give up no more than half of their 265 pixels,
        // rounded down to 132. The window then remains taller than the height it was given.
        QTest::newRow("shorter than any screen") << 400 << 132;
    }
    // Gives FitToScreen a height that is less than the window's by a chosen amount and expects the
    // whole loss in the graphs. Labels keep their place; buttons and status strip move but keep
    // their size.
    void aShortScreenShortensTheGraphs() {
        QFETCH(int, missing);
        QFETCH(int, shortened);
        Program program(Devices(true, false));
        QVERIFY(program.start());
        frmmain& w = program.window;
        // The window system adds the frame when the window is shown, so frameGeometry() has its
        // final height only after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int outer = w.frameGeometry().height();
        w.FitToScreen(outer - missing);
        // The outer height falls by exactly the amount taken from the graphs, so the frame and the
        // menu bar keep theirs.
        QCOMPARE(w.frameGeometry().height(), outer - shortened);
        QCOMPARE(w.centralWidget()->size(), QSize(536, 361 - shortened));
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(w.lblChannel[i]->geometry(), QRect(8 + 88 * i, 8, 81, 17));
            QCOMPARE(w.picGraph[i]->geometry(), QRect(8 + 88 * i, 24, 81, 265 - shortened));
            // The gap above the button stays at 7 pixels. A graph shortened by 31 ends at 24 + 234
            // = 258 and its button starts at 296 - 31 = 265.
            QCOMPARE(w.cmdSettings[i]->geometry(), QRect(8 + 88 * i, 296 - shortened, 81, 33));
        }
        QCOMPARE(w.picStatus->geometry(), QRect(0, 336 - shortened, 536, 25));
        // Catches controls that end up over one another, which exact positions of the parts alone
        // would not name. The failure text lists them.
        const QStringList covered = Overlapping(w);
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QStringLiteral("; "))));
    }

    // Does not call start(): places, captions and timers are already set when the window has been
    // constructed. No event loop runs here, so the active timers do not tick.
    void controlsSitAtTheirPlacesInFifteenTwipPixels() {
        Program program(Devices(true, false));
        frmmain& w = program.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tarvex Configuration Utility"));
        QCOMPARE(w.centralWidget()->size(), QSize(536, 361));
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        for (int i = 0; i < 6; ++i) {
            // Columns are 88 pixels apart and 81 wide, which leaves 7 between them; the sixth ends
            // at 8 + 440 + 81 = 529 of 536.
            QCOMPARE(w.lblChannel[i]->geometry(), QRect(8 + 88 * i, 8, 81, 17));
            QCOMPARE(w.lblChannel[i]->text(), QStringLiteral("Channel %1").arg(i + 1));
            QCOMPARE(w.picGraph[i]->geometry(), QRect(8 + 88 * i, 24, 81, 265));
            QCOMPARE(w.cmdSettings[i]->geometry(), QRect(8 + 88 * i, 296, 81, 33));
        }
        // The drawing area is 4 pixels smaller than the control in both directions: 81 - 4 = 77
        // and 265 - 4 = 261.
        QCOMPARE(w.picGraph[0]->InnerWidth(), 77);
        QCOMPARE(w.picGraph[0]->InnerHeight(), 261);
        // The strip closes the window at the bottom: 336 + 25 = 361, the full height of the
        // central widget.
        QCOMPARE(w.picStatus->geometry(), QRect(0, 336, 536, 25));
        QCOMPARE(w.lblStatus->geometry(), QRect(1, 1, 424, 25));
        QCOMPARE(w.chkID[0]->geometry(), QRect(440, 4, 17, 17));
        QCOMPARE(w.lblBoardID->geometry(), QRect(456, 5, 49, 17));
        QCOMPARE(w.chkID[1]->geometry(), QRect(512, 5, 17, 17));
        QCOMPARE(w.tmrPollDevice.interval(), 10);
        QCOMPARE(w.tmrWaitForDevice.interval(), 1000);
        // Both run from construction on, which is why start() in the fixture has to stop them.
        QVERIFY(w.tmrPollDevice.isActive() && w.tmrWaitForDevice.isActive());

        // The captions are compared with their ampersands, which mark the access key and are part
        // of QAction::text().
        const std::pair<QAction*, QString> items[] = {{w.mnuNew, "&New"},
                                                      {w.mnuOpen, "&Open"},
                                                      {w.mnuSave, "&Save"},
                                                      {w.mnuRead, "&Read from Tarvex"},
                                                      {w.mnuWrite, "&Write to Tarvex"},
                                                      {w.mnuExit, "E&xit"},
                                                      {w.mnuDevice[0], "Device &1"},
                                                      {w.mnuDevice[1], "Device &2"},
                                                      {w.mnuAbout, "&About"},
                                                      {w.mnuSupressItem[0], "Disabled"},
                                                      {w.mnuSupressItem[30], "30 sec"}};
        for (const auto& [item, caption] : items) {
            QCOMPARE(item->text(), caption);
        }
        QCOMPARE(w.mnuNew->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(w.mnuWrite->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
        QCOMPARE(w.mnuSuppress->title(), QStringLiteral("&Delay keystrokes at power on"));
        QCOMPARE(w.mnuFile->actions().size(), 9); // six items and three separators
    }

    // Device 1 is held in all three rows; what varies is whether device 2 is left to work with.
    // The message differs accordingly, and the program ends when no device is free.
    void aDeviceHeldByAnotherProgramIsNamedAndLeftAlone_data() {
        QTest::addColumn<bool>("device2Present");
        QTest::addColumn<bool>("device2Held");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("text");
        QTest::newRow("device 2 free") << true << false << true
                                       << QStringLiteral("The Tarvex (1) is in use by another "
                                                         "Tarvex program.\nThis program works "
                                                         "with the Tarvex (2).");
        QTest::newRow("device 2 absent")
            << false << false << false
            << QStringLiteral("The Tarvex (1) is in use by another Tarvex program.\n\nNo other "
                              "Tarvex is free: close the other program, then restart this one.");
        QTest::newRow("both held")
            << true << true << false
            << QStringLiteral("The Tarvex (1) and the Tarvex (2) are in use by other Tarvex "
                              "programs.\n\nNo other Tarvex is free: close the other program, "
                              "then restart this one.");
    }

    // A lock held elsewhere must keep the program from the device altogether, not merely from
    // writing to it.
    void aDeviceHeldByAnotherProgramIsNamedAndLeftAlone() {
        QFETCH(bool, device2Present);
        QFETCH(bool, device2Held);
        QFETCH(bool, starts);
        QFETCH(QString, text);
        QTemporaryDir lockFolder;
        const std::filesystem::path folder = lockFolder.path().toStdString();
        // A second DeviceLocks on the same folder plays the other program. It is taken before the
        // window starts and held to the end; Acquire counts devices from 0, so 0 is device 1.
        DeviceLocks otherProgram(folder);
        QVERIFY(otherProgram.Acquire(0));
        if (device2Held) {
            QVERIFY(otherProgram.Acquire(1));
        }
        testing::ModalAnswerer answerer;
        Program program(Devices(true, device2Present), folder);
        QCOMPARE(program.start(), starts);
        QCOMPARE(answerer.messages.size(), size_t(1));
        QCOMPARE(answerer.messages[0].title, QStringLiteral("Tarvex"));
        QCOMPARE(answerer.messages[0].icon, QMessageBox::Warning);
        QCOMPARE(answerer.messages[0].text, text);
        if (starts) {
            // The search passes over device 1, which is plugged in but locked, and moves the
            // selection to device 2.
            program.waitTick();
            QCOMPARE(program.window.lblStatus->text(), QStringLiteral("Viewing device 2"));
            QVERIFY(program.window.chkID[1]->isChecked());
            program.window.mnuExit->trigger();
            // The exit must also give up the lock on device 2, or the other program's Acquire
            // below would fail.
            QVERIFY(program.ended);
            // Handed back at the end, and left to other programs.
            QCOMPARE(program.vendor.bus.ClaimByte(Device2), 1);
            QVERIFY(otherProgram.Acquire(1));
        }
        // No exchange and no claim: the program recognised the held device by its lock, without
        // asking the device anything.
        QCOMPARE(program.vendor.bus.ExchangeCount(Device1), 0);
        QCOMPARE(program.vendor.bus.ClaimByte(Device1), -1);
    }

    // The selection starts on device 1 whatever is plugged in. The first wait tick moves it, and
    // with it the boxes, the menu marks and both labels.
    void startsOnDevice1AndTheWaitSwitchesToTheOnlyDevicePresent() {
        Program program(Devices(false, true));
        QVERIFY(program.start());
        QVERIFY(program.window.chkID[0]->isChecked());
        QCOMPARE(program.window.lblBoardID->text(), QStringLiteral("Device 1"));
        QCOMPARE(program.window.lblStatus->text(), QStringLiteral("Searching for device..."));
        // Device 2 is already taken into use, although device 1 is still the selected one and
        // nothing is open yet.
        QCOMPARE(program.vendor.bus.ClaimByte(Device2), 0);

        // start() stopped this timer. It runs again here so that finding it stopped after the tick
        // shows that the tick itself ends the search.
        program.window.tmrWaitForDevice.start();
        program.waitTick();
        QVERIFY(!program.window.tmrWaitForDevice.isActive());
        QVERIFY(!program.window.chkID[0]->isChecked());
        QVERIFY(program.window.chkID[1]->isChecked());
        QVERIFY(program.window.mnuDevice[1]->isChecked());
        QVERIFY(!program.window.mnuDevice[0]->isChecked());
        QCOMPARE(program.window.lblBoardID->text(), QStringLiteral("Device 2"));
        QCOMPARE(program.window.lblStatus->text(), QStringLiteral("Viewing device 2"));
        QVERIFY(program.core.Polling.DeviceOpen);
    }

    // One good poll must leave something on the graph, and one failed poll must take it all away
    // and start the search again.
    void pollsDrawTheGraphsAndALostDeviceClearsThemAndSearchesAgain() {
        Program program(Devices(true, false));
        QVERIFY(program.start());
        program.waitTick();
        program.window.tmrPollDevice_Timer();
        // Channel 6 has the highest level, 240. A graph still in the plain button colour would
        // mean that nothing was drawn.
        QVERIFY(!AllPixels(*program.window.picGraph[5],
                           program.window.palette().color(QPalette::Button).rgb()));

        // With 0 the very next exchange fails, so a single bad poll is enough to count the device
        // as lost.
        QCOMPARE(program.vendor.bus.FailAfter(Device1, 0), 0);
        program.window.tmrPollDevice_Timer();
        QCOMPARE(program.window.lblStatus->text(), QStringLiteral("Searching for device..."));
        // start() had stopped this timer, so the failing poll must have started it.
        QVERIFY(program.window.tmrWaitForDevice.isActive());
        for (DrawingSurface* graph : program.window.picGraph) {
            QVERIFY(AllPixels(*graph, program.window.palette().color(QPalette::Button).rgb()));
        }
    }

    // What a screen reader reads: each control named for what it is for, each graph named
    // after its channel with the level as its value, and as a text with its channel.
    void aScreenReaderHearsEachControlAndEachLevel() {
        Program program(Devices(true, false));
        QVERIFY(program.start());
        program.waitTick();
        // Index 1 and step index 2 are channel 2, step 3, the step that its level of 80 falls on.
        // The key is put straight into the settings, and the poll below brings it into the spoken
        // text.
        ChannelSettings& second = program.core.Settings.Channels[1];
        second.Keys[2] = 4;
        second.KeyOperators[2] = 1;
        // Gives channel 4 the other output mode, in which its text is the level alone, without a
        // step.
        program.core.Settings.Channels[3].OutputMode = 1;
        program.window.tmrPollDevice_Timer();

        for (int i = 0; i < 6; ++i) {
            QAccessibleInterface* button =
                QAccessible::queryAccessibleInterface(program.window.cmdSettings[size_t(i)]);
            // The six buttons look alike, all captioned Settings; the spoken name carries the
            // channel number to tell them apart.
            QCOMPARE(button->text(QAccessible::Name),
                     QStringLiteral("Channel %1 settings").arg(i + 1));
            QCOMPARE(program.window.cmdSettings[size_t(i)]->text(), QStringLiteral("Settings"));
        }
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface* box =
                QAccessible::queryAccessibleInterface(program.window.chkID[size_t(i)]);
            QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Device %1").arg(i + 1));
        }
        // Levels 40, 80, ..., 240 over the default 8 steps; channel 2 holds Ctrl+A on step 3.
        const QString words[] = {
            QStringLiteral("40, step 2 of 8: Not Used"),
            QStringLiteral("80, step 3 of 8: Ctrl+A"),
            QStringLiteral("120, step 4 of 8: Not Used"),
            QStringLiteral("160"),
            QStringLiteral("200, step 7 of 8: Not Used"),
            QStringLiteral("240, step 8 of 8: Not Used"),
        };
        // Eight equal steps over 0 to 255 are 32 levels wide, so 40 falls in the second, 80 in the
        // third and 240 in the eighth.
        for (int i = 0; i < 6; ++i) {
            QAccessibleInterface* graph =
                QAccessible::queryAccessibleInterface(program.window.picGraph[size_t(i)]);
            QCOMPARE(graph->role(), QAccessible::StaticText);
            QCOMPARE(graph->text(QAccessible::Name), QStringLiteral("Channel %1").arg(i + 1));
            // The plain text repeats the channel in front, for a reader that goes through text
            // without announcing the name.
            QCOMPARE(graph->textInterface()->text(0, -1),
                     QStringLiteral("Channel %1: ").arg(i + 1) + words[i]);
            QCOMPARE(graph->valueInterface()->currentValue().toInt(), 40 * (i + 1));
            QCOMPARE(graph->valueInterface()->maximumValue().toInt(), 255);
            QCOMPARE(graph->text(QAccessible::Value), words[i]);
        }

        // The value follows the level; without a device there is none.
        const uint8_t levels[6] = {7, 80, 120, 160, 200, 240};
        // Changes channel 1 alone, from 40 to 7, which moves it from step 2 to step 1. The new
        // level is spoken after the next poll.
        program.vendor.bus.SetLevels(Device1, levels);
        program.window.tmrPollDevice_Timer();
        // The same interface is asked again after the graphs are cleared, so it must answer from
        // the graph's present state and not from what it held when it was obtained.
        QAccessibleInterface* first =
            QAccessible::queryAccessibleInterface(program.window.picGraph[0]);
        QCOMPARE(first->valueInterface()->currentValue().toInt(), 7);
        QCOMPARE(first->text(QAccessible::Value), QStringLiteral("7, step 1 of 8: Not Used"));
        program.window.ClearGraphs();
        QCOMPARE(first->text(QAccessible::Value), QStringLiteral("No level"));
    }

    // From the first opening, not only after a Tab.
    void theFocusedSettingsButtonShowsItsFocus() {
        Program program(Devices(true, false));
        QVERIFY(program.start());
        program.window.activateWindow();
        // Styles draw the focus mark in an active window, so without this wait the two pictures
        // could be equal.
        QVERIFY(QTest::qWaitForWindowActive(&program.window));
        // Focus goes to the second button first, so that the first is pictured without it; the
        // window may have given the first button the focus on opening.
        program.window.cmdSettings[1]->setFocus();
        const QImage unfocused = program.window.cmdSettings[0]->grab().toImage();
        program.window.cmdSettings[0]->setFocus();
        QVERIFY(program.window.cmdSettings[0]->grab().toImage() != unfocused);
    }

    // The two boxes act as one switch: a click on either, ticked or not, selects the other device.
    // The selection changes at once, but the new device is opened by the next wait tick.
    void aClickOnEitherDeviceBoxSwitchesToTheOtherDevice() {
        Program program(Devices(true, true));
        QVERIFY(program.start());
        program.waitTick();
        QVERIFY(program.core.Polling.DeviceOpen);

        program.window.chkID[0]->click(); // the ticked box
        QVERIFY(!program.window.chkID[0]->isChecked());
        QVERIFY(program.window.chkID[1]->isChecked());
        QCOMPARE(program.core.Polling.SelectedDevice(), 1);
        // Switching lets go of the open device first, so no poll can show the old device's levels
        // under the new one's name.
        QVERIFY(!program.core.Polling.DeviceOpen);
        QCOMPARE(program.window.lblStatus->text(), QStringLiteral("Searching for device..."));
        QCOMPARE(program.window.lblBoardID->text(), QStringLiteral("Device 2"));
        program.waitTick();
        QCOMPARE(program.window.lblStatus->text(), QStringLiteral("Viewing device 2"));

        program.window.chkID[0]->click(); // the box that is not ticked
        QVERIFY(program.window.chkID[0]->isChecked());
        QVERIFY(!program.window.chkID[1]->isChecked());
        QCOMPARE(program.core.Polling.SelectedDevice(), 0);
        // The menu marks must follow a change made through the boxes.
        QVERIFY(program.window.mnuDevice[0]->isChecked());
        QVERIFY(!program.window.mnuDevice[1]->isChecked());
    }

    // Choosing the selected device again must neither drop the connection nor lose the menu mark,
    // although triggering a checkable item can untick it.
    void choosingTheSelectedDeviceInTheMenuChangesNothing() {
        Program program(Devices(true, true));
        QVERIFY(program.start());
        // The first choice is a real change, as the program starts on device 1.
        program.window.mnuDevice[1]->trigger();
        program.waitTick();
        QCOMPARE(program.window.lblStatus->text(), QStringLiteral("Viewing device 2"));

        program.window.mnuDevice[1]->trigger();
        // Still open without another wait tick, so the choice did not close the device and search
        // for it again.
        QVERIFY(program.core.Polling.DeviceOpen);
        QVERIFY(program.window.mnuDevice[1]->isChecked());
        QVERIFY(!program.window.mnuDevice[0]->isChecked());
        QCOMPARE(program.window.lblStatus->text(), QStringLiteral("Viewing device 2"));
    }

    // The switch itself does not check whether the other device is there; the next wait tick finds
    // it absent and returns to the one that is present.
    void aSwitchToAnAbsentDeviceFallsBackToThePresentOne() {
        Program program(Devices(true, false));
        QVERIFY(program.start());
        program.waitTick();
        program.window.mnuDevice[1]->trigger();
        QCOMPARE(program.window.lblStatus->text(), QStringLiteral("Searching for device..."));
        program.waitTick();
        QCOMPARE(program.core.Polling.SelectedDevice(), 0);
        QVERIFY(program.window.chkID[0]->isChecked());
        QCOMPARE(program.window.lblStatus->text(), QStringLiteral("Viewing device 1"));
    }

    // Just a real change of the delay marks the configuration as changed, and one item of the 31
    // carries the mark.
    void thePowerOnDelayMenuMovesItsMarkAndMarksTheChange() {
        testing::ModalAnswerer answerer;
        Program program(Devices(true, false));
        QVERIFY(program.start());
        // The delay is already 0, so choosing it again must leave the configuration unchanged and
        // the item ticked.
        program.window.mnuSupressItem[0]->trigger();
        QVERIFY(!program.core.Settings.ConfigChanged);
        QVERIFY(program.window.mnuSupressItem[0]->isChecked());

        program.window.mnuSupressItem[5]->trigger();
        QCOMPARE(program.core.Settings.PowerOnDelay, uint8_t(5));
        QVERIFY(program.core.Settings.ConfigChanged);
        // Covers the items from 0 to 30 seconds, so a mark left behind on the old item is caught.
        for (int n = 0; n <= 30; ++n) {
            QCOMPARE(program.window.mnuSupressItem[n]->isChecked(), n == 5);
        }
        QCOMPARE(program.window.mnuSupressItem[5]->text(), QStringLiteral("5 sec"));

        // The changed delay makes New ask before it resets anything. No button is chosen for the
        // answer here, and the delay must still be 5 afterwards.
        program.window.mnuNew->trigger();
        QCOMPARE(answerer.messages.size(), size_t(1));
        QCOMPARE(answerer.messages[0].text,
                 QStringLiteral(
                     "The current configuration has changed.\nDo you want to save the changes?"));
        QCOMPARE(program.core.Settings.PowerOnDelay, uint8_t(5));
    }

    // With the focus back where it was, not on the first button.
    void readAndWriteEndWithTheirMessageAndTheStatusWindowGone() {
        testing::ModalAnswerer answerer;
        Program program(Devices(true, false));
        QVERIFY(program.start());
        program.waitTick();
        program.core.Settings.Channels[0].Keys[3] = 0x1E;
        program.core.Settings.ConfigChanged = true;
        program.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&program.window));
        // The fourth button is used because focus falling back to the first would go unnoticed if
        // it had started there.
        program.window.cmdSettings[3]->setFocus();

        program.window.mnuWrite->trigger();
        // The status window is gone when trigger() returns: the transfer runs to its end inside
        // the call.
        QVERIFY(program.window.StatusWindow().isNull());
        QCOMPARE(program.window.focusWidget(), program.window.cmdSettings[3]);
        QCOMPARE(answerer.messages.back().text,
                 QStringLiteral("The configuration was successfully saved to the device"));
        QCOMPARE(answerer.messages.back().title, QStringLiteral("Tarvex"));
        QCOMPARE(answerer.messages.size(), size_t(1));
        QVERIFY(program.window.mnuRead->isEnabled());

        // Answers the question whether to save the changes, which the read asks before it replaces
        // them.
        answerer.buttons = {QMessageBox::No};
        program.window.mnuRead->trigger();
        QVERIFY(program.window.StatusWindow().isNull());
        // Two more messages: the question and the result. The question shows that writing to the
        // device does not clear ConfigChanged, while saving to a file does.
        QCOMPARE(answerer.messages.size(), size_t(3));
        QCOMPARE(answerer.messages.back().text,
                 QStringLiteral("The configuration was successfully read from the device"));
        // The key now comes from the device, so it made the whole way there and back.
        QCOMPARE(program.core.Settings.Channels[0].Keys[3], uint8_t(0x1E));

        // Unplugged without a poll in between, so the write itself has to notice that the device
        // is gone and still close its status window.
        QCOMPARE(program.vendor.bus.SetPresent(Device1, 0), 0);
        program.window.mnuWrite->trigger();
        QVERIFY(program.window.StatusWindow().isNull());
        QCOMPARE(answerer.messages.back().text, QStringLiteral("The Tarvex (1) was not found"));
        QCOMPARE(answerer.messages.back().title, QStringLiteral("Tarvex Configuration Utility"));
        QCOMPARE(answerer.messages.back().icon, QMessageBox::Critical);
    }

    // A device that acknowledges writes it does not store: the read-back says so, and the
    // device keeps no marker, so that the next read warns.
    void aWriteTheDeviceDidNotStoreIsNoSuccess() {
        testing::ModalAnswerer answerer;
        Program program(Devices(true, false));
        QVERIFY(program.start());
        program.waitTick();
        // A key that is stored properly, beside the steps code that is not; the message must name
        // the latter.
        program.core.Settings.Channels[0].Keys[3] = 0x1E;
        // The 27th exchange from now writes channel 5's steps code.
        QCOMPARE(program.vendor.bus.SetFault(Device1, 5, 27, 0), 0);
        program.core.Settings.Channels[4].Steps = 5;
        program.window.mnuWrite->trigger();
        QCOMPARE(answerer.messages.size(), size_t(1));
        // The address follows from the layout: channel 5 starts at 80 * 4 = 320 and its steps code
        // is 64 further, at 384. The device still holds its old code 0x03.
        QCOMPARE(answerer.messages[0].text,
                 QStringLiteral("Error while writing to the Tarvex (1):\nChannel 5 Steps (address "
                                "384) reads back 0x03, written 0x05"));
        QCOMPARE(answerer.messages[0].icon, QMessageBox::Critical);
        // A device with an incomplete configuration is not restarted, and no restart is left to be
        // done later.
        QCOMPARE(program.vendor.bus.RestartCount(Device1), 0);
        QVERIFY(!program.core.Polling.RestartPending[0]);

        // Cleared so that the read asks nothing about unsaved changes and its warning is the next
        // message.
        program.core.Settings.ConfigChanged = false;
        program.window.mnuRead->trigger();
        QCOMPARE(answerer.messages.size(), size_t(2));
        QVERIFY(answerer.messages.back().text.startsWith(
            QStringLiteral("The Tarvex (1) holds an incomplete configuration")));
    }

    // Through the windows, a device that answers wrong now and then, each way it can: a read
    // or write that meets it fails with its message, the model as it was; the graphs show
    // only the device's levels.
    void wrongAnswersNeverPassForTheDevicesBytes_data() {
        QTest::addColumn<int>("kind");
        // The numbers are the fault kinds that SetFault takes; the test passes them on unchanged.
        QTest::newRow("wrong address") << 1;
        QTest::newRow("wrong command") << 2;
        QTest::newRow("stale") << 3;
        QTest::newRow("short") << 4;
        QTest::newRow("unstored") << 5;
        QTest::newRow("timeout") << 6;
    }
    // Puts one kind of fault into a read, a write and, for two kinds, the polling. Read and write
    // must report it, and polling must go on without showing a false level.
    void wrongAnswersNeverPassForTheDevicesBytes() {
        QFETCH(int, kind);
        testing::ModalAnswerer answerer;
        Program program(Devices(true, false));
        QVERIFY(program.start());
        program.waitTick();
        program.core.Settings.ConfigChanged = false;
        // The device holds 0, so 17 tells afterwards whether the read replaced the settings or
        // left them alone.
        program.core.Settings.PowerOnDelay = 17;
        const bool unstored = kind == 5;

        QCOMPARE(program.vendor.bus.SetFault(Device1, kind, 37, 37), 0);
        program.window.mnuRead->trigger();
        QCOMPARE(answerer.messages.size(), size_t(1));
        // An unstored write is no fault to a read, so this row reads successfully and the device's
        // delay of 0 replaces the 17.
        if (unstored) {
            QCOMPARE(answerer.messages[0].text,
                     QStringLiteral("The configuration was successfully read from the device"));
            QCOMPARE(program.core.Settings.PowerOnDelay, uint8_t(0));
        } else {
            QCOMPARE(answerer.messages[0].text,
                     QStringLiteral("Error while reading from the Tarvex (1)"));
            QCOMPARE(program.core.Settings.PowerOnDelay, uint8_t(17));
        }

        // Every key another than the device holds, so that a write left unstored shows.
        for (int c = 0; c < ChannelCount; ++c) {
            for (int step = 0; step < 8; ++step) {
                // Gives 48 different keys, from 0x04 for channel 1, step 1 to 0x04 + 40 + 7 = 0x33
                // for channel 6, step 8. A key stored at a wrong place would differ as well.
                program.core.Settings.Channels[c].Keys[step] = uint8_t(0x04 + 8 * c + step);
            }
        }
        program.window.mnuWrite->trigger();
        QCOMPARE(answerer.messages.size(), size_t(2));
        // All six kinds must make the write fail, the unstored one included, which is found by
        // reading back.
        QVERIFY2(answerer.messages[1].icon == QMessageBox::Critical,
                 qPrintable(answerer.messages[1].text));

        // A level answer carries no address: a stale one is one of the device's levels.
        if (kind == 2 || kind == 4) {
            QCOMPARE(program.vendor.bus.SetFault(Device1, kind, 1, 3), 0);
            for (int tick = 0; tick < 12; ++tick) {
                program.window.tmrPollDevice_Timer();
                // A wrong answer is not a lost device: polling carries on instead of going back to
                // the search.
                QVERIFY(program.core.Polling.DeviceOpen);
                const ChannelLevels shown = program.core.Polling.ChannelLevel;
                // Either the device's six levels or all zero, but no mixture and no bytes taken
                // from a faulty answer.
                QVERIFY(shown == (ChannelLevels{40, 80, 120, 160, 200, 240}) ||
                        shown == ChannelLevels{});
            }
            QCOMPARE(program.core.Polling.ChannelLevel,
                     (ChannelLevels{40, 80, 120, 160, 200, 240}));
        }
    }

    // Samples the controls in the middle of a write, from a timer that fires while the transfer
    // lets events through, and again after it has ended.
    void commandsWaitWhileATransferRunsButExit() {
        testing::ModalAnswerer answerer;
        Program program(Devices(true, false));
        QVERIFY(program.start());
        program.waitTick();

        bool sampled = false;
        // Starts as true, so that the test fails if the sampling does not run.
        bool anyEnabled = true;
        // The timer waits for the event loop, which next runs inside the write below. The captured
        // locals outlive it, since trigger() returns after the transfer.
        QTimer::singleShot(0, &program.window, [&] {
            sampled = !program.window.StatusWindow().isNull();
            anyEnabled = false;
            for (QAction* item :
                 {program.window.mnuNew, program.window.mnuOpen, program.window.mnuSave,
                  program.window.mnuRead, program.window.mnuWrite, program.window.mnuDevice[0],
                  program.window.mnuDevice[1], program.window.mnuSuppress->menuAction(),
                  program.window.mnuAbout}) {
                // One item still enabled is enough to keep the flag true, and with it to fail the
                // test.
                anyEnabled = anyEnabled || item->isEnabled();
            }
            for (QWidget* control : {static_cast<QWidget*>(program.window.chkID[0]),
                                     static_cast<QWidget*>(program.window.cmdSettings[0])}) {
                anyEnabled = anyEnabled || control->isEnabled();
            }
            // Exit stays, to stop the transfer and end.
            anyEnabled = anyEnabled || !program.window.mnuExit->isEnabled();
        });
        program.window.mnuWrite->trigger();
        QVERIFY(sampled);
        QVERIFY(!anyEnabled);
        QCOMPARE(answerer.messages.back().text,
                 QStringLiteral("The configuration was successfully saved to the device"));
        // The end of the transfer must enable the commands again, or the program could be left
        // with Exit alone.
        QVERIFY(program.window.mnuRead->isEnabled());
        QVERIFY(program.window.mnuAbout->isEnabled());
        QVERIFY(program.window.mnuSuppress->menuAction()->isEnabled());
        QVERIFY(!program.ended);
    }

    // On a device that takes half a second an exchange, each way of ending the program stops
    // the transfer at its next exchange and ends within two seconds, the device handed back;
    // a write cut short says so first.
    void closingDuringATransferStopsItAndEnds_data() {
        QTest::addColumn<bool>("writing");
        QTest::addColumn<QString>("way");
        QTest::newRow("read, close box") << false << QStringLiteral("close box");
        QTest::newRow("read, status window's close box")
            << false << QStringLiteral("status window's close box");
        QTest::newRow("write, File > Exit") << true << QStringLiteral("File > Exit");
    }
    // Closes the program in the middle of a slow transfer and checks how soon it ends, how few
    // exchanges were made and in what state the device is left.
    void closingDuringATransferStopsItAndEnds() {
        QFETCH(bool, writing);
        QFETCH(QString, way);
        testing::ModalAnswerer answerer;
        sim::Options slow = Devices(true, false);
        // At this pace a full transfer would take far longer than the limits below, so the program
        // cannot pass by simply finishing it.
        slow.latency = std::chrono::milliseconds(500);
        Program program(slow);
        QVERIFY(program.start());
        program.waitTick();
        program.core.Settings.PowerOnDelay = 21;
        // Without the mark, closing asks no question about the edit, and any message must come
        // from the transfer.
        program.core.Settings.ConfigChanged = false;

        QElapsedTimer sinceClose;
        // After 1200 ms at 500 ms an exchange, two are done and the third is about under way: the
        // transfer has begun and is nowhere near its end.
        QTimer::singleShot(1200, &program.window, [&] {
            sinceClose.start();
            if (way == QLatin1String("close box")) {
                program.window.close();
            } else if (way == QLatin1String("File > Exit")) {
                program.window.mnuExit->trigger();
            } else {
                QVERIFY(!program.window.StatusWindow().isNull());
                program.window.StatusWindow()->close();
            }
        });
        // Counted after the search, so that the exchanges which opened the device are left out of
        // the difference.
        const auto exchanges = program.vendor.bus.ExchangeCount(Device1);
        (writing ? program.window.mnuWrite : program.window.mnuRead)->trigger();
        // The program may end in a later turn of the event loop than the one that stopped the
        // transfer, so the test keeps the loop running while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(program.ended, 3000);
        QVERIFY2(sinceClose.elapsed() < 2000, qPrintable(QString::number(sinceClose.elapsed())));
        QVERIFY(program.vendor.bus.ExchangeCount(Device1) - exchanges < 8);
        // A stopped write has its own result, because it leaves the device changed; a stopped read
        // does not.
        QCOMPARE(program.core.Command.LastTransfer(),
                 writing ? TransferEnd::StoppedIncomplete : TransferEnd::Stopped);
        QCOMPARE(program.vendor.bus.ClaimByte(Device1), 1);
        QCOMPARE(program.vendor.bus.RestartCount(Device1), 0);
        std::array<uint8_t, 512> memory{};
        program.vendor.bus.ReadMemory(Device1, memory.data());
        // A write clears the marker before it changes anything else and is stopped before it could
        // set it again. A read leaves the marker alone.
        QCOMPARE(memory[510] == 'T' && memory[511] == 'X', !writing);
        if (writing) {
            QCOMPARE(answerer.messages.size(), size_t(1));
            QCOMPARE(answerer.messages[0].text,
                     QStringLiteral("The write to the Tarvex (1) was interrupted: it holds an "
                                    "incomplete configuration.\nWrite a configuration to the "
                                    "device to mend it."));
            QCOMPARE(answerer.messages[0].icon, QMessageBox::Warning);
        } else {
            QVERIFY(answerer.messages.empty());
            // The edit is still there: a read that is cut short does not put its partial bytes
            // into the settings.
            QCOMPARE(program.core.Settings.PowerOnDelay, uint8_t(21));
        }
    }

    // Saving clears the mark of a change without a question. Closing with a change asks, and
    // Cancel must leave window and program running while No ends both.
    void saveNeverAsksAndTheCloseBoxWithCancelKeepsTheProgramRunning() {
        testing::ModalAnswerer answerer;
        Program program(Devices(true, false));
        QVERIFY(program.start());
        program.core.Settings.ConfigChanged = true;

        QTemporaryDir folder;
        answerer.files = {folder.filePath(QStringLiteral("saved.tvx"))};
        program.window.mnuSave->trigger();
        QVERIFY(answerer.messages.empty());
        QCOMPARE(answerer.dialogTitles, std::vector<QString>{QStringLiteral("Save File")});
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("saved.tvx"))));
        QVERIFY(!program.core.Settings.ConfigChanged);

        // Marked again, because the save has just cleared it and closing would otherwise not ask.
        program.core.Settings.ConfigChanged = true;
        answerer.buttons = {QMessageBox::Cancel};
        program.window.close();
        QVERIFY(program.window.isVisible());
        QVERIFY(!program.ended);
        QCOMPARE(answerer.messages.size(), size_t(1));

        answerer.buttons = {QMessageBox::No};
        program.window.close();
        QVERIFY(program.ended);
        QVERIFY(!program.window.isVisible());
        // The device is handed back although the changes were thrown away.
        QCOMPARE(program.vendor.bus.ClaimByte(Device1), 1);
    }

    // A signal or the session's end: no question about the edits, and a write in progress
    // ends at its next exchange without a message, the device handed back and not restarted.
    void aStopEndsTheProgramWithoutQuestionsAndAWriteAtItsNextExchange() {
        // Runs once idle and once in the middle of a write, with a fresh program for each, as the
        // first one has ended.
        for (const bool writing : {false, true}) {
            testing::ModalAnswerer answerer;
            Program program(Devices(true, false));
            QVERIFY(program.start());
            program.core.Settings.PowerOnDelay = 21;
            // An ordinary close would ask about this change; a stop must not.
            program.core.Settings.ConfigChanged = true;
            const auto stop = [&program] {
                // The request is recorded before the window is told to act on it.
                program.stop.Request(StopCause::Terminate);
                program.window.StopRequested();
            };
            if (writing) {
                // Runs in the write's third pass of the event loop, before its third exchange:
                // the marker is cleared by then.
                std::function<void(int)> inPass = [&](int pass) {
                    // Each pass queues the next one, so the stop runs in the third. The pass
                    // number is copied because the parameter is gone when the queued call runs;
                    // inPass itself is captured by reference and lives until trigger() has
                    // returned.
                    QMetaObject::invokeMethod(
                        &program.window, [&, pass] { pass == 3 ? stop() : inPass(pass + 1); },
                        Qt::QueuedConnection);
                };
                inPass(1);
                program.window.mnuWrite->trigger();
                // A stop during a write leaves an incomplete configuration, just as closing the
                // window does, but here no message tells of it.
                QCOMPARE(program.core.Command.LastTransfer(), TransferEnd::StoppedIncomplete);
            } else {
                stop();
            }
            QTRY_VERIFY(program.ended);
            QVERIFY(answerer.messages.empty());
            QCOMPARE(program.vendor.bus.ClaimByte(Device1), 1);
            QCOMPARE(program.vendor.bus.RestartCount(Device1), 0);
            std::array<uint8_t, 512> memory{};
            program.vendor.bus.ReadMemory(Device1, memory.data());
            // The idle run leaves the marker in place; the write had cleared it and was stopped
            // before setting it again.
            QCOMPARE(memory[510] == 'T' && memory[511] == 'X', !writing);
        }
    }
};

} // namespace tarvex

// Supplies main() for the test class. The moc output is included after it because the class with
// Q_OBJECT is defined in a source file, not a header; without that include its meta-object code
// would be missing at link time.
TARVEX_QTEST_MAIN(tarvex::MainWindowTest)
#include "frmmain_test.moc"
