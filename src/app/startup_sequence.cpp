#include "app/startup_sequence.h"

#include "app/startup.h"
#include "device/modDevice.h"

namespace tarvex {

int32_t ProbeDevices(modDevice& device) {
    int32_t probe = 0;
    for (int32_t index : {0, 1}) {
        if (device.OpenDevice(probe, index) == 0) {
            device.CloseDevice(probe);
            return index;
        }
    }
    return -1;
}

DeviceFindings ReadDeviceFindings(modDevice& device) {
    return {{device.HeldByAnotherProgram(0), device.HeldByAnotherProgram(1)},
            device.LockRefusal(),
            device.LibraryProblem(),
            device.DeviceAccessDenied()};
}

bool StartupGoesOn(int32_t found, bool withConfiguration) {
    return found >= 0 || withConfiguration;
}

std::string NoDeviceEndMessage(const DeviceFindings& findings) {
    const auto& held = findings.heldElsewhere;
    return !findings.lockRefusal.empty()      ? findings.lockRefusal
           : held[0] || held[1]               ? DevicesInUseMessage(held, -1)
           : !findings.libraryProblem.empty() ? findings.libraryProblem
                                              : NoDeviceMessage(findings.accessDenial);
}

std::optional<std::string> StartupWarning(int32_t found, const DeviceFindings& findings) {
    if (found >= 0) {
        const auto& held = findings.heldElsewhere;
        if (held[0] || held[1]) {
            return DevicesInUseMessage(held, found);
        }
        return std::nullopt;
    }
    // The file is worked on meanwhile; only what plugging a device in cannot mend is told.
    if (!findings.lockRefusal.empty()) {
        return findings.lockRefusal;
    }
    if (!findings.libraryProblem.empty()) {
        return findings.libraryProblem;
    }
    if (findings.accessDenial != vendor::NotDenied) {
        return NoAccessText("A Tarvex", findings.accessDenial) + ".";
    }
    return std::nullopt;
}

bool RunsFromDistributionDisc(const std::string& volumeLabel) {
    return volumeLabel.find("Tarvex") != std::string::npos;
}

} // namespace tarvex
