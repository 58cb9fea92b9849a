// A vendor library that lacks WriteHidDevice.
#include "device/vendor_exports.h"

extern "C" {

// Exports open, close and restart functions that report success, and no WriteHidDevice; opening
// hands out handle 1 whatever the arguments are.
TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL OpenHidDevice(int32_t, int32_t, int32_t,
                                                           int32_t* handle) {
    *handle = 1;
    return 0;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL CloseHidDevice(int32_t*) {
    return 0;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL RestartHidDevice(const char*) {
    return 0;
}
}
