// The program's view of the vendor library: one virtual call per export, so that the
// loaded library, the statically linked simulator and the test fakes are interchangeable.
#pragma once

#include "device/vendor_exports.h"

#include <cstdint>

namespace tarvex {

// The fallback result of an optional export, whatever its arguments.
template <int32_t Result, typename... Arguments>
constexpr int32_t OptionalExportFallback(const Arguments&...) {
    return Result;
}

class VendorApi {
public:
    virtual ~VendorApi() = default;

#define TARVEX_VENDOR_API_METHOD(name, params, args) virtual int32_t name params = 0;
    TARVEX_VENDOR_EXPORTS(TARVEX_VENDOR_API_METHOD)
#undef TARVEX_VENDOR_API_METHOD

    // An optional export answers as a library without it would, unless overridden.
#define TARVEX_VENDOR_API_OPTIONAL_METHOD(name, params, args, fallback)                            \
    virtual int32_t name params {                                                                  \
        return OptionalExportFallback<fallback> args;                                              \
    }
    TARVEX_VENDOR_OPTIONAL_EXPORTS(TARVEX_VENDOR_API_OPTIONAL_METHOD)
#undef TARVEX_VENDOR_API_OPTIONAL_METHOD
};

} // namespace tarvex
