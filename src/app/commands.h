// The File menu's commands over the core: New, Open, Save, Read, Write and Exit, with the
// save question before the ones that discard edits, and nothing while a transfer runs.
#pragma once

#include "app/configuration_edits.h"
#include "app/ui_seams.h"
#include "app/undo_history.h"
#include "device/modDevicePolling.h"
#include "device/transfer.h"
#include "files/modFiles.h"

#include <cstdint>
#include <string>

namespace tarvex {

class Commands {
public:
    Commands(ConfigurationEdits& edits, modFiles& files, modDevicePolling& polling,
             ConfigurationTransfer& transfer, CommandSeam& ui, UndoHistory& history);

    // A transfer runs: every command below does nothing until it ends. A nested second
    // transfer would interleave its writes with the first one's on the device.
    bool Busy() const { return polling_.DeviceBusy(); }

    void New();
    void Open();
    // Open for the file at path (UTF-8), given rather than chosen; true when it was loaded.
    bool Open(const std::string& path);
    void Save();
    void Read();
    void Write();
    // The exit sequence; true when the program is to end now, false when it goes on
    // (the save question was cancelled, the save failed, or a transfer runs).
    bool Exit();
    // The end asked from outside the program (a signal, the session's end): no question,
    // edits in memory are not saved; the devices are handed back as at exit. False while a
    // transfer runs: a stop request ends it at its next exchange.
    bool End();
    // The user ends the program while a transfer runs: it stops before its next exchange.
    void InterruptTransfer();
    // How the last Read or Write ended.
    TransferEnd LastTransfer() const { return lastTransfer_; }
    // What the user must know of the last transfer when it was interrupted after it had
    // changed the device; empty otherwise.
    std::string InterruptionNotice() const;

private:
    template <typename Transfer> void runTransfer(Transfer transfer);

    ConfigurationEdits& edits_;
    modFiles& files_;
    modDevicePolling& polling_;
    ConfigurationTransfer& transfer_;
    CommandSeam& ui_;
    UndoHistory& history_;
    TransferEnd lastTransfer_ = TransferEnd::Completed;
    // The device of the last transfer.
    int32_t lastDevice_ = 0;
    bool ended_ = false;
};

} // namespace tarvex
