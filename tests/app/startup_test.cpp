/*
 * Checks how a folder's volume label is found and the exact wording of the startup messages. For
 * the labels, the fixture builds a small imitation of a Linux system in a temporary folder: a
 * mount table, device files and a folder of label links, all handed to VolumeLabelOf in place of
 * the system's own. A lookup goes from folder to mounted device through the table, then from
 * device to label through the links.
 */
#include "app/startup.h"
#include "device/vendor_exports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// A mount table and a folder of label links that name a folder of the test's own as the
// root of a labelled volume.
class VolumeLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock's count gives each test a folder of its own, so leftovers of another run do
        // not mix in.
        root = fs::temp_directory_path() /
               ("tarvex-label-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(root / "by-label");
        // The blank in the name is there on purpose: it makes the lookup undo the mount table's
        // escaping.
        fs::create_directories(root / "media" / "disc root");
        fs::create_directories(root / "media" / "disc root" / "setup");
        // Ordinary files take the place of device nodes, so the test needs no privileges.
        std::ofstream(root / "sr0").put('x');
        std::ofstream(root / "sda1").put('x');
    }
    void TearDown() override { fs::remove_all(root); }

    // Appends one line in the layout of /proc/mounts. Blanks separate its fields, so one inside a
    // path is written as the octal escape \040: "disc root" becomes "disc\040root".
    void mount(const std::string& device, const fs::path& where) {
        std::string escaped;
        for (char c : where.string()) {
            escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        }
        std::ofstream(root / "mounts", std::ios::app)
            << (root / device).string() << ' ' << escaped << " iso9660 ro 0 0\n";
    }
    // The link's name is the label and its target the device. A blank in the label is written
    // \x20, as udev does.
    void label(const std::string& linkName, const std::string& device) {
        fs::create_symlink(root / device, root / "by-label" / linkName);
    }
    std::string labelOf(const fs::path& folder) {
        return VolumeLabelOf(folder, root / "mounts", root / "by-label");
    }

    fs::path root;
};

TEST_F(VolumeLabelTest, OnlyTheRootOfAMountedVolumeHasItsLabel) {
    // The folders below all lie under "/", so a lookup that settled for the nearest mount above
    // would answer "System" for them instead of nothing.
    mount("sda1", "/");
    mount("sr0", root / "media" / "disc root");
    label("Tarvex\\x20Setup", "sr0");
    label("System", "sda1");
    EXPECT_EQ(labelOf(root / "media" / "disc root"), "Tarvex Setup");
    EXPECT_EQ(labelOf(root / "media" / "disc root" / "setup"), "") << "a folder below the root";
    EXPECT_EQ(labelOf(root / "media"), "");
}

TEST_F(VolumeLabelTest, AVolumeWithoutALabelOrAnUnreadableTableGivesNone) {
    // The volume is mounted but no link points to its device, so the table alone must not yield a
    // label.
    mount("sr0", root / "media" / "disc root");
    EXPECT_EQ(labelOf(root / "media" / "disc root"), "");
    EXPECT_EQ(
        VolumeLabelOf(root / "media" / "disc root", root / "no-such-table", root / "by-label"), "");
}

TEST(StartupTexts, LinesJoinWithCarriageReturnAndLineFeed) {
    const std::string noDevice = "        No Tarvex devices detected !\r\n\r\n"
                                 "Click the OK button below, plug the Tarvex\r\n"
                                 "into the USB Port, and restart the program.";
    EXPECT_EQ(NoDeviceMessage(vendor::NotDenied), noDevice);
    // Both Denied and DeniedWithoutRule lead to this text, while the seat case further down gets
    // advice of its own.
    const std::string installRule = noDevice +
                                    "\r\n\r\nA Tarvex is plugged in but this user may "
                                    "not open it: install the udev rule "
                                    "70-tarvex.rules, then unplug and replug the Tarvex.";
    EXPECT_EQ(NoDeviceMessage(vendor::Denied), installRule);
    EXPECT_EQ(NoDeviceMessage(vendor::DeniedWithoutRule), installRule);
    EXPECT_EQ(NoDeviceMessage(vendor::DeniedAwayFromSeat),
              noDevice + "\r\n\r\nA Tarvex is plugged in but this user may not open it: the udev "
                         "rule gives it only to a user logged in at this computer's seat, not "
                         "over ssh or through su or cron.");
    EXPECT_EQ(DistributionDiscWarning(),
              "Warning: The Tarvex programs must be copied to and run\r\n"
              "from its own folder on the PC's harddrive. The CD itself\r\n"
              "should be reserved for backup purposes only.");
}

} // namespace
} // namespace tarvex
