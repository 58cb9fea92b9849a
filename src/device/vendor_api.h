// The program's view of the vendor library: one virtual call per export, so that the
// loaded library, the statically linked simulator and the test fakes are interchangeable.
#pragma once

#include "device/vendor_exports.h"

#include <cstdint>

namespace tarvex {

class VendorApi {
public:
    virtual ~VendorApi() = default;

#define TARVEX_VENDOR_API_METHOD(name, params, args) virtual int32_t name params = 0;
    TARVEX_VENDOR_EXPORTS(TARVEX_VENDOR_API_METHOD)
#undef TARVEX_VENDOR_API_METHOD
};

} // namespace tarvex
