/*
 * Gathers the entry names of the device folder, sorts them and takes them one by one. Describe
 * turns a name into packed hardware ids and two control paths, the ids are matched against the
 * fragment, and RestartDevice acts on a match. What changes a device goes through DeviceControl: a
 * usbfs reset, then two attribute writes if that fails. Entries that cannot be described are
 * skipped, so failures show in the count alone.
 */
#include "restart/sysfs_backend.h"

#include "restart/restart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarvex::restart {

namespace fs = std::filesystem;

namespace {

// An attribute holding one number in base; none when it is missing, unreadable or holds
// anything else.
template <typename Number> std::optional<Number> ReadNumber(const fs::path& attribute, int base) {
    std::ifstream in(attribute);
    std::string text;
    // A file that could not be opened ends here as well, since getline fails on such a stream.
    if (!std::getline(in, text)) {
        return std::nullopt;
    }
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // The whole line must be the number and fit the type: in base 16, "0x12" stops at the x and
    // "1ffff" overflows a uint16_t, so both give none.
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Pads with zeros and does not shorten a longer number: 0x46d with 4 digits gives 046D.
std::string Hex(unsigned value, int digits) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%0*X", digits, value);
    return text.data();
}

std::string Decimal(unsigned value, int digits) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%0*u", digits, value);
    return text.data();
}

} // namespace

bool DeviceControl::Reset(const fs::path& node) {
    // The kernel refuses USBDEVFS_RESET on a descriptor that is not open for writing.
    const int fd = ::open(node.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool reset = ::ioctl(fd, USBDEVFS_RESET, 0) == 0;
    ::close(fd);
    return reset;
}

bool DeviceControl::WriteAttribute(const fs::path& attribute, std::string_view value) {
    // Never created: a missing attribute is a control the kernel does not offer.
    const int fd = ::open(attribute.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written =
        ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    // close stands first so that it runs after a failed write too; a short write counts as failed.
    return ::close(fd) == 0 && written;
}

std::optional<UsbEntry> SysfsRestarter::Describe(const std::string& name) const {
    const std::size_t colon = name.find(':');
    // For "1-1:1.0" the colon is at 3 and the device is "1-1"; without a colon, npos keeps the
    // whole name.
    const fs::path device = roots_.Devices / name.substr(0, colon);
    const auto vendor = ReadNumber<uint16_t>(device / "idVendor", 16);
    const auto product = ReadNumber<uint16_t>(device / "idProduct", 16);
    const auto revision = ReadNumber<uint16_t>(device / "bcdDevice", 16);
    const auto bus = ReadNumber<unsigned>(device / "busnum", 10);
    const auto address = ReadNumber<unsigned>(device / "devnum", 10);
    if (!vendor || !product || !revision || !bus || !address) {
        return std::nullopt;
    }
    std::string function;
    if (colon != std::string::npos) {
        const auto number = ReadNumber<uint8_t>(roots_.Devices / name / "bInterfaceNumber", 16);
        if (!number) {
            return std::nullopt;
        }
        function = "&MI_" + Hex(*number, 2);
    }
    // The most specific id first, as Windows lists them.
    const std::string model = "USB\\VID_" + Hex(*vendor, 4) + "&PID_" + Hex(*product, 4);
    // Interface 0 of a device gets ...&REV_0100&MI_00 and then ...&MI_00; for the device itself
    // function is empty.
    const std::array<std::string, 2> ids = {model + "&REV_" + Hex(*revision, 4) + function,
                                            model + function};
    const auto packed = PackHardwareIds(ids);
    if (!packed) {
        return std::nullopt;
    }
    // Bus 1, address 5 gives 001/005 below DeviceNodes. An interface gets its device's node and
    // authorization, as device lacks the part from the colon on.
    return UsbEntry{*packed, roots_.DeviceNodes / Decimal(*bus, 3) / Decimal(*address, 3),
                    device / "authorized"};
}

int32_t SysfsRestarter::RestartMatchingDevices(std::string_view fragment) {
    std::vector<std::string> names;
    std::error_code error;
    // The names are gathered before the first restart, since a restart can remove and re-create
    // entries of this folder. An error ends the listing and keeps the names read so far.
    for (fs::directory_iterator it(roots_.Devices, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    int32_t restarted = 0;
    for (const std::string& name : names) {
        const auto entry = Describe(name);
        if (entry && HardwareIdMatches(entry->Ids, fragment) && RestartDevice(*entry)) {
            ++restarted;
        }
    }
    return restarted;
}

// Without a usable device node (no rights to it, or no usbfs), taking the device's
// authorization away and giving it back disconnects and reconnects it.
bool SysfsRestarter::RestartDevice(const UsbEntry& entry) {
    // "1" is written only once "0" was accepted, and both must succeed for the device to count.
    return control_.Reset(entry.Node) || (control_.WriteAttribute(entry.Authorized, "0") &&
                                          control_.WriteAttribute(entry.Authorized, "1"));
}

int32_t RestartMatchingDevices(std::string_view fragment) {
    DeviceControl control;
    return SysfsRestarter(SysfsRoots{}, control).RestartMatchingDevices(fragment);
}

} // namespace tarvex::restart
