/*
 * Walks the image channel by channel and collects the offsets to compare, leaving out key bytes
 * past a channel's step count.
 */
#include "cli/verify.h"

#include "model/config_image_layout.h"

namespace tarvex::cli {

using namespace image_layout;

std::vector<int32_t> TransferredAddresses(const ConfigImage& image) {
    std::vector<int32_t> addresses;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        const int32_t block = c * BlockSize;
        // Two key bytes per step: a count of 3 lists block + 0 to block + 5.
        const int32_t keyBytes = 2 * modSettings::StepCount(image[block + StepsAt]);
        for (int32_t k = 0; k < keyBytes; ++k) {
            addresses.push_back(block + k);
        }
        for (int32_t k = 0; k < SettingBytes; ++k) {
            addresses.push_back(block + StepsAt + k);
        }
    }
    addresses.push_back(PowerOnDelayAt);
    addresses.push_back(MarkerAt);
    addresses.push_back(MarkerAt + 1);
    return addresses;
}

} // namespace tarvex::cli
