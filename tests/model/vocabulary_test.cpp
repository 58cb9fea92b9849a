/*
 * Checks the texts for the power-on delay, held in whole seconds, and the periodic interval, held
 * in tenths of a second; zero reads "Disabled" in both.
 */
#include "model/vocabulary.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

TEST(PowerOnDelayText, DisabledThenSeconds) {
    const struct {
        uint8_t seconds;
        const char* text;
    } cases[] = {{0, "Disabled"}, {1, "1 sec"}, {10, "10 sec"}, {MaxPowerOnDelay, "30 sec"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PowerOnDelayText(c.seconds), c.text) << int{c.seconds};
    }
}

// A writer that shows where the number came from: the windows' locale writes it.
std::string CommaSeconds(uint8_t tenths) {
    // 55 gives 55 / 10 = 5 and 55 % 10 = 5, so "5,5".
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

// A writer passed in replaces the number alone: "Disabled" and the " sec" ending are the same with
// and without it.
TEST(PeriodicIntervalText, DisabledThenTenthsWithOneDecimal) {
    const struct {
        uint8_t tenths;
        const char* withPoint;
        const char* withComma;
    } cases[] = {
        {0, "Disabled", "Disabled"},
        {1, "0.1 sec", "0,1 sec"},
        {10, "1.0 sec", "1,0 sec"},
        {55, "5.5 sec", "5,5 sec"},
        {MaxPeriodicInterval, "10.0 sec", "10,0 sec"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.tenths});
        EXPECT_EQ(PeriodicIntervalText(c.tenths), c.withPoint);
        EXPECT_EQ(PeriodicIntervalText(c.tenths, CommaSeconds), c.withComma);
    }
}

} // namespace
} // namespace tarvex
