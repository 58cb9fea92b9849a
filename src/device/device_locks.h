// One program per device: a lock file per device that a program holds from its first open of
// the device to its end, so that two programs never interleave their exchanges with one
// device. The system drops a lock with the process that held it, so the lock of a program
// that died is free again at once.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

namespace tarvex {

class DeviceLocks {
public:
    // folder holds the lock files; empty: no locking, every device is free.
    explicit DeviceLocks(std::filesystem::path folder);
    ~DeviceLocks();
    DeviceLocks(const DeviceLocks&) = delete;
    DeviceLocks& operator=(const DeviceLocks&) = delete;

    // Takes the lock of device 0 or 1 unless this program holds it already; false when another
    // program holds it. A lock file that cannot be made at all does not keep the device from
    // being used.
    bool Acquire(int32_t DeviceIndex);
    bool Held(int32_t DeviceIndex) const;
    void Release(int32_t DeviceIndex);
    void ReleaseAll();

    // The user's own folder for them: on Linux "tarvex" in the runtime folder (or a private
    // folder in /tmp where there is none), on Windows "Tarvex" in the local application data
    // folder; empty when no such folder can be made safely.
    static std::filesystem::path UserFolder();

private:
    std::filesystem::path folder_;
    // The open lock file of each device (a descriptor, or a handle on Windows); -1 while not
    // held.
    std::array<intptr_t, 2> files_;
};

} // namespace tarvex
