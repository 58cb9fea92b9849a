// What the start-up needs of the desktop system, without Qt: its texts and the check for
// a program run from its distribution disc.
#pragma once

#include <filesystem>
#include <string>

namespace tarvex {

std::string NoDeviceMessage();
std::string DistributionDiscWarning();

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
