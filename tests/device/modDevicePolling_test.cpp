/*
 * Checks how the polling object finds, opens, polls, loses and releases its two devices. Most
 * tests run it through modDevice against SimVendor, whose bus lets a test set levels, faults and
 * presence and read back claim bytes and restart counts; where the exact calls matter,
 * RecordingVendor stands in and keeps a list of them. FakeUi logs what polling asks of the window.
 * A claim byte reads -1 while nothing has been written to a device, 0 once it is taken into use
 * and 1 once it is handed back. Polling needs an open connection and DeviceOpen set, so the tests
 * search first and poll afterwards.
 */
#include "device/modDevicePolling.h"
#include "fakes/fake_ui.h"
#include "fakes/recording_vendor.h"
#include "fakes/sim_vendor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace tarvex {
namespace {

using fakes::FakeUi;
using fakes::RecordingVendor;
using fakes::SimVendor;

// In decimal 24904, and 24905 for the next one, which is how the product ids appear in the
// recorded calls of the ClaimAllDevices test.
constexpr int32_t Device1 = 0x6148;
constexpr int32_t Device2 = 0x6149;

sim::Options WithDevices(bool first, bool second) {
    sim::Options options;
    options.present = {first, second};
    options.levels = sim::Levels{};
    return options;
}

// A viewing program: device 1 found and open, every channel at hysteresis "Medium".
class PollingTest : public ::testing::Test {
protected:
    // A plain TEST_F uses the default argument, so these tests have device 1 alone on the bus and
    // a search can't fall back to device 2.
    explicit PollingTest(sim::Options options = WithDevices(true, false)) : vendor(options) {}

    void SetUp() override {
        // Code 1 selects a threshold of 12. Channels start with threshold 0, so the movement tests
        // depend on this loop.
        for (int32_t c = 0; c < 6; ++c) {
            polling.SetHysteresisThreshold(1, c);
        }
        ASSERT_TRUE(polling.FindDevice());
        // PollDevice makes no exchange while this is false, so it has to be set before the first
        // poll.
        polling.DeviceOpen = true;
    }

    // A failed ASSERT here leaves only this helper, not the calling test, which would then go on
    // without having polled.
    void pollWithLevels(const sim::Levels& levels) {
        ASSERT_EQ(vendor.bus.SetLevels(Device1, levels.data()), 0);
        polling.PollDevice();
    }

    // Declaration order matters: device is built from vendor and locks, and polling from device
    // and ui, so each must come after what it is given.
    SimVendor vendor;
    FakeUi ui;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    modDevicePolling polling{device, ui};
};

TEST_F(PollingTest, MovementCountsOnlyOnceTheLevelHasMovedByTheThreshold) {
    // With threshold 12 the reference moves only when a movement registers. Level 100 leaves it at
    // 90, so 102 is then measured as 102 - 90 = 12 and counts; had it followed to 100, the
    // difference would be 2. Likewise 101 is 11 above 90 and ignored, and 78 is 12 below and
    // falls.
    polling.ChannelReference.fill(90);
    const struct {
        uint8_t level;
        uint8_t direction;
        int32_t reference;
    } steps[] = {
        {100, NoMovement, 90}, // 10 < 12: drift
        {102, LevelRose, 102}, // the drift adds up to 12
        {90, LevelFell, 90},   // exactly the threshold counts
        {90, NoMovement, 90},  // a movement shows for one poll only
        {101, NoMovement, 90}, {78, LevelFell, 78},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(int(step.level));
        // All six channels get the same level, so one row of the table checks every channel.
        pollWithLevels({step.level, step.level, step.level, step.level, step.level, step.level});
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(polling.ChannelLevel[c], step.level);
            EXPECT_EQ(polling.ChannelDirection[c], step.direction);
            EXPECT_EQ(polling.ChannelReference[c], step.reference);
        }
    }
}

TEST_F(PollingTest, EachChannelUsesItsOwnThreshold) {
    polling.SetHysteresisThreshold(0, 0);
    polling.SetHysteresisThreshold(2, 5);
    polling.ChannelReference.fill(100);
    // Thresholds are 8 for channel 0, 12 for channels 1 to 4 and 16 for channel 5. Against a
    // reference of 100 the differences are +8 (rose), +11 (none), +12 (rose), -12 (fell), -11
    // (none) and +15 (none), so each threshold is met or missed by at most one.
    pollWithLevels({108, 111, 112, 88, 89, 115});
    EXPECT_EQ(polling.ChannelDirection,
              (std::array<uint8_t, 6>{LevelRose, NoMovement, LevelRose, LevelFell, NoMovement,
                                      NoMovement}));
}

TEST_F(PollingTest, AtStartTheReferencesAreZeroSoTheFirstPollRegistersRises) {
    // Measured from 0 with threshold 12, level 11 is just short, 12 just enough, and 0 no change.
    // This differs from the poll after a lost device, where the references are -1 and no movement
    // shows.
    pollWithLevels({11, 12, 13, 0, 255, 100});
    EXPECT_EQ(polling.ChannelDirection, (std::array<uint8_t, 6>{NoMovement, LevelRose, LevelRose,
                                                                NoMovement, LevelRose, LevelRose}));
    EXPECT_EQ(ui.drawCount, 1);
}

TEST_F(PollingTest, ALostDeviceClearsEverythingAndTheFirstPollAfterwardsOnlyTakesReferences) {
    pollWithLevels({50, 60, 70, 80, 90, 100});
    // Makes the next exchange fail, so a single failed poll is enough to lose the device, unlike a
    // wrong answer, which is tolerated for a while.
    ASSERT_EQ(vendor.bus.FailAfter(Device1, 0), 0);
    ui.log.clear();

    polling.PollDevice();
    EXPECT_FALSE(polling.DeviceOpen);
    EXPECT_EQ(ui.log, (std::vector<std::string>{"clear graphs", "search"}));
    EXPECT_EQ(polling.ChannelLevel, (ChannelLevels{}));
    EXPECT_EQ(polling.ChannelDirection, (std::array<uint8_t, 6>{}));
    // -1 lies outside the level range 0 to 255, so it can mark a channel without a reference; 0
    // could not, being a real level.
    EXPECT_EQ(polling.ChannelReference, (std::array<int32_t, 6>{-1, -1, -1, -1, -1, -1}));

    // The count is taken after the failed poll, so that equality below proves the second poll
    // didn't reach the device at all.
    const auto exchanges = vendor.bus.ExchangeCount(Device1);
    polling.PollDevice();
    EXPECT_EQ(vendor.bus.ExchangeCount(Device1), exchanges) << "searching: no exchange";

    ASSERT_EQ(vendor.bus.SetPresent(Device1, 1), 0);
    ASSERT_TRUE(polling.FindDevice());
    polling.DeviceOpen = true;
    // The levels are far apart on purpose: 200 or 255 would register as a rise if -1 or 0 were
    // used as an ordinary reference. Instead each level becomes the reference and no direction is
    // set.
    pollWithLevels({200, 0, 30, 255, 12, 99});
    EXPECT_EQ(polling.ChannelDirection, (std::array<uint8_t, 6>{}));
    EXPECT_EQ(polling.ChannelReference, (std::array<int32_t, 6>{200, 0, 30, 255, 12, 99}));
}

// A wrong answer comes from a device that is there: its poll is skipped, no level of it taken
// or drawn, and only answers that stay wrong for WrongPollsBeforeLost polls lose the device.
TEST_F(PollingTest, AWrongAnswerSkipsThePollAndOnlyAllWrongForLongLosesTheDevice) {
    for (const sim::FaultKind kind : {sim::FaultKind::WrongCommand, sim::FaultKind::Short}) {
        SCOPED_TRACE(static_cast<int>(kind));
        pollWithLevels({50, 60, 70, 80, 90, 100});
        const auto answerWrong = [&] {
            ASSERT_EQ(vendor.bus.SetFault(Device1, static_cast<int32_t>(kind), 1, 1), 0);
        };
        // Polls one time fewer than the limit, so the device must still be open afterwards. The
        // log is cleared first, so that anything in it comes from these skipped polls.
        const auto skipAlmostLong = [&] {
            ui.log.clear();
            for (int k = 1; k < WrongPollsBeforeLost; ++k) {
                polling.PollDevice();
            }
            EXPECT_TRUE(polling.DeviceOpen);
            // The message after << is evaluated only when the check fails, so front() is never
            // called on an empty log.
            EXPECT_TRUE(ui.log.empty()) << ui.log.front();
            EXPECT_EQ(polling.ChannelLevel, (ChannelLevels{50, 60, 70, 80, 90, 100}));
        };
        // The device now holds levels different from those last polled. If a wrong answer were
        // taken after all, 200 would show up in ChannelLevel instead of 50 to 100.
        ASSERT_EQ(vendor.bus.SetLevels(Device1, sim::Levels{200, 200, 200, 200, 200, 200}.data()),
                  0);
        answerWrong();
        skipAlmostLong();

        // One right answer starts the count again.
        ASSERT_EQ(vendor.bus.SetFault(Device1, 0, 0, 0), 0);
        pollWithLevels({50, 60, 70, 80, 90, 100});
        EXPECT_EQ(ui.log, (std::vector<std::string>{"draw graphs"}));
        answerWrong();
        // Together with the first run this makes far more wrong polls than the limit when added
        // up. Had the right answer in between not reset the count, the first poll here would
        // already lose the device.
        skipAlmostLong();
        // This is wrong answer number WrongPollsBeforeLost in a row, the one that loses the
        // device.
        polling.PollDevice();
        EXPECT_FALSE(polling.DeviceOpen);
        EXPECT_EQ(ui.log, (std::vector<std::string>{"clear graphs", "search"}));

        // Clears the fault and reopens the device, so that the next fault kind starts from a
        // working connection.
        ASSERT_EQ(vendor.bus.SetFault(Device1, 0, 0, 0), 0);
        ASSERT_TRUE(polling.FindDevice());
        polling.StartPolling();
    }
}

// The rows share one object and channel, so their order matters. Codes 3 and 255 keep the 16 set
// by code 2, and code 7 keeps the 8 set by code 0. The second group is needed because 3 and 255
// alone would also pass if unknown codes simply meant 16.
TEST(PollingThresholds, HysteresisCodesSelectTheThresholdAndOtherCodesChangeNothing) {
    RecordingVendor vendor;
    FakeUi ui;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    modDevicePolling polling{device, ui};
    const struct {
        uint8_t code;
        uint8_t threshold;
    } cases[] = {{0, 8}, {1, 12}, {2, 16}, {3, 16}, {255, 16}, {0, 8}, {7, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        polling.SetHysteresisThreshold(c.code, 4);
        EXPECT_EQ(polling.ChannelThreshold[4], c.threshold);
    }
    // Channels run from 0 to 5, so 6 and -1 must be ignored. The array below still holds only the
    // 8 left in channel 4 by the table.
    polling.SetHysteresisThreshold(2, 6);
    polling.SetHysteresisThreshold(2, -1);
    EXPECT_EQ(polling.ChannelThreshold, (std::array<uint8_t, 6>{0, 0, 0, 0, 8, 0}));
}

TEST(PollingGuards, NoExchangeAndNoDrawingWhileNotOpenOrWhileBusy) {
    RecordingVendor vendor;
    FakeUi ui;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    modDevicePolling polling{device, ui};
    const struct {
        bool open;
        bool busy;
    } cases[] = {{false, false}, {true, true}, {false, true}};
    for (const auto& c : cases) {
        polling.DeviceOpen = c.open;
        polling.SetDeviceBusy(c.busy);
        polling.PollDevice();
    }
    EXPECT_TRUE(vendor.calls.empty());
    EXPECT_TRUE(ui.log.empty());
}

// One row for both parameterized suites. The device indexes 0 and 1 select from ProductIds, and 1
// - index gives the other device.
struct SearchCase {
    // Becomes the test name once its spaces are removed, so it may hold only letters, digits and
    // spaces and must be unique within its suite.
    const char* what;
    bool first;
    bool second;
    int32_t selected;
    bool found;
    // Differs from selected only when the search falls back to the other device; when nothing is
    // found the selection stays.
    int32_t selectedAfter;
};

class FindDeviceTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindDeviceTest, OpensTheSelectedDeviceOrFallsBackToTheOther) {
    const SearchCase& c = GetParam();
    SimVendor vendor(WithDevices(c.first, c.second));
    FakeUi ui;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    modDevicePolling polling{device, ui};
    polling.SelectDevice(c.selected);

    EXPECT_EQ(polling.FindDevice(), c.found);
    EXPECT_EQ(polling.SelectedDevice(), c.selectedAfter);
    if (c.found) {
        const int32_t productId = ProductIds[c.selectedAfter];
        EXPECT_EQ(vendor.bus.ClaimByte(productId), 0) << "taken into use";
        ChannelLevels levels{};
        EXPECT_EQ(device.ReadChannelLevels(polling.DeviceHandle, levels), 0)
            << "the main connection is open";
        // An absent device reads -1 just like an untouched one, so this holds in the fallback rows
        // too.
        EXPECT_EQ(vendor.bus.ClaimByte(ProductIds[1 - c.selectedAfter]), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Search, FindDeviceTest,
    ::testing::Values(SearchCase{"selected present", true, true, 0, true, 0},
                      SearchCase{"second selected and present", true, true, 1, true, 1},
                      SearchCase{"only the other present", false, true, 0, true, 1},
                      SearchCase{"back to the first", true, false, 1, true, 0},
                      SearchCase{"none present", false, false, 0, false, 0}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::erase(name, ' ');
        return name;
    });

// tarvexctl's monitor of a named device: that device or none.
class OpenSelectedDeviceTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(OpenSelectedDeviceTest, OpensTheSelectedDeviceAndNeverTheOther) {
    const SearchCase& c = GetParam();
    SimVendor vendor(WithDevices(c.first, c.second));
    FakeUi ui;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    modDevicePolling polling{device, ui};
    polling.SelectDevice(c.selected);

    EXPECT_EQ(polling.OpenSelectedDevice(), c.found);
    // With only device 2 present and device 1 selected, FindDevice would succeed and move the
    // selection to 1; here the call fails and the selection stays 0.
    EXPECT_EQ(polling.SelectedDevice(), c.selected);
    EXPECT_EQ(vendor.bus.ClaimByte(ProductIds[1 - c.selected]), -1) << "the other one untouched";
    // One handle, that of the main connection, may remain open on success. A failed attempt must
    // leave none behind.
    EXPECT_EQ(vendor.openHandles.size(), c.found ? 1u : 0u);
    if (c.found) {
        EXPECT_EQ(vendor.bus.ClaimByte(ProductIds[c.selected]), 0) << "taken into use";
        ChannelLevels levels{};
        EXPECT_EQ(device.ReadChannelLevels(polling.DeviceHandle, levels), 0)
            << "the main connection is open";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Named, OpenSelectedDeviceTest,
    ::testing::Values(SearchCase{"selected present", true, true, 0, true, 0},
                      SearchCase{"second selected and present", true, true, 1, true, 1},
                      SearchCase{"only the other present", false, true, 0, false, 0},
                      SearchCase{"only the first present", true, false, 1, false, 1}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::erase(name, ' ');
        return name;
    });

// Closing for good and closing for a transfer differ only in what polling is told.
TEST(MainConnection, ClosesOnlyAnOpenConnectionAndSaysWhetherItWasOpen) {
    const struct {
        const char* what;
        // A pointer to member lets the same checks run on both closing methods.
        bool (modDevicePolling::*close)();
        bool open;
        bool openAfter;
    } cases[] = {
        {"close, open", &modDevicePolling::CloseMainConnection, true, false},
        {"close, closed", &modDevicePolling::CloseMainConnection, false, false},
        {"for a transfer, open", &modDevicePolling::CloseForTransfer, true, true},
        {"for a transfer, closed", &modDevicePolling::CloseForTransfer, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingVendor vendor;
        FakeUi ui;
        DeviceLocks locks{""};
        modDevice device{vendor, locks};
        modDevicePolling polling{device, ui};
        // Set directly, without opening a device, so that the close is the only call the recorder
        // can hold.
        polling.DeviceOpen = c.open;

        EXPECT_EQ((polling.*c.close)(), c.open);
        // CloseForTransfer closes the handle yet leaves DeviceOpen true, while CloseMainConnection
        // clears it.
        EXPECT_EQ(polling.DeviceOpen, c.openAfter);
        ASSERT_EQ(vendor.calls.size(), c.open ? 1u : 0u);
        if (c.open) {
            EXPECT_EQ(vendor.calls[0].name, "CloseHidDevice");
            EXPECT_EQ(vendor.calls[0].handle, &polling.DeviceHandle);
        }
        EXPECT_TRUE(ui.log.empty());
    }
}

TEST(ClaimAllDevices, WritesZeroToEveryPresentDeviceFirstToLast) {
    RecordingVendor vendor;
    FakeUi ui;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    modDevicePolling polling{device, ui};
    polling.ClaimAllDevices();
    std::vector<std::string> calls;
    for (const auto& call : vendor.calls) {
        // Only opens carry a product id here, which shows which device the following write and
        // close belong to.
        std::string entry = call.name;
        if (call.name == "OpenHidDevice") {
            entry += ' ';
            entry += std::to_string(call.productId);
        }
        calls.push_back(entry);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"OpenHidDevice 24904", "WriteHidDevice",
                                               "CloseHidDevice", "OpenHidDevice 24905",
                                               "WriteHidDevice", "CloseHidDevice"}));
    EXPECT_EQ(vendor.reports(), (std::vector<CommandReport>{{1, 0x81, 0x20, 0x00, 0, 0},
                                                            {1, 0x81, 0x20, 0x00, 0, 0}}));

    // With device 1 absent its open fails, and device 2 must be claimed all the same.
    SimVendor onlySecond(WithDevices(false, true));
    modDevice secondDevice{onlySecond, locks};
    modDevicePolling secondPolling{secondDevice, ui};
    secondPolling.ClaimAllDevices();
    EXPECT_EQ(onlySecond.bus.ClaimByte(Device2), 0);
}

TEST(ReleaseAllDevices, HandsBackUnwrittenDevicesAndRestartsWrittenOnes) {
    const struct {
        const char* what;
        bool present[2];
        bool pending[2];
        // A written device is restarted instead of handed back, so its claim byte stays -1, as
        // does that of an absent one. The others read 1.
        int32_t claim[2];
        int32_t restarts[2];
    } cases[] = {
        {"nothing written", {true, true}, {false, false}, {1, 1}, {0, 0}},
        {"device 2 written", {true, true}, {false, true}, {1, -1}, {0, 1}},
        {"device 1 written", {true, true}, {true, false}, {-1, 1}, {1, 0}},
        {"only device 2 present", {false, true}, {false, false}, {-1, 1}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimVendor vendor(WithDevices(c.present[0], c.present[1]));
        FakeUi ui;
        DeviceLocks locks{""};
        modDevice device{vendor, locks};
        modDevicePolling polling{device, ui};
        polling.RestartPending[0] = c.pending[0];
        polling.RestartPending[1] = c.pending[1];
        polling.ReleaseAllDevices();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(vendor.bus.ClaimByte(ProductIds[i]), c.claim[i]) << "device " << i + 1;
            // Restarts are checked for present devices only; the absent one is covered by its
            // claim byte.
            if (c.present[i]) {
                EXPECT_EQ(vendor.bus.RestartCount(ProductIds[i]), c.restarts[i])
                    << "device " << i + 1;
            }
        }
    }
}

TEST(ReleaseAllDevices, AsksForARestartOfAWrittenDeviceEvenWhenItIsGone) {
    RecordingVendor vendor;
    // Every open now fails. Device 1 has nothing pending, so its failed open ends the matter;
    // device 2 is pending and goes straight to a restart without an open, which gives two calls in
    // all.
    vendor.openResult = 1;
    FakeUi ui;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    modDevicePolling polling{device, ui};
    polling.RestartPending[1] = true;
    polling.ReleaseAllDevices();
    ASSERT_EQ(vendor.calls.size(), 2u);
    EXPECT_EQ(vendor.calls[0].name, "OpenHidDevice");
    EXPECT_EQ(vendor.calls[0].productId, Device1);
    EXPECT_EQ(vendor.calls[1].name, "RestartHidDevice");
    EXPECT_EQ(vendor.calls[1].fragment, "vid_04b4&pid_6149");
}

// An end at once, from another thread: the devices this program opened are restarted where
// written and handed back otherwise; one it never opened is left alone; and while a call of
// the program's is in the library, nothing is done and the caller is told.
TEST(HandBackAtOnce, HandsBackWhatThisProgramOpenedUnlessTheLibraryStaysBusy) {
    SimVendor vendor(WithDevices(true, true));
    FakeUi ui;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    modDevicePolling polling{device, ui};
    // Only device 1 is opened by this object. Device 2 is present but must keep its -1 through
    // both calls below.
    ASSERT_TRUE(polling.ClaimDevice(0));
    polling.RestartPending[0] = true;
    ASSERT_EQ(vendor.bus.ClaimByte(Device2), -1);

    bool handedBack = false;
    // Joined at once, so handedBack can be read afterwards without further synchronization.
    std::thread([&] {
        handedBack = polling.HandBackAtOnce(std::chrono::milliseconds(500));
    }).join();
    EXPECT_TRUE(handedBack);
    EXPECT_EQ(vendor.bus.RestartCount(Device1), 1);
    EXPECT_EQ(vendor.bus.ClaimByte(Device2), -1) << "never opened";

    // With no restart pending, the same device now gets the claim byte 1. A wait of 0 is enough
    // because no call is in the library.
    polling.RestartPending[0] = false;
    EXPECT_TRUE(polling.HandBackAtOnce(std::chrono::milliseconds(0)));
    EXPECT_EQ(vendor.bus.ClaimByte(Device1), 1);

    // A call under way holds the library: an exchange on the window's thread that ends only
    // once the end at once has given up.
    class HeldExchange final : public VendorApi {
    public:
        explicit HeldExchange(SimVendor& sim) : sim_(sim) {}
        // A promise can be set, and its future fetched, only once, so this class serves a single
        // write; a second would throw.
        std::promise<void> entered;
        std::promise<void> release;

        int32_t OpenHidDevice(int32_t productId, int32_t reportLength, int32_t answerLength,
                              int32_t* handle) override {
            return sim_.OpenHidDevice(productId, reportLength, answerLength, handle);
        }
        int32_t CloseHidDevice(int32_t* handle) override { return sim_.CloseHidDevice(handle); }
        // Signals that the call is inside the library, then blocks until the test lets it go on to
        // the simulated device.
        int32_t WriteHidDevice(int32_t* handle, uint8_t* report, uint8_t* answer) override {
            entered.set_value();
            release.get_future().wait();
            return sim_.WriteHidDevice(handle, report, answer);
        }
        int32_t RestartHidDevice(const char* fragment) override {
            return sim_.RestartHidDevice(fragment);
        }

    private:
        SimVendor& sim_;
    };
    SimVendor held(WithDevices(true, false));
    HeldExchange library(held);
    modDevice heldDevice{library, locks};
    modDevicePolling heldPolling{heldDevice, ui};
    std::thread exchange([&] { heldPolling.ClaimDevice(0); });
    // Without this wait HandBackAtOnce could run before the exchange has begun, find the library
    // free and succeed.
    library.entered.get_future().wait();
    // An EXPECT rather than an ASSERT: returning here would destroy a thread not yet joined, which
    // ends the whole test program.
    EXPECT_FALSE(heldPolling.HandBackAtOnce(std::chrono::milliseconds(50)));
    library.release.set_value();
    exchange.join();
    // The claim completes after its release. A 1 here would mean that the abandoned hand-back had
    // still written to the device.
    EXPECT_EQ(held.bus.ClaimByte(Device1), 0) << "taken into use, not handed back";
}

// The vector's old contents are replaced, not appended to: three nines become one zero byte for
// empty text. The second text has 17 characters, which with the zero byte gives 18.
TEST(StringToBytes, GivesTheCharacterCodesAndOneZeroByte) {
    std::vector<uint8_t> bytes{9, 9, 9};
    modDevicePolling::StringToBytes("", bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0}));
    modDevicePolling::StringToBytes("vid_04b4&pid_6148", bytes);
    ASSERT_EQ(bytes.size(), 18u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), "vid_04b4&pid_6148");
    EXPECT_EQ(bytes.back(), 0);
}

} // namespace
} // namespace tarvex
