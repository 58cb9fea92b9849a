// The status and About windows: layout, texts, and how they are dismissed (or not).
#include "qt_test_main.h"

#include "gui/frmAbout.h"
#include "gui/frmStatus.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

namespace tarvex {
namespace {

// Checks the status and About windows from the outside: their fixed size and texts, and what
// happens when someone tries to close them. The table-driven tests build a window by name here,
// where any name but frmStatus gives the About window, and look up its controls by object name.
// The status window is shown without a loop of its own and must handle events inside SetStatus,
// while the About window runs modally through ExecAnd, which performs the dismissal from within
// its event loop. Windows made with new belong to their owner widget, which deletes them when the
// test ends.
std::unique_ptr<QDialog> MakeWindow(const QString& name, QWidget* owner) {
    if (name == QLatin1String("frmStatus")) {
        return std::make_unique<frmStatus>(owner);
    }
    return std::make_unique<frmAbout>(owner);
}

// Searches the whole child tree by object name and gives null when no QLabel has that name.
QLabel* Label(QWidget& window, const char* name) {
    return window.findChild<QLabel*>(QLatin1String(name));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Passing the event on to the base, which returns false, lets the widget still paint;
    // returning true would swallow the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Runs the window modally, as the About command does, and does `act` once it is up. False
// when the window was still up seconds later and had to be hidden by force.
bool ExecAnd(QDialog& window, const std::function<void()>& act) {
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Hiding a dialog ends its exec(), so a dismissal that fails costs five seconds and a false
    // result instead of hanging the run. The watchdog is a local, so it cannot fire after the
    // return and touch timedOut.
    QObject::connect(&watchdog, &QTimer::timeout, &window, [&] {
        timedOut = true;
        window.hide();
    });
    watchdog.start(5000);
    // exec() blocks, so the action has to be queued first. The zero timer fires once the dialog's
    // own event loop is running.
    QTimer::singleShot(0, &window, act);
    window.exec();
    return !timedOut;
}

// Lines are parted by \n alone, as the label holds them, whereas AboutDescription returns them
// parted by \r\n.
const QString AboutLabelText = QStringLiteral("Tarvex version 2.58\n"
                                              "Tarvex configuration utility\n"
                                              "https://tarvex.example/");

} // namespace

class StatusAboutTest : public QObject {
    Q_OBJECT
private slots:
    void fixedDialog_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("clientSize");
        QTest::newRow("frmStatus") << "frmStatus"
                                   << "Tarvex Configuration Utility" << QSize(208, 42);
        QTest::newRow("frmAbout") << "frmAbout"
                                  << "About Tarvex" << QSize(287, 104);
    }
    // Equal minimum, maximum and current sizes are what keep the window from being resized. They
    // are compared before it is ever shown, so the constructor must have set them.
    void fixedDialog() {
        QFETCH(QString, window);
        QFETCH(QString, title);
        QFETCH(QSize, clientSize);
        const auto dialog = MakeWindow(window, nullptr);
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->size(), clientSize);
        QCOMPARE(dialog->minimumSize(), clientSize);
        QCOMPARE(dialog->maximumSize(), clientSize);
        const Qt::WindowFlags flags = dialog->windowFlags();
        QCOMPARE(dialog->windowType(), Qt::Dialog);
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    void controlGeometry_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("lblStatus") << "frmStatus"
                                   << "lblStatus" << QRect(8, 8, 193, 33);
        QTest::newRow("lblDescription") << "frmAbout"
                                        << "lblDescription" << QRect(16, 8, 259, 70);
        QTest::newRow("cmdOK") << "frmAbout"
                               << "cmdOK" << QRect(104, 72, 84, 23);
    }
    // Positions are relative to the control's parent and are read without showing the window, so
    // they too must be final after construction.
    void controlGeometry() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        const auto dialog = MakeWindow(window, nullptr);
        const auto* widget = dialog->findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), geometry);
    }

    void centredOverOwner_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("frmStatus") << "frmStatus";
        QTest::newRow("frmAbout") << "frmAbout";
    }
    void centredOverOwner() {
        QFETCH(QString, window);
        QWidget owner;
        owner.setGeometry(40, 30, 500, 400);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        const auto dialog = MakeWindow(window, &owner);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Whole pixels cannot always centre exactly: a client width of 287 in 500 leaves 106.5 on
        // either side. One pixel of difference is therefore allowed each way.
        const QPoint offset = dialog->frameGeometry().center() - owner.frameGeometry().center();
        QVERIFY2(
            qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
            qPrintable(QStringLiteral("off centre by %1, %2").arg(offset.x()).arg(offset.y())));
    }

    void statusStartsInitializing() {
        frmStatus status(nullptr);
        QCOMPARE(Label(status, "lblStatus")->text(), QStringLiteral("Initializing..."));
    }

    void setStatusShowsLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one line") << "Reading configuration - 17%"
                                  << "Reading configuration - 17%";
        QTest::newRow("read progress") << "Reading configuration - 100%\r\nReading data - 13%"
                                       << "Reading configuration - 100%\nReading data - 13%";
        QTest::newRow("write, the widest") << "Writing configuration - 100%\r\nWriting data - 100%"
                                           << "Writing configuration - 100%\nWriting data - 100%";
    }
    // SetStatus takes lines parted by \r\n and the label must hold them parted by \n, so that no
    // stray carriage return is left in the text.
    void setStatusShowsLines() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        frmStatus status(nullptr);
        status.SetStatus(text.toStdString());
        QLabel* label = Label(status, "lblStatus");
        QCOMPARE(label->text(), shown);
        // Every line fits the label's width, so none wraps into a further line, and all of
        // them fit its height.
        const QFontMetrics metrics = label->fontMetrics();
        // The room inside the label's margins is what counts. The label is 33 px high, so two
        // lines fit only while the line spacing is at most 16 px.
        const QRect room = label->contentsRect();
        const QStringList lines = shown.split(u'\n');
        for (const QString& line : lines) {
            QVERIFY2(metrics.horizontalAdvance(line) <= room.width(), qPrintable(line));
        }
        QVERIFY(lines.size() * metrics.lineSpacing() <= room.height());
    }

    void setStatusRunsPendingMessages() {
        QWidget owner;
        owner.show();
        frmStatus status(&owner);
        status.show();
        QVERIFY(QTest::qWaitForWindowExposed(&status));
        QLabel* label = Label(status, "lblStatus");
        PaintCounter counter;
        // The filter goes on after the window is exposed, so that the paints counted come from the
        // change of text rather than from the first showing.
        label->installEventFilter(&counter);
        bool timerFired = false;
        QTimer::singleShot(0, &owner, [&] { timerFired = true; });

        // No event loop runs between this call and the checks. The timer and the paint can only
        // have been handled inside SetStatus, which is what keeps the window alive during a long
        // transfer.
        status.SetStatus("Writing configuration - 0%\r\nWriting data - 0%");

        QVERIFY(timerFired);
        QVERIFY(counter.paints > 0);
    }

    // The transfer keeps its window; a close of it is the main window's, which stops the
    // transfer and ends the program.
    void statusIgnoresClosing_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("ownerAsked");
        QTest::newRow("close box") << "close box" << true;
        QTest::newRow("Esc") << "Esc" << false;
        QTest::newRow("close()") << "close()" << true;
    }
    // Both ways of closing pass one request on to the owner, while Esc does nothing at all. The
    // owner here counts the request and refuses it, so that it stays open and the status window
    // can be examined afterwards.
    void statusIgnoresClosing() {
        QFETCH(QString, way);
        QFETCH(bool, ownerAsked);
        class Owner final : public QWidget {
        public:
            int closeRequests = 0;

        protected:
            void closeEvent(QCloseEvent* event) override {
                ++closeRequests;
                event->ignore();
            }
        } owner;
        owner.show();
        QPointer<frmStatus> status = new frmStatus(&owner);
        status->show();
        QVERIFY(QTest::qWaitForWindowExposed(status));
        if (way == QLatin1String("close box")) {
            // Closing the native window takes the path of the title bar's close box, unlike
            // close() on the widget below.
            status->windowHandle()->close();
        } else if (way == QLatin1String("Esc")) {
            QTest::keyClick(status, Qt::Key_Escape);
        } else {
            status->close();
        }
        // A deleteLater() would wait for an event loop that this test does not run. Delivering
        // such deletions now makes the QPointer null if the window had been set to delete itself
        // on closing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(status);
        QVERIFY(status->isVisible());
        QCOMPARE(owner.closeRequests, ownerAsked ? 1 : 0);
        // The window must also still take new text after the attempt, as the transfer goes on
        // reporting to it.
        status->SetStatus("Reading configuration - 50%\r\nReading data - 0%");
        QCOMPARE(Label(*status, "lblStatus")->text(),
                 QStringLiteral("Reading configuration - 50%\nReading data - 0%"));
    }

    void versionComponent_data() {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<int>("value");
        QTest::newRow("58") << "58" << 58;
        QTest::newRow("5") << "5" << 5;
        QTest::newRow("leading zero") << "05" << 5;
        QTest::newRow("not octal") << "08" << 8;
        QTest::newRow("0") << "0" << 0;
    }
    // Digits are read as decimal whatever their leading zeros: 08 gives 8, where a base guessed
    // from the prefix would take it as octal and stop at the 8.
    void versionComponent() {
        QFETCH(QString, digits);
        QFETCH(int, value);
        QCOMPARE(VersionComponent(digits.toStdString()), value);
    }

    void aboutDescription_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("2.58") << 2 << 58 << "Tarvex version 2.58";
        QTest::newRow("2.5, no zero added") << 2 << 5 << "Tarvex version 2.5";
        QTest::newRow("10.0") << 10 << 0 << "Tarvex version 10.0";
    }
    // The minor number is written as it is, without padding, so 2 and 5 give 2.5 and not 2.05.
    void aboutDescription() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, firstLine);
        QCOMPARE(QString::fromStdString(AboutDescription(major, minor)),
                 firstLine + "\r\nTarvex configuration utility"
                             "\r\nhttps://tarvex.example/");
    }

    void aboutLoadsProgramVersion() {
        frmAbout about(nullptr);
        QLabel* label = Label(about, "lblDescription");
        QCOMPARE(label->text(), AboutLabelText);
        // The mask drops the vertical bits, so only the horizontal alignment is fixed by this
        // check.
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        // QFont reports the family that was asked for, so this holds even where the font is not
        // installed and another is drawn in its place.
        QCOMPARE(label->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(label->font().pointSizeF(), 9.75);
        QCOMPARE(label->font().weight(), QFont::Normal);
    }

    // Each line of the text takes one line of the label, and all of it ends above OK.
    void aboutTextFitsItsLabel() {
        frmAbout about(nullptr);
        QLabel* label = Label(about, "lblDescription");
        const QFontMetrics metrics(label->font());
        for (const QString& line : label->text().split(QLatin1Char('\n'))) {
            QVERIFY2(metrics.horizontalAdvance(line) <= label->width(),
                     qPrintable(QStringLiteral("\"%1\" is %2 px wide, the label %3 px")
                                    .arg(line)
                                    .arg(metrics.horizontalAdvance(line))
                                    .arg(label->width())));
        }
        const QRect text =
            metrics.boundingRect(label->contentsRect(),
                                 Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label->text());
        // Wrapping adds no line.
        QCOMPARE(text.height(), metrics
                                    .boundingRect(label->contentsRect(),
                                                  Qt::AlignHCenter | Qt::AlignTop, label->text())
                                    .height());
        auto* ok = about.findChild<QPushButton*>(QStringLiteral("cmdOK"));
        QVERIFY(ok);
        // The label itself reaches down to 8 + 70 = 78, past the top of OK at 72, so the text's
        // own bottom is compared. It is relative to the label, hence the added y.
        QVERIFY(label->y() + text.bottom() < ok->y());
    }

    void aboutDismissed_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("Return") << "Return";
        QTest::newRow("click on OK") << "click";
        QTest::newRow("close box") << "close box";
    }
    // Every way out must go through OK, the close box included: one click is expected whichever
    // way is taken. The window is then hidden but not deleted.
    void aboutDismissed() {
        QFETCH(QString, way);
        QWidget owner;
        owner.show();
        QPointer<frmAbout> about = new frmAbout(&owner);
        auto* ok = about->findChild<QPushButton*>(QStringLiteral("cmdOK"));
        QVERIFY(ok);
        QSignalSpy okPressed(ok, &QPushButton::clicked);
        bool wasVisible = false;

        QVERIFY(ExecAnd(*about, [&] {
            // Only recorded here and verified after exec(). A failing QVERIFY would merely return
            // from the lambda, before the dismissal, and leave the dialog up until the watchdog
            // hides it.
            wasVisible = about->isVisible();
            if (way == QLatin1String("Esc")) {
                QTest::keyClick(about, Qt::Key_Escape);
            } else if (way == QLatin1String("Enter")) {
                QTest::keyClick(about, Qt::Key_Enter);
            } else if (way == QLatin1String("Return")) {
                QTest::keyClick(about, Qt::Key_Return);
            } else if (way == QLatin1String("click")) {
                QTest::mouseClick(ok, Qt::LeftButton);
            } else {
                about->windowHandle()->close();
            }
        }));

        QVERIFY(wasVisible);
        // Two clicks would mean that dismissing the window ran its closing path twice.
        QCOMPARE(okPressed.count(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(about);
        QVERIFY(about->isHidden());
    }

    // The same window is run twice, so the label pointer taken before the first run must stay
    // valid. That holds only because dismissal hides the window without deleting it.
    void aboutShownAgainKeepsItsText() {
        QWidget owner;
        owner.show();
        QPointer<frmAbout> about = new frmAbout(&owner);
        QLabel* label = Label(*about, "lblDescription");
        QVERIFY(ExecAnd(*about, [&] { QTest::keyClick(about, Qt::Key_Escape); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(about);
        QCOMPARE(label->text(), AboutLabelText);

        // Were the text built again on showing, this mark would be gone.
        label->setText(QStringLiteral("edited"));
        QString shown;
        QVERIFY(ExecAnd(*about, [&] {
            // Read while the window is up for the second time, since a text rebuilt on showing
            // would be in place by then.
            shown = label->text();
            QTest::keyClick(about, Qt::Key_Escape);
        }));
        QCOMPARE(shown, QStringLiteral("edited"));
    }
};

} // namespace tarvex

// The macro chooses the platform before it creates the QApplication, which reads that choice on
// construction. The moc file included after it is needed because the Q_OBJECT class is declared in
// a .cpp.
TARVEX_QTEST_MAIN(tarvex::StatusAboutTest)
#include "status_about_test.moc"
