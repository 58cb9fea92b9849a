#include "device/transferred_bytes.h"
#include "model/config_image_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tarvex {
namespace {

using namespace image_layout;

ConfigImage WithStepsCodes(const std::array<uint8_t, ChannelCount>& codes, uint8_t fill = 0) {
    ConfigImage image{};
    image.fill(fill);
    for (int32_t c = 0; c < ChannelCount; ++c) {
        image[c * BlockSize + StepsAt] = codes[c];
    }
    return image;
}

// Each channel's settings, the power-on delay, each channel's key pairs, the marker: the
// order in which the read learns the steps codes before it needs them.
TEST(TransferredBytes, AreTheSettingsThenTheDelayThenTheKeysThenTheMarker) {
    // 0, 2, 4, 8, 16, 2 (directional) steps.
    const TransferredBytes bytes = TransferredBytesOf(WithStepsCodes({0, 1, 2, 3, 4, 6}));
    std::vector<int32_t> expected;
    for (int32_t c = 0; c < ChannelCount; ++c) {
        for (int32_t k = 0; k < SettingBytes; ++k) {
            expected.push_back(c * BlockSize + StepsAt + k);
        }
    }
    expected.push_back(PowerOnDelayAt);
    const int32_t keyBytes[] = {0, 4, 8, 16, 32, 4};
    for (int32_t c = 0; c < ChannelCount; ++c) {
        for (int32_t k = 0; k < keyBytes[c]; ++k) {
            expected.push_back(c * BlockSize + k);
        }
    }
    expected.push_back(MarkerAt);
    expected.push_back(MarkerAt + 1);
    EXPECT_EQ(bytes.InOrder(), expected);
    EXPECT_EQ(bytes.KeyBytes(), 64);
    EXPECT_EQ(bytes.keys[4], (AddressRun{320, 32}));
    EXPECT_EQ(bytes.settings[5], (AddressRun{464, 6}));
}

TEST(TransferredBytes, AStepsCodeAboveSixMovesNoKeys) {
    const TransferredBytes bytes = TransferredBytesOf(WithStepsCodes({5, 5, 9, 5, 7, 255}));
    EXPECT_EQ(bytes.KeyBytes(), 3 * 64);
    for (const int32_t c : {2, 4, 5}) {
        EXPECT_EQ(bytes.keys[c].count, 0) << c;
    }
}

// A read asks before its configuration pass, on a blank image, and again after it.
TEST(TransferredBytes, OnlyTheDataPassDependsOnTheImageAndOnlyOnItsStepsCodes) {
    const TransferredBytes blank = TransferredBytesOf(ConfigImage{});
    const TransferredBytes full = TransferredBytesOf(WithStepsCodes({5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(blank.settings, full.settings);
    EXPECT_EQ(blank.powerOnDelay, full.powerOnDelay);
    EXPECT_EQ(blank.marker, full.marker);
    EXPECT_EQ(blank.KeyBytes(), 0);
    EXPECT_EQ(TransferredBytesOf(WithStepsCodes({5, 5, 5, 5, 5, 5}, 0xA5)).InOrder(),
              full.InOrder());
}

// With every key slot in use every byte is moved once but the spare ones: each channel's
// block up to its joystick axis, the delay and the marker.
TEST(TransferredBytes, MoveEachByteOnceAndNoSpareOne) {
    std::vector<int32_t> addresses =
        TransferredBytesOf(WithStepsCodes({5, 5, 5, 5, 5, 5})).InOrder();
    ASSERT_EQ(addresses.size(), 423u);
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
    for (const int32_t address : addresses) {
        const bool inBlock =
            address < ChannelCount * BlockSize && address % BlockSize < StepsAt + SettingBytes;
        EXPECT_TRUE(inBlock || address == PowerOnDelayAt || address == MarkerAt ||
                    address == MarkerAt + 1)
            << address;
    }
}

} // namespace
} // namespace tarvex
