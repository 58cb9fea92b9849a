/*
 * Checks the text ImageFieldName gives for addresses in the configuration image, with cases for
 * channel fields, spare bytes, the power-on delay and the write marker.
 */
#include "model/image_fields.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(ImageFieldName, NamesEveryKindOfAddress) {
    struct Case {
        int32_t address;
        const char* name;
    };
    // Channels lie 80 addresses apart. 80 + 63 is offset 63 of channel 2: odd, so a key, and of
    // step 63 / 2 + 1 = 32.
    const Case cases[] = {
        {0, "Channel 1 Step 1 modifiers"},
        {1, "Channel 1 Step 1 key"},
        {80 + 63, "Channel 2 Step 32 key"},
        {80 + 64, "Channel 2 Steps"},
        {160 + 65, "Channel 3 Directional, Preload and Key repeat"},
        {240 + 66, "Channel 4 Periodic keystrokes"},
        {320 + 67, "Channel 5 Hysteresis"},
        {400 + 68, "Channel 6 Outputs"},
        {400 + 69, "Channel 6 Joystick axis"},
        {400 + 70, "Spare byte 470"},
        {480, "Spare byte 480"},
        {508, "Power-on delay"},
        {510, "Write marker"},
        {511, "Write marker"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageFieldName(c.address), c.name) << c.address;
    }
}

} // namespace
} // namespace tarvex
