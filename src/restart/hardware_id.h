// A device's hardware ids as the restart tool sees them: the list of zero-terminated strings
// the system reports for the device, in a buffer of fixed size, and the one rule that says
// whether the device is to be restarted.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvex::restart {

inline constexpr std::size_t HardwareIdBufferSize = 300;
using HardwareIdBuffer = std::array<char, HardwareIdBufferSize>;

// The ids as one list, each zero-terminated and the list closed by one more zero; none when
// that does not fit the buffer, as the system refuses to hand over a list too long for it.
std::optional<HardwareIdBuffer> PackHardwareIds(std::span<const std::string> ids);

// Whether the device with these ids is to be restarted: its first id, with A-Z lowered, holds
// the fragment as given and names no interface of a composite device.
bool HardwareIdMatches(const HardwareIdBuffer& ids, std::string_view fragment);

} // namespace tarvex::restart
