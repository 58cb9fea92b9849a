/*
 * Runs the configurator's commands against a simulated device and a fake user interface, and
 * checks what each command asks, shows, sends and leaves behind. Tests script the answers and file
 * paths beforehand, and hang hooks on event passes and message boxes to act in the middle of a
 * command, as a user or timer could. The results are read from the fake's log and messages, the
 * simulated bus's counters and the core's own state. Each test starts from a Rig with a device in
 * use and unsaved edits.
 */
#include "app/configurator.h"
#include "fakes/fake_ui.h"
#include "fakes/sim_vendor.h"
#include "files/file_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace tarvex {
namespace {

using fakes::FakeUi;
using fakes::SimVendor;

constexpr int32_t Device1 = 0x6148;

sim::Options OneDevice() {
    sim::Options options;
    options.levels = sim::Levels{};
    return options;
}

// The core as the program wires it, viewing device 1, with a configuration edited since
// the last save.
struct Rig {
    // The order matters: New runs before the edits, which it would otherwise replace with the
    // defaults. EXPECT is used because googletest's ASSERT macros return from the function and do
    // not compile in a constructor.
    Rig() {
        core.Command.New();
        EXPECT_TRUE(core.Polling.FindDevice());
        core.Polling.DeviceOpen = true;
        core.Settings.Channels[1].Keys[0] = 0x04;
        // A mark the tests look for: 9 while the edits are kept, 0 once New has put the defaults
        // in place.
        core.Settings.PowerOnDelay = 9;
        core.Settings.ConfigChanged = true;
        // Emptied last, so that the first log entry and the first message a test sees come from
        // its own command.
        ui.log.clear();
        ui.messages.clear();
    }

    int count(const std::string& entry) const {
        return static_cast<int>(std::count(ui.log.begin(), ui.log.end(), entry));
    }

    SimVendor vendor{OneDevice()};
    FakeUi ui;
    DiskFileSystem disk;
    DeviceLocks locks{""};
    StopRequest stop;
    // Built from the members above, so it is declared after them; it is then also destroyed before
    // them.
    Configurator core{vendor, locks, ui, disk, stop};
};

class CommandsTest : public ::testing::Test {
protected:
    int count(const std::string& entry) const { return rig.count(entry); }

    // Stands before the references below, which are bound to its members in order of declaration.
    Rig rig;
    SimVendor& vendor = rig.vendor;
    FakeUi& ui = rig.ui;
    Configurator& core = rig.core;
    TempFolder folder;
};

// Tries every command with every answer, sixteen pairs in all. A command goes ahead after No, or
// after Yes once the save has been made; cancelling the save dialog stops it just as Cancel does.
TEST_F(CommandsTest, CommandsThatDiscardEditsAskFirstAndFollowTheAnswer) {
    struct Command {
        const char* name;
        std::function<bool(Configurator&)> run; // true: the program is to end
        // Looks for a trace the command leaves only after the question: the default delay for New,
        // a dialog for Open, the status window for Read, the hidden window for Exit.
        std::function<bool(const Configurator&, const FakeUi&)> wentAhead;
    };
    const Command commands[] = {
        {"New",
         [](Configurator& c) {
             c.Command.New();
             return false;
         },
         [](const Configurator& c, const FakeUi&) { return c.Settings.PowerOnDelay == 0; }},
        {"Open",
         [](Configurator& c) {
             c.Command.Open();
             return false;
         },
         [](const Configurator&, const FakeUi& ui) {
             return std::count(ui.log.begin(), ui.log.end(), "open dialog") == 1;
         }},
        {"Read",
         [](Configurator& c) {
             c.Command.Read();
             return false;
         },
         [](const Configurator&, const FakeUi& ui) {
             return std::count(ui.log.begin(), ui.log.end(), "status show") == 1;
         }},
        {"Exit", [](Configurator& c) { return c.Command.Exit(); },
         [](const Configurator&, const FakeUi& ui) {
             return std::count(ui.log.begin(), ui.log.end(), "hide") == 1;
         }},
    };
    const struct {
        const char* what;
        MessageAnswer answer;
        // Whether the save dialog is given a path; without one it counts as cancelled.
        bool saveChosen;
        bool goesAhead;
        bool saved;
    } answers[] = {
        {"Yes, saved", MessageAnswer::Yes, true, true, true},
        {"Yes, save dialog cancelled", MessageAnswer::Yes, false, false, false},
        {"No", MessageAnswer::No, false, true, false},
        {"Cancel", MessageAnswer::Cancel, false, false, false},
    };
    for (const auto& command : commands) {
        for (const auto& a : answers) {
            SCOPED_TRACE(std::string(command.name) + " / " + a.what);
            // A new rig for each pair, since a command that went ahead has changed the model or
            // the connection. The two references below hide the fixture's members of the same
            // name, so the rest of the body works on this rig.
            Rig fresh;
            FakeUi& ui = fresh.ui;
            Configurator& core = fresh.core;
            const std::string path = folder.File(u8"answers.tvx");
            // All pairs share one path; a file left by an earlier pair would pass for a save made
            // by this one.
            std::filesystem::remove(PathOf(path));
            ui.answers = {a.answer};
            if (a.saveChosen) {
                ui.chosenPaths = {path};
            }
            const bool ends = command.run(core);

            ASSERT_FALSE(ui.messages.empty());
            // Only the first message is the question; a command that goes ahead may show boxes of
            // its own after it.
            EXPECT_EQ(ui.messages[0].text,
                      "The current configuration has changed.\r\nDo you want to save the changes?");
            EXPECT_EQ(ui.messages[0].buttons, MessageButtons::YesNoCancel);
            EXPECT_EQ(ui.messages[0].title, MainCaption);
            EXPECT_EQ(command.wentAhead(core, ui), a.goesAhead);
            // The other commands' run functions return false whatever happens, so only Exit can
            // end the program.
            EXPECT_EQ(ends, a.goesAhead && std::string(command.name) == "Exit");
            EXPECT_EQ(std::filesystem::exists(PathOf(path)), a.saved);
            // A command that was stopped must leave both edits in place.
            if (!a.goesAhead) {
                EXPECT_EQ(core.Settings.PowerOnDelay, 9);
                EXPECT_EQ(core.Settings.Channels[1].Keys[0], 0x04);
            }
        }
    }
}

TEST_F(CommandsTest, NewAfterNoGivesTheDefaultsAndKeepsTheFileName) {
    core.Files.ConfigFileName = folder.File(u8"kept.tvx");
    ui.answers = {MessageAnswer::No};
    core.Command.New();
    EXPECT_EQ(core.Settings.PowerOnDelay, 0);
    EXPECT_EQ(core.Settings.Channels[1].Keys[0], 0);
    EXPECT_FALSE(core.Settings.ConfigChanged);
    EXPECT_EQ(core.Files.ConfigFileName, folder.File(u8"kept.tvx"));
    EXPECT_EQ(ui.log.back(), "delay menu") << "the delay menu follows the new value";
}

TEST_F(CommandsTest, SaveAndWriteNeverAsk) {
    ui.chosenPaths = {folder.File(u8"saved.tvx")};
    core.Command.Save();
    EXPECT_EQ(count("save dialog"), 1);
    // Raised again so that Write meets unsaved changes whatever Save did to the flag.
    core.Settings.ConfigChanged = true;
    core.Command.Write();
    EXPECT_EQ(count("status show"), 1);
    for (const auto& message : ui.messages) {
        EXPECT_NE(message.buttons, MessageButtons::YesNoCancel) << message.text;
    }
}

TEST_F(CommandsTest, UnchangedConfigurationIsNotQuestioned) {
    core.Settings.ConfigChanged = false;
    EXPECT_TRUE(core.Command.Exit());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CommandsTest, ATransferHoldsTheMainConnectionAndPollingOffAndReopensAfterwards) {
    bool sawBusyAndClosed = false;
    // Runs in the transfer's event passes, where the window's timers and input would get their
    // turn.
    ui.duringEvents = [&] {
        ChannelLevels levels{};
        const int32_t handle = core.Polling.DeviceHandle;
        // The read is tried on a copy, so the core's own handle stays as it was whatever the call
        // does to it.
        int32_t probe = handle;
        sawBusyAndClosed =
            core.Polling.DeviceBusy() && core.Device.ReadChannelLevels(probe, levels) != 0;
        // Stands for a poll tick that falls due during the transfer.
        core.Polling.PollDevice();
    };
    core.Command.Write();
    EXPECT_TRUE(sawBusyAndClosed) << "the main connection is closed during the transfer";
    EXPECT_EQ(ui.log.front(), "busy on");
    EXPECT_EQ(ui.log.back(), "busy off");
    EXPECT_FALSE(core.Polling.DeviceBusy());
    EXPECT_TRUE(core.Polling.DeviceOpen);
    // The write marks the first device for a restart, which Exit then carries out, as
    // ExitAfterAWriteRestartsTheWrittenDevice shows.
    EXPECT_TRUE(core.Polling.RestartPending[0]);
    ChannelLevels levels{};
    EXPECT_EQ(core.Device.ReadChannelLevels(core.Polling.DeviceHandle, levels), 0)
        << "the main connection is open again";
    EXPECT_EQ(ui.messages.back().text, "The configuration was successfully saved to the device");
}

TEST_F(CommandsTest, ADevicePluggedInAgainDuringATransfersMessageIsTakenIntoUseAgain) {
    // The box appears when the transfer is over but the command has not yet returned, so the
    // device comes back just before the main connection is opened again. A failed ASSERT in here
    // leaves only the lambda, not the test.
    ui.duringMessage = [&] {
        ASSERT_EQ(vendor.bus.SetPresent(Device1, 0), 0);
        ASSERT_EQ(vendor.bus.SetPresent(Device1, 1), 0);
        // The claim byte reads -1 on a device just plugged in, 0 once it is in use and 1 after
        // Exit has handed it back.
        ASSERT_EQ(vendor.bus.ClaimByte(Device1), -1);
    };
    core.Command.Write();
    EXPECT_EQ(ui.messages.back().text, "The configuration was successfully saved to the device");
    EXPECT_EQ(vendor.bus.ClaimByte(Device1), 0);
    ChannelLevels levels{};
    EXPECT_EQ(core.Device.ReadChannelLevels(core.Polling.DeviceHandle, levels), 0)
        << "the main connection is open on the device as it came back";
}

TEST_F(CommandsTest, TheDeviceSearchStaysOutOfATransferAndLeavesOneConnection) {
    // The main connection was lost: the search runs, and its timer ticks in the transfer's
    // event passes.
    core.Polling.DeviceOpen = false;
    // With the flag lowered above and the handle closed here, the core is left as after a lost
    // device.
    core.Device.CloseDevice(core.Polling.DeviceHandle);
    int32_t exchangesInSearch = 0;
    ui.duringEvents = [&] {
        const int32_t before = vendor.bus.ExchangeCount(Device1);
        EXPECT_FALSE(core.Polling.FindDevice());
        // Counted around each search alone, which keeps the transfer's own exchanges out of the
        // sum.
        exchangesInSearch += vendor.bus.ExchangeCount(Device1) - before;
    };
    core.Command.Write();
    EXPECT_EQ(exchangesInSearch, 0);
    EXPECT_EQ(ui.messages.back().text, "The configuration was successfully saved to the device");
    EXPECT_TRUE(vendor.openHandles.empty()) << "the transfer opened no main connection";

    // The next tick, after the transfer, finds the device: one connection in all.
    ui.duringEvents = nullptr;
    EXPECT_TRUE(core.Polling.FindDevice());
    EXPECT_EQ(vendor.openHandles.size(), 1u);
}

TEST_F(CommandsTest, NothingStartsWhileATransferRuns) {
    const int32_t before = vendor.bus.ExchangeCount(Device1);
    bool exitAllowed = false;
    // Enough answers, and paths below, for a command that wrongly started to run on and leave its
    // trace in the checks.
    ui.answers = {MessageAnswer::No, MessageAnswer::No, MessageAnswer::No};
    ui.chosenPaths = {folder.File(u8"during.tvx"), folder.File(u8"during.tvx")};
    ui.duringEvents = [&] {
        core.Command.Write();
        core.Command.Read();
        core.Command.New();
        core.Command.Open();
        core.Command.Save();
        // Keeps a true from any pass; a later refusal cannot hide it.
        exitAllowed = exitAllowed || core.Command.Exit();
    };
    core.Command.Write();
    ui.duringEvents = nullptr;

    EXPECT_EQ(count("status show"), 1) << "no nested transfer";
    // Eight steps a channel: marker 2, settings 36, delay 1, step data 96, marker 2; then
    // the read-back of all but the first two; then the device taken into use again.
    EXPECT_EQ(vendor.bus.ExchangeCount(Device1) - before, 137 + 135 + 1) << "only the one write's";
    EXPECT_FALSE(exitAllowed);
    EXPECT_EQ(count("save dialog") + count("open dialog") + count("hide"), 0);
    EXPECT_EQ(core.Settings.PowerOnDelay, 9) << "New did not run";
    EXPECT_FALSE(core.Command.Busy());
}

TEST_F(CommandsTest, ExitClosesTheMainConnectionAndHandsTheDevicesBack) {
    core.Settings.ConfigChanged = false;
    EXPECT_TRUE(core.Command.Exit());
    EXPECT_EQ(ui.log, (std::vector<std::string>{"hide"}));
    // Without a write there is nothing to restart, so the device is handed back instead.
    EXPECT_EQ(vendor.bus.ClaimByte(Device1), 1);
    EXPECT_EQ(vendor.bus.RestartCount(Device1), 0);
}

TEST_F(CommandsTest, ExitAfterAWriteRestartsTheWrittenDevice) {
    core.Command.Write();
    // Lowered so that Exit does not stop to ask about unsaved changes.
    core.Settings.ConfigChanged = false;
    EXPECT_TRUE(core.Command.Exit());
    EXPECT_EQ(vendor.bus.RestartCount(Device1), 1);
    EXPECT_EQ(vendor.bus.ClaimByte(Device1), 0) << "restarted, not handed back";
}

TEST_F(CommandsTest, TheModelsHysteresisMovesTheLiveThresholds) {
    ConfigImage image{};
    core.Settings.Channels[3].Hysteresis = 2;
    core.Settings.BuildConfigImage(image);
    // The image carries all six channels, so the load passes over each threshold: channel 4 moves
    // to 16 and the other five stay at 12.
    ASSERT_TRUE(core.Settings.LoadConfigImage(image));
    EXPECT_EQ(core.Polling.ChannelThreshold, (std::array<uint8_t, 6>{12, 12, 12, 16, 12, 12}));
    EXPECT_EQ(ui.log.back(), "delay menu");
}

} // namespace
} // namespace tarvex
