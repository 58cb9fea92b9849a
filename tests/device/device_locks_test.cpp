#include "device/device_locks.h"
#include "device/modDevice.h"
#include "environment.h"
#include "fakes/recording_vendor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using fakes::RecordingVendor;

// Two DeviceLocks on one folder stand for two programs: the system refuses a second lock of
// one file whether the holders are two processes or two open files of one.
class DeviceLocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device entropy;
        do {
            folder_ = fs::temp_directory_path() / ("tarvex-locks-" + std::to_string(entropy()));
        } while (!fs::create_directory(folder_));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
};

TEST_F(DeviceLocksTest, ADeviceIsHeldByOneProgramAtATimeAndFreeAgainWhenReleased) {
    DeviceLocks first(folder_);
    DeviceLocks second(folder_);
    ASSERT_TRUE(first.Acquire(0));
    EXPECT_TRUE(first.Acquire(0)) << "held already";
    EXPECT_TRUE(first.Held(0));
    EXPECT_FALSE(second.Acquire(0));
    EXPECT_FALSE(second.Held(0));
    EXPECT_TRUE(second.Acquire(1)) << "the other device is free";
    EXPECT_FALSE(first.Acquire(1));

    first.Release(0);
    EXPECT_FALSE(first.Held(0));
    EXPECT_TRUE(second.Acquire(0));
    second.ReleaseAll();
    EXPECT_TRUE(first.Acquire(0));
    EXPECT_TRUE(first.Acquire(1));
}

TEST_F(DeviceLocksTest, WithoutAFolderToKeepLocksInEveryDeviceIsFree) {
    const fs::path unusable[] = {fs::path(), folder_ / "missing" / "folder"};
    for (const fs::path& folder : unusable) {
        SCOPED_TRACE(folder.string());
        DeviceLocks first(folder);
        DeviceLocks second(folder);
        EXPECT_TRUE(first.Acquire(0));
        EXPECT_TRUE(second.Acquire(0));
    }
}

#if !defined(_WIN32)
TEST_F(DeviceLocksTest, TheLockOfAProgramThatWasKilledIsTakenOver) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        DeviceLocks locks(folder_);
        const char held = locks.Acquire(0) ? 1 : 0;
        (void)!write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 1);
    DeviceLocks mine(folder_);
    EXPECT_FALSE(mine.Acquire(0));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(mine.Acquire(0));
}

TEST_F(DeviceLocksTest, TheUsersFolderIsPrivateToThemInTheRuntimeFolderOrInTmp) {
    {
        test::EnvironmentScope scope("XDG_RUNTIME_DIR", folder_.c_str());
        EXPECT_EQ(DeviceLocks::UserFolder(), folder_ / "tarvex");
        struct stat status {};
        ASSERT_EQ(lstat((folder_ / "tarvex").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
    const fs::path inTmp = fs::path("/tmp") / ("tarvex-" + std::to_string(getuid()));
    for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/folder"}) {
        SCOPED_TRACE(runtime == nullptr ? "(unset)" : runtime);
        test::EnvironmentScope scope("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(DeviceLocks::UserFolder(), inTmp);
    }
}

TEST_F(DeviceLocksTest, AFolderSomeoneElseCouldChangeIsNotUsed) {
    test::EnvironmentScope scope("XDG_RUNTIME_DIR", folder_.c_str());
    fs::create_directory(folder_ / "elsewhere");
    fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "tarvex");
    EXPECT_EQ(DeviceLocks::UserFolder(), fs::path()) << "a link to a folder";
    fs::remove(folder_ / "tarvex");
    fs::create_directory(folder_ / "tarvex");
    fs::permissions(folder_ / "tarvex", fs::perms::all);
    EXPECT_EQ(DeviceLocks::UserFolder(), fs::path()) << "a folder others may write";
}
#endif

TEST_F(DeviceLocksTest, AnOpenTakesTheLockAndADeviceHeldElsewhereIsNeverAsked) {
    DeviceLocks other(folder_);
    ASSERT_TRUE(other.Acquire(0));
    RecordingVendor vendor;
    DeviceLocks locks(folder_);
    modDevice device(vendor, locks);
    int32_t handle = 0;

    EXPECT_NE(device.OpenDevice(handle, 0), 0);
    EXPECT_TRUE(device.HeldByAnotherProgram(0));
    EXPECT_TRUE(vendor.calls.empty()) << "not a single call for a device held elsewhere";

    ASSERT_EQ(device.OpenDevice(handle, 1), 0);
    EXPECT_FALSE(device.HeldByAnotherProgram(1));
    EXPECT_TRUE(locks.Held(1));
    device.CloseDevice(handle);
    EXPECT_TRUE(locks.Held(1)) << "kept while the program runs, between connections too";

    other.Release(0);
    ASSERT_EQ(device.OpenDevice(handle, 0), 0);
    EXPECT_FALSE(device.HeldByAnotherProgram(0));

    device.ReleaseDevices();
    EXPECT_TRUE(other.Acquire(0));
    EXPECT_TRUE(other.Acquire(1));
}

TEST_F(DeviceLocksTest, ADeviceThatCannotBeOpenedIsLeftToOtherPrograms) {
    RecordingVendor vendor;
    DeviceLocks locks(folder_);
    modDevice device(vendor, locks);
    int32_t handle = 0;
    vendor.openResult = -2;
    EXPECT_NE(device.OpenDevice(handle, 0), 0);
    EXPECT_FALSE(device.HeldByAnotherProgram(0));
    EXPECT_FALSE(locks.Held(0));

    // Once held, a device that goes away stays this program's until it ends.
    vendor.openResult = 0;
    ASSERT_EQ(device.OpenDevice(handle, 0), 0);
    vendor.openResult = -2;
    EXPECT_NE(device.OpenDevice(handle, 0), 0);
    EXPECT_TRUE(locks.Held(0));
}

} // namespace
} // namespace tarvex
