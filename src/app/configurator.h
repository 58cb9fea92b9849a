// One of each core module, wired together: what the program creates once at start-up and
// the windows work on.
#pragma once

#include "app/channel_edits.h"
#include "app/commands.h"
#include "app/configuration_edits.h"
#include "app/ui_seams.h"
#include "app/undo_history.h"
#include "device/device_locks.h"
#include "device/modDevice.h"
#include "device/modDevicePolling.h"
#include "device/stop_request.h"
#include "device/transfer.h"
#include "device/vendor_api.h"
#include "files/file_system.h"
#include "files/modFiles.h"
#include "model/modSettings.h"

namespace tarvex {

class Configurator {
public:
    Configurator(VendorApi& library, DeviceLocks& locks, UiSeams& ui, FileSystem& fileSystem,
                 const StopRequest& stop);
    Configurator(const Configurator&) = delete;
    Configurator& operator=(const Configurator&) = delete;

    modDevice Device;
    modDevicePolling Polling;
    // Setting a channel's hysteresis moves its live threshold; setting the power-on delay
    // moves the delay menu's tick mark.
    modSettings Settings;
    // The changes to Settings, to undo and redo.
    UndoHistory History;
    // Every change to Settings goes through these.
    ConfigurationEdits Changes;
    modFiles Files;
    ConfigurationTransfer Transfer;
    Commands Command;
    // The channel menu's copy, paste and reset.
    ChannelEdits Edits;
};

} // namespace tarvex
