// Control exports of the simulated vendor library, for tests and tools. All return 0 when
// done and non-zero for an unknown product id or a null pointer.
#pragma once

#include "device/vendor_exports.h"

#include <cstdint>

extern "C" {
// Fixes the six live levels (until the next call); replaces the moving pattern.
TARVEX_VENDOR_API int32_t TarvexSimSetLevels(int32_t productId, const uint8_t levels[6]);
// Plugs (1) or unplugs (0) the device; unplugging invalidates its open handles.
TARVEX_VENDOR_API int32_t TarvexSimSetPresent(int32_t productId, int32_t present);
// The device vanishes after that many further exchanges; -1 = never.
TARVEX_VENDOR_API int32_t TarvexSimFailAfter(int32_t productId, int32_t exchanges);
TARVEX_VENDOR_API int32_t TarvexSimReadMemory(int32_t productId, uint8_t out[512]);
TARVEX_VENDOR_API int32_t TarvexSimWriteMemory(int32_t productId, const uint8_t in[512]);
// From the first'th further exchange on (1: the next one), every every'th (0: that one
// only) misbehaves as kind says: 0 none (clears the fault), 1 an answer echoing the next
// address, 2 the other command, 3 the device's previous answer, 4 only the report id, 5 a
// write answered as done but not stored, 6 no answer (the exchange times out). The
// environment's TARVEX_SIM_FAULT sets the same from the start.
TARVEX_VENDOR_API int32_t TarvexSimSetFault(int32_t productId, int32_t kind, int32_t first,
                                            int32_t every);
// Exchanges so far; -1 for an unknown product id.
TARVEX_VENDOR_API int32_t TarvexSimExchangeCount(int32_t productId);
// Last value written to address 0x2000 since the device was last plugged in; -1 if none (or
// unknown product id).
TARVEX_VENDOR_API int32_t TarvexSimClaimByte(int32_t productId);
// Restarts so far; -1 for an unknown product id.
TARVEX_VENDOR_API int32_t TarvexSimRestartCount(int32_t productId);
}
