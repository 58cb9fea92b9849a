// The vendor API over exports linked into the test program (the static simulator).
#pragma once

#include "device/vendor_api.h"
#include "device/vendor_exports.h"

namespace tarvex::fakes {

class LinkedVendor final : public VendorApi {
public:
#define TARVEX_LINKED_VENDOR_CALL(name, params, args)                                              \
    int32_t name params override {                                                                 \
        return ::name args;                                                                        \
    }
    TARVEX_VENDOR_EXPORTS(TARVEX_LINKED_VENDOR_CALL)
#undef TARVEX_LINKED_VENDOR_CALL
};

} // namespace tarvex::fakes
