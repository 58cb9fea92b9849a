// What the start-up needs of the desktop system, without Qt: its texts and the check for
// a program run from its distribution disc.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvex {

// A copy started with administrator rights carries "admin" in its command line (the
// arguments without the program's name); it is looked for anywhere, case-sensitively.
bool StartedAsAdministrator(const std::string& commandLine);

#if defined(_WIN32)
// Starts an elevated copy of the program where the system needs one; true when it was
// started and this copy must end. owner is the main window's handle.
bool RelaunchElevated(const std::string& commandLine, void* owner);
#endif

// How a user comes to open a device that is plugged in but refused to them, by why it was
// refused (a vendor::AccessDenial): the udev rule to install, or the seat it gives access at.
std::string AccessHint(int32_t denial);
// That device (a device's name, or "A Tarvex") is plugged in but may not be opened, and the
// hint.
std::string NoAccessText(const std::string& device, int32_t denial);
// With an accessDenial (a vendor::AccessDenial other than NotDenied), one more line says that
// a device is plugged in but may not be opened, and how to allow it.
std::string NoDeviceMessage(int32_t accessDenial);
std::string DistributionDiscWarning();
// Names the devices that other Tarvex programs hold, then the device this program works with
// instead (workingWith, 0 or 1), or, with workingWith -1, that none is left for it.
std::string DevicesInUseMessage(std::array<bool, 2> heldElsewhere, int32_t workingWith);

// The label of the volume whose root is the current folder; empty when the current folder
// is no volume's root or the volume has no label.
std::string CurrentVolumeLabel();

#if !defined(_WIN32)
// The same for folder, from a mount table in /proc/mounts form and a folder of links named
// by label (/dev/disk/by-label).
std::string VolumeLabelOf(const std::filesystem::path& folder,
                          const std::filesystem::path& mountTable,
                          const std::filesystem::path& labelLinks);
#endif

} // namespace tarvex
