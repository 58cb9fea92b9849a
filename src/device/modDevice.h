// The device protocol: open and close a connection to device 0 or 1, write one byte,
// read. Every operation makes exactly one exchange (ReadChannelLevels two) and never retries.
// An answer counts only when it is the answer to its exchange: anything else fails the
// exchange as WrongAnswer, so that no byte and no level comes from another exchange.
#pragma once

#include "device/device_locks.h"
#include "device/protocol.h"
#include "device/vendor_api.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tarvex {

using CommandReport = std::array<uint8_t, 6>;
using AnswerReport = std::array<uint8_t, 6>;
using ChannelLevels = std::array<uint8_t, 6>;

// The result of an exchange that the library reported done but whose answer is not this
// exchange's (AnswersReport, device/protocol.h). Apart from the library's own results
// (device/vendor_exports.h).
inline constexpr int32_t WrongAnswer = -100;

// Devices 0 and 1 as the user knows them: "1" and "2".
std::string DeviceNumber(int32_t DeviceIndex);
// How the messages name device 0 or 1, after "The" or "the": "Tarvex (1)".
std::string TarvexName(int32_t DeviceIndex);

class modDevice {
public:
    // A device is opened only under its lock in locks, which it keeps from then on.
    modDevice(VendorApi& library, DeviceLocks& locks) : library_(library), locks_(locks) {}

    // Set by a failed ReadDeviceByte; only the configuration read clears it.
    bool TransferError = false;

    // -1 without a library call for an index other than 0 or 1 or a device that another
    // program holds.
    int32_t OpenDevice(int32_t& Handle, int32_t DeviceIndex);
    // Whether the last OpenDevice of that device found it held by another program: its lock
    // or, with the real-device library, the device itself.
    bool HeldByAnotherProgram(int32_t DeviceIndex) const;
    // Why no device can be locked, naming the lock folder or file; empty while locking works.
    const std::string& LockProblem() const { return locks_.Problem(); }
    // What the user is told while no device can be locked; empty while locking works.
    std::string LockRefusal() const;
    // Lets the other programs have the devices again; at the end of the run.
    void DropDeviceLocks();
    int32_t CloseDevice(int32_t& Handle);
    // Why the library found device 0 or 1 but could not open it at the last attempt (no
    // permission), device 0 first: a vendor::AccessDenial, NotDenied when the library cannot
    // tell.
    int32_t DeviceAccessDenied();
    // Whether the vendor library could not start at the last open of either device
    // (vendor::NotStarted), and what the user is told then; empty while it can.
    bool LibraryNotStarted() const;
    std::string LibraryProblem() const;
    // Addresses outside 0..65535 give -1 without an exchange; an answer that is not this
    // exchange's gives WrongAnswer.
    int32_t WriteDeviceByte(int32_t& Handle, int32_t Address, uint8_t Value);
    // Answer holds what the library gave, zero-filled before the exchange.
    int32_t SendReadCommand(int32_t& Handle, int32_t Address, AnswerReport& Answer);
    // Answer byte 4 when the exchange succeeded; 0 and TransferError set otherwise, so that a
    // caller can read many bytes and test TransferError once.
    uint8_t ReadDeviceByte(int32_t& Handle, int32_t Address);
    // Both exchanges always run. Non-zero when either failed, the library's failure before
    // WrongAnswer; Levels is changed only when both succeeded.
    int32_t ReadChannelLevels(int32_t& Handle, ChannelLevels& Levels);
    // Asks the vendor library to restart every device whose hardware id contains the
    // zero-terminated fragment in Bytes.
    int32_t RestartHidDevice(const std::vector<uint8_t>& Bytes);
    // From any thread, when the program must end at once: restarts each device this program
    // opened whose restart is pending and hands the others back (0x2000 written 1), over
    // connections of its own, once no other call is in the library; false, with nothing done,
    // when the library stayed busy for patience. The locks stay held: the end drops them.
    bool HandBackAtOnce(const std::array<bool, 2>& restart, std::chrono::milliseconds patience);

private:
    int32_t exchange(int32_t& handle, uint8_t command, int32_t address, uint8_t value,
                     AnswerReport& answer);
    // What the library names the device behind the product id of device 0 or 1 by, for its
    // lock; empty when the product id names the one device plugged in.
    std::string identity(int32_t DeviceIndex);

    VendorApi& library_;
    DeviceLocks& locks_;
    // Held for every call into the library, so that an end at once from another thread never
    // meets a call under way.
    std::timed_mutex calls_;
    // Devices opened in this run, under their locks, until the locks are dropped.
    std::array<std::atomic<bool>, 2> opened_{};
    std::array<bool, 2> heldElsewhere_{};
    // The library's result at the last open of each device.
    std::array<int32_t, 2> lastOpen_{};
};

} // namespace tarvex
