/*
 * Runs the live view against a simulated vendor library, with the real device and polling objects
 * in between. The fixture implements PollingSeam: a drawn poll reaches the view as LevelsPolled
 * and a device search as Lost, while status texts are collected in a list. The tests make devices
 * come and go on the simulated bus, then check the selection, the statuses and the level ranges.
 */
#include "app/live_view.h"

#include "device/device_locks.h"
#include "device/modDevice.h"
#include "device/modDevicePolling.h"
#include "fakes/sim_vendor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex {
namespace {

constexpr int32_t Device1 = 0x6148;
constexpr int32_t Device2 = 0x6149;

// Six different levels, so that a mix-up of channels shows: index 2 must read 30 and index 5 must
// read 60.
sim::Options FixedLevels() {
    sim::Options options;
    options.levels = sim::Levels{10, 20, 30, 40, 50, 60};
    return options;
}

// The polling and the live view wired as both faces wire them, with the statuses shown.
class LiveViewTest : public ::testing::Test, public PollingSeam {
protected:
    void ClearGraphs() override {}
    void DrawGraphs() override { view.LevelsPolled(); }
    void StartDeviceSearch() override { view.Lost(); }

    // Members are built in this order and each takes the ones above it. polling receives *this
    // before view exists, so the seam must not be called until the fixture is complete.
    fakes::SimVendor vendor{FixedLevels()};
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    modDevicePolling polling{device, *this};
    std::vector<std::string> statuses;
    LiveView view{polling, [this](const std::string& text) { statuses.push_back(text); }};
};

// selected and viewed count devices from zero. viewed is the selection after the search, checked
// even when nothing opened.
struct FindCase {
    const char* name;
    bool device1;
    bool device2;
    int32_t selected;
    bool onlySelected;
    bool open;
    int32_t viewed;
};

TEST_F(LiveViewTest, TheSearchFallsBackToTheOtherDeviceUnlessOnlyTheSelectedOneIsAsked) {
    for (const FindCase& c : {
             FindCase{"device 1", true, false, 0, false, true, 0},
             FindCase{"device 2 selected", true, true, 1, false, true, 1},
             FindCase{"fallback to device 2", false, true, 0, false, true, 1},
             FindCase{"device 1 alone, absent", false, true, 0, true, false, 0},
             FindCase{"device 2 alone", true, true, 1, true, true, 1},
             FindCase{"none", false, false, 0, false, false, 0},
         }) {
        SCOPED_TRACE(c.name);
        vendor.bus.SetPresent(Device1, c.device1);
        vendor.bus.SetPresent(Device2, c.device2);
        polling.SelectDevice(c.selected);
        // All rows share one fixture, and the View of an earlier row left its status in the list.
        statuses.clear();
        ASSERT_EQ(view.Find(c.onlySelected), c.open);
        EXPECT_EQ(polling.SelectedDevice(), c.viewed);
        EXPECT_TRUE(statuses.empty());
        if (c.open) {
            view.View();
            EXPECT_TRUE(polling.DeviceOpen);
            EXPECT_EQ(statuses, std::vector<std::string>{ViewingDevice(c.viewed)});
            polling.CloseMainConnection();
        }
        polling.ReleaseAllDevices();
    }
}

TEST_F(LiveViewTest, TheRangesStartAfreshWithEachDeviceViewedAndALossSaysSearching) {
    ASSERT_TRUE(view.Find(false));
    view.View();
    polling.PollDevice();
    ASSERT_TRUE(view.Ranges().Seen());
    EXPECT_EQ(view.Ranges().Lowest(2), 30);
    EXPECT_EQ(view.Ranges().Highest(5), 60);

    vendor.bus.SetPresent(Device1, false);
    vendor.bus.SetPresent(Device2, true);
    // This poll meets the missing device and closes it. The search it asks for arrives through
    // StartDeviceSearch as the view's Lost.
    polling.PollDevice();
    EXPECT_FALSE(polling.DeviceOpen);
    EXPECT_EQ(statuses.back(), SearchingForDevice);

    ASSERT_TRUE(view.Find(false));
    view.View();
    EXPECT_EQ(statuses.back(), ViewingDevice(1));
    // No poll has run since View, so levels seen here could only be those of the first device.
    EXPECT_FALSE(view.Ranges().Seen());
}

} // namespace
} // namespace tarvex
