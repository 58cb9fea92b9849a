/*
 * Drives edits and loads of a configuration through ConfigurationEdits and checks the change flag,
 * the undo history and the observed state after each. The fixture starts every test with default
 * settings recorded and marked clean, so the flag begins false and an undo name that appears
 * belongs to the test's own edit. Two parameterised suites run one body over a table, one of
 * single edits and one of loads, while the plain tests cover key slots above the steps and a whole
 * configuration replaced. Most checks compare snapshots, taken before an edit and again after its
 * undo.
 */
#include "edited_defaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace tarvex {
namespace {

using Changes = EditedDefaults;

// Works on a copy, so the model stays as it was until an edit takes the record. Three fields
// differ from the defaults, which lets a case check both the threshold and a key.
ChannelSettings Edited(const modSettings& model, int channel) {
    ChannelSettings record = model.Channels[channel];
    record.Hysteresis = 2;
    record.OutputMode = KeyboardAndJoystickOutput;
    record.Keys[1] = 0x1E;
    return record;
}

// One row of the edit table. The body derives its expectations from step: when it is empty, the
// edit must return false, leave the flag clear and add nothing to undo.
struct EditCase {
    const char* name;
    std::function<bool(ConfigurationEdits&, const modSettings&)> edit;
    // The step it is to undo; empty for an edit that changes nothing.
    std::string step;
    // What the rest of the program sees of a change: the live threshold, the delay's tick.
    std::function<bool(const ObservedModel&)> seen;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

class Edit : public Changes, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edit, SetsTheChangeFlagAndIsOneStepToUndoOnlyWhenItChangesSomething) {
    const EditCase& c = GetParam();
    // Taken before the edit, since the comparison after the undo needs the untouched state.
    const ObservedState before = Snapshot(observed);
    const bool changed = c.edit(changes, model);

    EXPECT_EQ(changed, !c.step.empty());
    EXPECT_EQ(model.ConfigChanged, changed);
    EXPECT_EQ(history.UndoName(), c.step);
    EXPECT_TRUE(c.seen(observed));
    if (changed) {
        ASSERT_TRUE(history.Undo());
    }
    // For an edit that changed nothing no undo has run here, so this also shows that the edit
    // itself left the state alone.
    EXPECT_TRUE(SameState(before, Snapshot(observed)));
    // The record the fixture makes is the starting point and cannot be undone, so a second undo
    // has to fail after one step.
    EXPECT_FALSE(history.Undo()) << "more than one step";
}

// For the edits that change nothing: the snapshot comparison in the test body already covers them.
bool Nothing(const ObservedModel&) {
    return true;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Edit,
    ::testing::Values(
        EditCase{"ChannelSettings",
                 [](ConfigurationEdits& e, const modSettings& m) {
                     // The index counts from zero and the step name from one: index 2 is undone as
                     // "Channel 3 Settings".
                     return e.ApplyChannelSettings(2, Edited(m, 2));
                 },
                 "Channel 3 Settings",
                 [](const ObservedModel& o) {
                     // The 2 in ThresholdOf(2) matches the Hysteresis that Edited sets, not the
                     // channel: the case for index 4 expects the same value.
                     return o.Threshold[2] == ThresholdOf(2) && o.Model.Channels[2].Keys[1] == 0x1E;
                 }},
        EditCase{"ChannelSettingsAsTheyAre",
                 [](ConfigurationEdits& e, const modSettings& m) {
                     return e.ApplyChannelSettings(2, m.Channels[2]);
                 },
                 "", Nothing},
        EditCase{"ChannelRecord",
                 [](ConfigurationEdits& e, const modSettings& m) {
                     // Here the caller hands over the step's name, unlike ApplyChannelSettings,
                     // which is given none.
                     return e.ReplaceChannel(4, Edited(m, 4), PasteChangeName(4));
                 },
                 "Paste Settings to Channel 5",
                 [](const ObservedModel& o) { return o.Threshold[4] == ThresholdOf(2); }},
        EditCase{"ChannelRecordAsItIs",
                 [](ConfigurationEdits& e, const modSettings& m) {
                     return e.ReplaceChannel(4, m.Channels[4], ResetChangeName(4));
                 },
                 "", Nothing},
        EditCase{
            "PowerOnDelay",
            [](ConfigurationEdits& e, const modSettings&) { return e.SetPowerOnDelay(7); },
            DelayChangeName,
            [](const ObservedModel& o) { return o.Model.PowerOnDelay == 7 && o.MenuTick == 7; }},
        EditCase{"PowerOnDelayAsItIs",
                 [](ConfigurationEdits& e, const modSettings&) { return e.SetPowerOnDelay(0); }, "",
                 Nothing}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// The settings window's OK keeps key slots above the steps, which the comparison passes over,
// so that they come back when the steps grow again; the history keeps them too.
TEST_F(Changes, ChannelSettingsKeepKeysAboveTheirStepsWithoutAChange) {
    ChannelSettings record = model.Channels[2];
    record.Keys[20] = 9;
    EXPECT_FALSE(changes.ApplyChannelSettings(2, record));
    EXPECT_EQ(model.Channels[2].Keys[20], 9);
    EXPECT_FALSE(model.ConfigChanged);

    // The slot was stored without a step of its own. This edit makes one, and undoing it restores
    // a recorded state, which must already hold the 9 in slot 20.
    ASSERT_TRUE(changes.SetPowerOnDelay(3));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(model.Channels[2].Keys[20], 9) << "the undo lost the slot";
}

TEST_F(Changes, AWholeConfigurationInHandIsOneStepWithNothingUnsaved) {
    ASSERT_TRUE(changes.SetPowerOnDelay(5));
    ASSERT_TRUE(changes.ApplyChannelSettings(1, Edited(model, 1)));
    // Holds both unsaved edits, to be compared once the replacement is undone.
    const ObservedState edited = Snapshot(observed);

    changes.ReplaceConfiguration(ConfigurationSource::New, DefaultConfiguration());
    // Built by SetDefaultSettings on a separate object, so the records are compared with something
    // the replacement did not touch.
    modSettings defaults;
    defaults.SetDefaultSettings();
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_TRUE(SameRecord(defaults.Channels[c], model.Channels[c])) << "channel " << c;
    }
    EXPECT_EQ(observed.Threshold[1], ThresholdOf(1));
    EXPECT_EQ(observed.MenuTick, 0);
    EXPECT_FALSE(model.ConfigChanged);
    EXPECT_EQ(history.UndoName(), "New");

    // The edits come back as unsaved: the configuration last saved is now the new one.
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(SameState(edited, Snapshot(observed)));
    ASSERT_TRUE(history.Redo());
    EXPECT_FALSE(model.ConfigChanged);

    changes.ReplaceConfiguration(ConfigurationSource::Open, DefaultConfiguration());
    EXPECT_EQ(history.UndoName(), "New") << "the same configuration again is no step";
}

struct LoadCase {
    const char* name;
    ConfigurationSource source;
    // Whether the load puts a configuration into the model, and whether it clears the
    // change flag as it does (an opened file has nothing unsaved; a read keeps the flag).
    bool loads;
    bool clears;
    // Read only when loads is true. A refused load leaves the earlier delay edit as the step to
    // undo.
    std::string step;
};

void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class Load : public Changes, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Load, IsOneStepAndWhatItLeavesUnsavedStaysUnsaved) {
    const LoadCase& c = GetParam();
    // Gives each case an unsaved edit to start from: the delay is 5 and the flag is set, so a load
    // that keeps the flag differs visibly from one that clears it.
    ASSERT_TRUE(changes.SetPowerOnDelay(5));
    int loads = 0;
    changes.LoadConfiguration(c.source, [&] {
        ++loads;
        if (c.loads) {
            // Changes the model directly instead of through changes, so the step has to come from
            // LoadConfiguration comparing or recording around the callback.
            model.SetPowerOnDelay(9);
        }
        if (c.clears) {
            model.ConfigChanged = false;
        }
    });
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(history.UndoName(), c.loads ? c.step : std::string(DelayChangeName));
    EXPECT_EQ(model.ConfigChanged, !c.clears);
    if (!c.loads) {
        return;
    }
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(model.PowerOnDelay, 5);
    // The flag is set again even after a load that cleared it, because the delay of 5 was never
    // saved.
    EXPECT_TRUE(model.ConfigChanged);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(model.PowerOnDelay, 9);
    EXPECT_EQ(model.ConfigChanged, !c.clears) << "the configuration to come back to";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Load,
    ::testing::Values(LoadCase{"Open", ConfigurationSource::Open, true, true, OpenChangeName},
                      LoadCase{"OpenRefused", ConfigurationSource::Open, false, false, ""},
                      LoadCase{"Read", ConfigurationSource::Read, true, false, ReadChangeName},
                      LoadCase{"ReadWithNothingUnsaved", ConfigurationSource::Read, true, true,
                               ReadChangeName}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvex
