#include "qt_test_main.h"

#include "gui/toolkit_threads.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThreadPool>

namespace tarvex {

class ToolkitThreadsTest : public QObject {
    Q_OBJECT
private slots:
    // The pool's threads are all there before anything is drawn, and stay.
    void theDrawingThreadsStartAtOnceAndStay() {
        const DrawingThreads threads = StartDrawingThreads();
        QVERIFY(threads.wanted > 0);
        QCOMPARE(threads.started, threads.wanted);
        QCOMPARE(QThreadPool::globalInstance()->expiryTimeout(), -1);
        QVERIFY(QThreadPool::globalInstance()->stackSize() > 0);
    }

    // A thread the toolkit could not start is told once, from the event loop; other warnings
    // are not.
    void aThreadThatCouldNotStartIsToldOnce() {
        QStringList told;
        ReportToolkitThreadFailures([&told](const QString& warning) { told << warning; });
        qWarning("QPainter::begin: Paint device returned engine == 0");
        qWarning("QThread::start: Thread creation error (Resource temporarily unavailable)");
        qWarning("QThread::start: Thread creation error (Resource temporarily unavailable)");
        QVERIFY(told.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(told, QStringList{QStringLiteral(
                           "QThread::start: Thread creation error (Resource temporarily "
                           "unavailable)")});
        QVERIFY(ToolkitThreadsText(told.front()).contains(told.front()));
    }
};

} // namespace tarvex

TARVEX_QTEST_MAIN(tarvex::ToolkitThreadsTest)
#include "toolkit_threads_test.moc"
