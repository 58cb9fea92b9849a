// Which bytes a write moves to the device, so that they can be read back and compared.
#pragma once

#include "model/modSettings.h"

#include <cstdint>
#include <vector>

namespace tarvex::cli {

// The addresses a write transfers for image, ascending: each channel's parameters and the
// key pairs of its steps code in the image, the power-on delay and the marker.
std::vector<int32_t> TransferredAddresses(const ConfigImage& image);

} // namespace tarvex::cli
