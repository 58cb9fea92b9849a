// The start-up's decisions, without Qt: which device it found, whether it goes on without
// one, and what it tells. The main window runs the steps and shows what it is told to.
#pragma once

#include "device/vendor_exports.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvex {

class modDevice;

// What the devices tell the start-up at one moment.
struct DeviceFindings {
    std::array<bool, 2> heldElsewhere{};
    std::string lockRefusal;
    std::string libraryProblem;
    int32_t accessDenial = vendor::NotDenied;
};

// The first of devices 0 and 1 that opens, closed again at once; -1 when neither opens.
int32_t ProbeDevices(modDevice& device);
DeviceFindings ReadDeviceFindings(modDevice& device);

// Without a device (found -1) the start-up goes on only with a configuration to work on:
// asked first of a file named on the command line, then of that file once opened.
bool StartupGoesOn(int32_t found, bool withConfiguration);
// What is told before a start-up without a device ends.
std::string NoDeviceEndMessage(const DeviceFindings& findings);
// What a start-up that goes on tells once it has claimed the devices: without a device only
// what plugging one in cannot mend, with one the devices that other programs hold.
std::optional<std::string> StartupWarning(int32_t found, const DeviceFindings& findings);
// The programs run from their distribution disc, whose volume label names Tarvex.
bool RunsFromDistributionDisc(const std::string& volumeLabel);

} // namespace tarvex
