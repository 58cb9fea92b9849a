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
// Exchanges so far; -1 for an unknown product id.
TARVEX_VENDOR_API int32_t TarvexSimExchangeCount(int32_t productId);
// Last value written to address 0x2000; -1 if none (or unknown product id).
TARVEX_VENDOR_API int32_t TarvexSimClaimByte(int32_t productId);
// Restarts so far; -1 for an unknown product id.
TARVEX_VENDOR_API int32_t TarvexSimRestartCount(int32_t productId);
}
