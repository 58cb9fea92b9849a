// Copies the device's configuration memory into the model and the model into the device,
// one byte per exchange, with progress in the status window.
#pragma once

#include "device/modDevice.h"
#include "device/modDevicePolling.h"
#include "device/stop_request.h"
#include "model/modSettings.h"
#include "seams/core_seams.h"

#include <cstdint>
#include <string>

namespace tarvex {

// How a transfer ended. A stop request ends it before its next exchange, with no message:
// the program is ending.
enum class TransferEnd {
    Completed,
    Failed,
    // Stopped before the device was changed.
    Stopped,
    // A write stopped after it had begun: the device holds part of the old configuration and
    // part of the new one, without the marker.
    StoppedIncomplete,
};

class ConfigurationTransfer {
public:
    ConfigurationTransfer(modDevice& device, modDevicePolling& polling, modSettings& settings,
                          StatusSeam& status, EventSeam& events, MessageSeam& messages,
                          const StopRequest& stop);

    // Reads device SelectedDevice; the model takes its configuration when it is valid.
    TransferEnd ReadConfiguration();
    // Writes the model into device SelectedDevice; on success it is restarted at exit.
    TransferEnd WriteConfiguration();

private:
    enum class Pass { Done, Failed, Stopped };

    // Failed as soon as a channel's reads left TransferError set.
    Pass readImage(int32_t& handle, ConfigImage& image);
    // Failed at the first write that failed; changed: a write was sent.
    Pass writeImage(int32_t& handle, const ConfigImage& image, bool& changed);
    TransferEnd stopped(int32_t& handle, TransferEnd end);
    void notFound(int32_t selected);
    void readFailed(int32_t& handle, int32_t selected);
    void writeFailed(int32_t& handle, int32_t selected);
    void showMessage(const std::string& text, const char* title, MessageIcon icon);

    modDevice& device_;
    modDevicePolling& polling_;
    modSettings& settings_;
    StatusSeam& status_;
    EventSeam& events_;
    MessageSeam& messages_;
    const StopRequest& stop_;
};

} // namespace tarvex
