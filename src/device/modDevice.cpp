/*
 * Reaches the two devices through the library, making each library call under calls_ so that two
 * threads never run one at once. An open first takes the device's lock from locks_ and keeps it
 * past CloseDevice, until DropDeviceLocks. Byte reads and writes then go through exchange, which
 * builds the report and checks that the answer belongs to it. Opens leave their results in
 * lastOpen_, opened_ and heldElsewhere_, from which the later questions about a failure are
 * answered and HandBackAtOnce picks its devices.
 */
#include "device/modDevice.h"

#include <algorithm>

namespace tarvex {

namespace {
constexpr int32_t Failure = -1;
// Room for most identities at the first ask; a longer one is asked for again, up to the most
// any device's name may take.
constexpr int32_t IdentityRoom = 256;
constexpr int32_t MaxIdentity = 65536;

// The report of command at address (0 to 65535) with value.
CommandReport ReportOf(uint8_t command, int32_t address, uint8_t value) {
    // The address goes high byte first: 4660 (0x1234) becomes 18 (0x12) and 52 (0x34).
    return {
        ReportId, command, static_cast<uint8_t>(address / 256), static_cast<uint8_t>(address % 256),
        value,    0};
}
} // namespace

std::string DeviceNumber(int32_t DeviceIndex) {
    return std::to_string(DeviceIndex + 1);
}

std::string TarvexName(int32_t DeviceIndex) {
    return "Tarvex (" + DeviceNumber(DeviceIndex) + ")";
}

// Returns the library's result, or Failure for a bad index or a refused lock. In both Failure
// cases the library's open is not called and lastOpen_ keeps its earlier value.
int32_t modDevice::OpenDevice(int32_t& Handle, int32_t DeviceIndex) {
    if (DeviceIndex != 0 && DeviceIndex != 1) {
        return Failure;
    }
    // Remembered so that a failed reopen gives back only a lock taken by this very call; one from
    // an earlier open stays.
    const bool heldBefore = locks_.Held(DeviceIndex);
    const bool locked = heldBefore || locks_.Acquire(DeviceIndex, identity(DeviceIndex));
    // A refusal with a problem set means that locking itself does not work, which LockRefusal
    // reports instead.
    heldElsewhere_[DeviceIndex] = !locked && locks_.Problem().empty();
    if (!locked) {
        return Failure;
    }
    const int32_t result = [&] {
        const std::lock_guard call(calls_);
        return library_.OpenHidDevice(ProductIds[DeviceIndex], ReportLength, ReportLength, &Handle);
    }();
    lastOpen_[DeviceIndex] = result;
    if (result == 0) {
        // Set on success and not cleared by a later failure or a close, so HandBackAtOnce still
        // reaches a device that was opened once.
        opened_[DeviceIndex] = true;
    }
    // The lock was free, yet the library can still report the device in use, for instance by a
    // program that takes no such lock.
    heldElsewhere_[DeviceIndex] = result == vendor::InUse;
    // A device that is not there is not held: another program may find it plugged in first.
    if (result != 0 && !heldBefore) {
        locks_.Release(DeviceIndex);
    }
    return result;
}

std::string modDevice::identity(int32_t DeviceIndex) {
    const std::lock_guard call(calls_);
    std::string text(IdentityRoom, '\0');
    // The second attempt serves a longer name: for a length of 300 the buffer grows to 301, and
    // 300 < 301 then passes. A name that has outgrown even that gives the empty identity.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int32_t length = library_.TarvexDeviceIdentity(ProductIds[DeviceIndex], text.data(),
                                                             static_cast<int32_t>(text.size()));
        if (length <= 0 || length >= MaxIdentity) {
            break;
        }
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text;
        }
        text.assign(static_cast<std::size_t>(length) + 1, '\0');
    }
    // Without a usable name the device takes the lock of its product id, which every
    // program on that product id shares.
    return {};
}

bool modDevice::HeldByAnotherProgram(int32_t DeviceIndex) const {
    return (DeviceIndex == 0 || DeviceIndex == 1) && heldElsewhere_[DeviceIndex];
}

std::string modDevice::LockRefusal() const {
    if (locks_.Problem().empty()) {
        return {};
    }
    return "No Tarvex is opened without its device lock: " + locks_.Problem();
}

void modDevice::DropDeviceLocks() {
    for (std::atomic<bool>& opened : opened_) {
        // Cleared before the locks go, so that a HandBackAtOnce starting later leaves alone
        // devices that another program may by then hold.
        opened = false;
    }
    locks_.ReleaseAll();
}

int32_t modDevice::CloseDevice(int32_t& Handle) {
    const std::lock_guard call(calls_);
    return library_.CloseHidDevice(&Handle);
}

int32_t modDevice::DeviceAccessDenied() {
    const std::lock_guard call(calls_);
    for (const int32_t productId : ProductIds) {
        if (const int32_t denial = library_.TarvexDeviceAccessDenied(productId);
            denial != vendor::NotDenied) {
            return denial;
        }
    }
    return vendor::NotDenied;
}

bool modDevice::LibraryNotStarted() const {
    return lastOpen_[0] == vendor::NotStarted || lastOpen_[1] == vendor::NotStarted;
}

std::string modDevice::LibraryProblem() const {
    if (!LibraryNotStarted()) {
        return {};
    }
    return "The device library could not start, so no Tarvex can be found: a system function "
           "it needs is missing or failed (result " +
           std::to_string(vendor::NotStarted) + ")";
}

// Returns 0 only when the library succeeded and the answer matches the report; otherwise the
// library's own result, WrongAnswer, or Failure for an address outside 16 bits, with answer then
// left as it was.
int32_t modDevice::exchange(int32_t& handle, uint8_t command, int32_t address, uint8_t value,
                            AnswerReport& answer) {
    if (address < 0 || address > 0xFFFF) {
        return Failure;
    }
    CommandReport report = ReportOf(command, address, value);
    // A library that writes less than the whole answer must not leave an earlier answer's
    // bytes to pass for this one's.
    answer.fill(0);
    const int32_t result = [&] {
        const std::lock_guard call(calls_);
        return library_.WriteHidDevice(&handle, report.data(), answer.data());
    }();
    if (result != 0) {
        return result;
    }
    return AnswersReport(report.data(), answer.data()) ? 0 : WrongAnswer;
}

int32_t modDevice::WriteDeviceByte(int32_t& Handle, int32_t Address, uint8_t Value) {
    AnswerReport answer{};
    return exchange(Handle, WriteByteCommand, Address, Value, answer);
}

int32_t modDevice::SendReadCommand(int32_t& Handle, int32_t Address, AnswerReport& Answer) {
    return exchange(Handle, ReadByteCommand, Address, 0, Answer);
}

uint8_t modDevice::ReadDeviceByte(int32_t& Handle, int32_t Address) {
    AnswerReport answer{};
    if (SendReadCommand(Handle, Address, answer) != 0) {
        // A returned 0 may also be a real value, so callers tell a failure by this flag. A later
        // good read does not clear it here.
        TransferError = true;
        return 0;
    }
    return answer[4];
}

// Fills Levels from two reads of three levels each, or leaves it untouched when either fails. With
// low at WrongAnswer and high at another error, high's error is returned.
int32_t modDevice::ReadChannelLevels(int32_t& Handle, ChannelLevels& Levels) {
    AnswerReport first{};
    AnswerReport second{};
    const int32_t low = SendReadCommand(Handle, LevelsAddressLow, first);
    const int32_t high = SendReadCommand(Handle, LevelsAddressHigh, second);
    if (low != 0 || high != 0) {
        // A device that cannot be reached says more than one that answered wrong.
        return low != 0 && low != WrongAnswer     ? low
               : high != 0 && high != WrongAnswer ? high
                                                  : WrongAnswer;
    }
    std::copy_n(first.begin() + 2, 3, Levels.begin());
    std::copy_n(second.begin() + 2, 3, Levels.begin() + 3);
    return 0;
}

int32_t modDevice::RestartHidDevice(const std::vector<uint8_t>& Bytes) {
    // The library gets a bare pointer to a C string, so the closing zero must already be in Bytes.
    if (Bytes.empty() || Bytes.back() != 0) {
        return Failure;
    }
    const std::lock_guard call(calls_);
    return library_.RestartHidDevice(reinterpret_cast<const char*>(Bytes.data()));
}

// Waits at most patience for a running library call, and returns false with nothing done if it
// does not end. True means that the devices were gone through, not that they accepted it: the
// results of the restart and the write are not looked at.
bool modDevice::HandBackAtOnce(const std::array<bool, 2>& restart,
                               std::chrono::milliseconds patience) {
    std::unique_lock call(calls_, std::defer_lock);
    if (!call.try_lock_for(patience)) {
        return false;
    }
    for (const int32_t index : {0, 1}) {
        if (!opened_[index]) {
            continue;
        }
        if (restart[index]) {
            library_.RestartHidDevice(HardwareIdFragment(ProductIds[index]).c_str());
            continue;
        }
        int32_t handle = 0;
        // Calls the library directly on a handle of its own, since OpenDevice and exchange would
        // take calls_ again while it is held here.
        if (library_.OpenHidDevice(ProductIds[index], ReportLength, ReportLength, &handle) == 0) {
            CommandReport report = ReportOf(WriteByteCommand, LevelsAddressLow, 1);
            AnswerReport answer{};
            library_.WriteHidDevice(&handle, report.data(), answer.data());
            library_.CloseHidDevice(&handle);
        }
    }
    return true;
}

} // namespace tarvex
