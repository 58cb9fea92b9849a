// Real Tarvex devices, reached through hidapi (its hidraw backend on Linux, its own on
// Windows): the table of open connections and the restart tool behind the vendor library's
// exports.
#pragma once

#include "device/protocol.h"
#include "device/vendor_exports.h"

#include <hidapi.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace tarvex::hid {

// How long an exchange waits for the device's answer once the command report is sent. A
// sound device answers within a few 1 ms USB frames; the bound only keeps a hung device from
// freezing the window thread that makes every call. Sending has a bound of its own that
// hidapi gives no way to shorten: on Linux hid_write waits for the kernel's USB transfer, up
// to its 5 s timeout, and on Windows hidapi waits at most 1 s for the write. A failed
// exchange so holds the thread for up to 5.5 s on Linux and 1.5 s on Windows.
inline constexpr int AnswerTimeoutMs = 500;

// Results of every call. A Timeout is no answer (6 bytes that answer the command report,
// device/protocol.h) within AnswerTimeoutMs.
using vendor::Result;
using enum vendor::Result;

// Thread-safe: each call holds the table for its whole length.
class HidBus {
public:
    // restartTool: the program that RestartHidDevice runs.
    explicit HidBus(std::filesystem::path restartTool);
    ~HidBus();
    HidBus(const HidBus&) = delete;
    HidBus& operator=(const HidBus&) = delete;

#define TARVEX_HID_DECLARE_EXPORT(name, params, args) int32_t name params;
    TARVEX_VENDOR_EXPORTS(TARVEX_HID_DECLARE_EXPORT)
#undef TARVEX_HID_DECLARE_EXPORT
    // Of the optional exports, the access report only: a product id names the one device
    // plugged in, so the library has no TarvexDeviceIdentity.
    int32_t TarvexDeviceAccessDenied(int32_t productId);

private:
    static std::optional<std::size_t> IndexOf(int32_t productId);
    int32_t NextHandle();

    struct Connection {
        hid_device* device;
        intptr_t hold;
    };

    std::mutex mutex_;
    bool initialised_ = false;
    std::map<int32_t, Connection> open_;
    int32_t lastHandle_ = 0;
    // Per product id: why the last open found the device but could not open it.
    std::array<vendor::AccessDenial, ProductIds.size()> accessDenied_{};
    const std::filesystem::path restartTool_;
};

// What differs between the platforms, defined in platform_posix.cpp and platform_windows.cpp.

// An open device node is held against every other open of it, whatever process and user
// makes it, for as long as its connection is open: another program of the same user is kept
// off by its device lock already, but one of another user is not. On Linux the hold is an
// exclusive flock on the node, which every copy of this library takes. On Windows hidapi's
// own open is unshared (see CMakeLists.txt), so the hold holds nothing itself and only tells
// a node that another process has open. Ok with the hold, InUse when another one holds the
// node, AccessDenied when the node cannot be opened to hold it.
Result HoldNode(const char* path, intptr_t& hold);
void ReleaseNode(intptr_t hold);

// Why this user may not open the device node at path: on Linux, by the udev database's tags
// of the node (DeniedWithoutRule, DeniedAwayFromSeat); Denied where it cannot be told.
vendor::AccessDenial WhyDenied(const char* path);

#if !defined(_WIN32)
// Where udev keeps what it knows of each device node.
inline constexpr const char* UdevDataFolder = "/run/udev/data";
// Why a character device node major:minor is denied, by its record in the udev database in
// data: DeniedAwayFromSeat when the rule's uaccess tag is on it, DeniedWithoutRule when it is
// not, Denied where udev has no record of the node.
vendor::AccessDenial DenialFromUdevData(const std::filesystem::path& data, unsigned major,
                                        unsigned minor);
#endif

// The restart tool in the folder of the file this library was loaded from; empty when that
// file cannot be told.
std::filesystem::path ToolBesideThisLibrary();

// Runs tool, by that path alone, with fragment (not empty) as its one argument, and waits for
// its end; no shell reads the fragment. Ok, ToolNotStarted, or InvalidArgument for a fragment
// the platform cannot pass on unchanged.
Result RunRestartTool(const std::filesystem::path& tool, const char* fragment);

} // namespace tarvex::hid
