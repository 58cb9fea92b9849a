// Tarvex: creates the main window, whose load step decides whether it is ever shown.
#include "device/device_locks.h"
#include "device/vendor_library.h"
#include "files/file_system.h"
#include "gui/frmmain.h"
#include "gui/startup.h"
#include "window_seams.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tarvex::DiskFileSystem disk;
    tarvex::DeviceLocks locks(tarvex::DeviceLocks::UserFolder());
    tarvex::VendorLibrary library([](const std::string& message) {
        QMessageBox::critical(nullptr, tarvex::AppTitle, QString::fromStdString(message));
        std::exit(EXIT_FAILURE);
    });
#if defined(_WIN32)
    tarvex::frmmain window(
        library, locks, disk, [] { QCoreApplication::exit(0); }, tarvex::RelaunchElevated);
#else
    // Running a desktop program as root is not the way here: no relaunch.
    tarvex::frmmain window(library, locks, disk, [] { QCoreApplication::exit(0); });
#endif
    if (!window.Form_Load()) {
        return 0;
    }
    window.show();
    return QApplication::exec();
}
