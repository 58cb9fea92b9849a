// The vendor API over a simulated bus of the test's own, so that every test starts from
// fresh devices and controls them directly.
#pragma once

#include "device/vendor_api.h"
#include "simulated_bus.h"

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

    sim::SimulatedBus bus;
};

} // namespace tarvex::fakes
