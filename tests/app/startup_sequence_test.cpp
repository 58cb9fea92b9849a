/*
 * Checks the decisions taken at program start: whether to go on, which message to show, and what a
 * probe for devices finds. The first table feeds made-up findings to the message functions,
 * without a device. The later tests run ProbeDevices and ReadDeviceFindings on a simulated vendor
 * library, so they show that real findings have the form the table assumes.
 */
#include "app/startup_sequence.h"

#include "app/startup.h"
#include "device/device_locks.h"
#include "device/modDevice.h"
#include "fakes/sim_vendor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvex {
namespace {

constexpr int32_t Device1 = 0x6148;
constexpr int32_t Device2 = 0x6149;

// This text and the next stand for causes reported from below. The messages must pass them on word
// for word, so their wording is free as long as the two differ.
const std::string Refusal = "No Tarvex is opened without its device lock: its folder is shared";
const std::string LibraryFailed = "The device library could not start";

struct StartupCase {
    const char* name;
    // Counts devices from zero; -1 means that none was found.
    int32_t found;
    bool withFile;
    // Filled in order with the devices held elsewhere, the lock refusal, the library problem and
    // the access denial.
    DeviceFindings findings;
    bool goesOn;
    // Without a value the program goes on and says nothing.
    std::optional<std::string> message;
};

// Each finding is set with those it outranks, so that a wrong order of causes shows.
const std::vector<StartupCase> StartupCases = {
    {"no device", -1, false, {}, false, NoDeviceMessage(vendor::NotDenied)},
    {"no device, lock refused",
     -1,
     false,
     {{true, true}, Refusal, LibraryFailed, vendor::Denied},
     false,
     Refusal},
    {"no device, device 1 held elsewhere",
     -1,
     false,
     {{true, false}, "", LibraryFailed, vendor::Denied},
     false,
     DevicesInUseMessage({true, false}, -1)},
    {"no device, both held elsewhere",
     -1,
     false,
     {{true, true}, "", "", vendor::NotDenied},
     false,
     DevicesInUseMessage({true, true}, -1)},
    {"no device, library problem",
     -1,
     false,
     {{}, "", LibraryFailed, vendor::Denied},
     false,
     LibraryFailed},
    {"no device, access denied",
     -1,
     false,
     {{}, "", "", vendor::Denied},
     false,
     NoDeviceMessage(vendor::Denied)},
    {"no device, away from the seat",
     -1,
     false,
     {{}, "", "", vendor::DeniedAwayFromSeat},
     false,
     NoDeviceMessage(vendor::DeniedAwayFromSeat)},
    {"file, no device", -1, true, {}, true, std::nullopt},
    {"file, lock refused",
     -1,
     true,
     {{true, true}, Refusal, LibraryFailed, vendor::Denied},
     true,
     Refusal},
    // Held devices come free when the other program ends: nothing to tell.
    {"file, both held elsewhere",
     -1,
     true,
     {{true, true}, "", "", vendor::NotDenied},
     true,
     std::nullopt},
    {"file, library problem",
     -1,
     true,
     {{true, false}, "", LibraryFailed, vendor::Denied},
     true,
     LibraryFailed},
    {"file, access denied",
     -1,
     true,
     {{true, false}, "", "", vendor::Denied},
     true,
     NoAccessText("A Tarvex", vendor::Denied) + "."},
    {"device 1", 0, false, {}, true, std::nullopt},
    {"device 1, device 2 held elsewhere",
     0,
     false,
     {{false, true}, "", "", vendor::NotDenied},
     true,
     DevicesInUseMessage({false, true}, 0)},
    {"device 2, device 1 held elsewhere, with a file",
     1,
     true,
     {{true, false}, "", "", vendor::NotDenied},
     true,
     DevicesInUseMessage({true, false}, 1)},
};

// The table fixes an order of causes. When the program ends, a lock refusal comes before held
// devices, then the library problem, then denied access, and last the plain message that there is
// no device. With a file to work on, held devices drop out of that order, so {true, false}
// together with LibraryFailed gives LibraryFailed.
TEST(StartupSequenceTest, EachOutcomeGoesOnOrEndsWithItsMessage) {
    for (const StartupCase& c : StartupCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartupGoesOn(c.found, c.withFile), c.goesOn);
        // The expected outcome picks the function, not the result of StartupGoesOn, so a wrong
        // decision there does not also spoil the message check.
        const std::optional<std::string> message =
            c.goesOn ? StartupWarning(c.found, c.findings)
                     : std::optional(NoDeviceEndMessage(c.findings));
        EXPECT_EQ(message, c.message);
    }
}

// The name may stand anywhere in the label, but its case counts.
TEST(StartupSequenceTest, OnlyAVolumeLabelNamingTarvexIsTheDistributionDisc) {
    EXPECT_TRUE(RunsFromDistributionDisc("Tarvex"));
    EXPECT_TRUE(RunsFromDistributionDisc("Setup Tarvex 2"));
    EXPECT_FALSE(RunsFromDistributionDisc("TARVEX"));
    EXPECT_FALSE(RunsFromDistributionDisc(""));
}

struct ProbeCase {
    const char* name;
    bool device1;
    bool device2;
    int32_t found;
};

TEST(StartupSequenceTest, TheProbeFindsTheFirstDevicePresentAndLeavesItClosed) {
    for (const ProbeCase& c :
         {ProbeCase{"both", true, true, 0}, ProbeCase{"device 1", true, false, 0},
          ProbeCase{"device 2", false, true, 1}, ProbeCase{"none", false, false, -1}}) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so a handle left open by one probe cannot be mistaken for
        // another's.
        fakes::SimVendor vendor;
        vendor.bus.SetPresent(Device1, c.device1);
        vendor.bus.SetPresent(Device2, c.device2);
        DeviceLocks locks{""};
        modDevice device(vendor, locks);
        EXPECT_EQ(ProbeDevices(device), c.found);
        // The probe has to close what it opened, whichever device it found.
        EXPECT_TRUE(vendor.openHandles.empty());
    }
}

TEST(StartupSequenceTest, TheFindingsAreTheDevicesOwn) {
    fakes::SimVendor vendor;
    vendor.accessDenied = {Device2};
    vendor.denial = vendor::DeniedAwayFromSeat;
    vendor.notStarted = true;
    DeviceLocks locks{""};
    modDevice device(vendor, locks);
    // The probe runs before the findings are read, as they describe what the device object met
    // while trying to open.
    EXPECT_EQ(ProbeDevices(device), -1);
    const DeviceFindings findings = ReadDeviceFindings(device);
    EXPECT_EQ(findings.accessDenial, vendor::DeniedAwayFromSeat);
    EXPECT_EQ(findings.libraryProblem, device.LibraryProblem());
    // Needed beside the comparison above, which two empty texts would pass as well.
    EXPECT_FALSE(findings.libraryProblem.empty());
}

} // namespace
} // namespace tarvex
