#include "app/commands.h"

#include <utility>

namespace tarvex {

Commands::Commands(modSettings& settings, modFiles& files, modDevicePolling& polling,
                   ConfigurationTransfer& transfer, CommandSeam& ui, UndoHistory& history)
    : settings_(settings), files_(files), polling_(polling), transfer_(transfer), ui_(ui),
      history_(history) {}

void Commands::New() {
    if (Busy() || files_.AskSaveChanges()) {
        return;
    }
    settings_.SetDefaultSettings();
    settings_.ConfigChanged = false;
    recordLoad(NewChangeName);
}

void Commands::Open() {
    if (Busy() || files_.AskSaveChanges()) {
        return;
    }
    files_.OpenConfigFile();
    recordLoad(OpenChangeName);
}

bool Commands::Open(const std::string& path) {
    if (Busy() || files_.AskSaveChanges()) {
        return false;
    }
    files_.OpenConfigFile(path);
    recordLoad(OpenChangeName);
    return files_.LastOpen() == modFiles::OpenOutcome::Loaded;
}

void Commands::Save() {
    if (Busy()) {
        return;
    }
    if (files_.SaveConfigFile()) {
        history_.MarkClean();
    }
}

template <typename Transfer> void Commands::runTransfer(Transfer transfer) {
    polling_.DeviceBusy = true;
    ui_.BusyChanged(true);
    // While the device search runs there is no main connection to hand over; one opened
    // here would be a second connection beside the one the search opens.
    const bool wasOpen = polling_.CloseForTransfer();
    lastDevice_ = polling_.SelectedDevice;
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
    recordLoad(ReadChangeName);
}

void Commands::Write() {
    if (Busy()) {
        return;
    }
    runTransfer([this] { return transfer_.WriteConfiguration(); });
}

void Commands::InterruptTransfer() {
    if (Busy()) {
        transfer_.Interrupt();
    }
}

std::string Commands::InterruptionNotice() const {
    const std::string device = "the " + TarvexName(lastDevice_);
    switch (lastTransfer_) {
    case TransferEnd::StoppedIncomplete:
        return "The write to " + device +
               " was interrupted: it holds an incomplete configuration." + LineBreak +
               "Write a configuration to the device to mend it.";
    case TransferEnd::StoppedUnverified:
        return "The write to " + device +
               " was interrupted while it was read back: the configuration was written but not "
               "verified.";
    case TransferEnd::Completed:
    case TransferEnd::Failed:
    case TransferEnd::Stopped:
        break;
    }
    return {};
}

void Commands::recordLoad(const char* name) {
    history_.Record(name);
    // Nothing unsaved after New or a good Open, and after a Read where nothing was unsaved
    // before it or its question saved it (a Read keeps ConfigChanged): a configuration to
    // come back to.
    if (!settings_.ConfigChanged) {
        history_.MarkClean();
    }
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
