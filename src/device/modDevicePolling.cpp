#include "device/modDevicePolling.h"

namespace tarvex {

namespace {
constexpr int32_t ClaimAddress = LevelsAddressLow;
constexpr uint8_t TakenIntoUse = 0;
constexpr uint8_t HandedBack = 1;
constexpr int32_t NoReference = -1;
} // namespace

modDevicePolling::modDevicePolling(modDevice& device, PollingSeam& window)
    : device_(device), window_(window) {}

void modDevicePolling::PollDevice() {
    if (!DeviceOpen || deviceBusy_) {
        return;
    }
    const int32_t result = device_.ReadChannelLevels(DeviceHandle, ChannelLevel);
    // A wrong answer comes from a device that is there: that poll is skipped, levels and
    // graphs as they were, unless the device has answered nothing right for a while.
    if (result == WrongAnswer && ++wrongAnswers_ < WrongPollsBeforeLost) {
        return;
    }
    if (result != 0) {
        wrongAnswers_ = 0;
        CloseMainConnection();
        window_.ClearGraphs();
        ChannelLevel.fill(0);
        ChannelDirection.fill(NoMovement);
        ChannelReference.fill(NoReference);
        window_.StartDeviceSearch();
        return;
    }
    wrongAnswers_ = 0;
    for (size_t c = 0; c < ChannelLevel.size(); ++c) {
        const int32_t level = ChannelLevel[c];
        int32_t& reference = ChannelReference[c];
        const int32_t threshold = ChannelThreshold[c];
        if (reference == NoReference) {
            reference = level;
        } else if (level - reference >= threshold) {
            ChannelDirection[c] = LevelRose;
            reference = level;
        } else if (reference - level >= threshold) {
            ChannelDirection[c] = LevelFell;
            reference = level;
        } else {
            ChannelDirection[c] = NoMovement;
        }
    }
    window_.DrawGraphs();
}

void modDevicePolling::SetHysteresisThreshold(uint8_t Hysteresis, int32_t Channel) {
    static constexpr uint8_t thresholds[] = {8, 12, 16};
    if (Channel < 0 || Channel >= static_cast<int32_t>(ChannelThreshold.size()) ||
        Hysteresis >= std::size(thresholds)) {
        return;
    }
    ChannelThreshold[Channel] = thresholds[Hysteresis];
}

// Leaves the handle closed, so a caller that wants to go on using the device must open it again.
void modDevicePolling::claim(int32_t& handle) {
    device_.WriteDeviceByte(handle, ClaimAddress, TakenIntoUse);
    device_.CloseDevice(handle);
}

bool modDevicePolling::FindDevice() {
    // The search timer goes on ticking in a transfer's pending-message passes; an exchange of
    // its own would land between the transfer's.
    if (deviceBusy_) {
        return false;
    }
    if (device_.OpenDevice(DeviceHandle, selectedDevice_) != 0) {
        if (device_.OpenDevice(DeviceHandle, 1 - selectedDevice_) != 0) {
            return false;
        }
        selectedDevice_ = 1 - selectedDevice_;
    }
    claim(DeviceHandle);
    return device_.OpenDevice(DeviceHandle, selectedDevice_) == 0;
}

bool modDevicePolling::OpenSelectedDevice() {
    return ClaimDevice(selectedDevice_) && device_.OpenDevice(DeviceHandle, selectedDevice_) == 0;
}

void modDevicePolling::StartPolling() {
    wrongAnswers_ = 0;
    DeviceOpen = true;
}

bool modDevicePolling::CloseMainConnection() {
    if (!DeviceOpen) {
        return false;
    }
    DeviceOpen = false;
    device_.CloseDevice(DeviceHandle);
    return true;
}

bool modDevicePolling::CloseForTransfer() {
    if (DeviceOpen) {
        device_.CloseDevice(DeviceHandle);
    }
    return DeviceOpen;
}

// Taken into use again first: a device unplugged and plugged in again while the transfer's
// messages were up has come back in its own hands, and the polls that follow would never
// send it to the search, which takes it.
void modDevicePolling::ReopenAfterTransfer() {
    OpenSelectedDevice();
}

void modDevicePolling::ClaimAllDevices() {
    for (int32_t index : {0, 1}) {
        ClaimDevice(index);
    }
}

bool modDevicePolling::ClaimDevice(int32_t DeviceIndex) {
    if (device_.OpenDevice(DeviceHandle, DeviceIndex) != 0) {
        return false;
    }
    claim(DeviceHandle);
    return true;
}

void modDevicePolling::ReleaseAllDevices() {
    for (int32_t index : {0, 1}) {
        ReleaseDevice(index);
    }
    // Comes last, so that the hand-back writes above still run under the locks.
    device_.DropDeviceLocks();
}

void modDevicePolling::ReleaseDevice(int32_t DeviceIndex) {
    if (DeviceIndex != 0 && DeviceIndex != 1) {
        return;
    }
    // The restart goes by hardware id and takes the place of the hand-back write, so no connection
    // is opened for it.
    if (RestartPending[DeviceIndex]) {
        std::vector<uint8_t> fragment;
        StringToBytes(HardwareIdFragment(ProductIds[DeviceIndex]), fragment);
        device_.RestartHidDevice(fragment);
    } else if (device_.OpenDevice(DeviceHandle, DeviceIndex) == 0) {
        device_.WriteDeviceByte(DeviceHandle, ClaimAddress, HandedBack);
        device_.CloseDevice(DeviceHandle);
    }
}

bool modDevicePolling::HandBackAtOnce(std::chrono::milliseconds patience) {
    return device_.HandBackAtOnce({RestartPending[0].load(), RestartPending[1].load()}, patience);
}

void modDevicePolling::StringToBytes(std::string_view Text, std::vector<uint8_t>& Bytes) {
    Bytes.assign(Text.begin(), Text.end());
    // RestartHidDevice refuses bytes that do not end in zero; the text "AB" becomes 65, 66, 0.
    Bytes.push_back(0);
}

} // namespace tarvex
