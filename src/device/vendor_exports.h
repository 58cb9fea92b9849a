// The vendor HID library's four exports: the one list that every declaration, binding
// and fake of them is generated from, so that no name can meet the wrong signature. With
// them, what both sides of the boundary must agree on: the devices' ids and the results.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvex {

// Device 0 and device 1 are the Tarvex's two products under its vendor id. Only these: other
// products under the same vendor id speak other protocols, and a command report sent to one
// of them could do harm.
inline constexpr uint16_t VendorId = 0x04B4;
inline constexpr std::array<int32_t, 2> ProductIds{0x6148, 0x6149};

// The part of a device's hardware id that names its vendor and product, "vid_04b4&pid_6148":
// RestartHidDevice restarts every device whose hardware id contains what it is given.
inline std::string HardwareIdFragment(int32_t productId) {
    char text[32];
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", unsigned{VendorId},
                  static_cast<unsigned>(productId));
    return text;
}

namespace vendor {

// What every export returns: 0 for success, otherwise why not. Each library returns only the
// codes of the conditions it can meet, and the same code for the same condition.
enum Result : int32_t {
    Ok = 0,
    // A null pointer, report lengths other than 6, an empty fragment, a value a control call
    // does not take, or (real devices, Windows) a fragment not in the ANSI code page.
    InvalidArgument = -1,
    // A product id not the Tarvex's, or no such device plugged in; no device matched a
    // restart (simulated).
    NoDevice = -2,
    // The device is plugged in but none of its nodes could be opened (real devices).
    AccessDenied = -3,
    // Never opened, closed, or made invalid by a restart or an unplug.
    InvalidHandle = -4,
    // The command report was not sent whole: the device is gone or broken.
    WriteFailed = -5,
    // The device's input reports could not be read (real devices).
    ReadFailed = -6,
    // No answer in time (real devices).
    Timeout = -7,
    // The restart tool could not be started (real devices).
    ToolNotStarted = -8,
    // Another connection, of this or any other process and user, has the device open (real
    // devices): the program takes it for a device that another program holds.
    InUse = -9,
    // Report byte 0, the command code or the address not understood (simulated).
    InvalidReport = -10,
    // The device's memory file could not be written (simulated).
    StorageFailed = -11,
    // The library could not start: a system function it needs is missing, or its set-up
    // failed (real devices). Not the same as a device that is not there.
    NotStarted = -12,
};

// What TarvexDeviceAccessDenied says of a device found but not opened.
enum AccessDenial : int32_t {
    NotDenied = 0,
    // For a cause the library cannot tell.
    Denied = 1,
    // Linux: its device node lacks the tag the udev rule gives it: the rule is not installed.
    DeniedWithoutRule = 2,
    // Linux: the node has the rule's tag, which gives it to the user active at the seat only,
    // and this user is not (logged in over ssh, through su, from cron).
    DeniedAwayFromSeat = 3,
};

} // namespace vendor

} // namespace tarvex

// __stdcall with undecorated names, so that a 32-bit build can bind a 32-bit Tarvex.dll.
#if defined(_WIN32)
#define TARVEX_VENDOR_CALL __stdcall
#else
#define TARVEX_VENDOR_CALL
#endif

// X(name, parameter list, argument list); every export returns an int32_t vendor::Result.
#define TARVEX_VENDOR_EXPORTS(X)                                                                   \
    X(OpenHidDevice,                                                                               \
      (int32_t productId, int32_t reportLength, int32_t answerLength, int32_t * handle),           \
      (productId, reportLength, answerLength, handle))                                             \
    X(CloseHidDevice, (int32_t * handle), (handle))                                                \
    X(WriteHidDevice, (int32_t * handle, uint8_t * report, uint8_t * answer),                      \
      (handle, report, answer))                                                                    \
    X(RestartHidDevice, (const char* fragment), (fragment))

// Exports that a vendor library may lack; the program then takes the fallback result.
// X(name, parameter list, argument list, fallback result).
// TarvexDeviceAccessDenied: an AccessDenial, non-zero when the last OpenHidDevice of that
// product id found the device but could not open it (on Linux: no permission on its device
// node), with the cause where the library can tell it.
// TarvexDeviceIdentity: for a library whose product id can stand for different devices in
// different programs (the simulator: one per memory folder), the length of a text naming the
// device this program reaches, written with a terminating zero into identity when size
// leaves room for it; 0 when a product id names the one device plugged in. Programs on
// different devices then take different device locks.
#define TARVEX_VENDOR_OPTIONAL_EXPORTS(X)                                                          \
    X(TarvexDeviceAccessDenied, (int32_t productId), (productId), 0)                               \
    X(TarvexDeviceIdentity, (int32_t productId, char* identity, int32_t size),                     \
      (productId, identity, size), 0)

// A vendor library implementation compiles with TARVEX_BUILDING_VENDOR_LIBRARY defined.
#if defined(TARVEX_BUILDING_VENDOR_LIBRARY) && defined(_WIN32)
#define TARVEX_VENDOR_API __declspec(dllexport)
#elif defined(TARVEX_BUILDING_VENDOR_LIBRARY)
#define TARVEX_VENDOR_API __attribute__((visibility("default")))
#else
#define TARVEX_VENDOR_API
#endif

extern "C" {
#define TARVEX_DECLARE_VENDOR_EXPORT(name, params, args)                                           \
    TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL name params;
TARVEX_VENDOR_EXPORTS(TARVEX_DECLARE_VENDOR_EXPORT)
#undef TARVEX_DECLARE_VENDOR_EXPORT
#define TARVEX_DECLARE_OPTIONAL_VENDOR_EXPORT(name, params, args, fallback)                        \
    TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL name params;
TARVEX_VENDOR_OPTIONAL_EXPORTS(TARVEX_DECLARE_OPTIONAL_VENDOR_EXPORT)
#undef TARVEX_DECLARE_OPTIONAL_VENDOR_EXPORT
}
