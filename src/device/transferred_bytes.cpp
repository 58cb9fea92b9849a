/*
 * Works out from an image's steps codes which addresses a transfer moves, as one run per channel
 * and pass, then counts the data pass or flattens it all into one list.
 */
#include "device/transferred_bytes.h"

#include "model/config_image_layout.h"

namespace tarvex {

using namespace image_layout;

int32_t TransferredBytes::KeyBytes() const {
    int32_t bytes = 0;
    for (const AddressRun& run : keys) {
        bytes += run.count;
    }
    return bytes;
}

std::vector<int32_t> TransferredBytes::InOrder() const {
    std::vector<int32_t> addresses;
    const auto add = [&](const AddressRun& run) {
        for (int32_t address = run.first; address < run.end(); ++address) {
            addresses.push_back(address);
        }
    };
    for (const AddressRun& run : settings) {
        add(run);
    }
    addresses.push_back(powerOnDelay);
    for (const AddressRun& run : keys) {
        add(run);
    }
    // The marker appears once, at the end; the clearing that a write does first is not listed.
    addresses.insert(addresses.end(), marker.begin(), marker.end());
    return addresses;
}

TransferredBytes TransferredBytesOf(const ConfigImage& image) {
    TransferredBytes bytes;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        const int32_t block = c * BlockSize;
        bytes.settings[c] = {block + StepsAt, SettingBytes};
        // Two bytes per step from the block's start: 3 steps give 6 bytes, no steps an empty run.
        bytes.keys[c] = {block, 2 * modSettings::StepCount(image[block + StepsAt])};
    }
    bytes.powerOnDelay = PowerOnDelayAt;
    bytes.marker = {MarkerAt, MarkerAt + 1};
    return bytes;
}

} // namespace tarvex
