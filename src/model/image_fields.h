// The names of the image's bytes as the user knows them, for messages that point at one.
#pragma once

#include <cstdint>
#include <string>

namespace tarvex {

// "Channel 2 Hysteresis" for the address of that value in the image, as tarvexctl's show
// names it; "Spare byte 480" for a byte that holds no value.
std::string ImageFieldName(int32_t address);

} // namespace tarvex
