// The vendor API over a simulated bus of the test's own, so that every test starts from
// fresh devices and controls them directly.
#pragma once

#include "device/vendor_api.h"
#include "simulated_bus.h"

#include <set>

namespace tarvex::fakes {

class SimVendor final : public VendorApi {
public:
    explicit SimVendor(const sim::Options& options = {}) : bus(options) {}

#define TARVEX_SIM_VENDOR_CALL(name, params, args)                                                 \
    int32_t name params override {                                                                 \
        return bus.name args;                                                                      \
    }
    TARVEX_VENDOR_EXPORTS(TARVEX_SIM_VENDOR_CALL)
#undef TARVEX_SIM_VENDOR_CALL

    // What a library with the access report says; the simulator itself has no such export.
    int32_t TarvexDeviceAccessDenied(int32_t productId) override {
        return accessDenied.contains(productId) ? 1 : 0;
    }

    sim::SimulatedBus bus;
    // Product ids of devices reported as plugged in but not to be opened by this user.
    std::set<int32_t> accessDenied;
};

} // namespace tarvex::fakes
