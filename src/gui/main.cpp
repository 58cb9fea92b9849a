// Tarvex: creates the main window, whose load step decides whether it is ever shown.
#include "app/open_files.h"
#include "app/program_arguments.h"
#include "app/startup.h"
#include "app/stop_signals.h"
#include "device/device_locks.h"
#include "device/stop_request.h"
#include "device/vendor_library.h"
#include "files/file_system.h"
#include "gui/appearance.h"
#include "gui/frame_pacer.h"
#include "gui/frmmain.h"
#include "gui/toolkit_threads.h"
#include "seams/core_seams.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What the program did when it was asked to end from outside, for whoever started it.
void ReportStop(tarvex::StopCause cause, const tarvex::Commands& commands) {
    std::string text = "Tarvex: stopped by " + tarvex::StopCauseName(cause);
    if (commands.LastTransfer() == tarvex::TransferEnd::StoppedIncomplete) {
        text += "; a write was cut short: the device holds an incomplete configuration";
    } else if (commands.LastTransfer() == tarvex::TransferEnd::StoppedUnverified) {
        text += "; a write was stopped in its read-back: the configuration was written but not "
                "verified";
    }
    text += "; the devices were handed back\n";
    std::fputs(text.c_str(), stderr);
}

} // namespace

int main(int argc, char** argv) {
    using Request = tarvex::ProgramArguments::Request;
    const tarvex::ProgramArguments arguments =
        tarvex::ParseProgramArguments(tarvex::CommandLineArguments(argc, argv));
#if defined(_WIN32)
    if (arguments.request != Request::Run) {
        tarvex::UseParentConsole();
    }
#endif
    switch (arguments.request) {
    case Request::Run:
        break;
    case Request::Help:
        std::fputs(tarvex::ProgramHelp().c_str(), stdout);
        return EXIT_SUCCESS;
    case Request::Version:
        std::fputs(tarvex::ProgramVersion().c_str(), stdout);
        return EXIT_SUCCESS;
    case Request::UsageError:
        std::fputs(tarvex::ProgramUsageError(arguments.error).c_str(), stderr);
        return tarvex::UsageErrorStatus;
    }
    tarvex::RaiseOpenFileLimit();
    // Before QApplication, whose threads must not take the signals.
    tarvex::StopRequest stop;
    tarvex::StopSignals stopSignals(stop);
    tarvex::RequestSystemColorScheme();
    tarvex::SendFramesThroughTheConnection();
    // The arguments are the program's own: the toolkit is given none to take for its options.
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication app(toolkitArgc, argv);
    // A thread the toolkit could not start is told of, and the program goes on; without any
    // to draw with, it cannot.
    tarvex::ReportToolkitThreadFailures([](const QString& warning) {
        QMessageBox::warning(QApplication::activeWindow(), tarvex::AppTitle,
                             tarvex::ToolkitThreadsText(warning));
    });
    if (tarvex::StartDrawingThreads().started == 0) {
        std::fputs("Tarvex: no thread could be started to draw the windows with; the program "
                   "cannot run\n",
                   stderr);
        return EXIT_FAILURE;
    }
    tarvex::Appearance appearance(app);
    tarvex::DiskFileSystem disk;
    tarvex::DeviceLocks locks(tarvex::DeviceLocks::UserFolder());
    tarvex::VendorLibrary library([](const std::string& message) {
        QMessageBox::critical(nullptr, tarvex::AppTitle, QString::fromStdString(message));
        std::exit(EXIT_FAILURE);
    });
#if defined(_WIN32)
    tarvex::frmmain window(
        library, locks, disk, stop, [] { QCoreApplication::exit(0); }, tarvex::RelaunchElevated);
#else
    // Running a desktop program as root is not the way here: no relaunch.
    tarvex::frmmain window(library, locks, disk, stop, [] { QCoreApplication::exit(0); });
#endif
    stopSignals.OnStop([&window] {
        QMetaObject::invokeMethod(
            &window, [&window] { window.StopRequested(); }, Qt::QueuedConnection);
    });
    // A window stuck where the first request cannot reach it still ends.
    stopSignals.OnSecondStop([&window](tarvex::StopCause first) {
        const bool handedBack = window.Core().Polling.HandBackAtOnce(tarvex::LastHandBackPatience);
        std::fputs(tarvex::EndedAtOnceText("Tarvex", first, handedBack).c_str(), stderr);
    });
#if defined(_WIN32)
    // Logging off or shutting down: Windows asks the program rather than signals it. (A Linux
    // session manager may ask the same question only to save a checkpoint; its logout ends
    // the program with SIGTERM.)
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&stop, &window](QSessionManager&) {
                         stop.Request(tarvex::StopCause::Terminate);
                         window.StopRequested();
                     });
#endif
    int status = 0;
    const bool loaded = window.Form_Load(arguments);
    if (loaded && !stop.Requested()) {
        window.show();
        status = QApplication::exec();
    } else if (loaded) {
        // A stop that came during the start-up ended only its message loops.
        window.StopRequested();
    }
    stopSignals.OnStop(nullptr);
    stopSignals.OnSecondStop(nullptr);
    if (loaded && stop.Requested()) {
        ReportStop(stop.Cause(), window.Core().Command);
        return tarvex::StopStatus(stop.Cause());
    }
    return status;
}
