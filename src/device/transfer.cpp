#include "device/transfer.h"

#include "device/transferred_bytes.h"
#include "model/config_image_layout.h"
#include "model/image_fields.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tarvex {

namespace {

using namespace image_layout;

// part/whole as a percentage, halves rounded up; whole is never 0.
int32_t Percent(int32_t part, int32_t whole) {
    return (200 * part + whole) / (2 * whole);
}

// The status window's words for progress.
std::string StatusText(const TransferProgress& progress) {
    const std::string verb = ProgressVerb(progress);
    std::string text = verb;
    text.append(" configuration - ").append(std::to_string(progress.configurationPercent));
    text.append("%").append(LineBreak);
    text.append(verb).append(" data - ").append(std::to_string(progress.dataPercent)).append("%");
    return text;
}

std::string Hex(uint8_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    return std::string("0x") + Digits[value >> 4] + Digits[value & 0xF];
}

} // namespace

ConfigurationTransfer::ConfigurationTransfer(modDevice& device, modDevicePolling& polling,
                                             modSettings& settings, StatusSeam& status,
                                             EventSeam& events, MessageSeam& messages,
                                             OutcomeSeam& outcomes, const StopRequest& stop)
    : device_(device), polling_(polling), settings_(settings), status_(status), events_(events),
      messages_(messages), outcomes_(outcomes), stop_(stop) {}

TransferEnd ConfigurationTransfer::ReadConfiguration() {
    interrupted_ = false;
    eventsRan_ = false;
    status_.ShowStatusWindow();
    device_.TransferError = false;
    // Events run during the transfer; its messages stay with the device it opened.
    const int32_t selected = polling_.SelectedDevice();
    int32_t handle = 0;
    if (device_.OpenDevice(handle, selected) != 0) {
        notFound(TransferDirection::Read, selected);
        return TransferEnd::Failed;
    }
    ConfigImage image{};
    switch (readImage(handle, image)) {
    case Pass::Failed:
        readFailed(handle, selected);
        return TransferEnd::Failed;
    case Pass::Stopped:
        return stopped(handle, TransferEnd::Stopped);
    case Pass::Done:
        break;
    }
    // A write sets the marker last, so a device without it was cut off in a write: what it
    // holds is partly the old configuration and partly the new one.
    const std::array<int32_t, 2> marker = TransferredBytesOf(image).marker;
    const uint8_t markerFirst = device_.ReadDeviceByte(handle, marker[0]);
    const uint8_t markerSecond = device_.ReadDeviceByte(handle, marker[1]);
    const bool complete = markerFirst == MarkerFirst && markerSecond == MarkerSecond;
    if (device_.TransferError) {
        readFailed(handle, selected);
        return TransferEnd::Failed;
    }
    showProgress(TransferDirection::Read, 100, 100);
    device_.CloseDevice(handle);

    const bool loaded = settings_.LoadConfigImage(image);
    status_.CloseStatusWindow();
    events_.DoEvents();
    if (!loaded) {
        finish(TransferDirection::Read, TransferResult::Failed, "Invalid configuration");
        return TransferEnd::Failed;
    }
    if (!complete) {
        finish(TransferDirection::Read, TransferResult::DoneWithWarning,
               "The " + TarvexName(selected) +
                   " holds an incomplete configuration: a write to it was interrupted." +
                   LineBreak + "Write a configuration to the device to mend it.");
    } else {
        finish(TransferDirection::Read, TransferResult::Done,
               "The configuration was successfully read from the device");
    }
    return TransferEnd::Completed;
}

TransferEnd ConfigurationTransfer::WriteConfiguration(WriteCheck check) {
    interrupted_ = false;
    eventsRan_ = false;
    status_.ShowStatusWindow();
    ConfigImage image{};
    settings_.BuildConfigImage(image);
    const int32_t selected = polling_.SelectedDevice();
    int32_t handle = 0;
    if (device_.OpenDevice(handle, selected) != 0) {
        notFound(TransferDirection::Write, selected);
        return TransferEnd::Failed;
    }
    bool changed = false;
    switch (writeImage(handle, image, changed)) {
    case Pass::Failed:
        writeFailed(handle, selected);
        return TransferEnd::Failed;
    case Pass::Stopped:
        return stopped(handle, changed ? TransferEnd::StoppedIncomplete : TransferEnd::Stopped);
    case Pass::Done:
        break;
    }
    if (check == WriteCheck::ReadBack) {
        return verifyImage(handle, image, selected);
    }
    landed(handle, selected, TransferResult::Done,
           "The configuration was successfully saved to the device");
    return TransferEnd::Completed;
}

TransferEnd ConfigurationTransfer::verifyImage(int32_t& handle, ConfigImage written,
                                               int32_t selected) {
    const TransferredBytes bytes = TransferredBytesOf(written);
    written[bytes.marker[0]] = MarkerFirst;
    written[bytes.marker[1]] = MarkerSecond;
    ConfigImage found{};
    device_.TransferError = false;
    const Pass pass = readImage(handle, found, &written);
    if (pass == Pass::Stopped) {
        // Written whole, marker and all: the device runs it once restarted.
        polling_.RestartPending[selected] = true;
        return stopped(handle, TransferEnd::StoppedUnverified);
    }
    // As in a read, the marker's two reads come once the rest is read.
    if (pass == Pass::Done) {
        for (const int32_t address : bytes.marker) {
            found[address] = device_.ReadDeviceByte(handle, address);
        }
    }
    if (pass == Pass::Failed || device_.TransferError) {
        landed(handle, selected, TransferResult::Failed,
               "Error while reading from the " + TarvexName(selected) +
                   " to verify the write: the configuration was written but not verified");
        return TransferEnd::Failed;
    }
    showProgress(TransferDirection::Write, 100, 100, true);

    // The first field that differs, in address order, is the one named.
    std::vector<int32_t> addresses = bytes.InOrder();
    std::sort(addresses.begin(), addresses.end());
    const auto differs = std::find_if(addresses.begin(), addresses.end(), [&](int32_t address) {
        return found[address] != written[address];
    });
    if (differs == addresses.end()) {
        landed(handle, selected, TransferResult::Done,
               "The configuration was successfully saved to the device");
        return TransferEnd::Completed;
    }
    // What the device holds is not what was written: its next reader must not take it for a
    // whole configuration. A device that stores none of it keeps its marker; the message says
    // the write failed either way.
    for (const int32_t address : bytes.marker) {
        device_.WriteDeviceByte(handle, address, 0);
    }
    const int32_t address = *differs;
    writeFailed(handle, selected,
                std::string(":") + LineBreak + ImageFieldName(address) + " (address " +
                    std::to_string(address) + ") reads back " + Hex(found[address]) + ", written " +
                    Hex(written[address]));
    return TransferEnd::Failed;
}

void ConfigurationTransfer::landed(int32_t& handle, int32_t selected, TransferResult result,
                                   const std::string& message) {
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    polling_.RestartPending[selected] = true;
    events_.DoEvents();
    finish(TransferDirection::Write, result, message);
}

ConfigurationTransfer::Pass ConfigurationTransfer::readImage(int32_t& handle, ConfigImage& image,
                                                             const ConfigImage* written) {
    const bool readBack = written != nullptr;
    const TransferDirection direction =
        readBack ? TransferDirection::Write : TransferDirection::Read;
    // Reading changes nothing on the device, so a stop may come between any two reads.
    const auto read = [&](int32_t address) {
        if (!nextExchange()) {
            return false;
        }
        image[address] = device_.ReadDeviceByte(handle, address);
        return true;
    };

    // The configuration pass is the same whatever the image holds.
    const TransferredBytes configuration = TransferredBytesOf(image);
    for (int32_t c = 0; c < ChannelCount; ++c) {
        showProgress(direction, Percent(c, ChannelCount), 0, readBack);
        const AddressRun settings = configuration.settings[c];
        for (int32_t address = settings.first; address < settings.end(); ++address) {
            if (!read(address)) {
                return Pass::Stopped;
            }
        }
        if (device_.TransferError) {
            return Pass::Failed;
        }
    }
    if (!read(configuration.powerOnDelay)) {
        return Pass::Stopped;
    }

    // The data pass follows the steps codes just read, or those written.
    const TransferredBytes bytes = TransferredBytesOf(readBack ? *written : image);
    const int32_t total = bytes.KeyBytes();
    int32_t done = 0;
    for (const AddressRun& keys : bytes.keys) {
        for (int32_t address = keys.first; address < keys.end(); ++address) {
            showProgress(direction, 100, Percent(done, total), readBack);
            ++done;
            if (!read(address)) {
                return Pass::Stopped;
            }
        }
        // Also after a channel without steps, so that a failed power-on delay read is seen.
        if (device_.TransferError) {
            return Pass::Failed;
        }
    }
    return Pass::Done;
}

ConfigurationTransfer::Pass
ConfigurationTransfer::writeImage(int32_t& handle, const ConfigImage& image, bool& changed) {
    // Every result is examined: a device cut off anywhere must not be reported as written.
    // A stop may come before any write of the contents; the marker tells the device's next
    // reader that they are incomplete.
    const auto write = [&](int32_t address, uint8_t value) {
        if (!nextExchange()) {
            return Pass::Stopped;
        }
        changed = true;
        return device_.WriteDeviceByte(handle, address, value) == 0 ? Pass::Done : Pass::Failed;
    };
    const TransferredBytes bytes = TransferredBytesOf(image);

    // Cleared first and set last, so that a device holding the marker holds the whole image.
    for (const int32_t address : bytes.marker) {
        if (const Pass pass = write(address, 0); pass != Pass::Done) {
            return pass;
        }
    }

    for (int32_t c = 0; c < ChannelCount; ++c) {
        showProgress(TransferDirection::Write, Percent(c, ChannelCount), 0);
        events_.DoEvents();
        const AddressRun settings = bytes.settings[c];
        for (int32_t address = settings.first; address < settings.end(); ++address) {
            if (const Pass pass = write(address, image[address]); pass != Pass::Done) {
                return pass;
            }
        }
    }
    if (const Pass pass = write(bytes.powerOnDelay, image[bytes.powerOnDelay]);
        pass != Pass::Done) {
        return pass;
    }

    const int32_t total = bytes.KeyBytes();
    int32_t done = 0;
    for (const AddressRun& keys : bytes.keys) {
        for (int32_t address = keys.first; address < keys.end(); ++address) {
            showProgress(TransferDirection::Write, 100, Percent(done, total));
            events_.DoEvents();
            ++done;
            if (const Pass pass = write(address, image[address]); pass != Pass::Done) {
                return pass;
            }
        }
    }
    showProgress(TransferDirection::Write, 100, 100);
    events_.DoEvents();

    // With the contents all written, the marker follows whatever is asked meanwhile: two
    // exchanges more make the write whole instead of incomplete.
    const bool marked = device_.WriteDeviceByte(handle, bytes.marker[0], MarkerFirst) == 0 &&
                        device_.WriteDeviceByte(handle, bytes.marker[1], MarkerSecond) == 0;
    return marked ? Pass::Done : Pass::Failed;
}

TransferEnd ConfigurationTransfer::stopped(int32_t& handle, TransferEnd end) {
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    return end;
}

void ConfigurationTransfer::notFound(TransferDirection direction, int32_t selected) {
    status_.CloseStatusWindow();
    events_.DoEvents();
    const char* reason = device_.HeldByAnotherProgram(selected)
                             ? " is in use by another Tarvex program"
                             : " was not found";
    std::string refusal = device_.LockRefusal();
    if (refusal.empty()) {
        refusal = device_.LibraryProblem();
    }
    finish(direction, TransferResult::Failed,
           refusal.empty() ? "The " + TarvexName(selected) + reason : refusal);
}

void ConfigurationTransfer::readFailed(int32_t& handle, int32_t selected) {
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    finish(TransferDirection::Read, TransferResult::Failed,
           "Error while reading from the " + TarvexName(selected));
}

void ConfigurationTransfer::writeFailed(int32_t& handle, int32_t selected,
                                        const std::string& detail) {
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    events_.DoEvents();
    finish(TransferDirection::Write, TransferResult::Failed,
           "Error while writing to the " + TarvexName(selected) + detail);
}

bool ConfigurationTransfer::nextExchange() {
    if (!std::exchange(eventsRan_, false)) {
        events_.DoEvents();
    }
    return !interrupted_ && !stop_.Requested();
}

void ConfigurationTransfer::showProgress(TransferDirection direction, int32_t configurationPercent,
                                         int32_t dataPercent, bool readBack) {
    const TransferProgress progress{direction, configurationPercent, dataPercent, readBack};
    status_.SetStatus(progress, StatusText(progress));
    eventsRan_ = true;
}

void ConfigurationTransfer::finish(TransferDirection direction, TransferResult result,
                                   const std::string& message) {
    outcomes_.TransferEnded({direction, result, message});
    // Errors come under the main window's caption, the rest under the program's title.
    const bool failed = result == TransferResult::Failed;
    const MessageIcon icon = failed                                      ? MessageIcon::Critical
                             : result == TransferResult::DoneWithWarning ? MessageIcon::Exclamation
                                                                         : MessageIcon::None;
    messages_.ShowMessage({message, failed ? MainCaption : AppTitle, MessageButtons::Ok, icon});
}

} // namespace tarvex
