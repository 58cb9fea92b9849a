/*
 * Checks that the undo history steps a model back and forth through its recorded configurations
 * and keeps the unsaved-changes flag right on the way. The edits go to the model itself, and
 * Record then turns what changed since the last record into a named step. The history holds on to
 * the observed model, so Undo and Redo show their effect there, in the thresholds and the delay
 * menu as well as in the settings. MarkClean sets the configuration that ConfigChanged is measured
 * against after a move.
 */
#include "app/undo_history.h"
#include "model/observed_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex {
namespace {

// A model with its live thresholds and delay menu observed, started as the program starts it:
// the defaults, taken as the start and as the configuration last saved.
struct History : ::testing::Test {
    // The order matters: the first Record takes the defaults as the start, which cannot be undone,
    // and MarkClean then marks that state as saved.
    History() {
        observed.Model.SetDefaultSettings();
        history.Record(NewChangeName);
        history.MarkClean();
    }

    // Gives the channel's first step another key, as an edit does, and records that.
    bool change(int channel, uint8_t key, std::string name = "edit") {
        ChannelSettings record = model.Channels[channel];
        record.Keys[0] = key;
        model.SetChannel(channel, record);
        model.ConfigChanged = true;
        return history.Record(std::move(name));
    }

    // Declared first because the two members below refer to its Model, and members are built in
    // the order of their declaration.
    ObservedModel observed;
    modSettings& model = observed.Model;
    UndoHistory history{observed.Model};
};

TEST_F(History, UndoAndRedoGiveBackEachConfigurationWithItsThresholdsAndDelayMark) {
    // One snapshot per state, taken before the first edit and after each record, so states[n] is
    // what the history must restore with n changes applied.
    std::vector<ObservedState> states{Snapshot(observed)};
    model.Channels[2].Hysteresis = 2;
    model.SetChannel(2, model.Channels[2]);
    model.ConfigChanged = true;
    ASSERT_TRUE(history.Record(SettingsChangeName(2)));
    states.push_back(Snapshot(observed));
    model.SetPowerOnDelay(7);
    ASSERT_TRUE(history.Record(DelayChangeName));
    states.push_back(Snapshot(observed));
    EXPECT_EQ(observed.Threshold[2], 16);
    EXPECT_EQ(observed.MenuTick, 7);

    EXPECT_EQ(history.UndoName(), DelayChangeName);
    EXPECT_EQ(history.RedoName(), "");
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(SameState(states[1], Snapshot(observed)));
    EXPECT_EQ(history.UndoName(), "Channel 3 Settings");
    EXPECT_EQ(history.RedoName(), DelayChangeName);
    ASSERT_TRUE(history.Undo());
    // Back where it was saved: nothing to lose.
    states[0].ConfigChanged = false;
    EXPECT_TRUE(SameState(states[0], Snapshot(observed)));
    EXPECT_FALSE(history.Undo()) << "the start cannot be undone";
    EXPECT_EQ(history.UndoName(), "");

    ASSERT_TRUE(history.Redo());
    EXPECT_TRUE(SameState(states[1], Snapshot(observed)));
    ASSERT_TRUE(history.Redo());
    EXPECT_TRUE(SameState(states[2], Snapshot(observed)));
    EXPECT_FALSE(history.Redo());
}

TEST_F(History, ConfigChangedAfterAnUndoIsWhetherItDiffersFromTheLastSavedConfiguration) {
    change(1, 4);
    change(1, 5);
    history.MarkClean(); // saved here
    model.ConfigChanged = false;
    change(1, 6);

    struct Move {
        bool undo;
        uint8_t key;
        bool changed;
    };
    // The recorded keys are 0, 4, 5 and 6, with 5 saved. Three undos give 5, 4 and 0, three redos
    // 4, 5 and 6, and the flag is false just at 5, whichever way it is reached.
    for (const Move move : {Move{true, 5, false}, Move{true, 4, true}, Move{true, 0, true},
                            Move{false, 4, true}, Move{false, 5, false}, Move{false, 6, true}}) {
        ASSERT_TRUE(move.undo ? history.Undo() : history.Redo());
        EXPECT_EQ(model.Channels[1].Keys[0], move.key);
        EXPECT_EQ(model.ConfigChanged, move.changed) << "at key " << int{move.key};
    }
}

TEST_F(History, AChangeTheModelsComparisonDoesNotSeeIsNoStepButIsKeptForLater) {
    // Slot 20 lies above the 8 steps.
    model.Channels[3].Keys[20] = 9;
    EXPECT_FALSE(history.Record("hidden"));
    EXPECT_EQ(history.UndoName(), "");

    ASSERT_TRUE(change(3, 4));
    ASSERT_TRUE(history.Undo());
    // The hidden 9 was written before the recorded edit, so undoing that edit takes back the 4 in
    // slot 0 and leaves the 9 in place.
    EXPECT_EQ(model.Channels[3].Keys[20], 9);
    EXPECT_EQ(model.Channels[3].Keys[0], 0);
}

TEST_F(History, AChangeAfterAnUndoDropsWhatCouldBeRedone) {
    change(0, 4, "first");
    change(0, 5, "second");
    ASSERT_TRUE(history.Undo());
    // The new edit starts from key 4, so "second" with its key 5 is gone, and the next undo leads
    // back to 4.
    ASSERT_TRUE(change(0, 6, "third"));
    EXPECT_EQ(history.RedoName(), "");
    EXPECT_FALSE(history.Redo());
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(model.Channels[0].Keys[0], 4);
    EXPECT_EQ(history.UndoName(), "first");
}

TEST_F(History, KeepsTheLastHundredChangesAndStillKnowsAForgottenSavedConfiguration) {
    // With a limit of 100 this makes 150 changes, so the keys 1 to 150 still fit a byte without
    // repeating. Undo stops at key 50, and the next redo is "change 51".
    const int changes = static_cast<int>(UndoHistory::Limit) + 50;
    for (int n = 1; n <= changes; ++n) {
        ASSERT_TRUE(change(0, static_cast<uint8_t>(n), "change " + std::to_string(n)));
    }
    int undone = 0;
    while (history.Undo()) {
        ++undone;
    }
    EXPECT_EQ(undone, static_cast<int>(UndoHistory::Limit));
    EXPECT_EQ(model.Channels[0].Keys[0], changes - UndoHistory::Limit);
    EXPECT_EQ(history.UndoName(), "");
    // The defaults saved at the start are beyond reach now, and still not what it holds.
    EXPECT_TRUE(model.ConfigChanged);
    EXPECT_EQ(history.RedoName(), "change " + std::to_string(changes - UndoHistory::Limit + 1));
}

TEST(UndoHistoryStart, TheFirstRecordIsTheStartAndNothingIsCleanBeforeItIsMarked) {
    ObservedModel observed;
    UndoHistory history(observed.Model);
    observed.Model.SetDefaultSettings();
    EXPECT_FALSE(history.Record(NewChangeName));
    EXPECT_FALSE(history.Undo());
    observed.Model.SetPowerOnDelay(3);
    ASSERT_TRUE(history.Record(DelayChangeName));
    ASSERT_TRUE(history.Undo());
    // MarkClean was not called here, so even the start counts as unsaved.
    EXPECT_TRUE(observed.Model.ConfigChanged);
    EXPECT_EQ(observed.MenuTick, 0);
}

} // namespace
} // namespace tarvex
