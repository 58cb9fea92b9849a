// Tarvex: creates the main window, whose load step decides whether it is ever shown.
#include "device/vendor_library.h"
#include "files/file_system.h"
#include "gui/frmmain.h"
#include "window_seams.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tarvex::DiskFileSystem disk;
    tarvex::VendorLibrary library([](const std::string& message) {
        QMessageBox::critical(nullptr, tarvex::AppTitle, QString::fromStdString(message));
        std::exit(EXIT_FAILURE);
    });
    tarvex::frmmain window(library, disk, [] { QCoreApplication::exit(0); });
    if (!window.Form_Load()) {
        return 0;
    }
    window.show();
    return QApplication::exec();
}
