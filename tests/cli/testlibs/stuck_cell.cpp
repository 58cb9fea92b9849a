// The simulated device with one faulty memory cell: bit 0 of channel 2's hysteresis byte
// never sets, though the device answers the write as sent. Everything else is the
// simulator, with its knobs.
#include "device/vendor_exports.h"
#include "simulated_bus.h"

namespace {

constexpr int StuckAddress = 80 + 67;

tarvex::sim::SimulatedBus& Bus() {
    // The exports carry no context argument, so the bus can live nowhere else.
    static tarvex::sim::SimulatedBus bus(tarvex::sim::OptionsFromEnvironment());
    return bus;
}

} // namespace

extern "C" {

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL OpenHidDevice(int32_t productId, int32_t reportLength,
                                                           int32_t answerLength, int32_t* handle) {
    return Bus().OpenHidDevice(productId, reportLength, answerLength, handle);
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL CloseHidDevice(int32_t* handle) {
    return Bus().CloseHidDevice(handle);
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL WriteHidDevice(int32_t* handle, uint8_t* report,
                                                            uint8_t* answer) {
    uint8_t sent[6];
    for (int k = 0; k < 6; ++k) {
        sent[k] = report != nullptr ? report[k] : 0;
    }
    const bool stuck =
        report != nullptr && sent[1] == 0x81 && sent[2] * 256 + sent[3] == StuckAddress;
    if (stuck) {
        sent[4] &= 0xFE;
    }
    const int32_t result = Bus().WriteHidDevice(handle, report != nullptr ? sent : nullptr, answer);
    if (stuck && answer != nullptr) {
        answer[4] = report[4];
    }
    return result;
}

TARVEX_VENDOR_API int32_t TARVEX_VENDOR_CALL RestartHidDevice(const char* fragment) {
    return Bus().RestartHidDevice(fragment);
}
}
