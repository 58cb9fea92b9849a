// The library's exports, all forwarded to the one bus that the library owns.
#include "TarvexSim.h"
#include "simulated_bus.h"

namespace {

// Built by whichever export is called first, so the environment is read once, at that moment, and
// variables changed later do not reach the bus. Concurrent first calls wait until it is built.
tarvex::sim::SimulatedBus& Bus() {
    // The exports carry no context argument, so the bus can live nowhere else.
    static tarvex::sim::SimulatedBus bus(tarvex::sim::OptionsFromEnvironment());
    return bus;
}

} // namespace

// args brings its own parentheses, so the body is an ordinary call; a name added to the list needs
// a SimulatedBus method of the same name to compile.
#define TARVEX_SIM_DEFINE_EXPORT(name, params, args)                                               \
    int32_t TARVEX_VENDOR_CALL name params {                                                       \
        return Bus().name args;                                                                    \
    }
TARVEX_VENDOR_EXPORTS(TARVEX_SIM_DEFINE_EXPORT)
#undef TARVEX_SIM_DEFINE_EXPORT

int32_t TARVEX_VENDOR_CALL TarvexDeviceIdentity(int32_t productId, char* identity, int32_t size) {
    return Bus().TarvexDeviceIdentity(productId, identity, size);
}

// The 6 binds no caller: an array parameter is a plain pointer, so a null or shorter array
// compiles too.
int32_t TarvexSimSetLevels(int32_t productId, const uint8_t levels[6]) {
    return Bus().SetLevels(productId, levels);
}

int32_t TarvexSimSetPresent(int32_t productId, int32_t present) {
    return Bus().SetPresent(productId, present);
}

int32_t TarvexSimFailAfter(int32_t productId, int32_t exchanges) {
    return Bus().FailAfter(productId, exchanges);
}

// With first 3 and every 2, the third, fifth, seventh and so on of the exchanges after this call
// misbehave.
int32_t TarvexSimSetFault(int32_t productId, int32_t kind, int32_t first, int32_t every) {
    return Bus().SetFault(productId, kind, first, every);
}

int32_t TarvexSimReadMemory(int32_t productId, uint8_t out[512]) {
    return Bus().ReadMemory(productId, out);
}

int32_t TarvexSimWriteMemory(int32_t productId, const uint8_t in[512]) {
    return Bus().WriteMemory(productId, in);
}

int32_t TarvexSimExchangeCount(int32_t productId) {
    return Bus().ExchangeCount(productId);
}

int32_t TarvexSimClaimByte(int32_t productId) {
    return Bus().ClaimByte(productId);
}

int32_t TarvexSimRestartCount(int32_t productId) {
    return Bus().RestartCount(productId);
}
