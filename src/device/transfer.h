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

// How a transfer ended. A stop request, or the user's Interrupt, ends it before its next
// exchange, with no message and no outcome: the program is ending. What a transfer that was not
// stopped came out as, and said, is its TransferOutcome (seams/core_seams.h): Completed is done or
// done with a warning, Failed failed.
enum class TransferEnd {
    Completed,
    Failed,
    // Stopped before the device was changed.
    Stopped,
    // A write stopped after it had begun: the device holds part of the old configuration and
    // part of the new one, without the marker.
    StoppedIncomplete,
    // A write stopped in its read-back: the configuration was written whole, with its
    // marker, but not verified.
    StoppedUnverified,
};

// Whether a write reads back what it wrote before it says it is done.
enum class WriteCheck { ReadBack, None };

class ConfigurationTransfer {
public:
    ConfigurationTransfer(modDevice& device, modDevicePolling& polling, modSettings& settings,
                          StatusSeam& status, EventSeam& events, MessageSeam& messages,
                          OutcomeSeam& outcomes, const StopRequest& stop);

    // Reads device SelectedDevice; the model takes its configuration when it is valid.
    TransferEnd ReadConfiguration();
    // The user ends the program: the transfer that runs stops before its next exchange, as
    // for a stop request. Called from the event passes the transfer lets run.
    void Interrupt() { interrupted_ = true; }
    // Writes the model into device SelectedDevice and, with ReadBack, reads every byte it
    // wrote back; done only when all of it reads as written. A device written whole is
    // restarted at exit, unless its read-back found a difference: it then keeps no marker.
    TransferEnd WriteConfiguration(WriteCheck check = WriteCheck::ReadBack);

private:
    enum class Pass { Done, Failed, Stopped };

    // Before each exchange of the contents: the window's events run, unless a status update
    // has just let them, so that a close request is seen within one exchange; false when the
    // transfer is to stop.
    bool nextExchange();

    // Failed as soon as a channel's reads left TransferError set. written: the read-back of
    // that image, whose bytes are read whatever the steps codes read back say; none: a read,
    // whose data pass follows the steps codes it read.
    Pass readImage(int32_t& handle, ConfigImage& image, const ConfigImage* written = nullptr);
    // The read-back of what writeImage wrote, then the write's outcome: done, a difference
    // (the marker cleared again) or not verified.
    TransferEnd verifyImage(int32_t& handle, ConfigImage written, int32_t selected);
    // Failed at the first write that failed; changed: a write was sent.
    Pass writeImage(int32_t& handle, const ConfigImage& image, bool& changed);
    TransferEnd stopped(int32_t& handle, TransferEnd end);
    void notFound(TransferDirection direction, int32_t selected);
    void readFailed(int32_t& handle, int32_t selected);
    // detail: what follows the message, a difference that the read-back found.
    void writeFailed(int32_t& handle, int32_t selected, const std::string& detail = {});
    // The progress in figures and in the status window's words.
    void showProgress(TransferDirection direction, int32_t configurationPercent,
                      int32_t dataPercent, bool readBack = false);
    // The end of a write that landed whole: restarted at exit, the connection and the status
    // window closed, and the outcome.
    void landed(int32_t& handle, int32_t selected, TransferResult result,
                const std::string& message);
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
    bool interrupted_ = false;
    // The status window has let the events run since the last exchange.
    bool eventsRan_ = false;
};

} // namespace tarvex
