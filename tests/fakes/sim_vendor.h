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

    int32_t OpenHidDevice(int32_t productId, int32_t reportLength, int32_t answerLength,
                          int32_t* handle) override {
        if (notStarted) {
            return vendor::NotStarted;
        }
        const int32_t result = bus.OpenHidDevice(productId, reportLength, answerLength, handle);
        if (result == 0) {
            openHandles.insert(*handle);
        }
        return result;
    }
    int32_t CloseHidDevice(int32_t* handle) override {
        if (handle != nullptr) {
            openHandles.erase(*handle);
        }
        return bus.CloseHidDevice(handle);
    }
    int32_t WriteHidDevice(int32_t* handle, uint8_t* report, uint8_t* answer) override {
        return bus.WriteHidDevice(handle, report, answer);
    }
    int32_t RestartHidDevice(const char* fragment) override {
        return bus.RestartHidDevice(fragment);
    }

    // What a library with the access report says; the simulator itself has no such export.
    int32_t TarvexDeviceAccessDenied(int32_t productId) override {
        return accessDenied.contains(productId) ? denial : vendor::NotDenied;
    }

    sim::SimulatedBus bus;
    // Product ids of devices reported as plugged in but not to be opened by this user, and why.
    std::set<int32_t> accessDenied;
    int32_t denial = vendor::Denied;
    // Every open fails as in a library that could not start.
    bool notStarted = false;
    // Connections opened and not closed since.
    std::set<int32_t> openHandles;
};

} // namespace tarvex::fakes
