/*
 * Checks the rules modSettings keeps on channel records: restoring the defaults, decoding step and
 * output codes, finding a joystick axis already in use, and deciding whether two records are
 * equal. The defaults test scrambles an observed model and compares a snapshot of its whole state;
 * the others work on plain models, records or codes. StepCount and SettingsEqual belong together,
 * as the step code decides how many key slots the comparison looks at.
 */
#include "observed_model.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace tarvex {
namespace {

// Every field away from its default, so that a default left unwritten shows.
ChannelSettings Scrambled() {
    ChannelSettings s{};
    s.Steps = 5;
    s.Hysteresis = 2;
    s.Keys.fill(0x11);
    s.KeyOperators.fill(7);
    s.KeyRepeat = 1;
    s.PeriodicInterval = 55;
    s.Preload = 0;
    s.OutputMode = 3;
    s.JoystickAxis = 0x46;
    return s;
}

// The model starts with scrambled channels and a delay of 17, so the snapshot matches only if the
// call wrote the defaults and brought the observed values in line with them.
TEST(SetDefaultSettings, WritesDefaultsAndNotifiesButLeavesConfigChanged) {
    // Both starting values are needed: with just one, a call that always set or always cleared
    // ConfigChanged could pass.
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "ConfigChanged true" : "ConfigChanged false");
        ObservedModel m;
        m.Model.Channels.fill(Scrambled());
        m.Model.PowerOnDelay = 17;
        m.Model.ConfigChanged = changed;

        m.Model.SetDefaultSettings();

        ObservedState expected{};
        for (int c = 0; c < ChannelCount; ++c) {
            expected.Channels[c] = ExpectedDefaults(c);
        }
        expected.Threshold.fill(ThresholdOf(1));
        expected.PowerOnDelay = 0;
        expected.MenuTick = 0;
        // Expected as it was before the call, because restoring defaults does not touch this flag.
        expected.ConfigChanged = changed;
        EXPECT_TRUE(SameState(expected, Snapshot(m)));
    }
}

// Uses a bare modSettings with nothing attached, so the call must cope with having nobody to
// notify.
TEST(SetDefaultSettings, RunsWithoutListeners) {
    modSettings model;
    model.Channels[2] = Scrambled();
    model.SetDefaultSettings();
    EXPECT_TRUE(SameRecord(ExpectedDefaults(2), model.Channels[2]));
}

TEST(StepCount, EveryCode) {
    // Codes 1 to 5 give 2 to the power of the code, up to 32. Code 6 breaks the row and gives 2
    // again; code 0 and everything from 7 up give 0.
    constexpr std::array<int, 7> counts{0, 2, 4, 8, 16, 32, 2};
    for (int code = 0; code < 256; ++code) {
        const int expected = code < 7 ? counts[code] : 0;
        EXPECT_EQ(modSettings::StepCount(static_cast<uint8_t>(code)), expected) << "code " << code;
    }
}

// Channel 1 drives Rx, channel 2 both outputs on Z, channel 3 holds Ry without joystick
// output, channel 4 drives Rx as well.
TEST(JoystickAxisTaken, OnlyByAnotherChannelWithJoystickOutput) {
    // The defaults come first, so the channels not set below have known axes and modes; the case
    // for 0x35 depends on that.
    modSettings model;
    model.SetDefaultSettings();
    model.Channels[0].OutputMode = JoystickOutput;
    model.Channels[0].JoystickAxis = 0x33;
    model.Channels[1].OutputMode = KeyboardAndJoystickOutput;
    model.Channels[1].JoystickAxis = 0x32;
    model.Channels[2].OutputMode = KeyboardOutput;
    model.Channels[2].JoystickAxis = 0x34;
    model.Channels[3].OutputMode = JoystickOutput;
    model.Channels[3].JoystickAxis = 0x33;
    // The channel is the one asking, counted from 0, and its own use of the axis is left out.
    // Asking for 0x33 as channel 0 therefore finds index 3, while 0x32 as channel 1 finds nobody
    // else.
    const struct {
        uint8_t axis;
        int32_t channel;
        bool taken;
    } cases[] = {
        {0x33, 0, true},  // by channel 4
        {0x33, 3, true},  // by channel 1
        {0x33, 5, true},  // by both
        {0x32, 1, false}, // its own
        {0x32, 0, true},  // both outputs drive the joystick
        {0x34, 0, false}, // channel 3's, keyboard only
        {0x35, 0, false}, // channel 6's default, with keyboard output only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model.JoystickAxisTaken(c.axis, c.channel), c.taken)
            << "axis " << int{c.axis} << " for channel " << c.channel + 1;
    }
}

// The codes are the image's, so they are spelled out here rather than taken by name.
TEST(OutputMode, KeyboardAndJoystickEnabledAndTheCodeOfEachPair) {
    struct Case {
        uint8_t mode;
        bool keyboard;
        bool joystick;
    };
    constexpr Case cases[] = {{0, true, false}, {1, false, true},  {2, false, false},
                              {3, true, true},  {4, false, false}, {255, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("OutputMode " + std::to_string(c.mode));
        EXPECT_EQ(modSettings::KeyboardEnabled(c.mode), c.keyboard);
        EXPECT_EQ(modSettings::JoystickEnabled(c.mode), c.joystick);
        // Codes 2, 4 and 255 all switch both outputs off, and OutputModeOf can return just one
        // code for that pair, so the way back is checked for codes in range only.
        if (c.mode <= MaxOutputMode) {
            EXPECT_EQ(modSettings::OutputModeOf(c.keyboard, c.joystick), c.mode);
        }
    }
}

// The change is a plain function pointer, so the lambdas in the table cannot capture anything. The
// name also becomes the test's name and must be unique, made of letters and digits.
struct EqualCase {
    const char* name;
    uint8_t steps;
    void (*change)(ChannelSettings&);
    bool equal;
};

void PrintTo(const EqualCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsEqualTest : public testing::TestWithParam<EqualCase> {};

TEST_P(SettingsEqualTest, ComparesTheFieldsThatMatter) {
    ChannelSettings a = ExpectedDefaults(1);
    // Keys start at 4, so clearing one is a real change. Operators repeat 0 to 7, so slots 0, 8,
    // 16 and 24 already hold 0 and clearing them would test nothing; the cases use slots 1, 2 and
    // 31.
    for (int i = 0; i < StepSlots; ++i) {
        a.Keys[i] = static_cast<uint8_t>(4 + i);
        a.KeyOperators[i] = static_cast<uint8_t>(i % 8);
    }
    a.Steps = GetParam().steps;
    // Copied after Steps is set, so the two records differ by the case's change alone.
    ChannelSettings b = a;
    GetParam().change(b);

    EXPECT_EQ(modSettings::SettingsEqual(a, b), GetParam().equal);
    // Asked both ways round, since the answer must not depend on which record comes first.
    EXPECT_EQ(modSettings::SettingsEqual(b, a), GetParam().equal);
}

// The key and operator cases sit on both sides of the last slot in use: code 1 uses 2 slots, so
// slot 1 counts and slot 2 does not; code 4 uses 16, so slot 15 counts and slot 16 does not. Codes
// 0 and 7 use none, and even key 0 is ignored. The remaining fields count whatever the step code,
// and their new values must differ from channel 2's defaults.
INSTANTIATE_TEST_SUITE_P(
    FieldChanges, SettingsEqualTest,
    testing::Values(
        EqualCase{"Identical", 3, [](ChannelSettings&) {}, true},
        EqualCase{"Steps1Key5", 1, [](ChannelSettings& s) { s.Keys[5] = 0; }, true},
        EqualCase{"Steps3Key5", 3, [](ChannelSettings& s) { s.Keys[5] = 0; }, false},
        EqualCase{"Steps1Key1", 1, [](ChannelSettings& s) { s.Keys[1] = 0; }, false},
        EqualCase{"Steps1Key2", 1, [](ChannelSettings& s) { s.Keys[2] = 0; }, true},
        EqualCase{"Steps1Operator1", 1, [](ChannelSettings& s) { s.KeyOperators[1] = 0; }, false},
        EqualCase{"Steps1Operator2", 1, [](ChannelSettings& s) { s.KeyOperators[2] = 0; }, true},
        EqualCase{"Steps4Key15", 4, [](ChannelSettings& s) { s.Keys[15] = 0; }, false},
        EqualCase{"Steps4Key16", 4, [](ChannelSettings& s) { s.Keys[16] = 0; }, true},
        EqualCase{"Steps5Key31", 5, [](ChannelSettings& s) { s.Keys[31] = 0; }, false},
        EqualCase{"Steps5Operator31", 5, [](ChannelSettings& s) { s.KeyOperators[31] = 0; }, false},
        EqualCase{"DirectionalKey1", 6, [](ChannelSettings& s) { s.Keys[1] = 0; }, false},
        EqualCase{"DirectionalKey2", 6, [](ChannelSettings& s) { s.Keys[2] = 0; }, true},
        EqualCase{"Steps0Key0", 0, [](ChannelSettings& s) { s.Keys[0] = 0; }, true},
        EqualCase{"Steps7Key0", 7, [](ChannelSettings& s) { s.Keys[0] = 0; }, true},
        EqualCase{"Steps", 3, [](ChannelSettings& s) { s.Steps = 4; }, false},
        EqualCase{"Hysteresis", 3, [](ChannelSettings& s) { s.Hysteresis = 2; }, false},
        EqualCase{"KeyRepeat", 3, [](ChannelSettings& s) { s.KeyRepeat = 1; }, false},
        EqualCase{"PeriodicInterval", 3, [](ChannelSettings& s) { s.PeriodicInterval = 100; },
                  false},
        EqualCase{"Preload", 3, [](ChannelSettings& s) { s.Preload = 0; }, false},
        EqualCase{"OutputMode", 3, [](ChannelSettings& s) { s.OutputMode = 1; }, false},
        EqualCase{"JoystickAxis", 3, [](ChannelSettings& s) { s.JoystickAxis = 0x40; }, false}),
    [](const testing::TestParamInfo<EqualCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvex
