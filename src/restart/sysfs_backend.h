// Restarting USB devices on Linux: the devices listed in sysfs, matched on the hardware ids
// Windows would report for them, and restarted through usbfs or their authorization.
#pragma once

#include "restart/hardware_id.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvex::restart {

struct SysfsRoots {
    std::filesystem::path Devices = "/sys/bus/usb/devices";
    std::filesystem::path DeviceNodes = "/dev/bus/usb";
};

// The two ways to restart a device, each in one call so that tests can watch them.
class DeviceControl {
public:
    virtual ~DeviceControl() = default;

    // A USB reset through the device's usbfs node; false when the node cannot be opened or
    // refuses it.
    virtual bool Reset(const std::filesystem::path& node);
    // value written to an existing sysfs attribute in one write.
    virtual bool WriteAttribute(const std::filesystem::path& attribute, std::string_view value);
};

// What a restart needs of one entry of the device list.
struct UsbEntry {
    HardwareIdBuffer Ids;
    std::filesystem::path Node;
    std::filesystem::path Authorized;
};

class SysfsRestarter {
public:
    SysfsRestarter(SysfsRoots roots, DeviceControl& control)
        : roots_(std::move(roots)), control_(control) {}

    // Devices in the order of their names.
    int32_t RestartMatchingDevices(std::string_view fragment);

    // The entry named name ("1-1" a device, "1-1:1.0" one of its interfaces, which is
    // restarted with its device); none when an attribute it needs cannot be read.
    std::optional<UsbEntry> Describe(const std::string& name) const;

private:
    bool RestartDevice(const UsbEntry& entry);

    SysfsRoots roots_;
    DeviceControl& control_;
};

} // namespace tarvex::restart
