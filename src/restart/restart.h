// What the restart tool asks of the platform.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvex::restart {

// Restarts every present USB device whose first hardware id contains fragment (see
// HardwareIdMatches), and returns how many were restarted. Failures are passed over.
int32_t RestartMatchingDevices(std::string_view fragment);

} // namespace tarvex::restart
