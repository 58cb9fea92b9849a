/*
 * Simulates two HID devices in memory, answering six-byte reports much as hardware would and
 * misbehaving on request. The calls lock one mutex, find their device by product id or open
 * handle, and return a Result, a count or a length. An exchange needs a handle from OpenHidDevice;
 * WriteHidDevice checks it, asks NextFault what is due, lets Exchange work out the true answer and
 * then distorts it. Device memory lives in the process or, with a folder, in one file per device
 * that CurrentMemory reloads and Store replaces. The control calls bypass handles, faults and
 * latency.
 */
#include "simulated_bus.h"

#include "device/protocol.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tarvex::sim {
namespace {

// One address with two meanings: a read there returns the first three levels, a write sets the
// claim byte.
constexpr unsigned ClaimAddress = LevelsAddressLow;
// With the 1 ms pause in Store this allows at least 50 ms of retries, spent with the bus locked.
constexpr int RenameAttempts = 50;

using Report = std::array<uint8_t, ReportLength>;

// Lower-case, without prefix or padding, so product 0x6148 gets the memory file 6148.bin. Eight
// digits hold every non-negative int32_t.
std::string Hex(int32_t value) {
    std::array<char, 8> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return std::string(digits.data(), end);
}

// As Windows reports it, lower-cased for the comparison.
std::string HardwareId(int32_t productId) {
    return "usb\\" + HardwareIdFragment(productId) + "&rev_0100";
}

std::filesystem::path MemoryFile(const std::filesystem::path& dir, int32_t productId) {
    return dir / (Hex(productId) + ".bin");
}

// A missing file, one of another size or a failed read all count as a fresh device, so a new
// folder needs no preparation. Nothing is written here; the file first appears with a successful
// Store.
Memory LoadMemory(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) != MemorySize || error) {
        return DefaultMemory();
    }
    Memory memory{};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(memory.data()), MemorySize)) {
        return DefaultMemory();
    }
    return memory;
}

int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// Programs on one folder share its devices, whichever way each spells the folder; those
// without one each have devices of their own.
std::string DeviceIdentity(const std::filesystem::path& dir) {
    if (dir.empty()) {
        return "memory of process " + std::to_string(ProcessId());
    }
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(dir, error);
    if (!error) {
        // The weak form also accepts a folder that does not exist yet, which is normal before the
        // first Store.
        folder = std::filesystem::weakly_canonical(folder, error);
    }
    if (error) {
        // Falls back to the path as given, so an identity is still produced, though two spellings
        // may then differ.
        folder = dir;
    }
    // UTF-8 on every platform; the bytes are copied one by one because char8_t text does not
    // convert to std::string.
    const std::u8string text = folder.lexically_normal().u8string();
    return "memory folder " + std::string(text.begin(), text.end());
}

// The counters are 64-bit but the exports return 32 bits. Capping keeps a huge count from wrapping
// to a negative number, where -1 means an unknown product.
int32_t Saturated(int64_t count) {
    return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

} // namespace

Memory DefaultMemory() {
    Memory memory{};
    for (std::size_t channel = 0; channel < ChannelCount; ++channel) {
        // Each channel owns 80 bytes with its settings at offset 64: channel 0 has them at 64 to
        // 69, channel 5 at 464 to 469, clear of the marker at 510. All other bytes stay zero.
        uint8_t* settings = memory.data() + 80 * channel + 64;
        settings[0] = 3;                                    // 8 steps
        settings[1] = 4;                                    // preload on
        settings[2] = 0;                                    // no periodic keystrokes
        settings[3] = 1;                                    // medium hysteresis
        settings[4] = 0;                                    // keyboard only
        settings[5] = static_cast<uint8_t>(0x30 + channel); // joystick axes X, Y, Z, Rx, Ry, Rz
    }
    memory[510] = 'T';
    memory[511] = 'X';
    return memory;
}

// Expects a non-negative elapsed time. Device 0, channel 0 has period 2400 and half 1200: at 600
// ms the level is 255 * 600 / 1200 = 127, at 1200 ms it peaks at 255, and at 1800 ms it is back at
// 127.
Levels MovingLevels(std::size_t device, std::chrono::milliseconds elapsed) {
    Levels levels{};
    for (std::size_t channel = 0; channel < ChannelCount; ++channel) {
        // Even periods of 2.4 to 7.2 s, so that each half is a whole number of milliseconds.
        const int64_t period = 2400 + 900 * channel + 300 * device;
        const int64_t half = period / 2;
        const int64_t phase = (elapsed.count() + 500 * channel + 1700 * device) % period;
        // Never exceeds half, so the scaled value below fits a byte.
        const int64_t rise = phase < half ? phase : period - phase;
        levels[channel] = static_cast<uint8_t>(255 * rise / half);
    }
    return levels;
}

SimulatedBus::SimulatedBus(const Options& options)
    : dir_(options.dir), identity_(DeviceIdentity(options.dir)), latency_(options.latency),
      start_(std::chrono::steady_clock::now()) {
    for (std::size_t index = 0; index < devices_.size(); ++index) {
        Device& device = devices_[index];
        device.index = index;
        device.present = options.present[index];
        device.levels = options.levels;
        // Serves as the real memory only without a folder; otherwise CurrentMemory replaces it
        // before it is read. No memory file is touched here.
        device.memory = DefaultMemory();
        SetDeviceFault(device, options.fault);
    }
}

// The fault and its countdown are set together, so a new plan starts counting afresh.
void SimulatedBus::SetDeviceFault(Device& device, const Fault& fault) {
    device.fault = fault;
    device.faultIn = fault.first;
}

// Counts as it answers, so it must run once per exchange. With first 3 and every 2, the countdown
// goes 3, 2, 1, 0 and the third exchange misbehaves; it restarts at 2, so the fifth and seventh
// follow.
FaultKind SimulatedBus::NextFault(Device& device) {
    if (device.fault.kind == FaultKind::None || --device.faultIn > 0) {
        return FaultKind::None;
    }
    // Copied first, because a one-time fault is cleared before returning.
    const FaultKind kind = device.fault.kind;
    device.faultIn = device.fault.every;
    if (device.fault.every == 0) {
        device.fault = {};
    }
    return kind;
}

// A product's position in ProductIds is also its index in devices_. An unplugged device is found
// too, so callers that need it on the bus check present themselves.
SimulatedBus::Device* SimulatedBus::Find(int32_t productId) {
    const auto found = std::find(ProductIds.begin(), ProductIds.end(), productId);
    if (found == ProductIds.end()) {
        return nullptr;
    }
    return &devices_[static_cast<std::size_t>(found - ProductIds.begin())];
}

Levels SimulatedBus::CurrentLevels(const Device& device) const {
    if (device.levels) {
        return *device.levels;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return MovingLevels(device.index,
                        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed));
}

// With a folder the file is the memory, which another process on the folder may have changed
// since this one last looked.
Memory& SimulatedBus::CurrentMemory(Device& device) {
    // A change made through the returned reference reaches the file only by Store; without that,
    // the next call here reloads the file over it.
    if (!dir_.empty()) {
        device.memory = LoadMemory(MemoryFile(dir_, ProductIds[device.index]));
    }
    return device.memory;
}

// Off the bus it loses power, and with it its having been taken into use.
void SimulatedBus::Vanish(Device& device) {
    device.present = false;
    // Keeps handles opened before the unplug dead even after the device is plugged in again.
    ++device.generation;
    // -1 means no limit, so a FailAfter countdown does not outlive the unplug. Memory, levels,
    // fault plan and counters are kept.
    device.exchangesLeft = -1;
    device.claimByte = -1;
}

// Written beside the file and renamed over it, so that neither a crash nor a reader in
// another process ever sees a torn file; the temporary file is this process's own, so that
// two writers never write into one.
bool SimulatedBus::Store(const Device& device) const {
    if (dir_.empty()) {
        return true;
    }
    std::error_code error;
    // An error here is not checked, since a folder that cannot be used makes the write below fail
    // anyway.
    std::filesystem::create_directories(dir_, error);
    const auto path = MemoryFile(dir_, ProductIds[device.index]);
    // In the same folder as the target, so the rename stays on one file system. Process 1234
    // writes 6148.bin.1234.tmp.
    auto temporary = path;
    temporary += ".";
    temporary += std::to_string(ProcessId()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(device.memory.data()), MemorySize);
        // Closed before the check, because buffered bytes may fail only when flushed, and before
        // the rename, which Windows may refuse for an open file.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    // Windows refuses to replace a file while another process reads it, which takes a
    // moment only.
    for (int attempt = 0; attempt < RenameAttempts; ++attempt) {
        std::filesystem::rename(temporary, path, error);
        if (!error) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Giving up leaves the previous memory file in place.
    std::filesystem::remove(temporary, error);
    return false;
}

// Works out the answer of a well-behaved device; apart from the unstored write, faults are applied
// later by WriteHidDevice. The report holds id, command, address high byte, address low byte and
// value.
Result SimulatedBus::Exchange(Device& device, const Report& report, Report& answer, bool store) {
    const uint8_t command = report[1];
    // High byte first: bytes 1 and 64 make address 320.
    const unsigned address = report[2] * 256u + report[3];
    const uint8_t value = report[4];
    if (report[0] != 1 || (command != WriteByteCommand && command != ReadByteCommand)) {
        return InvalidReport;
    }
    answer = {1, command, report[2], report[3], value, 0};
    if (command == ReadByteCommand) {
        if (address < MemorySize) {
            answer[4] = CurrentMemory(device)[address];
        } else if (IsLevelRead(command, static_cast<int32_t>(address))) {
            const Levels levels = CurrentLevels(device);
            const std::size_t first = address == ClaimAddress ? 0 : 3;
            // The levels take bytes 2 to 4, where other answers carry address and value. The low
            // address gives channels 0 to 2, the other one channels 3 to 5.
            std::copy_n(levels.begin() + first, 3, answer.begin() + 2);
        } else {
            return InvalidReport;
        }
    } else if (address < MemorySize && !store) {
        // The echo is already in the answer, so the caller sees a normal success and only reading
        // back reveals the loss.
        return Ok;
    } else if (address < MemorySize) {
        Memory& memory = CurrentMemory(device);
        const uint8_t previous = memory[address];
        // Writing the value already there skips the file replacement.
        if (previous != value) {
            memory[address] = value;
            if (!Store(device)) {
                // Undone so that memory does not show a write that was reported as failed.
                memory[address] = previous;
                return StorageFailed;
            }
        }
    } else if (address == ClaimAddress) {
        // Kept apart from the memory, so it never reaches the file or ReadMemory, and the store
        // flag does not affect it.
        device.claimByte = value;
    } else {
        return InvalidReport;
    }
    return Ok;
}

int32_t SimulatedBus::OpenHidDevice(int32_t productId, int32_t reportLength, int32_t answerLength,
                                    int32_t* handle) {
    std::lock_guard lock(mutex_);
    if (handle == nullptr || reportLength != ReportLength || answerLength != ReportLength) {
        return InvalidArgument;
    }
    Device* device = Find(productId);
    if (device == nullptr || !device->present) {
        return NoDevice;
    }
    // Handles run upward from 1 and start over at 1 after the largest int32_t, skipping any still
    // open. Zero is never issued, which is why CloseHidDevice can use it for a closed handle.
    do {
        lastHandle_ = lastHandle_ == std::numeric_limits<int32_t>::max() ? 1 : lastHandle_ + 1;
    } while (handles_.contains(lastHandle_));
    handles_[lastHandle_] = {device->index, device->generation};
    *handle = lastHandle_;
    return Ok;
}

int32_t SimulatedBus::CloseHidDevice(int32_t* handle) {
    std::lock_guard lock(mutex_);
    if (handle == nullptr) {
        return InvalidArgument;
    }
    // The generation is not checked: a handle killed by a restart or unplug still has its entry
    // and must still be closed. Closing twice fails, as the caller's handle is zero by then.
    if (handles_.erase(*handle) == 0) {
        return InvalidHandle;
    }
    *handle = 0;
    return Ok;
}

int32_t SimulatedBus::WriteHidDevice(int32_t* handle, uint8_t* report, uint8_t* answer) {
    std::lock_guard lock(mutex_);
    if (handle == nullptr || report == nullptr || answer == nullptr) {
        return InvalidArgument;
    }
    const auto open = handles_.find(*handle);
    if (open == handles_.end()) {
        return InvalidHandle;
    }
    Device& device = devices_[open->second.device];
    // Being present is not enough: after a restart or a replug the caller must open a new handle.
    if (!device.present || open->second.generation != device.generation) {
        return InvalidHandle;
    }
    // After FailAfter with 2, two exchanges succeed, the third returns WriteFailed and unplugs the
    // device, and later ones on this handle get InvalidHandle.
    if (device.exchangesLeft == 0) {
        // As a real device pulled out: its report cannot be sent.
        Vanish(device);
        return WriteFailed;
    }
    // Copied before anything is written to answer, so both pointers may name the same buffer.
    Report request{};
    std::copy_n(report, ReportLength, request.begin());
    const FaultKind fault = NextFault(device);
    Report response{};
    const Result result = Exchange(device, request, response, fault != FaultKind::Unstored);
    if (latency_.count() > 0) {
        // Sleeps with the mutex held, so calls for the other device wait as well.
        std::this_thread::sleep_for(latency_);
    }
    // The caller's buffer, the exchange count, the FailAfter countdown and the last answer stay as
    // they were.
    if (result != Ok) {
        return result;
    }
    ++device.exchanges;
    if (device.exchangesLeft > 0) {
        --device.exchangesLeft;
    }
    Report given = response;
    const unsigned address = request[2] * 256u + request[3];
    const bool levelRead = IsLevelRead(request[1], static_cast<int32_t>(address));
    // Remembers the undistorted answer, even when this exchange's own is garbled or withheld, so a
    // later Stale fault replays what the device meant.
    const Report previous = std::exchange(device.lastAnswer, response);
    switch (fault) {
    case FaultKind::WrongAddress:
        if (!levelRead) {
            // The carry moves into the high byte: address 255 is echoed as bytes 1 and 0.
            given[2] = static_cast<uint8_t>((address + 1) >> 8 & 0xFF);
            given[3] = static_cast<uint8_t>((address + 1) & 0xFF);
        }
        break;
    case FaultKind::WrongCommand:
        given[1] = given[1] == ReadByteCommand ? WriteByteCommand : ReadByteCommand;
        break;
    case FaultKind::Stale:
        // All zeros if the device has not completed an exchange before.
        given = previous;
        break;
    case FaultKind::Short:
        answer[0] = given[0];
        return Ok;
    case FaultKind::Timeout:
        // The write, if any, has taken effect and the exchange is counted; only the caller's
        // buffer is untouched.
        return Timeout;
    case FaultKind::None:
    // Unstored was dealt with inside Exchange, so its answer goes out unchanged.
    case FaultKind::Unstored:
        break;
    }
    std::copy(given.begin(), given.end(), answer);
    return Ok;
}

int32_t SimulatedBus::RestartHidDevice(const char* fragment) {
    std::lock_guard lock(mutex_);
    if (fragment == nullptr || *fragment == '\0') {
        return InvalidArgument;
    }
    std::string wanted(fragment);
    std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    Result result = NoDevice;
    for (Device& device : devices_) {
        // A substring match, so a fragment common to both hardware ids restarts both devices.
        if (device.present &&
            HardwareId(ProductIds[device.index]).find(wanted) != std::string::npos) {
            // Existing handles die, but unlike an unplug the claim byte and the FailAfter
            // countdown survive.
            ++device.generation;
            ++device.restarts;
            result = Ok;
        }
    }
    return result;
}

int32_t SimulatedBus::TarvexDeviceIdentity(int32_t productId, char* identity, int32_t size) {
    if (size < 0 || (identity == nullptr && size > 0)) {
        return InvalidArgument;
    }
    std::lock_guard lock(mutex_);
    if (Find(productId) == nullptr) {
        return NoDevice;
    }
    const auto length = static_cast<int32_t>(identity_.size());
    // Strictly less, to leave room for the terminator: a 20-character identity needs size 21.
    // Otherwise nothing is written and the length is still returned, so a caller can ask with null
    // and 0 first.
    if (length < size) {
        std::copy(identity_.begin(), identity_.end(), identity);
        identity[length] = '\0';
    }
    return length;
}

int32_t SimulatedBus::SetLevels(int32_t productId, const uint8_t levels[6]) {
    std::lock_guard lock(mutex_);
    Device* device = Find(productId);
    if (device == nullptr) {
        return NoDevice;
    }
    if (levels == nullptr) {
        return InvalidArgument;
    }
    Levels fixed{};
    std::copy_n(levels, ChannelCount, fixed.begin());
    // Replaces the moving pattern from the next level read on; it also works while the device is
    // unplugged.
    device->levels = fixed;
    return Ok;
}

int32_t SimulatedBus::SetPresent(int32_t productId, int32_t present) {
    std::lock_guard lock(mutex_);
    Device* device = Find(productId);
    if (device == nullptr) {
        return NoDevice;
    }
    if (present != 0 && present != 1) {
        return InvalidArgument;
    }
    if (present == 1) {
        device->present = true;
    } else if (device->present) {
        // Only for a device that is on the bus, so repeating the unplug changes nothing.
        Vanish(*device);
    }
    return Ok;
}

int32_t SimulatedBus::FailAfter(int32_t productId, int32_t exchanges) {
    std::lock_guard lock(mutex_);
    Device* device = Find(productId);
    if (device == nullptr) {
        return NoDevice;
    }
    if (exchanges < -1) {
        return InvalidArgument;
    }
    // 0 makes the very next exchange fail, and -1 lifts the limit.
    device->exchangesLeft = exchanges;
    return Ok;
}

int32_t SimulatedBus::SetFault(int32_t productId, int32_t kind, int32_t first, int32_t every) {
    std::lock_guard lock(mutex_);
    Device* device = Find(productId);
    if (device == nullptr) {
        return NoDevice;
    }
    const bool none = kind == static_cast<int32_t>(FaultKind::None);
    // For None the value of first is ignored, but a negative every is still refused.
    if (kind < 0 || kind > static_cast<int32_t>(FaultKind::Timeout) || every < 0 ||
        (!none && first < 1)) {
        return InvalidArgument;
    }
    SetDeviceFault(*device, none ? Fault{} : Fault{static_cast<FaultKind>(kind), first, every});
    return Ok;
}

int32_t SimulatedBus::ReadMemory(int32_t productId, uint8_t out[512]) {
    std::lock_guard lock(mutex_);
    Device* device = Find(productId);
    if (device == nullptr) {
        return NoDevice;
    }
    if (out == nullptr) {
        return InvalidArgument;
    }
    // Works on an unplugged device too, and does not count as an exchange.
    const Memory& memory = CurrentMemory(*device);
    std::copy(memory.begin(), memory.end(), out);
    return Ok;
}

int32_t SimulatedBus::WriteMemory(int32_t productId, const uint8_t in[512]) {
    std::lock_guard lock(mutex_);
    Device* device = Find(productId);
    if (device == nullptr) {
        return NoDevice;
    }
    if (in == nullptr) {
        return InvalidArgument;
    }
    // No reload from the file is needed, as all 512 bytes are replaced; the copy only serves to
    // undo a failed Store.
    const Memory previous = device->memory;
    std::copy_n(in, MemorySize, device->memory.begin());
    if (!Store(*device)) {
        device->memory = previous;
        return StorageFailed;
    }
    return Ok;
}

int32_t SimulatedBus::ExchangeCount(int32_t productId) {
    std::lock_guard lock(mutex_);
    const Device* device = Find(productId);
    // Counts exchanges that were carried out, including those whose answer was distorted or timed
    // out.
    return device == nullptr ? -1 : Saturated(device->exchanges);
}

int32_t SimulatedBus::ClaimByte(int32_t productId) {
    std::lock_guard lock(mutex_);
    const Device* device = Find(productId);
    // Also -1 when nothing has been written to the claim address since the device was created or
    // last unplugged.
    return device == nullptr ? -1 : device->claimByte;
}

int32_t SimulatedBus::RestartCount(int32_t productId) {
    std::lock_guard lock(mutex_);
    const Device* device = Find(productId);
    // Counts calls that restarted this device; unplugging does not add to it.
    return device == nullptr ? -1 : Saturated(device->restarts);
}

} // namespace tarvex::sim
