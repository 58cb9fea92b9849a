// The library's exports, all forwarded to the one table of open connections.
#include "hid_bus.h"

namespace {

tarvex::hid::HidBus& Bus() {
    // The exports carry no context argument, so the table can live nowhere else. It is made
    // on the first call and closes what is still open when the library is unloaded.
    static tarvex::hid::HidBus bus(tarvex::hid::ToolBesideThisLibrary());
    return bus;
}

} // namespace

#define TARVEX_HID_DEFINE_EXPORT(name, params, args)                                               \
    int32_t TARVEX_VENDOR_CALL name params {                                                       \
        return Bus().name args;                                                                    \
    }
TARVEX_VENDOR_EXPORTS(TARVEX_HID_DEFINE_EXPORT)
#undef TARVEX_HID_DEFINE_EXPORT

int32_t TARVEX_VENDOR_CALL TarvexDeviceAccessDenied(int32_t productId) {
    return Bus().TarvexDeviceAccessDenied(productId);
}
