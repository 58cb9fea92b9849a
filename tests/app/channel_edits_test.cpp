/*
 * Checks that copying, pasting and resetting a channel leave the record a load would give, keep
 * the live thresholds in step and count as one undoable change. The Paste suite runs one test body
 * over a table of cases: each gives a source record, a change made to the other channels after the
 * copy, and a function that works out the expected record from the source. The remaining tests
 * cover pasting with nothing copied, pasting what is already there, and reset. Channels count from
 * 0 in calls and from 1 in the undo names.
 */
#include "app/channel_edits.h"
#include "edited_defaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace tarvex {
namespace {

constexpr uint8_t X = 0x30;
constexpr uint8_t Y = 0x31;
constexpr uint8_t Z = 0x32;
constexpr uint8_t Rz = 0x35;

// The base part is built first, so its model and changes exist by the time edits is made from
// them.
struct Edits : EditedDefaults {
    ChannelEdits edits{observed.Model, changes};
};

// Fills every slot, also those above the step count, so that a paste that drops them differs
// visibly from one that keeps them. Slot 8 gets operator 0 but key 12, so the key shows the drop
// where the operator cannot.
ChannelSettings Keyed(uint8_t steps) {
    ChannelSettings record{};
    record.Steps = steps;
    record.Hysteresis = 2;
    for (int i = 0; i < StepSlots; ++i) {
        record.Keys[i] = static_cast<uint8_t>(4 + i);
        record.KeyOperators[i] = static_cast<uint8_t>(i % 8);
    }
    record.Preload = 1;
    record.JoystickAxis = X;
    return record;
}

// The record pasted from channel 1 into channel 2 (0 and 1 here), as loading it would give it.
struct PasteCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold no spaces or
    // punctuation.
    const char* name;
    ChannelSettings source;
    // The other channels between the copy and the paste.
    std::function<void(modSettings&)> others;
    // Is given the source as copied, not channel 1 as others left it.
    std::function<ChannelSettings(ChannelSettings)> expected;
};

// Found by googletest through the parameter's type; a failure then shows the case's name instead
// of the struct's raw bytes.
void PrintTo(const PasteCase& c, std::ostream* out) {
    *out << c.name;
}

class Paste : public Edits, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(Paste, GivesTheRecordAsALoadWouldAndIsOneChangeToUndo) {
    const PasteCase& c = GetParam();
    model.SetChannel(0, c.source);
    // Comes before others, so a case may change channel 1 afterwards and the paste must still give
    // the record as it was here.
    edits.Copy(0);
    c.others(model);
    model.ConfigChanged = true;
    // The setup becomes a change of its own, so the undo below takes back the paste alone.
    history.Record(SettingsChangeName(0));
    const ObservedState before = Snapshot(observed);
    ASSERT_TRUE(edits.Paste(1));

    EXPECT_TRUE(SameRecord(c.expected(c.source), model.Channels[1]));
    EXPECT_TRUE(SameRecord(before.Channels[0], model.Channels[0]));
    EXPECT_EQ(observed.Threshold[1], ThresholdOf(model.Channels[1].Hysteresis));
    EXPECT_TRUE(model.ConfigChanged);
    EXPECT_EQ(history.UndoName(), "Paste Settings to Channel 2");
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(SameState(before, Snapshot(observed)));
}

// When the step count fills all slots the loop does not run and the record comes back unchanged.
ChannelSettings KeysAboveTheStepsDropped(ChannelSettings record) {
    for (int i = modSettings::StepCount(record.Steps); i < StepSlots; ++i) {
        record.Keys[i] = 0;
        record.KeyOperators[i] = 0;
    }
    return record;
}

// Leaves output mode and axis as they are, so it can be combined with WithOutput in either order.
ChannelSettings KeyboardDefaults(ChannelSettings record) {
    record.Steps = 3;
    record.Hysteresis = 1;
    record.Keys.fill(0);
    record.KeyOperators.fill(0);
    record.KeyRepeat = 0;
    record.PeriodicInterval = 0;
    record.Preload = 1;
    return record;
}

ChannelSettings WithOutput(ChannelSettings record, uint8_t outputMode, uint8_t axis) {
    record.OutputMode = outputMode;
    record.JoystickAxis = axis;
    return record;
}

void NoOthers(modSettings&) {}

INSTANTIATE_TEST_SUITE_P(
    Records, Paste,
    ::testing::Values(
        PasteCase{"KeysAboveItsStepsDropped", Keyed(3), NoOthers, KeysAboveTheStepsDropped},
        PasteCase{"AllThirtyTwoStepsKept", Keyed(5), NoOthers, KeysAboveTheStepsDropped},
        PasteCase{"DirectionalKeepsItsTwoSlots", Keyed(DirectionalSteps), NoOthers,
                  KeysAboveTheStepsDropped},
        PasteCase{"WithoutKeyboardOutputTheKeyboardDefaults", WithOutput(Keyed(4), 2, Rz), NoOthers,
                  [](ChannelSettings r) { return KeyboardDefaults(r); }},
        PasteCase{"AnAxisInUseByAnotherJoystickChannelGivesTheFirstFree",
                  WithOutput(Keyed(2), 3, X),
                  [](modSettings& m) {
                      // Channel 1 still holds X and this channel takes Y; Z is only named by a
                      // channel without joystick output, so Z is the first free axis.
                      m.Channels[2] = WithOutput(m.Channels[2], 1, Y);
                      // Without joystick output its axis is free.
                      m.Channels[3] = WithOutput(m.Channels[3], 0, Z);
                  },
                  [](ChannelSettings r) { return WithOutput(KeysAboveTheStepsDropped(r), 3, Z); }},
        PasteCase{"AFreeAxisIsKept", WithOutput(Keyed(2), 1, Rz),
                  // Channel 1, copied, gives its joystick output up.
                  [](modSettings& m) { m.Channels[0].OutputMode = 0; },
                  [](ChannelSettings r) { return WithOutput(KeyboardDefaults(r), 1, Rz); }}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

TEST_F(Edits, NothingToPasteBeforeACopyAndAPasteThatChangesNothingIsNoChange) {
    EXPECT_FALSE(edits.CanPaste());
    EXPECT_FALSE(edits.Paste(1));
    edits.Copy(4);
    EXPECT_TRUE(edits.CanPaste());
    // Channel 5's defaults differ from channel 2's in the axis alone.
    ASSERT_TRUE(edits.Paste(1));
    EXPECT_EQ(model.Channels[1].JoystickAxis, 0x34);
    // Cleared so that a repeated paste that still counted as a change would show.
    model.ConfigChanged = false;
    EXPECT_FALSE(edits.Paste(1));
    EXPECT_FALSE(model.ConfigChanged);
    EXPECT_EQ(history.UndoName(), "Paste Settings to Channel 2");
}

TEST_F(Edits, ResetGivesTheChannelItsOwnDefaultsAsOneChange) {
    ChannelSettings edited = Keyed(4);
    edited.OutputMode = 3;
    edited.JoystickAxis = 0x40;
    model.SetChannel(3, edited);
    model.ConfigChanged = true;
    history.Record(SettingsChangeName(3));
    // Lowered after recording the edit, so the flag checked below can only have been raised by
    // Reset.
    model.ConfigChanged = false;
    ASSERT_TRUE(edits.Reset(3));

    modSettings defaults;
    defaults.SetDefaultSettings();
    EXPECT_TRUE(SameRecord(defaults.Channels[3], model.Channels[3]));
    EXPECT_EQ(model.Channels[3].JoystickAxis, 0x33);
    EXPECT_EQ(observed.Threshold[3], 12);
    EXPECT_TRUE(model.ConfigChanged);
    EXPECT_EQ(history.UndoName(), "Reset Channel 4 to Defaults");
    EXPECT_FALSE(edits.Reset(3)) << "already the defaults";
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(SameRecord(edited, model.Channels[3]));
    // The threshold follows the undo as well: 12 with the defaults, 16 again with the hysteresis
    // of 2 that Keyed sets.
    EXPECT_EQ(observed.Threshold[3], 16);
}

} // namespace
} // namespace tarvex
