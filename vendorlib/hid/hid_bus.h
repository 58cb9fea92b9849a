// Real Tarvex devices, reached through hidapi (its hidraw backend on Linux, its own on
// Windows): the table of open connections and the restart tool behind the vendor library's
// exports.
#pragma once

#include "device/vendor_exports.h"

#include <hidapi.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace tarvex::hid {

inline constexpr unsigned short VendorId = 0x04B4;
// Only the Tarvex's own products: other products under the same vendor id speak other
// protocols, and a command report sent to one of them could do harm.
inline constexpr std::array<int32_t, 2> ProductIds{0x6148, 0x6149};
// Command and answer reports alike: report id 1, then five bytes.
inline constexpr int32_t ReportLength = 6;
// How long an exchange waits for the device's answer once the command report is sent. A
// sound device answers within a few 1 ms USB frames; the bound only keeps a hung device from
// freezing the window thread that makes every call. Sending has a bound of its own that
// hidapi gives no way to shorten: on Linux hid_write waits for the kernel's USB transfer, up
// to its 5 s timeout, and on Windows hidapi waits at most 1 s for the write. A failed
// exchange so holds the thread for up to 5.5 s on Linux and 1.5 s on Windows.
inline constexpr int AnswerTimeoutMs = 500;

// Results of every call; 0 is success.
enum Result : int32_t {
    Ok = 0,
    InvalidArgument = -1, // null pointer, report lengths other than 6, empty fragment, or
                          // (Windows) a fragment that is not text in the ANSI code page
    NoDevice = -2,        // a product id not the Tarvex's, or no such device plugged in
    AccessDenied = -3,    // the device is plugged in but none of its nodes could be opened
    InvalidHandle = -4,   // never opened, or closed
    WriteFailed = -5,     // the command report was not sent whole
    ReadFailed = -6,      // the device's input reports could not be read
    Timeout = -7,         // no answer (6 bytes with report id 1) within AnswerTimeoutMs
    ToolNotStarted = -8,  // the restart tool could not be started
    InUse = -9,           // another connection, of this or any other process and user, has
                          // the device open (the simulated library has no such result)
};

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
#define TARVEX_HID_DECLARE_OPTIONAL_EXPORT(name, params, args, fallback) int32_t name params;
    TARVEX_VENDOR_OPTIONAL_EXPORTS(TARVEX_HID_DECLARE_OPTIONAL_EXPORT)
#undef TARVEX_HID_DECLARE_OPTIONAL_EXPORT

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
    // Per product id: the last open found the device but could not open it.
    std::array<bool, ProductIds.size()> accessDenied_{};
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

// The restart tool in the folder of the file this library was loaded from; empty when that
// file cannot be told.
std::filesystem::path ToolBesideThisLibrary();

// Runs tool, by that path alone, with fragment (not empty) as its one argument, and waits for
// its end; no shell reads the fragment. Ok, ToolNotStarted, or InvalidArgument for a fragment
// the platform cannot pass on unchanged.
Result RunRestartTool(const std::filesystem::path& tool, const char* fragment);

} // namespace tarvex::hid
