// One program per device: a lock file per device that a program holds from its first open of
// the device to its end, so that two programs never interleave their exchanges with one
// device. The system drops a lock with the process that held it, so the lock of a program
// that died is free again at once. Without a safe place for the lock files a device is never
// used unlocked: every Acquire refuses and Problem() says why.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvex {

struct LockFolder {
    std::filesystem::path path; // where the lock files are (or would be)
    std::string problem;        // empty when the folder is safe to use; otherwise why not,
                                // naming the folder
};

class DeviceLocks {
public:
    // Kept for tests: folder holds the lock files as given, without the checks of a user's
    // folder; empty: no locking, every device is free.
    explicit DeviceLocks(std::filesystem::path folder);
    // The program's and the tool's: a folder from UserFolder, checked again at every Acquire
    // on the very folder the lock file is then made in.
    explicit DeviceLocks(LockFolder folder);
    ~DeviceLocks();
    DeviceLocks(const DeviceLocks&) = delete;
    DeviceLocks& operator=(const DeviceLocks&) = delete;

    // Empty while locking works; once set (an unsafe folder, a lock file that cannot be made)
    // it stays, and every device not held yet is refused.
    const std::string& Problem() const;

    // Takes the lock of device 0 or 1 unless this program holds it already; false when
    // another program holds it or when Problem() is set. identity: the library's name for the
    // device behind that product id (TarvexDeviceIdentity), whose digest the lock file's name
    // then carries; empty for the one device plugged in.
    bool Acquire(int32_t DeviceIndex, std::string_view identity = {});
    bool Held(int32_t DeviceIndex) const;
    void Release(int32_t DeviceIndex);
    void ReleaseAll();

    // The user's own folder for them, the same whatever the environment says, so that a
    // program started from the desktop and one from cron, su or ssh find each other's locks.
    // On Linux "tarvex" in /run/user/<uid> when that is the user's own runtime folder,
    // otherwise /tmp/tarvex-<uid>; XDG_RUNTIME_DIR does not count. On Windows "Tarvex" in the
    // local application data folder. Made when missing.
    static LockFolder UserFolder();
#if !defined(_WIN32)
    // The same choice for user uid, with their runtime folder (/run/user/<uid>) and the
    // temporary folder (/tmp) given: tests claim other users and use folders of their own.
    // TARVEX_TEST_RUNTIME_DIR, for tests only, makes UserFolder() use that folder for both.
    static LockFolder UserFolder(const std::filesystem::path& runtime,
                                 const std::filesystem::path& temporary, uint32_t uid);
#endif

private:
    std::filesystem::path folder_;
    // Whether folder_ must be this user's alone (a user's folder) or is taken as given.
    bool private_;
    std::string problem_;
    // The open lock file of each device (a descriptor, or a handle on Windows); -1 while not
    // held.
    std::array<intptr_t, 2> files_;
};

} // namespace tarvex
