#include "hid_bus.h"

#include "device/protocol.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <utility>

namespace tarvex::hid {
namespace {

// A full-speed interrupt packet and its report id: room for any input report, so that one
// longer than an answer is seen as such rather than cut to size.
constexpr std::size_t InputBufferLength = 65;
// hidraw keeps at most this many unread input reports per open node, and hidapi asks
// Windows for as many.
constexpr int InputQueueLength = 64;
constexpr unsigned short VendorDefinedUsagePages = 0xFF00;

// The command reports go to an interface with a vendor-defined usage page when the device
// has one: a device that also shows itself as a keyboard or joystick lists those interfaces
// under the same product id. An interface held by another connection means the device is in
// use: another of its interfaces would carry exchanges that interleave with that one's.
// denied: the node of the first interface that could not be opened.
Result OpenPreferredInterface(const hid_device_info* interfaces, hid_device*& device,
                              intptr_t& hold, std::string& denied) {
    for (const bool vendorDefined : {true, false}) {
        for (const hid_device_info* entry = interfaces; entry != nullptr; entry = entry->next) {
            if ((entry->usage_page >= VendorDefinedUsagePages) != vendorDefined) {
                continue;
            }
            const Result held = HoldNode(entry->path, hold);
            if (held == InUse) {
                return InUse;
            }
            if (held == Ok) {
                device = hid_open_path(entry->path);
                if (device != nullptr) {
                    return Ok;
                }
                ReleaseNode(hold);
            }
            if (denied.empty()) {
                denied = entry->path;
            }
        }
    }
    return AccessDenied;
}

} // namespace

HidBus::HidBus(std::filesystem::path restartTool) : restartTool_(std::move(restartTool)) {}

HidBus::~HidBus() {
    for (const auto& [handle, connection] : open_) {
        hid_close(connection.device);
        ReleaseNode(connection.hold);
    }
    if (initialised_) {
        hid_exit();
    }
}

std::optional<std::size_t> HidBus::IndexOf(int32_t productId) {
    const auto found = std::find(ProductIds.begin(), ProductIds.end(), productId);
    if (found == ProductIds.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - ProductIds.begin());
}

// Never 0, which the caller's variable holds when no connection is open, and never a number
// in use; a closed handle's number comes back only after 2^31 more opens.
int32_t HidBus::NextHandle() {
    do {
        lastHandle_ = lastHandle_ == std::numeric_limits<int32_t>::max() ? 1 : lastHandle_ + 1;
    } while (open_.contains(lastHandle_));
    return lastHandle_;
}

int32_t HidBus::OpenHidDevice(int32_t productId, int32_t reportLength, int32_t answerLength,
                              int32_t* handle) {
    std::lock_guard lock(mutex_);
    if (handle == nullptr || reportLength != ReportLength || answerLength != ReportLength) {
        return InvalidArgument;
    }
    const auto index = IndexOf(productId);
    if (!index) {
        return NoDevice;
    }
    if (!initialised_) {
        if (hid_init() != 0) {
            return NotStarted;
        }
        initialised_ = true;
    }
    // Listing needs no access to the device nodes, so a device this user may not open is
    // still found, and told apart from one that is not plugged in.
    hid_device_info* interfaces = hid_enumerate(VendorId, static_cast<unsigned short>(productId));
    const bool present = interfaces != nullptr;
    Connection connection{};
    std::string denied;
    const Result opened =
        OpenPreferredInterface(interfaces, connection.device, connection.hold, denied);
    hid_free_enumeration(interfaces);
    accessDenied_[*index] =
        present && opened == AccessDenied ? WhyDenied(denied.c_str()) : vendor::NotDenied;
    if (opened != Ok) {
        return present ? opened : NoDevice;
    }
    *handle = NextHandle();
    open_.emplace(*handle, connection);
    return Ok;
}

int32_t HidBus::CloseHidDevice(int32_t* handle) {
    std::lock_guard lock(mutex_);
    if (handle == nullptr) {
        return InvalidArgument;
    }
    const auto open = open_.find(*handle);
    if (open == open_.end()) {
        return InvalidHandle;
    }
    hid_close(open->second.device);
    ReleaseNode(open->second.hold);
    open_.erase(open);
    *handle = 0;
    return Ok;
}

int32_t HidBus::WriteHidDevice(int32_t* handle, uint8_t* report, uint8_t* answer) {
    std::lock_guard lock(mutex_);
    if (handle == nullptr || report == nullptr || answer == nullptr) {
        return InvalidArgument;
    }
    const auto open = open_.find(*handle);
    if (open == open_.end()) {
        return InvalidHandle;
    }
    hid_device* device = open->second.device;
    std::array<uint8_t, InputBufferLength> input{};
    // An answer that came too late for an earlier exchange still waits in the input queue;
    // taken for this exchange's answer, it would shift every answer after it by one.
    for (int stale = 0; stale < InputQueueLength; ++stale) {
        if (hid_read_timeout(device, input.data(), input.size(), 0) <= 0) {
            break;
        }
    }
    // Byte 0 is the report id, which hid_write takes as the first byte of a numbered report.
    // Windows pads the report to the device's longest output report and counts the padding;
    // Wine counts the report without its id. A report goes whole or not at all.
    if (hid_write(device, report, ReportLength) < ReportLength - 1) {
        return WriteFailed;
    }
    // hidraw hands over every input report of the interface, so a keyboard or joystick report
    // can come before the answer, and so can an answer that came too late for an earlier
    // exchange; all that is not this exchange's answer is dropped, within one wait for them
    // all. hidapi hands a numbered input report over with its report id as byte 0, so the six
    // bytes taken are the device's answer exactly as it sent it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return Timeout;
        }
        const int read =
            hid_read_timeout(device, input.data(), input.size(), static_cast<int>(left.count()));
        if (read < 0) {
            return ReadFailed;
        }
        // hidapi returns nothing only once the time it was given has run out.
        if (read == 0) {
            return Timeout;
        }
        if (read == ReportLength && AnswersReport(report, input.data())) {
            std::copy_n(input.begin(), ReportLength, answer);
            return Ok;
        }
    }
}

int32_t HidBus::RestartHidDevice(const char* fragment) {
    // An empty fragment is contained in every hardware id: it would restart every USB device.
    if (fragment == nullptr || *fragment == '\0') {
        return InvalidArgument;
    }
    // The device comes up again while the tool runs, so the call returns only at its end.
    return restartTool_.empty() ? ToolNotStarted : RunRestartTool(restartTool_, fragment);
}

int32_t HidBus::TarvexDeviceAccessDenied(int32_t productId) {
    std::lock_guard lock(mutex_);
    const auto index = IndexOf(productId);
    return index ? accessDenied_[*index] : vendor::NotDenied;
}

} // namespace tarvex::hid
