// Copies the device's configuration memory into the model and the model into the device,
// one byte per exchange, with progress in the status window.
#pragma once

#include "device/modDevice.h"
#include "device/modDevicePolling.h"
#include "model/modSettings.h"
#include "window_seams.h"

#include <cstdint>
#include <string>

namespace tarvex {

class ConfigurationTransfer {
public:
    ConfigurationTransfer(modDevice& device, modDevicePolling& polling, modSettings& settings,
                          StatusSeam& status, EventSeam& events, MessageSeam& messages);

    // Reads device SelectedDevice; the model takes its configuration when it is valid.
    void ReadConfiguration();
    // Writes the model into device SelectedDevice; on success it is restarted at exit.
    void WriteConfiguration();

private:
    // False as soon as a channel's reads left TransferError set.
    bool readImage(int32_t& handle, ConfigImage& image);
    // False at the first write that failed.
    bool writeImage(int32_t& handle, const ConfigImage& image);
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
};

} // namespace tarvex
