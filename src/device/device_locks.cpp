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
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvex {

namespace {

namespace fs = std::filesystem;

constexpr intptr_t NotHeld = -1;

bool ValidIndex(int32_t index) {
    return index == 0 || index == 1;
}

// 64-bit FNV-1a: the same in every build and on every platform. Two identities that meet
// in it only share a lock.
uint64_t Digest(std::string_view text) {
    uint64_t digest = 0xcbf29ce484222325u;
    for (const char c : text) {
        digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return digest;
}

// The identity comes from the library: only its digest reaches the name, which so stays a
// plain name in the lock folder.
fs::path LockFileName(int32_t index, std::string_view identity) {
    char name[48];
    const auto productId = static_cast<unsigned>(ProductIds[index]);
    if (identity.empty()) {
        std::snprintf(name, sizeof name, "device-%04x.lock", productId);
    } else {
        std::snprintf(name, sizeof name, "device-%04x-%016llx.lock", productId,
                      static_cast<unsigned long long>(Digest(identity)));
    }
    return name;
}

// Paths in the problem texts are UTF-8 on every platform.
std::string Text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

enum class Outcome { Taken, HeldElsewhere, Unavailable };

#if defined(_WIN32)

std::string Failure(const fs::path& path, const char* doing, DWORD error) {
    return Text(path) + " cannot be " + doing + ": " +
           std::system_category().message(static_cast<int>(error));
}

// Windows gives no way to open a folder and then make files relative to that very handle
// with the standard calls, so the folder is checked by its path before each use; only the
// user and administrators may change their local application data folder.
std::string UnsafeFolder(const fs::path& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Failure(folder, "opened", GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Text(folder) + " is a link";
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Text(folder) + " is not a folder";
    }
    return {};
}

// No sharing: a second open fails while the first handle lives, and Windows closes it when
// its process ends, however it ends. A link put in place of the lock file is opened as
// itself, not followed, and refused.
Outcome TakeLock(const fs::path& folder, bool privateFolder, const fs::path& name, intptr_t& file,
                 std::string& problem) {
    if (privateFolder) {
        problem = UnsafeFolder(folder);
        if (!problem.empty()) {
            return Outcome::Unavailable;
        }
    }
    const fs::path path = folder / name;
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            return Outcome::HeldElsewhere;
        }
        problem = Failure(path, "opened", error);
        return Outcome::Unavailable;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(handle);
        problem = Text(path) + " is not a plain file";
        return Outcome::Unavailable;
    }
    file = reinterpret_cast<intptr_t>(handle);
    return Outcome::Taken;
}

void DropLock(intptr_t file) {
    CloseHandle(reinterpret_cast<HANDLE>(file));
}

#else

std::string Failure(const fs::path& path, const char* doing, int error) {
    return Text(path) + " cannot be " + doing + ": " + std::strerror(error);
}

// Why path could not be opened as a folder without following a link. The answer only words
// the problem: what is used is decided on the descriptor alone.
std::string NotAFolder(const fs::path& path, int openError) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            return Text(path) + " is a symbolic link";
        }
        if (!S_ISDIR(status.st_mode)) {
            return Text(path) + " is not a folder";
        }
    }
    return Failure(path, "opened", openError);
}

// The open folder at path, or -1 with the problem: it must be a real folder (not a link)
// that uid owns and nobody else may write, so that nobody else can put, remove or swap the
// lock files in it. Checked on the descriptor, which is what the lock files are then made
// relative to, so the folder cannot change between the check and the use. Made 0700 first
// when missing and make is set.
int OpenPrivateFolder(const fs::path& path, uid_t uid, bool make, std::string& problem) {
    if (make && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = Failure(path, "made", errno);
        return -1;
    }
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        problem = NotAFolder(path, errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(folder, &status) != 0) {
        problem = Failure(path, "examined", errno);
    } else if (status.st_uid != uid) {
        problem = Text(path) + " belongs to another user";
    } else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem = Text(path) + " can be written by other users";
    } else {
        return folder;
    }
    ::close(folder);
    return -1;
}

Outcome TakeLock(const fs::path& path, bool privateFolder, const fs::path& name, intptr_t& file,
                 std::string& problem) {
    int folder = -1;
    if (privateFolder) {
        folder = OpenPrivateFolder(path, ::getuid(), false, problem);
    } else {
        folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            problem = NotAFolder(path, errno);
        }
    }
    if (folder < 0) {
        return Outcome::Unavailable;
    }
    // O_NOFOLLOW: a link put in place of the lock file must not make us create or lock
    // another file.
    const int descriptor =
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int openError = errno;
    ::close(folder);
    if (descriptor < 0) {
        problem = openError == ELOOP ? Text(path / name) + " is a symbolic link"
                                     : Failure(path / name, "opened", openError);
        return Outcome::Unavailable;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        problem = Text(path / name) + " is not a plain file";
        return Outcome::Unavailable;
    }
    // flock belongs to the open file, so the kernel drops it when the process ends.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        ::close(descriptor);
        if (lockError == EWOULDBLOCK) {
            return Outcome::HeldElsewhere;
        }
        problem = Failure(path / name, "locked", lockError);
        return Outcome::Unavailable;
    }
    file = descriptor;
    return Outcome::Taken;
}

void DropLock(intptr_t file) {
    ::close(static_cast<int>(file));
}

#endif

} // namespace

DeviceLocks::DeviceLocks(std::filesystem::path folder)
    : folder_(std::move(folder)), private_(false) {
    files_.fill(NotHeld);
}

DeviceLocks::DeviceLocks(LockFolder folder)
    : folder_(std::move(folder.path)), private_(true), problem_(std::move(folder.problem)) {
    if (problem_.empty() && folder_.empty()) {
        problem_ = "there is no folder for the device locks";
    }
    files_.fill(NotHeld);
}

DeviceLocks::~DeviceLocks() {
    ReleaseAll();
}

const std::string& DeviceLocks::Problem() const {
    return problem_;
}

bool DeviceLocks::Acquire(int32_t DeviceIndex, std::string_view identity) {
    if (!ValidIndex(DeviceIndex) || files_[DeviceIndex] != NotHeld) {
        return true;
    }
    if (!problem_.empty()) {
        return false;
    }
    if (folder_.empty()) {
        return true;
    }
    return TakeLock(folder_, private_, LockFileName(DeviceIndex, identity), files_[DeviceIndex],
                    problem_) == Outcome::Taken;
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

#if defined(_WIN32)

LockFolder DeviceLocks::UserFolder() {
    const wchar_t* base = _wgetenv(L"LOCALAPPDATA");
    if (base == nullptr || *base == L'\0') {
        return {{}, "LOCALAPPDATA is not set: there is no folder for the device locks"};
    }
    LockFolder folder{std::filesystem::path(base) / "Tarvex", {}};
    if (GetFileAttributesW(folder.path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::error_code error;
        std::filesystem::create_directories(folder.path, error);
        if (error) {
            folder.problem = Text(folder.path) + " cannot be made: " + error.message();
            return folder;
        }
    }
    folder.problem = UnsafeFolder(folder.path);
    return folder;
}

#else

LockFolder DeviceLocks::UserFolder() {
    const uid_t uid = ::getuid();
    const char* test = std::getenv("TARVEX_TEST_RUNTIME_DIR");
    if (test != nullptr && *test != '\0') {
        return UserFolder(test, test, uid);
    }
    return UserFolder(fs::path("/run/user") / std::to_string(uid), "/tmp", uid);
}

LockFolder DeviceLocks::UserFolder(const std::filesystem::path& runtime,
                                   const std::filesystem::path& temporary, uint32_t uid) {
    // The runtime folder lives from the user's first login to their last logout; a program
    // run while it is there finds it whoever started it. It is not made here: an unusable one
    // is passed over for the private folder in the temporary folder.
    std::string passedOver;
    const int runtimeFolder = OpenPrivateFolder(runtime, uid, false, passedOver);
    LockFolder folder;
    if (runtimeFolder >= 0) {
        ::close(runtimeFolder);
        folder.path = runtime / "tarvex";
    } else {
        folder.path = temporary / ("tarvex-" + std::to_string(uid));
    }
    const int lockFolder = OpenPrivateFolder(folder.path, uid, true, folder.problem);
    if (lockFolder >= 0) {
        ::close(lockFolder);
    }
    return folder;
}

#endif

} // namespace tarvex
