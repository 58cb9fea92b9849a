#include "app/commands.h"

#include <utility>

namespace tarvex {

Commands::Commands(ConfigurationEdits& edits, modFiles& files, modDevicePolling& polling,
                   ConfigurationTransfer& transfer, CommandSeam& ui, UndoHistory& history)
    : edits_(edits), files_(files), polling_(polling), transfer_(transfer), ui_(ui),
      history_(history) {}

void Commands::New() {
    if (Busy() || files_.AskSaveChanges()) {
        return;
    }
    edits_.ReplaceConfiguration(ConfigurationSource::New, DefaultConfiguration());
}

void Commands::Open() {
    if (Busy() || files_.AskSaveChanges()) {
        return;
    }
    edits_.LoadConfiguration(ConfigurationSource::Open, [this] { files_.OpenConfigFile(); });
}

bool Commands::Open(const std::string& path) {
    if (Busy() || files_.AskSaveChanges()) {
        return false;
    }
    edits_.LoadConfiguration(ConfigurationSource::Open, [&] { files_.OpenConfigFile(path); });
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
    polling_.SetDeviceBusy(true);
    ui_.BusyChanged(true);
    // While the device search runs there is no main connection to hand over; one opened
    // here would be a second connection beside the one the search opens.
    const bool wasOpen = polling_.CloseForTransfer();
    lastDevice_ = polling_.SelectedDevice();
    lastTransfer_ = transfer();
    if (wasOpen) {
        polling_.ReopenAfterTransfer();
    }
    polling_.SetDeviceBusy(false);
    ui_.BusyChanged(false);
}

void Commands::Read() {
    if (Busy() || files_.AskSaveChanges()) {
        return;
    }
    edits_.LoadConfiguration(ConfigurationSource::Read, [this] {
        runTransfer([this] { return transfer_.ReadConfiguration(); });
    });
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
