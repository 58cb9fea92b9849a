// The file operations under DiskFileSystem that differ between the platforms, defined in
// file_system_posix.cpp and file_system_windows.cpp, of which a build compiles one.
// Descriptors are the C runtime's; a call that fails returns -1 or false, with errno set
// where the save looks at it.
#pragma once

#include "files/file_system.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvex::file_platform {

// Where a save to name goes; nothing when that is no file the user may write.
std::optional<SaveTarget> Examine(const std::filesystem::path& name);
// The longest file name, in bytes, that folder takes.
std::size_t NameLimit(const std::filesystem::path& folder);
// Removes from folder the files that stopped saves left under the temporary names of stem,
// except those a running save holds.
void RemoveTempFiles(const std::filesystem::path& folder, const std::string& stem);

int OpenForReading(const std::filesystem::path& path);
// New files, readable by their owner alone when privately: one without a name in folder,
// which fails with an errno that NoUnnamedFiles knows where the system has none, and one
// under path, which fails with EEXIST when that name is taken.
int CreateUnnamedIn(const std::filesystem::path& folder, bool privately);
bool NoUnnamedFiles(int error);
int CreateExclusive(const std::filesystem::path& path, bool privately);
// Keeps other saves from removing the new file for a leftover while this save has it open.
void HoldForSave(int descriptor);
// Gives the new file what of target it is to keep and would not get by replacing it.
bool TakeOver(int descriptor, const std::filesystem::path& target);
// Gives the file without a name the name path; EEXIST when that name is taken.
bool LinkUnnamed(int descriptor, const std::filesystem::path& path);
int OpenToWriteOver(const std::filesystem::path& path);

long ReadSome(int descriptor, std::span<uint8_t> bytes);
long WriteSome(int descriptor, std::span<const uint8_t> bytes);
bool SyncDescriptor(int descriptor);
bool CutDescriptor(int descriptor, std::uintmax_t size);
bool CloseDescriptor(int descriptor);

// Puts the closed file at from in target's place in one step.
bool MoveIntoPlace(const std::filesystem::path& from, const SaveTarget& target);
void RemoveFile(const std::filesystem::path& path);

// Whether name is one of the temporary names of stem; shared by both platforms.
bool IsTempName(std::string_view name, std::string_view stem);

} // namespace tarvex::file_platform
