/*
 * Checks both directions of the translation between a settings model and its binary configuration
 * image. The build tests set up a model, call BuildConfigImage and compare the result with bytes
 * laid out by hand; the load tests alter such an image, call LoadConfigImage and compare the
 * observed state, which takes in the live thresholds and the menu tick as well as the records. A
 * load is expected to be all or nothing: an out-of-range byte gives false and leaves that state as
 * it was. Expected values mostly start from the defaults and then get just the differences, so a
 * side effect that a test does not name makes it fail.
 */
#include "observed_model.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace tarvex {
namespace {

// Collects every differing offset before it reports, so one run shows the whole pattern of a
// layout error and not just its first byte. The loop runs over the size of expected, and both
// arguments have the same fixed-size type.
testing::AssertionResult SameImage(const ConfigImage& expected, const ConfigImage& actual) {
    std::string diff;
    for (std::size_t n = 0; n < expected.size(); ++n) {
        if (expected[n] != actual[n]) {
            diff += "\noffset " + std::to_string(n) + ": expected " + std::to_string(expected[n]) +
                    ", actual " + std::to_string(actual[n]);
        }
    }
    if (diff.empty()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << diff;
}

// The state a model shows after loading the defaults image.
ObservedState DefaultState(bool configChanged) {
    // Value initialisation zeroes the state, which is how PowerOnDelay gets its default of 0
    // without a line of its own.
    ObservedState state{};
    for (int c = 0; c < ChannelCount; ++c) {
        state.Channels[c] = ExpectedDefaults(c);
    }
    // Hysteresis code 1 is the default, so each channel's threshold is 8 + 4 * 1 = 12.
    state.Threshold.fill(ThresholdOf(1));
    state.MenuTick = 0;
    state.ConfigChanged = configChanged;
    return state;
}

// Fills all the slots, including those beyond the channel's step count, so a test can tell which
// slots are carried over. Operators run 1 to 7 and repeat, so none is 0 and a dropped one differs
// from an empty slot. Keys count up from first, which has to stay at or below 255 - 31 to avoid
// wrapping in a byte.
void FillKeys(ChannelSettings& s, uint8_t first) {
    for (int i = 0; i < StepSlots; ++i) {
        s.Keys[i] = static_cast<uint8_t>(first + i);
        s.KeyOperators[i] = static_cast<uint8_t>(1 + i % 7);
    }
}

TEST(BuildConfigImage, DefaultsImageByteForByte) {
    ObservedModel m;
    m.Model.SetDefaultSettings();
    ConfigImage img;
    // The filler makes any byte that BuildConfigImage leaves unwritten show up as 170, the spare
    // bytes included. With a zeroed buffer such a gap would go unnoticed.
    img.fill(0xAA);
    m.Model.BuildConfigImage(img);
    EXPECT_TRUE(SameImage(DefaultImage(), img));
}

TEST(BuildConfigImage, FlagsByte) {
    struct Case {
        uint8_t steps;
        uint8_t keyRepeat;
        uint8_t preload;
        // Bit 0 (value 1) goes with Steps 6, bit 1 (value 2) with key repeat and bit 2 (value 4)
        // with preload. So {6, 1, 1} gives 1 + 2 + 4 = 7, while {0, 0, 0} gives 4 because of the
        // forced preload.
        uint8_t flags;
    };
    // Steps 0 forces preload on, in the record as well as in the image.
    constexpr Case cases[] = {{6, 0, 1, 5}, {6, 1, 1, 7}, {6, 0, 0, 1}, {6, 1, 0, 3},
                              {3, 1, 0, 2}, {3, 1, 1, 6}, {0, 0, 0, 4}, {0, 1, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Steps " + std::to_string(c.steps) + ", KeyRepeat " +
                     std::to_string(c.keyRepeat) + ", Preload " + std::to_string(c.preload));
        modSettings model;
        model.SetDefaultSettings();
        model.Channels[4].Steps = c.steps;
        model.Channels[4].KeyRepeat = c.keyRepeat;
        model.Channels[4].Preload = c.preload;
        ConfigImage img{};
        model.BuildConfigImage(img);
        EXPECT_EQ(img[image::At(4, image::Flags)], c.flags);
        EXPECT_EQ(img[image::At(4, image::Steps)], c.steps);
        // Building has a side effect on the model: with Steps 0 the record's own Preload turns to
        // 1. With other step codes it has to stay as it was set.
        EXPECT_EQ(model.Channels[4].Preload, c.steps == 0 ? 1 : c.preload);
    }
}

// Separates the two effects of Steps 0. The record's Preload is still forced to 1, but with
// joystick output alone the flags byte goes out as 0, so the forced bit does not reach the image.
TEST(BuildConfigImage, SteplessChannelWithoutKeyboardStillGetsPreload) {
    modSettings model;
    model.SetDefaultSettings();
    model.Channels[1].Steps = 0;
    model.Channels[1].Preload = 0;
    model.Channels[1].OutputMode = 1;
    ConfigImage img{};
    model.BuildConfigImage(img);
    EXPECT_EQ(model.Channels[1].Preload, 1);
    EXPECT_EQ(img[image::At(1, image::Flags)], 0);
}

// A channel without keyboard output: its keystroke parameters go out as 0 but its keys and
// axis do; loaded back, it gets the keyboard defaults while the live display keeps the
// hysteresis code of the image.
class NoKeyboardChannel : public testing::TestWithParam<int> {};

TEST_P(NoKeyboardChannel, BuildsAndLoadsBack) {
    const auto mode = static_cast<uint8_t>(GetParam());
    ObservedModel source;
    source.Model.SetDefaultSettings();
    ChannelSettings& ch = source.Model.Channels[3];
    // Step code 4 stands for 16 keys, which is why the expected image below takes the first 16 of
    // the 32 filled slots and leaves the others at 0.
    ch.Steps = 4;
    ch.Hysteresis = 2;
    ch.PeriodicInterval = 50;
    ch.KeyRepeat = 1;
    ch.Preload = 0;
    ch.OutputMode = mode;
    ch.JoystickAxis = 0x38;
    FillKeys(ch, 10);
    ConfigImage img{};
    source.Model.BuildConfigImage(img);

    // Starting from the default image also proves that the other five channels and the tail of the
    // image are untouched by channel 3's settings.
    ConfigImage expected = DefaultImage();
    // These four are the keystroke parameters. The source holds non-zero values for steps,
    // interval and hysteresis and has key repeat on, so a 0 here can only come from the output
    // mode.
    expected[image::At(3, image::Steps)] = 0;
    expected[image::At(3, image::Flags)] = 0;
    expected[image::At(3, image::PeriodicInterval)] = 0;
    expected[image::At(3, image::Hysteresis)] = 0;
    expected[image::At(3, image::OutputMode)] = mode;
    expected[image::At(3, image::JoystickAxis)] = 0x38;
    for (int i = 0; i < 16; ++i) {
        expected[image::Modifier(3, i)] = ch.KeyOperators[i];
        expected[image::Key(3, i)] = ch.Keys[i];
    }
    ASSERT_TRUE(SameImage(expected, img));

    ObservedModel target;
    // Defaults are loaded first, so the checks below compare against a known record. The 16 keys
    // in the image are not expected to arrive, since its step code of 0 means no key pairs.
    target.Model.SetDefaultSettings();
    ASSERT_TRUE(target.Model.LoadConfigImage(img));
    ObservedState want = DefaultState(false);
    want.Channels[3].OutputMode = mode;
    want.Channels[3].JoystickAxis = 0x38;
    // The record gets hysteresis 1 but the threshold follows the image's code 0, so it is 8 and
    // not 12. The two are deliberately out of step here.
    want.Threshold[3] = ThresholdOf(0);
    EXPECT_TRUE(SameState(want, Snapshot(target)));
}

// Codes 1 and 2 are the valid ones without keyboard output: joystick alone, and neither. The last
// argument names each instance, such as OutputMode1; GoogleTest needs these names to be unique and
// free of punctuation.
INSTANTIATE_TEST_SUITE_P(JoystickOrNeither, NoKeyboardChannel, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return "OutputMode" + std::to_string(info.param);
                         });

TEST(LoadConfigImage, KeyboardWithoutStepsIsSwitchedOff) {
    struct Case {
        uint8_t steps;
        uint8_t mode;
        // The mode expected after loading. With Steps 0 the keyboard part is dropped and the
        // joystick part kept: 0 (keyboard) becomes 2 (neither) and 3 (both) becomes 1 (joystick).
        // Modes without a keyboard, and any mode with steps, stay the same.
        uint8_t loadedMode;
    };
    constexpr Case cases[] = {{0, 0, 2}, {0, 3, 1}, {0, 1, 1}, {0, 2, 2}, {2, 0, 0}, {2, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Steps " + std::to_string(c.steps) + ", OutputMode " + std::to_string(c.mode));
        ConfigImage img = DefaultImage();
        img[image::At(1, image::Steps)] = c.steps;
        // Key repeat on and preload off, both the opposite of the defaults, so it shows whether
        // the flags were taken over or replaced by defaults.
        img[image::At(1, image::Flags)] = 2;
        img[image::At(1, image::PeriodicInterval)] = 40;
        img[image::At(1, image::Hysteresis)] = 2;
        img[image::At(1, image::OutputMode)] = c.mode;
        img[image::Modifier(1, 0)] = 1;
        img[image::Key(1, 0)] = 4;

        ObservedModel m;
        m.Model.SetDefaultSettings();
        ASSERT_TRUE(m.Model.LoadConfigImage(img));

        ObservedState want = DefaultState(false);
        ChannelSettings& ch = want.Channels[1];
        ch.OutputMode = c.loadedMode;
        // With Steps 0 the record is expected to keep the keyboard defaults, although the image
        // carries an interval, a hysteresis, a flag and a key pair. With step code 2 they all have
        // to arrive.
        if (c.steps != 0) {
            ch.Steps = c.steps;
            ch.Hysteresis = 2;
            ch.PeriodicInterval = 40;
            ch.KeyRepeat = 1;
            ch.Preload = 0;
            ch.KeyOperators[0] = 1;
            ch.Keys[0] = 4;
        }
        // Holds for all the cases: the threshold uses the image's code 2, giving 16, even where
        // the record falls back to hysteresis 1.
        want.Threshold[1] = ThresholdOf(2);
        EXPECT_TRUE(SameState(want, Snapshot(m)));
    }
}

TEST(LoadConfigImage, ReadsOnlyTheDefinedBytes) {
    ConfigImage img = DefaultImage();
    for (int c = 0; c < ChannelCount; ++c) {
        // Key pairs beyond the step count, the flag bits other than key repeat and preload,
        // and the spare bytes.
        for (int i = 8; i < StepSlots; ++i) {
            img[image::Modifier(c, i)] = 0xFF;
            img[image::Key(c, i)] = 0xFF;
        }
        // Gives 0xFD: every bit set but key repeat. Preload keeps its default of 1, and bit 0 is
        // set although the step code is not 6, which must have no effect.
        img[image::At(c, image::Flags)] = 0xF9 | 4;
        // Offsets 70 to 79 follow the last field of a block, JoystickAxis at 69.
        for (int n = 70; n < image::BlockSize; ++n) {
            img[image::At(c, n)] = 0xFF;
        }
    }
    // The six blocks end at 6 * 80 = 480. Of the 32 bytes after them just the delay byte at 508
    // has a meaning, and it keeps its default of 0.
    for (int n = 480; n < 512; ++n) {
        if (n != image::PowerOnDelay) {
            img[n] = 0xFF;
        }
    }
    // Slot 7 is the last one in use with 8 keys. Writing it shows that the load stops neither one
    // slot early nor one late.
    img[image::Modifier(2, 7)] = 6;
    img[image::Key(2, 7)] = 231;

    // No defaults are loaded first, so the thresholds are still 0 and the menu tick -1. The load
    // alone has to bring them to 12 and 0.
    ObservedModel m;
    ASSERT_TRUE(m.Model.LoadConfigImage(img));
    ObservedState want = DefaultState(false);
    want.Channels[2].KeyOperators[7] = 6;
    want.Channels[2].Keys[7] = 231;
    EXPECT_TRUE(SameState(want, Snapshot(m)));
}

// The flag bit for directional use is set wrongly on purpose in both blocks: clear beside step
// code 6, set beside step code 1. Both codes stand for two keys, so a loader that trusted the flag
// could mix them up.
TEST(LoadConfigImage, DirectionalComesFromTheStepsCodeAlone) {
    ConfigImage img = DefaultImage();
    img[image::At(0, image::Steps)] = 6;
    img[image::At(0, image::Flags)] = 4;
    img[image::At(1, image::Steps)] = 1;
    img[image::At(1, image::Flags)] = 5;
    modSettings model;
    ASSERT_TRUE(model.LoadConfigImage(img));
    EXPECT_EQ(model.Channels[0].Steps, 6);
    EXPECT_EQ(model.Channels[1].Steps, 1);
}

// One byte value and whether a load must accept it. The field doubles as a selector: block offsets
// stay below 80, so the device-wide offset 508 cannot be mistaken for one of them.
struct BoundaryCase {
    const char* name;
    int field; // offset in a channel block, or image::PowerOnDelay
    uint8_t value;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BoundaryCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BoundaryCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadBoundary : public testing::TestWithParam<BoundaryCase> {};

TEST_P(LoadBoundary, AcceptsUpToTheLimitOnly) {
    const BoundaryCase& bc = GetParam();
    const bool perChannel = bc.field != image::PowerOnDelay;
    // A channel field is tried in each block in turn, since a range check could be missing for one
    // channel alone. The delay exists once, so its loop runs once.
    for (int c = 0; c < (perChannel ? ChannelCount : 1); ++c) {
        SCOPED_TRACE(perChannel ? "channel " + std::to_string(c) : "device-wide");
        ConfigImage img = DefaultImage();
        // A channel field needs its block's base added, so Hysteresis in channel 2 is 2 * 80 + 67
        // = 227. The delay offset is absolute already.
        img[perChannel ? image::At(c, bc.field) : bc.field] = bc.value;

        ObservedModel m;
        m.Model.SetDefaultSettings();
        // Taken after the defaults are set, so a rejected load is compared with a state in which
        // thresholds and tick have real values.
        const ObservedState before = Snapshot(m);
        ASSERT_EQ(m.Model.LoadConfigImage(img), bc.accepted);
        if (!bc.accepted) {
            EXPECT_TRUE(SameState(before, Snapshot(m)));
            continue;
        }
        ObservedState want = DefaultState(false);
        switch (bc.field) {
        case image::Steps:
            want.Channels[c].Steps = bc.value;
            break;
        case image::PeriodicInterval:
            want.Channels[c].PeriodicInterval = bc.value;
            break;
        case image::Hysteresis:
            want.Channels[c].Hysteresis = bc.value;
            // Hysteresis and the delay each have a second effect outside the record: the live
            // threshold here and the menu tick below.
            want.Threshold[c] = ThresholdOf(bc.value);
            break;
        case image::OutputMode:
            want.Channels[c].OutputMode = bc.value;
            break;
        case image::PowerOnDelay:
            want.PowerOnDelay = bc.value;
            want.MenuTick = bc.value;
            break;
        default:
            // Stops a field added to the value list without an expectation here from being
            // compared with plain defaults.
            FAIL() << "no expectation for field " << bc.field;
        }
        EXPECT_TRUE(SameState(want, Snapshot(m)));
    }
}

// Each field gets its highest accepted value, the next one up, and 255. The last would slip
// through a check that treated the byte as signed, where it reads as -1.
INSTANTIATE_TEST_SUITE_P(
    RangeLimits, LoadBoundary,
    testing::Values(BoundaryCase{"Steps6", image::Steps, 6, true},
                    BoundaryCase{"Steps7", image::Steps, 7, false},
                    BoundaryCase{"Steps255", image::Steps, 255, false},
                    BoundaryCase{"PeriodicInterval100", image::PeriodicInterval, 100, true},
                    BoundaryCase{"PeriodicInterval101", image::PeriodicInterval, 101, false},
                    BoundaryCase{"PeriodicInterval255", image::PeriodicInterval, 255, false},
                    BoundaryCase{"Hysteresis2", image::Hysteresis, 2, true},
                    BoundaryCase{"Hysteresis3", image::Hysteresis, 3, false},
                    BoundaryCase{"Hysteresis255", image::Hysteresis, 255, false},
                    BoundaryCase{"OutputMode3", image::OutputMode, 3, true},
                    BoundaryCase{"OutputMode4", image::OutputMode, 4, false},
                    BoundaryCase{"OutputMode255", image::OutputMode, 255, false},
                    BoundaryCase{"PowerOnDelay30", image::PowerOnDelay, 30, true},
                    BoundaryCase{"PowerOnDelay31", image::PowerOnDelay, 31, false},
                    BoundaryCase{"PowerOnDelay255", image::PowerOnDelay, 255, false}),
    [](const testing::TestParamInfo<BoundaryCase>& info) { return std::string(info.param.name); });

// A valid image unlike the defaults in every channel, so that any part of it that reached the
// model would show.
ConfigImage BusyImage() {
    ConfigImage img{};
    for (int c = 0; c < ChannelCount; ++c) {
        for (int i = 0; i < StepSlots; ++i) {
            // Step code 5 below stands for 32 keys, so all the pairs count. Modifiers cover 0 to
            // 7, and keys reach 4 + 5 + 31 = 40 at most.
            img[image::Modifier(c, i)] = static_cast<uint8_t>(i % 8);
            img[image::Key(c, i)] = static_cast<uint8_t>(4 + c + i);
        }
        img[image::At(c, image::Steps)] = 5;
        img[image::At(c, image::Flags)] = 2;
        // Gives 90 to 95, which stays within the accepted limit of 100 while differing per
        // channel.
        img[image::At(c, image::PeriodicInterval)] = static_cast<uint8_t>(90 + c);
        img[image::At(c, image::Hysteresis)] = 2;
        img[image::At(c, image::OutputMode)] = 3;
        img[image::At(c, image::JoystickAxis)] = static_cast<uint8_t>(0x40 + c);
    }
    img[image::PowerOnDelay] = 25;
    return img;
}

class RejectedLoad : public testing::Test {
protected:
    // A model that is neither at its defaults nor in step with its live thresholds: channel 2
    // has no keyboard output and its record holds hysteresis 1 while the display uses code 0.
    void SetUp() override {
        // The state is reached through a load because that is how record and threshold come apart
        // in channel 2. A failed ASSERT here keeps the test body from running.
        ConfigImage img = DefaultImage();
        img[image::At(0, image::Steps)] = 6;
        img[image::At(0, image::Flags)] = 7;
        img[image::At(0, image::Hysteresis)] = 0;
        img[image::Modifier(0, 1)] = 2;
        img[image::Key(0, 1)] = 82;
        img[image::At(2, image::Steps)] = 0;
        img[image::At(2, image::Hysteresis)] = 0;
        img[image::At(2, image::OutputMode)] = 1;
        img[image::At(4, image::Steps)] = 1;
        img[image::At(4, image::Hysteresis)] = 2;
        img[image::At(4, image::PeriodicInterval)] = 100;
        img[image::At(4, image::JoystickAxis)] = 0xFF;
        img[image::PowerOnDelay] = 12;
        ASSERT_TRUE(m.Model.LoadConfigImage(img));
        // Set after the load so that a rejected load which cleared the flag would be noticed;
        // false is what a fresh model shows.
        m.Model.ConfigChanged = true;
        ASSERT_EQ(m.Threshold[2], ThresholdOf(0));
        ASSERT_EQ(m.Model.Channels[2].Hysteresis, 1);
    }

    ObservedModel m;
};

TEST_F(RejectedLoad, LeavesModelThresholdsAndMenuAsTheyWere) {
    struct Case {
        const char* name;
        int offset;
        uint8_t value;
    };
    // The bad byte sits in the first, a middle and the last block, and in the delay byte behind
    // them all. A loader that stored each block as soon as it had checked it would pass the first
    // cases but leave channels 0 to 4 changed in those for block 5.
    const Case cases[] = {
        {"first block, Steps", image::At(0, image::Steps), 7},
        {"first block, Hysteresis", image::At(0, image::Hysteresis), 3},
        {"middle block, OutputMode", image::At(2, image::OutputMode), 4},
        {"last block, Steps", image::At(5, image::Steps), 7},
        {"last block, PeriodicInterval", image::At(5, image::PeriodicInterval), 101},
        {"last block, Hysteresis", image::At(5, image::Hysteresis), 3},
        {"last block, OutputMode", image::At(5, image::OutputMode), 4},
        {"PowerOnDelay", image::PowerOnDelay, 31},
    };

    // The control load proves that the busy image is valid by itself and gives a visibly different
    // state. Otherwise the rejections below could have another cause, or a partial load could go
    // unseen.
    ObservedModel control;
    ASSERT_TRUE(control.Model.LoadConfigImage(BusyImage()));
    // Taken once for all the cases: the model is not reset between them, so damage done by one
    // case also shows in those after it.
    const ObservedState before = Snapshot(m);
    ASSERT_FALSE(SameState(before, Snapshot(control)));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigImage img = BusyImage();
        img[c.offset] = c.value;
        EXPECT_FALSE(m.Model.LoadConfigImage(img));
        EXPECT_TRUE(SameState(before, Snapshot(m)));
    }
}

TEST(ConfigImage, RoundTripKeepsKeyboardChannels) {
    ObservedModel source;
    source.Model.SetDefaultSettings();
    struct Setup {
        uint8_t steps;
        uint8_t hysteresis;
        uint8_t keyRepeat;
        uint8_t periodic;
        uint8_t preload;
        uint8_t mode;
        uint8_t axis;
    };
    // Covers each valid step code other than 0 once, with keyboard output on in all the rows.
    // Channels without steps or keyboard are left out because they do not come back as they went
    // in.
    constexpr Setup setups[ChannelCount] = {{1, 0, 1, 0, 0, 0, 0x46},  {2, 2, 0, 100, 1, 3, 0x30},
                                            {3, 1, 1, 1, 1, 0, 0xFF},  {4, 0, 0, 55, 0, 3, 0x00},
                                            {5, 2, 1, 99, 1, 0, 0x41}, {6, 1, 1, 0, 0, 3, 0x35}};
    for (int c = 0; c < ChannelCount; ++c) {
        ChannelSettings& ch = source.Model.Channels[c];
        ch.Steps = setups[c].steps;
        ch.Hysteresis = setups[c].hysteresis;
        ch.KeyRepeat = setups[c].keyRepeat;
        ch.PeriodicInterval = setups[c].periodic;
        ch.Preload = setups[c].preload;
        ch.OutputMode = setups[c].mode;
        ch.JoystickAxis = setups[c].axis;
        // First keys are 4, 24 and so on up to 104, so a slot holds a different key in each
        // channel and swapped blocks would show. The highest key is 104 + 31 = 135.
        FillKeys(ch, static_cast<uint8_t>(4 + 20 * c));
    }
    source.Model.PowerOnDelay = 30;
    // Copied before the build, since building may write to the model's records.
    const auto original = source.Model.Channels;
    ConfigImage img{};
    source.Model.BuildConfigImage(img);

    ObservedModel target;
    target.Model.SetDefaultSettings();
    // A successful load is expected to leave this flag alone, so it has to be true at the end as
    // well.
    target.Model.ConfigChanged = true;
    ASSERT_TRUE(target.Model.LoadConfigImage(img));

    ObservedState want{};
    want.Channels = original;
    for (int c = 0; c < ChannelCount; ++c) {
        // Slots beyond the step count do not survive the trip. Channel 0 has step code 1, so it
        // keeps slots 0 and 1, and slots 2 to 31 come back as 0.
        for (int i = modSettings::StepCount(original[c].Steps); i < StepSlots; ++i) {
            want.Channels[c].Keys[i] = 0;
            want.Channels[c].KeyOperators[i] = 0;
        }
        want.Threshold[c] = ThresholdOf(original[c].Hysteresis);
    }
    want.PowerOnDelay = 30;
    want.MenuTick = 30;
    want.ConfigChanged = true;
    EXPECT_TRUE(SameState(want, Snapshot(target)));
}

} // namespace
} // namespace tarvex
