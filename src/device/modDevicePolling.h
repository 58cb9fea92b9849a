// The main connection to the selected device: live polling with movement detection, the
// device search, taking devices into use at start and handing them back at exit.
#pragma once

#include "device/modDevice.h"
#include "seams/core_seams.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

inline constexpr uint8_t NoMovement = 0;
inline constexpr uint8_t LevelRose = 1;
inline constexpr uint8_t LevelFell = 2;

inline constexpr const char* SearchingForDevice = "Searching for device...";
// The status line while the main connection is open.
inline std::string ViewingDevice(int32_t DeviceIndex) {
    return "Viewing device " + DeviceNumber(DeviceIndex);
}

// PollDevice runs every PollInterval while the main connection is open, and the device
// search every SearchInterval while it is not.
inline constexpr std::chrono::milliseconds PollInterval{10};
inline constexpr std::chrono::milliseconds SearchInterval{1000};
// Polls in a row whose answers were wrong before the device counts as lost: half a second,
// as long as a real-device library waits for an answer that never comes.
inline constexpr int WrongPollsBeforeLost = 50;

class modDevicePolling {
public:
    modDevicePolling(modDevice& device, PollingSeam& window);

    // The main connection (DeviceHandle, DeviceOpen) changes only through the operations
    // below; anyone may read it.
    int32_t DeviceHandle = 0;
    bool DeviceOpen = false;
    // The device, 0 or 1, the main connection is for: the user's choice, or the other one
    // when FindDevice finds only that.
    int32_t SelectedDevice() const { return selectedDevice_; }
    void SelectDevice(int32_t DeviceIndex) { selectedDevice_ = DeviceIndex; }
    // A configuration transfer runs: polling stays off the device. Set by whoever runs one.
    bool DeviceBusy() const { return deviceBusy_; }
    void SetDeviceBusy(bool Busy) { deviceBusy_ = Busy; }
    ChannelLevels ChannelLevel{};
    std::array<uint8_t, 6> ChannelDirection{};
    // -1: no reference yet.
    std::array<int32_t, 6> ChannelReference{};
    std::array<uint8_t, 6> ChannelThreshold{};
    // A configuration was written to the device in this run: restart it at exit. Read from
    // any thread: an end at once hands the devices back from the thread that asks for it.
    std::array<std::atomic<bool>, 2> RestartPending{};

    // A poll whose answer is not its exchange's is skipped: no level of it is taken or drawn.
    void PollDevice();
    // Hysteresis codes 0, 1, 2 give thresholds 8, 12, 16; other codes change nothing.
    void SetHysteresisThreshold(uint8_t Hysteresis, int32_t Channel);
    // True when the main connection is open afterwards, to the selected device or, when
    // only the other one is present, to that one, which becomes the selected device. Does
    // nothing while a transfer runs.
    bool FindDevice();
    // The same for the selected device alone, with no fall-back to the other one.
    bool OpenSelectedDevice();
    // Lets polling use the main connection that FindDevice or OpenSelectedDevice opened. A
    // step of its own: the main window first brings its device boxes in line with the device
    // found, and a box that changes closes an open main connection.
    void StartPolling();
    // Closes the main connection when it is open; true when it was.
    bool CloseMainConnection();
    // A transfer opens a connection of its own: the main one, when open, is closed for it
    // but still counts as open, as polling pauses meanwhile. True when it was open.
    bool CloseForTransfer();
    // Takes the device into use and opens the main connection again after a transfer. A
    // failure shows at the next poll, which then goes back to searching.
    void ReopenAfterTransfer();
    void ClaimAllDevices();
    // Takes device 0 or 1 into use; false when it does not open.
    bool ClaimDevice(int32_t DeviceIndex);
    // Restarts every device written in this run and hands the others back, device 0 first;
    // then lets other programs have them. A device another program holds is left alone.
    void ReleaseAllDevices();
    // The same for one device, which stays locked to this program.
    void ReleaseDevice(int32_t DeviceIndex);
    // From any thread, when the program must end at once: the same for every device this
    // program opened, over connections of its own, once no call of the program's is in the
    // vendor library; false when the library stayed busy for patience.
    bool HandBackAtOnce(std::chrono::milliseconds patience);

    // The text as 8-bit character codes followed by one zero byte.
    static void StringToBytes(std::string_view Text, std::vector<uint8_t>& Bytes);

private:
    void claim(int32_t& handle);

    modDevice& device_;
    PollingSeam& window_;
    int32_t selectedDevice_ = 0;
    bool deviceBusy_ = false;
    // Polls skipped in a row for wrong answers.
    int wrongAnswers_ = 0;
};

} // namespace tarvex
