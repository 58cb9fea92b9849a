// The toolkit's own threads, which it needs but may fail to start under a tight limit of
// memory or processes: the pool it fills large areas with, and the helpers of its dialogs.
#pragma once

#include <QString>

#include <functional>

namespace tarvex {

// The toolkit fills large areas on the threads of its global pool and waits for them, so a
// pool thread that cannot start freezes the window for good. They are started here, once,
// with small stacks (filling needs little), and kept for the whole run, so that later no
// drawing waits for a thread to start. How many started of those asked for; with 0 the
// toolkit cannot draw.
struct DrawingThreads {
    int started = 0;
    int wanted = 0;
};
DrawingThreads StartDrawingThreads();

// The toolkit's warnings that it could not start a thread reach report, on the window's
// thread, once: the program goes on, but what needed the thread may not work.
void ReportToolkitThreadFailures(std::function<void(const QString& warning)> report);

// What the user is told of it.
QString ToolkitThreadsText(const QString& warning);

} // namespace tarvex
