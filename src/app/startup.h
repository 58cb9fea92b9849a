// What the start-up needs of the desktop system, without Qt: its texts and the check for
// a program run from its distribution disc.
#pragma once

#include "app/program_arguments.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvex {

// The program's arguments in UTF-8, without its name: argv's on POSIX, and on Windows
// those of the command line as the system holds it, which argv has in the ANSI code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

#if defined(_WIN32)
// Starts an elevated copy of the program where the system needs one, unless this is one,
// with the file to open; true when it was started and this copy must end. owner is the main
// window's handle.
bool RelaunchElevated(const ProgramArguments& arguments, void* owner);
// Standard output and standard error of a program without a console of its own that were
// not redirected go to the console of the program that started it, if there is one.
void UseParentConsole();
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
