#include "device/device_locks.h"

#include "device/modDevice.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvex {

namespace {

constexpr intptr_t NotHeld = -1;

bool ValidIndex(int32_t index) {
    return index == 0 || index == 1;
}

std::filesystem::path LockFileName(int32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "device-%04x.lock", static_cast<unsigned>(ProductIds[index]));
    return name;
}

enum class Outcome { Taken, HeldElsewhere, Unavailable };

#if defined(_WIN32)

// No sharing: a second open fails while the first handle lives, and Windows closes it when
// its process ends, however it ends.
Outcome TakeLock(const std::filesystem::path& path, intptr_t& file) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION ? Outcome::HeldElsewhere
                                                         : Outcome::Unavailable;
    }
    file = reinterpret_cast<intptr_t>(handle);
    return Outcome::Taken;
}

void DropLock(intptr_t file) {
    CloseHandle(reinterpret_cast<HANDLE>(file));
}

#else

Outcome TakeLock(const std::filesystem::path& path, intptr_t& file) {
    // O_NOFOLLOW: a link planted in the folder must not make us create or lock another file.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        return Outcome::Unavailable;
    }
    // flock belongs to the open file, so the kernel drops it when the process ends.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(descriptor);
        return held ? Outcome::HeldElsewhere : Outcome::Unavailable;
    }
    file = descriptor;
    return Outcome::Taken;
}

void DropLock(intptr_t file) {
    ::close(static_cast<int>(file));
}

// A folder only this user can reach: made if missing, and refused unless it is a real
// folder (not a link) that this user owns and nobody else may write.
bool PrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

#endif

} // namespace

DeviceLocks::DeviceLocks(std::filesystem::path folder) : folder_(std::move(folder)) {
    files_.fill(NotHeld);
}

DeviceLocks::~DeviceLocks() {
    ReleaseAll();
}

bool DeviceLocks::Acquire(int32_t DeviceIndex) {
    if (!ValidIndex(DeviceIndex) || folder_.empty() || files_[DeviceIndex] != NotHeld) {
        return true;
    }
    return TakeLock(folder_ / LockFileName(DeviceIndex), files_[DeviceIndex]) !=
           Outcome::HeldElsewhere;
}

bool DeviceLocks::Held(int32_t DeviceIndex) const {
    return ValidIndex(DeviceIndex) && files_[DeviceIndex] != NotHeld;
}

void DeviceLocks::Release(int32_t DeviceIndex) {
    if (Held(DeviceIndex)) {
        DropLock(files_[DeviceIndex]);
        files_[DeviceIndex] = NotHeld;
    }
}

void DeviceLocks::ReleaseAll() {
    Release(0);
    Release(1);
}

std::filesystem::path DeviceLocks::UserFolder() {
#if defined(_WIN32)
    const wchar_t* base = _wgetenv(L"LOCALAPPDATA");
    if (base == nullptr || *base == L'\0') {
        return {};
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(base) / "Tarvex";
    std::filesystem::create_directories(folder, error);
    return error ? std::filesystem::path() : folder;
#else
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path folder =
        runtime != nullptr && runtime[0] == '/'
            ? std::filesystem::path(runtime) / "tarvex"
            : std::filesystem::path("/tmp") / ("tarvex-" + std::to_string(::getuid()));
    return PrivateFolder(folder) ? folder : std::filesystem::path();
#endif
}

} // namespace tarvex
