#include "app/commands.h"

#include <utility>

namespace tarvex {

Commands::Commands(modSettings& settings, modFiles& files, modDevicePolling& polling,
                   ConfigurationTransfer& transfer, CommandSeam& ui)
    : settings_(settings), files_(files), polling_(polling), transfer_(transfer), ui_(ui) {}

void Commands::New() {
    if (Busy() || files_.AskSaveChanges()) {
        return;
    }
    settings_.SetDefaultSettings();
    settings_.ConfigChanged = false;
}

void Commands::Open() {
    if (Busy() || files_.AskSaveChanges()) {
        return;
    }
    files_.OpenConfigFile();
}

void Commands::Save() {
    if (Busy()) {
        return;
    }
    files_.SaveConfigFile();
}

template <typename Transfer> void Commands::runTransfer(Transfer transfer) {
    polling_.DeviceBusy = true;
    ui_.BusyChanged(true);
    // While the device search runs there is no main connection to hand over; one opened
    // here would be a second connection beside the one the search opens.
    const bool wasOpen = polling_.CloseForTransfer();
    lastTransfer_ = transfer();
    if (wasOpen) {
        polling_.ReopenAfterTransfer();
    }
    polling_.DeviceBusy = false;
    ui_.BusyChanged(false);
}

void Commands::Read() {
    if (Busy() || files_.AskSaveChanges()) {
        return;
    }
    runTransfer([this] { return transfer_.ReadConfiguration(); });
}

void Commands::Write() {
    if (Busy()) {
        return;
    }
    runTransfer([this] { return transfer_.WriteConfiguration(); });
}

bool Commands::Exit() {
    if (Busy() || files_.AskSaveChanges()) {
        return false;
    }
    return End();
}

bool Commands::End() {
    if (Busy()) {
        return false;
    }
    // A stop may come after an exit that has already handed the devices back.
    if (std::exchange(ended_, true)) {
        return true;
    }
    ui_.HideMainWindow();
    polling_.CloseMainConnection();
    polling_.ReleaseAllDevices();
    return true;
}

} // namespace tarvex
