// A vendor library with the optional access report: device 2 is plugged in but may not be
// opened, device 1 is absent.
#include "device/vendor_exports.h"

namespace {

constexpr int32_t Refused = tarvex::ProductIds[1];

} // namespace

extern "C" {

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL OpenHidDevice(int32_t productId, int32_t, int32_t,
                                                           int32_t*) {
    return productId == Refused ? tarvex::vendor::AccessDenied : tarvex::vendor::NoDevice;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL CloseHidDevice(int32_t*) {
    return tarvex::vendor::InvalidHandle;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL WriteHidDevice(int32_t*, uint8_t*, uint8_t*) {
    return tarvex::vendor::InvalidHandle;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL RestartHidDevice(const char*) {
    return tarvex::vendor::Ok;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL TarvexDeviceAccessDenied(int32_t productId) {
    return productId == Refused ? 1 : 0;
}
}
