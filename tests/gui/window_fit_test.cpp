// Every window of the program on the screen the test runs on, at the scale it runs at: each
// lies inside the screen's available area, title bar included, no control covers another,
// and each control shows whole while it has the focus. CTest runs it on the usual laptop and
// desktop screens at the scales the systems offer for them.
#include "frmmain_fixture.h"
#include "gui/frmSettings.h"
#include "gui/frmStatus.h"
#include "qt_test_main.h"
#include "window_checks.h"

#include <QDialog>
#include <QLabel>
#include <QScreen>

#include <functional>
#include <string>

namespace tarvex {
namespace {

using namespace tarvex::testing;

const QString Separator = QStringLiteral("; ");

// The main window started and viewing device 1, whose first channel offers every option
// and opens the key picker.
struct Started : Program {
    Started() : Program(Devices(true, false)) {
        start();
        waitTick();
        ChannelSettings& channel = core.Settings.Channels[0];
        channel.OutputMode = 3;
        channel.Steps = 3;
        channel.KeyRepeat = 0;
        core.Settings.ConfigChanged = false;
    }
};

// What is wrong with a shown window on its screen.
QStringList Misfits(QWidget& window) {
    if (!QTest::qWaitForWindowExposed(&window)) {
        return {QStringLiteral("never shown")};
    }
    QStringList found;
    const QRect available = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (!available.contains(frame)) {
        found.append(QStringLiteral("%1: %2x%3 at %4,%5 not inside %6x%7 at %8,%9")
                         .arg(Describe(window))
                         .arg(frame.width())
                         .arg(frame.height())
                         .arg(frame.x())
                         .arg(frame.y())
                         .arg(available.width())
                         .arg(available.height())
                         .arg(available.x())
                         .arg(available.y()));
    }
    found.append(Overlapping(window));
    if (window.isActiveWindow()) {
        found.append(NotShownWhenFocused(window));
    }
    return found;
}

// Runs open, which shows a modal window, and act inside it; then the window is dismissed as
// Escape would. False when no modal window came.
bool InModal(const std::function<void()>& open, const std::function<void(QWidget&)>& act) {
    bool came = false;
    // Fires inside the modal loop; dies with this call when none ran.
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        came = modal != nullptr;
        if (came) {
            QVERIFY(QTest::qWaitForWindowActive(modal));
            act(*modal);
            modal->reject();
        }
    });
    inside.start(0);
    open();
    return came;
}

QStringList MisfitsOfModal(const std::function<void()>& open) {
    QStringList found;
    if (!InModal(open, [&](QWidget& modal) { found = Misfits(modal); })) {
        found.append(QStringLiteral("no window came"));
    }
    return found;
}

} // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        qInfo("screen %dx%d at scale %g, available %dx%d", screen->geometry().width(),
              screen->geometry().height(), screen->devicePixelRatio(),
              screen->availableGeometry().width(), screen->availableGeometry().height());
    }

    void theMainWindowFits() {
        Started program;
        QVERIFY(QTest::qWaitForWindowActive(&program.window));
        const QStringList found = Misfits(program.window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(Separator)));
    }

    void theSettingsWindowFits() {
        Started program;
        const QStringList found = MisfitsOfModal([&] { program.window.cmdSettings[0]->click(); });
        QVERIFY2(found.isEmpty(), qPrintable(found.join(Separator)));
    }

    void theKeyPickerFits() {
        Started program;
        QStringList found;
        QVERIFY(InModal([&] { program.window.cmdSettings[0]->click(); },
                        [&](QWidget& window) {
                            auto& settings = static_cast<frmSettings&>(window);
                            settings.picGraph->setFocus();
                            found = MisfitsOfModal(
                                [&] { QTest::keyClick(settings.picGraph, Qt::Key_Return); });
                        }));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(Separator)));
    }

    // Also with its longest words, each pass at 100 %, on its two lines.
    void theStatusWindowFits() {
        Started program;
        program.window.ShowStatusWindow();
        QStringList found = Misfits(*program.window.StatusWindow());
        auto* label =
            program.window.StatusWindow()->findChild<QLabel*>(QStringLiteral("lblStatus"));
        QVERIFY(label != nullptr);
        for (const char* verb : {"Reading", "Writing", "Verifying"}) {
            const std::string text =
                std::string(verb) + " configuration - 100%\r\n" + verb + " data - 100%";
            program.window.StatusWindow()->SetStatus(text);
            const int needed = label->heightForWidth(label->width());
            const int twoLines = 2 * label->fontMetrics().lineSpacing();
            if (needed > twoLines || needed > label->height()) {
                found.append(QStringLiteral("\"%1\" takes %2 pixels of %3")
                                 .arg(label->text())
                                 .arg(needed)
                                 .arg(label->height()));
            }
        }
        program.window.CloseStatusWindow();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(Separator)));
    }

    void theAboutWindowFits() {
        Started program;
        const QStringList found = MisfitsOfModal([&] { program.window.mnuAbout_Click(); });
        QVERIFY2(found.isEmpty(), qPrintable(found.join(Separator)));
    }

    // The question whether to save, before New drops the changes.
    void aMessageBoxFits() {
        Started program;
        program.core.Settings.ConfigChanged = true;
        const QStringList found = MisfitsOfModal([&] { program.window.mnuNew_Click(); });
        QVERIFY2(found.isEmpty(), qPrintable(found.join(Separator)));
    }
};

} // namespace tarvex

TARVEX_QTEST_MAIN(tarvex::WindowFitTest)
#include "window_fit_test.moc"
