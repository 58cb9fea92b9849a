#include "device/transfer.h"

#include "model/config_image_layout.h"

#include <string_view>

namespace tarvex {

namespace {

using namespace image_layout;

// part/whole as a percentage, halves rounded up; whole is never 0.
std::string Percent(int32_t part, int32_t whole) {
    return std::to_string((200 * part + whole) / (2 * whole)) + "%";
}

std::string Progress(std::string_view verb, std::string_view configuration, std::string_view data) {
    std::string text(verb);
    text.append(" configuration - ").append(configuration).append(LineBreak);
    text.append(verb).append(" data - ").append(data);
    return text;
}

int32_t StepBytes(uint8_t stepsCode) {
    return 2 * modSettings::StepCount(stepsCode);
}

} // namespace

ConfigurationTransfer::ConfigurationTransfer(modDevice& device, modDevicePolling& polling,
                                             modSettings& settings, StatusSeam& status,
                                             EventSeam& events, MessageSeam& messages,
                                             const StopRequest& stop)
    : device_(device), polling_(polling), settings_(settings), status_(status), events_(events),
      messages_(messages), stop_(stop) {}

TransferEnd ConfigurationTransfer::ReadConfiguration() {
    status_.ShowStatusWindow();
    device_.TransferError = false;
    // Events run during the transfer; its messages stay with the device it opened.
    const int32_t selected = polling_.SelectedDevice;
    int32_t handle = 0;
    if (device_.OpenDevice(handle, selected) != 0) {
        notFound(selected);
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
    const uint8_t markerFirst = device_.ReadDeviceByte(handle, MarkerAt);
    const uint8_t markerSecond = device_.ReadDeviceByte(handle, MarkerAt + 1);
    const bool complete = markerFirst == MarkerFirst && markerSecond == MarkerSecond;
    if (device_.TransferError) {
        readFailed(handle, selected);
        return TransferEnd::Failed;
    }
    status_.SetStatus(Progress("Reading", "100%", "100%"));
    device_.CloseDevice(handle);

    const bool loaded = settings_.LoadConfigImage(image);
    status_.CloseStatusWindow();
    events_.DoEvents();
    if (!loaded) {
        showMessage("Invalid configuration", MainCaption, MessageIcon::Critical);
        return TransferEnd::Failed;
    }
    if (!complete) {
        showMessage("The " + TarvexName(selected) +
                        " holds an incomplete configuration: a write to it was interrupted." +
                        LineBreak + "Write a configuration to the device to mend it.",
                    AppTitle, MessageIcon::Exclamation);
    } else {
        showMessage("The configuration was successfully read from the device", AppTitle,
                    MessageIcon::None);
    }
    return TransferEnd::Completed;
}

TransferEnd ConfigurationTransfer::WriteConfiguration() {
    status_.ShowStatusWindow();
    ConfigImage image{};
    settings_.BuildConfigImage(image);
    const int32_t selected = polling_.SelectedDevice;
    int32_t handle = 0;
    if (device_.OpenDevice(handle, selected) != 0) {
        notFound(selected);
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
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    polling_.RestartPending[selected] = true;
    events_.DoEvents();
    showMessage("The configuration was successfully saved to the device", AppTitle,
                MessageIcon::None);
    return TransferEnd::Completed;
}

ConfigurationTransfer::Pass ConfigurationTransfer::readImage(int32_t& handle, ConfigImage& image) {
    // Reading changes nothing on the device, so a stop may come between any two reads.
    const auto read = [&](int32_t address) {
        if (stop_.Requested()) {
            return false;
        }
        image[address] = device_.ReadDeviceByte(handle, address);
        return true;
    };

    int32_t total = 0;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        status_.SetStatus(Progress("Reading", Percent(c, ChannelCount), "0%"));
        const int32_t settingsAt = c * BlockSize + StepsAt;
        for (int32_t address = settingsAt; address < settingsAt + SettingBytes; ++address) {
            if (!read(address)) {
                return Pass::Stopped;
            }
        }
        total += StepBytes(image[settingsAt]);
        if (device_.TransferError) {
            return Pass::Failed;
        }
    }
    if (!read(PowerOnDelayAt)) {
        return Pass::Stopped;
    }

    int32_t done = 0;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        const int32_t block = c * BlockSize;
        const int32_t bytes = StepBytes(image[block + StepsAt]);
        for (int32_t k = 0; k < bytes; ++k) {
            status_.SetStatus(Progress("Reading", "100%", Percent(done, total)));
            ++done;
            if (!read(block + k)) {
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
        if (stop_.Requested()) {
            return Pass::Stopped;
        }
        changed = true;
        return device_.WriteDeviceByte(handle, address, value) == 0 ? Pass::Done : Pass::Failed;
    };

    // Cleared first and set last, so that a device holding the marker holds the whole image.
    for (const int32_t address : {MarkerAt, MarkerAt + 1}) {
        if (const Pass pass = write(address, 0); pass != Pass::Done) {
            return pass;
        }
    }

    int32_t total = 0;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        status_.SetStatus(Progress("Writing", Percent(c, ChannelCount), "0%"));
        events_.DoEvents();
        const int32_t settingsAt = c * BlockSize + StepsAt;
        for (int32_t address = settingsAt; address < settingsAt + SettingBytes; ++address) {
            if (const Pass pass = write(address, image[address]); pass != Pass::Done) {
                return pass;
            }
        }
        total += StepBytes(image[settingsAt]);
    }
    if (const Pass pass = write(PowerOnDelayAt, image[PowerOnDelayAt]); pass != Pass::Done) {
        return pass;
    }

    int32_t done = 0;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        const int32_t block = c * BlockSize;
        const int32_t bytes = StepBytes(image[block + StepsAt]);
        for (int32_t k = 0; k < bytes; ++k) {
            status_.SetStatus(Progress("Writing", "100%", Percent(done, total)));
            events_.DoEvents();
            ++done;
            if (const Pass pass = write(block + k, image[block + k]); pass != Pass::Done) {
                return pass;
            }
        }
    }
    status_.SetStatus(Progress("Writing", "100%", "100%"));
    events_.DoEvents();

    // With the contents all written, the marker follows whatever is asked meanwhile: two
    // exchanges more make the write whole instead of incomplete.
    const bool marked = device_.WriteDeviceByte(handle, MarkerAt, MarkerFirst) == 0 &&
                        device_.WriteDeviceByte(handle, MarkerAt + 1, MarkerSecond) == 0;
    return marked ? Pass::Done : Pass::Failed;
}

TransferEnd ConfigurationTransfer::stopped(int32_t& handle, TransferEnd end) {
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    return end;
}

void ConfigurationTransfer::notFound(int32_t selected) {
    status_.CloseStatusWindow();
    events_.DoEvents();
    const char* reason = device_.HeldByAnotherProgram(selected)
                             ? " is in use by another Tarvex program"
                             : " was not found";
    const std::string refusal = device_.LockRefusal();
    showMessage(refusal.empty() ? "The " + TarvexName(selected) + reason : refusal, MainCaption,
                MessageIcon::Critical);
}

void ConfigurationTransfer::readFailed(int32_t& handle, int32_t selected) {
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    showMessage("Error while reading from the " + TarvexName(selected), MainCaption,
                MessageIcon::Critical);
}

void ConfigurationTransfer::writeFailed(int32_t& handle, int32_t selected) {
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    events_.DoEvents();
    showMessage("Error while writing to the " + TarvexName(selected), MainCaption,
                MessageIcon::Critical);
}

void ConfigurationTransfer::showMessage(const std::string& text, const char* title,
                                        MessageIcon icon) {
    messages_.ShowMessage({text, title, MessageButtons::Ok, icon});
}

} // namespace tarvex
