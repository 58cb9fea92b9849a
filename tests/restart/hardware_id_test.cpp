// The rule that picks the devices to restart, on id lists as the system hands them over.
#include "restart/hardware_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvex::restart {
namespace {

const std::string Device6148 = "USB\\VID_04B4&PID_6148&REV_0100";

// Whether a device reporting ids is restarted for fragment; a list that does not fit the
// buffer never reaches the match.
bool Restarted(const std::vector<std::string>& ids, std::string_view fragment) {
    const auto buffer = PackHardwareIds(ids);
    return buffer && HardwareIdMatches(*buffer, fragment);
}

TEST(RestartMatch, PicksTheDevicesTheConfiguratorNames) {
    // Device6148 and its second id take 53 bytes with their zeros, the list's closing zero
    // one more: a third id of 245 characters brings the list to 300 bytes.
    const std::string filler(245, 'X');
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::string fragment;
        bool restarted;
    };
    const std::vector<Case> cases = {
        {"lower-case fragment, upper-case id",
         {Device6148, "USB\\VID_04B4&PID_6148"},
         "vid_04b4&pid_6148",
         true},
        {"the other product's fragment",
         {"USB\\VID_04B4&PID_6149&REV_0100", "USB\\VID_04B4&PID_6149"},
         "vid_04b4&pid_6149",
         true},
        {"upper-case fragment", {Device6148, "USB\\VID_04B4&PID_6148"}, "VID_04B4&PID_6148", false},
        {"mixed-case fragment", {Device6148, "USB\\VID_04B4&PID_6148"}, "vid_04B4&pid_6148", false},
        {"interface of a composite device",
         {"USB\\VID_04B4&PID_6148&REV_0100&MI_00", "USB\\VID_04B4&PID_6148&MI_00"},
         "vid_04b4&pid_6148",
         false},
        {"fragment in the second id only",
         {"USB\\VID_04B4&PID_6100&REV_0100", "USB\\VID_04B4&PID_6148"},
         "vid_04b4&pid_6148",
         false},
        {"interface named in the second id only",
         {Device6148, "USB\\VID_04B4&PID_6148&MI_00"},
         "vid_04b4&pid_6148",
         true},
        {"other product", {"USB\\VID_04B4&PID_6149&REV_0100"}, "vid_04b4&pid_6148", false},
        {"other vendor", {"USB\\VID_04B5&PID_6148&REV_0100"}, "vid_04b4&pid_6148", false},
        {"empty fragment", {Device6148, "USB\\VID_04B4&PID_6148"}, "", false},
        {"fragment longer than the id", {"USB\\VID_04B4"}, "usb\\vid_04b4&pid_6148", false},
        {"list of exactly 300 bytes",
         {Device6148, "USB\\VID_04B4&PID_6148", filler},
         "pid_6148",
         true},
        {"list of 301 bytes",
         {Device6148, "USB\\VID_04B4&PID_6148", filler + "X"},
         "pid_6148",
         false},
        {"8-bit characters compared unchanged", {"USB\\N\xC4ME"}, "usb\\n\xC4me", true},
        {"8-bit characters are not lowered", {"USB\\N\xC4ME"}, "usb\\n\xE4me", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Restarted(c.ids, c.fragment), c.restarted);
    }
}

TEST(RestartMatch, PacksIdsAsTheSystemReportsThem) {
    const auto buffer = PackHardwareIds(std::vector<std::string>{"USB\\A", "USB\\BC"});
    ASSERT_TRUE(buffer);
    const std::string expected("USB\\A\0USB\\BC\0\0", 14);
    EXPECT_EQ(std::string(buffer->data(), expected.size()), expected);
    EXPECT_TRUE(std::all_of(buffer->begin() + 14, buffer->end(), [](char c) { return c == 0; }));
}

// The system may fill the buffer to its end; the match never looks past it.
TEST(RestartMatch, FirstIdRunningToTheEndOfTheBuffer) {
    HardwareIdBuffer ids;
    ids.fill('X');
    const std::string tail = "VID_04B4&PID_6148";
    std::copy(tail.begin(), tail.end(), ids.end() - static_cast<std::ptrdiff_t>(tail.size()));
    EXPECT_TRUE(HardwareIdMatches(ids, "vid_04b4&pid_6148"));
    EXPECT_FALSE(HardwareIdMatches(ids, "vid_04b4&pid_6148x"));
}

// Whatever lies after the first id, lowered or not, takes no part.
TEST(RestartMatch, OnlyTheFirstIdCounts) {
    HardwareIdBuffer ids{};
    const std::string list("USB\\VID_04B4&PID_6148\0&MI_00\0\0", 31);
    std::copy(list.begin(), list.end(), ids.begin());
    ids.back() = 'Q';
    EXPECT_TRUE(HardwareIdMatches(ids, "vid_04b4&pid_6148"));
    EXPECT_FALSE(HardwareIdMatches(ids, "q"));
}

} // namespace
} // namespace tarvex::restart
