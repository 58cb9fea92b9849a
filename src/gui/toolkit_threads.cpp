#include "gui/toolkit_threads.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace tarvex {

namespace {

// Filling a span needs a few kilobytes of stack; the default is megabytes a thread.
constexpr uint DrawingStackBytes = 512 * 1024;
// Long enough for any thread that can start to have started.
constexpr int StartMs = 2000;

struct WarningWatch {
    QtMessageHandler previous = nullptr;
    std::function<void(const QString&)> report;
    bool reported = false;
};

// The toolkit's message handler takes no context, so its state can live nowhere else.
WarningWatch& Watch() {
    static WarningWatch watch;
    return watch;
}

void WatchWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    WarningWatch& watch = Watch();
    if (watch.previous != nullptr) {
        watch.previous(type, context, message);
    }
    if (!message.startsWith(QLatin1String("QThread::start: ")) || !watch.report ||
        std::exchange(watch.reported, true)) {
        return;
    }
    // Said from the window's event loop, never from inside the toolkit's call that failed.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application, [message] { Watch().report(message); }, Qt::QueuedConnection);
    }
}

} // namespace

DrawingThreads StartDrawingThreads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setStackSize(DrawingStackBytes);
    pool->setExpiryTimeout(-1);
    // Each task holds its thread until all have started, so that each gets a thread of its
    // own; a task whose thread fails to start never runs, and holds nothing of this stack.
    struct Gate {
        QSemaphore started;
        QSemaphore release;
    };
    const auto gate = std::make_shared<Gate>();
    const int wanted = pool->maxThreadCount();
    for (int k = 0; k < wanted; ++k) {
        pool->start([gate] {
            gate->started.release();
            gate->release.acquire();
        });
    }
    int started = wanted;
    if (!gate->started.tryAcquire(wanted, StartMs)) {
        started = gate->started.available();
    }
    gate->release.release(wanted);
    return {started, wanted};
}

void ReportToolkitThreadFailures(std::function<void(const QString& warning)> report) {
    Watch().report = std::move(report);
    Watch().previous = qInstallMessageHandler(WatchWarnings);
}

QString ToolkitThreadsText(const QString& warning) {
    return QStringLiteral("The program could not start a thread it needs (%1). It goes on, but "
                          "what needed the thread may not work: save your changes, close other "
                          "programs and start this one again.")
        .arg(warning);
}

} // namespace tarvex
