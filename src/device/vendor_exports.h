// The vendor HID library's four exports: the one list that every declaration, binding
// and fake of them is generated from, so that no name can meet the wrong signature.
#pragma once

#include <cstdint>

// __stdcall with undecorated names, so that a 32-bit build can bind a 32-bit Tarvex.dll.
#if defined(_WIN32)
#define TARVEX_VENDOR_CALL __stdcall
#else
#define TARVEX_VENDOR_CALL
#endif

// X(name, parameter list, argument list); every export returns int32_t, 0 meaning success.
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
// TarvexDeviceAccessDenied: non-zero when the last OpenHidDevice of that product id found the
// device but could not open it (on Linux: no permission on its device node).
#define TARVEX_VENDOR_OPTIONAL_EXPORTS(X)                                                          \
    X(TarvexDeviceAccessDenied, (int32_t productId), (productId), 0)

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
