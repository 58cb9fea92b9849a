// Copies the device's configuration memory into the model and the model into the device,
// one byte per exchange (the bytes of device/transferred_bytes.h), with its progress in the
// status window and its outcome beside the message box that ends it.
#pragma once

#include "device/modDevice.h"
#include "device/modDevicePolling.h"
#include "device/stop_request.h"
#include "model/modSettings.h"
#include "seams/core_seams.h"

#include <cstdint>
#include <string>

namespace tarvex {

// How a transfer ended. A stop request ends it before its next exchange, with no message
// and no outcome: the program is ending. What a transfer that was not stopped came out as,
// and said, is its TransferOutcome (seams/core_seams.h): Completed is done or done with a
// warning, Failed failed.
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
                          OutcomeSeam& outcomes, const StopRequest& stop);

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
    void notFound(TransferDirection direction, int32_t selected);
    void readFailed(int32_t& handle, int32_t selected);
    void writeFailed(int32_t& handle, int32_t selected);
    // The progress in figures and in the status window's words.
    void showProgress(TransferDirection direction, int32_t configurationPercent,
                      int32_t dataPercent);
    // The outcome, then the message box that says it.
    void finish(TransferDirection direction, TransferResult result, const std::string& message);

    modDevice& device_;
    modDevicePolling& polling_;
    modSettings& settings_;
    StatusSeam& status_;
    EventSeam& events_;
    MessageSeam& messages_;
    OutcomeSeam& outcomes_;
    const StopRequest& stop_;
};

} // namespace tarvex
