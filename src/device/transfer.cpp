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

std::string DeviceNumber(int32_t selected) {
    return std::to_string(selected + 1);
}

} // namespace

ConfigurationTransfer::ConfigurationTransfer(modDevice& device, modDevicePolling& polling,
                                             modSettings& settings, StatusSeam& status,
                                             EventSeam& events, MessageSeam& messages)
    : device_(device), polling_(polling), settings_(settings), status_(status), events_(events),
      messages_(messages) {}

void ConfigurationTransfer::ReadConfiguration() {
    status_.ShowStatusWindow();
    device_.TransferError = false;
    // Events run during the transfer; its messages stay with the device it opened.
    const int32_t selected = polling_.SelectedDevice;
    int32_t handle = 0;
    if (device_.OpenDevice(handle, selected) != 0) {
        notFound(selected);
        return;
    }
    ConfigImage image{};
    if (!readImage(handle, image)) {
        readFailed(handle, selected);
        return;
    }
    // A write sets the marker last, so a device without it was cut off in a write: what it
    // holds is partly the old configuration and partly the new one.
    const uint8_t markerFirst = device_.ReadDeviceByte(handle, MarkerAt);
    const uint8_t markerSecond = device_.ReadDeviceByte(handle, MarkerAt + 1);
    const bool complete = markerFirst == MarkerFirst && markerSecond == MarkerSecond;
    if (device_.TransferError) {
        readFailed(handle, selected);
        return;
    }
    status_.SetStatus(Progress("Reading", "100%", "100%"));
    device_.CloseDevice(handle);

    const bool loaded = settings_.LoadConfigImage(image);
    status_.CloseStatusWindow();
    events_.DoEvents();
    if (!loaded) {
        showMessage("Invalid configuration", MainCaption, MessageIcon::Critical);
    } else if (!complete) {
        showMessage("The Tarvex (" + DeviceNumber(selected) +
                        ") holds an incomplete configuration: a write to it was interrupted." +
                        LineBreak + "Write a configuration to the device to mend it.",
                    AppTitle, MessageIcon::Exclamation);
    } else {
        showMessage("The configuration was successfully read from the device", AppTitle,
                    MessageIcon::None);
    }
}

void ConfigurationTransfer::WriteConfiguration() {
    status_.ShowStatusWindow();
    ConfigImage image{};
    settings_.BuildConfigImage(image);
    const int32_t selected = polling_.SelectedDevice;
    int32_t handle = 0;
    if (device_.OpenDevice(handle, selected) != 0) {
        notFound(selected);
        return;
    }
    if (!writeImage(handle, image)) {
        writeFailed(handle, selected);
        return;
    }
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    polling_.RestartPending[selected] = true;
    events_.DoEvents();
    showMessage("The configuration was successfully saved to the device", AppTitle,
                MessageIcon::None);
}

bool ConfigurationTransfer::readImage(int32_t& handle, ConfigImage& image) {
    const auto read = [&](int32_t address) {
        image[address] = device_.ReadDeviceByte(handle, address);
    };

    int32_t total = 0;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        status_.SetStatus(Progress("Reading", Percent(c, ChannelCount), "0%"));
        const int32_t settingsAt = c * BlockSize + StepsAt;
        for (int32_t address = settingsAt; address < settingsAt + SettingBytes; ++address) {
            read(address);
        }
        total += StepBytes(image[settingsAt]);
        if (device_.TransferError) {
            return false;
        }
    }
    read(PowerOnDelayAt);

    int32_t done = 0;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        const int32_t block = c * BlockSize;
        const int32_t bytes = StepBytes(image[block + StepsAt]);
        for (int32_t k = 0; k < bytes; ++k) {
            status_.SetStatus(Progress("Reading", "100%", Percent(done, total)));
            ++done;
            read(block + k);
        }
        // Also after a channel without steps, so that a failed power-on delay read is seen.
        if (device_.TransferError) {
            return false;
        }
    }
    return true;
}

bool ConfigurationTransfer::writeImage(int32_t& handle, const ConfigImage& image) {
    // Every result is examined: a device cut off anywhere must not be reported as written.
    const auto write = [&](int32_t address, uint8_t value) {
        return device_.WriteDeviceByte(handle, address, value) == 0;
    };

    // Cleared first and set last, so that a device holding the marker holds the whole image.
    if (!write(MarkerAt, 0) || !write(MarkerAt + 1, 0)) {
        return false;
    }

    int32_t total = 0;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        status_.SetStatus(Progress("Writing", Percent(c, ChannelCount), "0%"));
        events_.DoEvents();
        const int32_t settingsAt = c * BlockSize + StepsAt;
        for (int32_t address = settingsAt; address < settingsAt + SettingBytes; ++address) {
            if (!write(address, image[address])) {
                return false;
            }
        }
        total += StepBytes(image[settingsAt]);
    }
    if (!write(PowerOnDelayAt, image[PowerOnDelayAt])) {
        return false;
    }

    int32_t done = 0;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        const int32_t block = c * BlockSize;
        const int32_t bytes = StepBytes(image[block + StepsAt]);
        for (int32_t k = 0; k < bytes; ++k) {
            status_.SetStatus(Progress("Writing", "100%", Percent(done, total)));
            events_.DoEvents();
            ++done;
            if (!write(block + k, image[block + k])) {
                return false;
            }
        }
    }
    status_.SetStatus(Progress("Writing", "100%", "100%"));
    events_.DoEvents();

    return write(MarkerAt, MarkerFirst) && write(MarkerAt + 1, MarkerSecond);
}

void ConfigurationTransfer::notFound(int32_t selected) {
    status_.CloseStatusWindow();
    events_.DoEvents();
    const char* reason = device_.HeldByAnotherProgram(selected)
                             ? ") is in use by another Tarvex program"
                             : ") was not found";
    showMessage("The Tarvex (" + DeviceNumber(selected) + reason, MainCaption,
                MessageIcon::Critical);
}

void ConfigurationTransfer::readFailed(int32_t& handle, int32_t selected) {
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    showMessage("Error while reading from the Tarvex (" + DeviceNumber(selected) + ")", MainCaption,
                MessageIcon::Critical);
}

void ConfigurationTransfer::writeFailed(int32_t& handle, int32_t selected) {
    device_.CloseDevice(handle);
    status_.CloseStatusWindow();
    events_.DoEvents();
    showMessage("Error while writing to the Tarvex (" + DeviceNumber(selected) + ")", MainCaption,
                MessageIcon::Critical);
}

void ConfigurationTransfer::showMessage(const std::string& text, const char* title,
                                        MessageIcon icon) {
    messages_.ShowMessage({text, title, MessageButtons::Ok, icon});
}

} // namespace tarvex
