// A vendor library with the optional access report: device 2 is plugged in but may not be
// opened, device 1 is absent.
#include "device/vendor_exports.h"

extern "C" {

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL OpenHidDevice(int32_t, int32_t, int32_t, int32_t*) {
    return -1;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL CloseHidDevice(int32_t*) {
    return -1;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL WriteHidDevice(int32_t*, uint8_t*, uint8_t*) {
    return -1;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL RestartHidDevice(const char*) {
    return 0;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL TarvexDeviceAccessDenied(int32_t productId) {
    return productId == 0x6149 ? 1 : 0;
}
}
