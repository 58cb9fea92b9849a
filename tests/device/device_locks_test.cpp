/*
 * Checks that a device is used by one program at a time, from the lock files up to the opening of
 * a device. DeviceLocks is tried alone first, then under modDevice, where a refused lock must keep
 * the vendor library from being called at all. Two outcomes are kept apart throughout: a lock held
 * elsewhere, which leaves Problem empty and can succeed later, and a lock folder that cannot be
 * used, which sets Problem and refuses the devices. The last part covers how UserFolder picks and
 * checks the folder, with separate tests for Windows and for POSIX systems. The tests work in
 * scratch folders that the fixtures make and remove.
 */
#include "device/device_locks.h"
#include "device/modDevice.h"
#include "environment.h"
#include "fakes/recording_vendor.h"
#include "simulated_bus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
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

// Whether text begins with start, which names the folder or file and what is wrong with it.
::testing::AssertionResult Begins(const std::string& text, const std::string& start) {
    // A text shorter than start compares as unequal here and does not throw, since position 0 is
    // valid even in an empty string.
    if (text.compare(0, start.size(), start) == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << '"' << text << "\" does not begin with \"" << start << '"';
}

// Two DeviceLocks on one folder stand for two programs: the system refuses a second lock of
// one file whether the holders are two processes or two open files of one.
class DeviceLocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // create_directory returns false when the name exists already, so another number is drawn
        // until the folder is new. Tests running at the same time therefore do not share lock
        // files.
        std::random_device entropy;
        do {
            folder_ = fs::temp_directory_path() / ("tarvex-locks-" + std::to_string(entropy()));
        } while (!fs::create_directory(folder_));
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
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
    // A refusal leaves the second holder with nothing to release, and Problem stays empty, so a
    // caller can tell a busy device from a broken folder.
    EXPECT_FALSE(second.Acquire(0));
    EXPECT_FALSE(second.Held(0));
    EXPECT_EQ(second.Problem(), "") << "held elsewhere is no problem of the folder";
    EXPECT_TRUE(second.Acquire(1)) << "the other device is free";
    EXPECT_FALSE(first.Acquire(1));

    first.Release(0);
    EXPECT_FALSE(first.Held(0));
    EXPECT_TRUE(second.Acquire(0));
    // The second holder has both devices by now, and one call must free both, as the next two
    // lines check.
    second.ReleaseAll();
    EXPECT_TRUE(first.Acquire(0));
    EXPECT_TRUE(first.Acquire(1));
}

// A library that names its devices (the simulator, one per memory folder) gives each name a
// lock of its own; without a name the lock is the product id's alone, as for real devices.
TEST_F(DeviceLocksTest, EachIdentityOfADeviceHasALockOfItsOwnInTheLockFolder) {
    // The value exclude tells whether the second Acquire must be refused. The identity of one zero
    // byte must differ from no identity, so its length has to count; taken as a C string it would
    // be empty and share the plain lock.
    const struct {
        const char* name;
        std::string first;
        std::string second;
        bool exclude;
    } cases[] = {
        {"no identity", "", "", true},
        {"the same identity", "memory folder /home/a/sim", "memory folder /home/a/sim", true},
        {"two identities", "memory folder /home/a/sim", "memory folder /home/a/sim2", false},
        {"an identity and none", "memory folder /home/a/sim", "", false},
        {"identities a path would escape by", "../../outside", "/../outside/x", false},
        {"an identity of a zero byte", std::string(1, '\0'), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceLocks first(folder_);
        DeviceLocks second(folder_);
        ASSERT_TRUE(first.Acquire(0, c.first));
        EXPECT_EQ(second.Acquire(0, c.second), !c.exclude);
        EXPECT_EQ(second.Problem(), "");
        // Product and identity together make the lock: the same identity under the other index is
        // free even while the first is held.
        EXPECT_TRUE(second.Acquire(1, c.first)) << "the other product id is another device";
        first.Release(0);
        EXPECT_TRUE(second.Acquire(0, c.second)) << "free once released";
    }
    // Only digests of identities reach the names, in the folder itself.
    const std::regex names("device-614[89](-[0-9a-f]{16})?\\.lock");
    // The locks of the loop are gone by now but their files are still there, so it is the system's
    // lock on a file that holds a device and not the file's existence. The search goes into
    // subfolders, so that an identity used as a path would show up as an entry with another
    // parent.
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
        EXPECT_EQ(entry.path().parent_path(), folder_);
        EXPECT_TRUE(std::regex_match(entry.path().filename().string(), names)) << entry.path();
    }
    // Made by the cases without an identity, whose file name has no digest part.
    EXPECT_TRUE(fs::is_regular_file(folder_ / "device-6148.lock")) << "a real device's name";
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "outside"));
}

TEST_F(DeviceLocksTest, OnlyTestsGoWithoutLocksAndAFolderThatIsNotThereRefusesEveryDevice) {
    // An empty path given as a path switches locking off: Acquire succeeds with no file behind it.
    // An empty LockFolder, further down, must refuse instead, so the two constructors may not be
    // merged.
    DeviceLocks unlocked{fs::path()};
    EXPECT_TRUE(unlocked.Acquire(0));
    EXPECT_TRUE(unlocked.Acquire(1));
    EXPECT_EQ(unlocked.Problem(), "");

    // Two levels are missing. A folder that is handed in is not created by DeviceLocks; making one
    // is the work of UserFolder.
    const fs::path missing = folder_ / "missing" / "folder";
    DeviceLocks given(missing);
    EXPECT_FALSE(given.Acquire(0));
    EXPECT_FALSE(given.Acquire(1));
    EXPECT_TRUE(Begins(given.Problem(), missing.string()));
    EXPECT_NE(given.Problem().find(" cannot be opened: "), std::string::npos) << given.Problem();

    // A user's folder with no path is no way to switch locking off either.
    DeviceLocks none{LockFolder{}};
    EXPECT_FALSE(none.Acquire(0));
    EXPECT_NE(none.Problem(), "");
}

// Follows one modDevice through a refused open, an open and close, and the final drop. The lock
// belongs to the program and not to the connection, so CloseDevice keeps it and DropDeviceLocks
// gives it up.
TEST_F(DeviceLocksTest, AnOpenTakesTheLockAndADeviceHeldElsewhereIsNeverAsked) {
    DeviceLocks other(folder_);
    ASSERT_TRUE(other.Acquire(0));
    RecordingVendor vendor;
    // The test goes on looking at this object after handing it to modDevice, which works on it and
    // holds no copy. Such objects have to be declared before the device that uses them, so that
    // they outlive it.
    DeviceLocks locks(folder_);
    modDevice device(vendor, locks);
    int32_t handle = 0;

    EXPECT_NE(device.OpenDevice(handle, 0), 0);
    EXPECT_TRUE(device.HeldByAnotherProgram(0));
    EXPECT_EQ(device.LockProblem(), "");
    EXPECT_TRUE(vendor.calls.empty()) << "not a single call for a device held elsewhere";

    ASSERT_EQ(device.OpenDevice(handle, 1), 0);
    EXPECT_FALSE(device.HeldByAnotherProgram(1));
    EXPECT_TRUE(locks.Held(1));
    device.CloseDevice(handle);
    EXPECT_TRUE(locks.Held(1)) << "kept while the program runs, between connections too";

    // The earlier refusal must not stick: once the other program lets go, the same modDevice opens
    // the device and no longer reports it as held.
    other.Release(0);
    ASSERT_EQ(device.OpenDevice(handle, 0), 0);
    EXPECT_FALSE(device.HeldByAnotherProgram(0));

    // Device 1 is locked since before its connection was closed, device 0 since the last open;
    // both must be free after the one call.
    device.DropDeviceLocks();
    EXPECT_TRUE(other.Acquire(0));
    EXPECT_TRUE(other.Acquire(1));
}

// The simulated library as a program loads it, over a bus on the memory folder dir (none:
// in memory); unlike the tests' other fakes it names its devices.
class NamingSimulator final : public VendorApi {
public:
    explicit NamingSimulator(const fs::path& dir) : bus_(InFolder(dir)) {}

// TARVEX_VENDOR_EXPORTS applies this macro to the library's calls, and each becomes an override
// that hands its arguments to the bus. The parameters and arguments come with their own
// parentheses, which is why none are written here.
#define TARVEX_NAMING_SIMULATOR_CALL(name, params, args)                                           \
    int32_t name params override {                                                                 \
        return bus_.name args;                                                                     \
    }
    TARVEX_VENDOR_EXPORTS(TARVEX_NAMING_SIMULATOR_CALL)
#undef TARVEX_NAMING_SIMULATOR_CALL
    int32_t TarvexDeviceIdentity(int32_t productId, char* identity, int32_t size) override {
        // Forwarded by hand, outside the list of the macro. The name given here is what modDevice
        // passes on to the lock, and so what separates one memory folder from another.
        return bus_.TarvexDeviceIdentity(productId, identity, size);
    }

private:
    // Starts from default options and sets the folder alone, so the simulator's environment
    // variables are not read here.
    static sim::Options InFolder(const fs::path& dir) {
        sim::Options options;
        options.dir = dir;
        return options;
    }

    sim::SimulatedBus bus_;
};

// Two programs on simulated devices: each opens its device under the lock of what its library
// names it, so that only programs on one memory folder hold each other up. Folders whose
// names reach past the first ask for the name differ in their last letter only.
TEST_F(DeviceLocksTest, ProgramsOnOneSimulatedMemoryFolderExcludeEachOtherAndOnTwoBothRun) {
    const fs::path locks = folder_ / "locks";
    const fs::path devices = folder_ / "devices";
    // Makes the lock folder, because DeviceLocks refuses one that is missing. The devices' memory
    // folders are not made here.
    fs::create_directories(locks);
    // 300 characters in two parts, because common file systems allow at most 255 bytes in one
    // name. Since the long folders differ in the last letter only, an identity cut short would
    // make them look like one device.
    const fs::path longName = devices / std::string(200, 'd') / std::string(100, 'd');
    // The second spelling has an extra "." in it, so identities must come from a normalized path
    // and not from the text as given.
    const struct {
        const char* name;
        fs::path first;
        fs::path second;
        bool exclude;
    } cases[] = {
        {"one folder", devices / "a", devices / "a", true},
        {"one folder spelled two ways", devices / "a", devices / "." / "a", true},
        {"two folders", devices / "a", devices / "b", false},
        {"a folder and memory", devices / "a", fs::path(), false},
        {"one long folder", longName / "a", longName / "a", true},
        {"two long folders", longName / "a", longName / "b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each side has its own library, locks and device, as two programs would; what they share
        // is the lock folder and, in some cases, the memory folder.
        NamingSimulator firstLibrary(c.first);
        NamingSimulator secondLibrary(c.second);
        DeviceLocks firstLocks(locks);
        DeviceLocks secondLocks(locks);
        modDevice first(firstLibrary, firstLocks);
        modDevice second(secondLibrary, secondLocks);
        int32_t firstHandle = 0;
        int32_t secondHandle = 0;
        ASSERT_EQ(first.OpenDevice(firstHandle, 0), 0);
        // OpenDevice returns 0 on success, so the comparison must be true exactly when the two do
        // not exclude each other.
        EXPECT_EQ(second.OpenDevice(secondHandle, 0) == 0, !c.exclude);
        EXPECT_EQ(second.HeldByAnotherProgram(0), c.exclude);
        EXPECT_EQ(secondLocks.Held(0), !c.exclude);

        // Gives up the locks without closing the device first, in place of the program's end. In
        // the cases without exclusion the second device is simply opened again.
        first.DropDeviceLocks();
        EXPECT_EQ(second.OpenDevice(secondHandle, 0), 0) << "free once the first has ended";
    }
    // A simulator that works in memory has an identity too, otherwise the case of a folder and
    // memory would have made this file.
    EXPECT_FALSE(fs::exists(locks / "device-6148.lock")) << "a real device's lock is not taken";
}

TEST_F(DeviceLocksTest, WithoutASafeLockFolderNoDeviceIsOpenedAndTheProblemIsTold) {
    RecordingVendor vendor;
    // No such link exists here. DeviceLocks takes the problem it is given as it stands, refuses on
    // account of it and passes the text on unchanged to LockProblem.
    const std::string problem = (folder_ / "tarvex").string() + " is a symbolic link";
    DeviceLocks locks(LockFolder{folder_ / "tarvex", problem});
    modDevice device(vendor, locks);
    int32_t handle = 0;
    EXPECT_NE(device.OpenDevice(handle, 0), 0);
    EXPECT_NE(device.OpenDevice(handle, 1), 0);
    EXPECT_EQ(device.LockProblem(), problem);
    EXPECT_TRUE(vendor.calls.empty()) << "an unlocked device is never asked";
}

TEST_F(DeviceLocksTest, ADeviceThatCannotBeOpenedIsLeftToOtherPrograms) {
    RecordingVendor vendor;
    DeviceLocks locks(folder_);
    modDevice device(vendor, locks);
    int32_t handle = 0;
    // The lock is taken before the library is asked, so a failed open must give it back, or a
    // program without the device would keep others from it.
    vendor.openResult = vendor::NoDevice;
    EXPECT_NE(device.OpenDevice(handle, 0), 0);
    EXPECT_FALSE(device.HeldByAnotherProgram(0));
    EXPECT_FALSE(locks.Held(0));

    // Once held, a device that goes away stays this program's until it ends.
    vendor.openResult = vendor::Ok;
    ASSERT_EQ(device.OpenDevice(handle, 0), 0);
    vendor.openResult = vendor::NoDevice;
    // A failed open gives back only a lock taken for that same attempt, not one held from an
    // earlier success.
    EXPECT_NE(device.OpenDevice(handle, 0), 0);
    EXPECT_TRUE(locks.Held(0));
}

// The real-device library holds the device itself, against programs of other users too: its
// InUse is a device another program holds, and no other failure is.
TEST_F(DeviceLocksTest, OnlyTheLibrarysInUseIsADeviceHeldByAnotherProgram) {
    // The lock folder is free in these cases, so the answer of HeldByAnotherProgram can come from
    // the library's result alone.
    const struct {
        const char* name;
        int32_t result;
        bool held;
    } cases[] = {{"in use", vendor::InUse, true},
                 {"access denied", vendor::AccessDenied, false},
                 {"no device", vendor::NoDevice, false},
                 {"invalid argument", vendor::InvalidArgument, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingVendor library;
        DeviceLocks locks(folder_);
        modDevice device(library, locks);
        int32_t handle = 0;
        library.openResult = c.result;
        // The library's code is returned unchanged, so that a caller can tell the failures apart.
        EXPECT_EQ(device.OpenDevice(handle, 1), c.result);
        EXPECT_EQ(device.HeldByAnotherProgram(1), c.held);
        // The lock is given back after InUse as well, since it is the library that reports the
        // other holder.
        EXPECT_FALSE(locks.Held(1));

        library.openResult = vendor::Ok;
        ASSERT_EQ(device.OpenDevice(handle, 1), 0);
        // A successful open has to clear what an earlier InUse left behind.
        EXPECT_FALSE(device.HeldByAnotherProgram(1));
    }
}

#if defined(_WIN32)
// Three states of LOCALAPPDATA in turn: a usable folder, one where the name is taken by a file,
// and no value at all. The last two must refuse devices with a problem and not go on unlocked.
TEST_F(DeviceLocksTest, TheUsersFolderIsInTheLocalApplicationDataFolderAndMustBeAFolder) {
    {
        test::EnvironmentScope scope("LOCALAPPDATA", folder_.string().c_str());
        const LockFolder folder = DeviceLocks::UserFolder();
        EXPECT_EQ(folder.path, folder_ / "Tarvex");
        EXPECT_EQ(folder.problem, "");
        EXPECT_TRUE(fs::is_directory(folder.path));
        DeviceLocks first(folder);
        // Asks for the folder a second time, so a folder that exists already must be accepted and
        // lead to the same lock.
        DeviceLocks second(DeviceLocks::UserFolder());
        EXPECT_TRUE(first.Acquire(0));
        EXPECT_FALSE(second.Acquire(0));
        EXPECT_EQ(second.Problem(), "");
    }
    // Despite its name this is a folder; the plain file is the entry "Tarvex" inside it, in the
    // place where the lock folder would be made.
    const fs::path file = folder_ / "file";
    fs::create_directory(file);
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before UserFolder looks at it.
    std::ofstream(file / "Tarvex") << "not a folder";
    test::EnvironmentScope scope("LOCALAPPDATA", file.string().c_str());
    DeviceLocks locks(DeviceLocks::UserFolder());
    EXPECT_FALSE(locks.Acquire(0));
    EXPECT_EQ(locks.Problem(), (file / "Tarvex").string() + " is not a folder");

    test::EnvironmentScope unset("LOCALAPPDATA", nullptr);
    DeviceLocks without(DeviceLocks::UserFolder());
    EXPECT_FALSE(without.Acquire(0));
    EXPECT_NE(without.Problem(), "");
}
#else
TEST_F(DeviceLocksTest, TheLockOfAProgramThatWasKilledIsTakenOver) {
    // The child reports over the pipe once it has tried the lock. The read below blocks until
    // then, so the parent cannot ask too early and take the lock itself.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        DeviceLocks locks(folder_);
        const char held = locks.Acquire(0) ? 1 : 0;
        (void)!write(ready[1], &held, 1);
        // Keeps the process and its lock alive until the signal arrives.
        pause();
        // Ends the child without running destructors or the rest of the test program, which would
        // otherwise go on in two processes and remove the parent's folder.
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 1);
    DeviceLocks mine(folder_);
    EXPECT_FALSE(mine.Acquire(0));
    // SIGKILL cannot be caught, so no destructor gives the lock back; the system has to do it.
    kill(holder, SIGKILL);
    // Waits until the child is really gone and its files are closed. Without this the last Acquire
    // could come while the lock is still held.
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    // The same object was refused before and succeeds now: a lock held elsewhere is asked for anew
    // at each call.
    EXPECT_TRUE(mine.Acquire(0));
}

// The user's runtime folder and the temporary folder of a machine, as scratch folders.
class UserFolderTest : public DeviceLocksTest {
protected:
    // The runtime folder is only named and not made, so a test that does not make it sees a
    // machine without one.
    void SetUp() override {
        DeviceLocksTest::SetUp();
        runtime_ = folder_ / "run-user";
        temporary_ = folder_ / "tmp";
        elsewhere_ = folder_ / "elsewhere";
        fs::create_directory(temporary_);
        fs::create_directory(elsewhere_);
    }

    // Sets the mode in a second step, because the mode of a new folder depends on the umask. Mode
    // 0700 is what the checks on a lock folder accept.
    static void Private(const fs::path& folder) {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
    }

    // One folder per user, since the temporary folder is shared: uid 1000 gives "tarvex-1000".
    fs::path InTemporary(uint32_t uid) const {
        return temporary_ / ("tarvex-" + std::to_string(uid));
    }

    fs::path runtime_;
    fs::path temporary_;
    fs::path elsewhere_;
    const uint32_t me_ = getuid();
    // Tests cannot give a folder away without root, so they claim to be someone else.
    const uint32_t someoneElse_ = getuid() + 1;
};

// An unusable runtime folder is no problem to report; the choice falls to the temporary folder and
// a device can still be locked. A link is turned down even though it leads to a private folder of
// the same user.
TEST_F(UserFolderTest, TheRuntimeFolderIsUsedWhenItIsTheUsersOwnAndTmpOtherwise) {
    const struct {
        const char* runtime;
        std::function<void(const fs::path&)> make;
        bool inRuntime;
    } cases[] = {
        {"the user's own", &Private, true},
        {"missing", [](const fs::path&) {}, false},
        {"writable by others",
         [](const fs::path& folder) {
             Private(folder);
             fs::permissions(folder, fs::perms::all);
         },
         false},
        {"a link to the user's folder",
         [this](const fs::path& folder) {
             Private(elsewhere_ / "runtime");
             fs::create_directory_symlink(elsewhere_ / "runtime", folder);
         },
         false},
        {"a plain file", [](const fs::path& folder) { std::ofstream(folder) << "file"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime);
        std::error_code ignored;
        // Clears what the previous case left, so that a folder found afterwards was made by this
        // case. For a link, remove_all removes the link and not the folder behind it.
        fs::remove_all(runtime_, ignored);
        fs::remove_all(InTemporary(me_), ignored);
        c.make(runtime_);

        const LockFolder folder = DeviceLocks::UserFolder(runtime_, temporary_, me_);
        EXPECT_EQ(folder.path, c.inRuntime ? runtime_ / "tarvex" : InTemporary(me_));
        EXPECT_EQ(folder.problem, "");
        struct stat status {};
        // lstat does not follow links, so the next check shows a real folder and not a link to
        // one.
        ASSERT_EQ(lstat(folder.path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // The mask takes in the set-id and sticky bits as well, so the mode must be exactly 0700.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        DeviceLocks locks(folder);
        EXPECT_TRUE(locks.Acquire(0));
        EXPECT_TRUE(fs::is_regular_file(folder.path / "device-6148.lock"));
    }
}

// Whatever is found in place of the lock folder, it is never used and no device is used
// unlocked: the problem names the folder, and every Acquire refuses.
TEST_F(UserFolderTest, AnUnsafeLockFolderIsNeverUsedAndRefusesEveryDevice) {
    // The functions read the fixture's paths when they run and not when the table is built. They
    // have to, because the loop replaces the scratch folder before each case.
    const struct {
        const char* found;
        bool claimOtherUser;
        std::function<fs::path()> make; // the folder the problem names
        const char* problem;
    } cases[] = {
        {"made by another user", true,
         [this] {
             Private(InTemporary(someoneElse_));
             return InTemporary(someoneElse_);
         },
         "belongs to another user"},
        {"a link to the user's folder", false,
         [this] {
             fs::create_directory_symlink(elsewhere_, InTemporary(me_));
             return InTemporary(me_);
         },
         "is a symbolic link"},
        {"a link to another user's folder", true,
         [this] {
             // Both faults are present here, a link and an owner other than the claimed user. The
             // expected text settles that the link is the one reported.
             fs::create_directory_symlink(elsewhere_, InTemporary(someoneElse_));
             return InTemporary(someoneElse_);
         },
         "is a symbolic link"},
        {"a link to nothing yet", false,
         [this] {
             // A link may be made before its target exists. Making the lock folder through it
             // would create "planted" in elsewhere_, which the check for an empty folder would
             // notice.
             fs::create_directory_symlink(elsewhere_ / "planted", InTemporary(me_));
             return InTemporary(me_);
         },
         "is a symbolic link"},
        {"a plain file", false,
         [this] {
             std::ofstream(InTemporary(me_)) << "file";
             return InTemporary(me_);
         },
         "is not a folder"},
        {"a folder of mode 0777", false,
         [this] {
             Private(InTemporary(me_));
             fs::permissions(InTemporary(me_), fs::perms::all);
             return InTemporary(me_);
         },
         "can be written by other users"},
        {"a folder of mode 0770", false,
         [this] {
             Private(InTemporary(me_));
             // Adds the group's rights to mode 0700, which gives 0770; write permission for the
             // group is refused as well as for all.
             fs::permissions(InTemporary(me_), fs::perms::group_all, fs::perm_options::add);
             return InTemporary(me_);
         },
         "can be written by other users"},
        {"no temporary folder to make it in", false,
         [this] {
             // Works without a recursive removal because SetUp has just made the folder and
             // nothing is in it yet.
             fs::remove(temporary_);
             return InTemporary(me_);
         },
         "cannot be made: "},
        {"a link in the user's runtime folder", false,
         [this] {
             // The runtime folder itself passes and only its entry "tarvex" is bad. The problem
             // must name that entry; there is no falling back to the temporary folder, where
             // another program might not look for the lock.
             Private(runtime_);
             fs::create_directory_symlink(elsewhere_, runtime_ / "tarvex");
             return runtime_ / "tarvex";
         },
         "is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        // Gives every case a scratch folder of its own by running the fixture's steps by hand. The
        // framework's own TearDown then removes the last one.
        TearDown();
        SetUp();
        const fs::path named = c.make();

        const LockFolder folder =
            DeviceLocks::UserFolder(runtime_, temporary_, c.claimOtherUser ? someoneElse_ : me_);
        EXPECT_EQ(folder.path, named);
        EXPECT_TRUE(Begins(folder.problem, named.string() + " " + c.problem));
        DeviceLocks locks(folder);
        EXPECT_FALSE(locks.Acquire(0));
        EXPECT_FALSE(locks.Acquire(1));
        EXPECT_FALSE(locks.Held(0));
        // Trying both devices must not change or replace the text that UserFolder gave.
        EXPECT_EQ(locks.Problem(), folder.problem);
        EXPECT_TRUE(fs::is_empty(elsewhere_)) << "nothing made where a link leads";
    }
}

// A folder found safe is checked again on the descriptor each lock file is made in, and the
// lock file is never followed: a change after UserFolder refuses the next device.
TEST_F(UserFolderTest, ALockFolderOrLockFileChangedAfterTheCheckRefusesTheNextDevice) {
    const struct {
        const char* change;
        std::function<void(const fs::path&)> make;
        // Gives the path the problem has to start with, the folder or the lock file. It is a
        // function because the folder is known only after UserFolder has run.
        std::function<fs::path(const fs::path&)> named;
        const char* problem;
    } cases[] = {
        {"the folder swapped for a link",
         [this](const fs::path& folder) {
             // The real folder lives on under another name, with the lock file of device 1 in it,
             // while the old path now leads elsewhere.
             fs::rename(folder, folder_ / "moved");
             fs::create_directory_symlink(elsewhere_, folder);
         },
         [](const fs::path& folder) { return folder; }, "is a symbolic link"},
        {"the folder opened to others",
         [](const fs::path& folder) { fs::permissions(folder, fs::perms::all); },
         [](const fs::path& folder) { return folder; }, "can be written by other users"},
        {"the lock file replaced by a link",
         [this](const fs::path& folder) {
             // The target does not exist, so following the link would create the file in
             // elsewhere_.
             fs::create_symlink(elsewhere_ / "device-6148.lock", folder / "device-6148.lock");
         },
         [](const fs::path& folder) { return folder / "device-6148.lock"; }, "is a symbolic link"},
        {"a folder in place of the lock file",
         [](const fs::path& folder) { fs::create_directory(folder / "device-6148.lock"); },
         [](const fs::path& folder) { return folder / "device-6148.lock"; }, "cannot be opened: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        TearDown();
        SetUp();
        const LockFolder folder = DeviceLocks::UserFolder(runtime_, temporary_, me_);
        ASSERT_EQ(folder.problem, "");
        DeviceLocks locks(folder);
        // Locked before the change, to show later that the change does not cost the program a
        // device it has already.
        ASSERT_TRUE(locks.Acquire(1));
        c.make(folder.path);

        EXPECT_FALSE(locks.Acquire(0));
        EXPECT_TRUE(Begins(locks.Problem(), c.named(folder.path).string() + " " + c.problem));
        EXPECT_TRUE(locks.Held(1)) << "a lock held already stays held";
        EXPECT_TRUE(fs::is_empty(elsewhere_)) << "nothing made where a link leads";
        locks.Release(1);
        // In the last two cases the file of device 1 was not touched, yet it is refused too. The
        // problem stays with this DeviceLocks for good, unlike a lock held elsewhere, which may be
        // asked for again.
        EXPECT_FALSE(locks.Acquire(1)) << "once a problem, no device is locked any more";
    }
}

TEST_F(UserFolderTest, ALockFileThatCannotBeMadeRefusesTheDevice) {
    // Permission bits do not stop root, so the file would be made and the test would fail.
    if (getuid() == 0) {
        GTEST_SKIP() << "root may write in any folder";
    }
    const LockFolder folder = DeviceLocks::UserFolder(runtime_, temporary_, me_);
    ASSERT_EQ(folder.problem, "");
    // Mode 0500 lets the owner open and enter the folder but not make files in it. Others cannot
    // write to it either, so the folder passes its checks and the failure comes from the lock
    // file.
    fs::permissions(folder.path, fs::perms::owner_read | fs::perms::owner_exec);
    DeviceLocks locks(folder);
    EXPECT_FALSE(locks.Acquire(0));
    EXPECT_EQ(locks.Problem(),
              (folder.path / "device-6148.lock").string() + " cannot be opened: Permission denied");
    fs::permissions(folder.path, fs::perms::owner_all);
}

// A program started from the desktop has XDG_RUNTIME_DIR, one from cron, su or ssh may have
// none or another: they still find one lock. TARVEX_TEST_RUNTIME_DIR keeps this test out of
// the machine's own /run/user and /tmp.
TEST_F(UserFolderTest, ProgramsWithAndWithoutXdgRuntimeDirFindTheSameLock) {
    Private(runtime_);
    test::EnvironmentScope base("TARVEX_TEST_RUNTIME_DIR", runtime_.c_str());
    // A folder of mode 0777, which fails the check on a runtime folder. Together with a private
    // folder, a missing one and the temporary one it makes up the values tried for
    // XDG_RUNTIME_DIR.
    const fs::path unusable = folder_ / "unusable";
    fs::create_directory(unusable);
    fs::permissions(unusable, fs::perms::all);
    Private(elsewhere_ / "runtime");
    const fs::path runtimes[] = {elsewhere_ / "runtime", unusable, folder_ / "missing", temporary_};

    // Declared outside the block so that the folder found without the variable outlasts the scope
    // that unsets it.
    LockFolder fromCron;
    {
        test::EnvironmentScope unset("XDG_RUNTIME_DIR", nullptr);
        fromCron = DeviceLocks::UserFolder();
    }
    EXPECT_EQ(fromCron.path, runtime_ / "tarvex");
    ASSERT_EQ(fromCron.problem, "");
    DeviceLocks cron(fromCron);
    // Held during the whole loop, so each program from the desktop has to run into it.
    ASSERT_TRUE(cron.Acquire(0));
    for (const fs::path& runtime : runtimes) {
        SCOPED_TRACE(runtime.string());
        test::EnvironmentScope set("XDG_RUNTIME_DIR", runtime.c_str());
        const LockFolder fromDesktop = DeviceLocks::UserFolder();
        // Even the private folder, which would pass as a runtime folder, must not change the path.
        // If the variable had a say, two programs could lock two different files and both use the
        // device.
        EXPECT_EQ(fromDesktop.path, fromCron.path);
        EXPECT_EQ(fromDesktop.problem, "");
        DeviceLocks desktop(fromDesktop);
        EXPECT_FALSE(desktop.Acquire(0)) << "held by the program from cron";
        EXPECT_EQ(desktop.Problem(), "");
        // Succeeds in each round because the lock goes with the object at the end of the previous
        // one.
        EXPECT_TRUE(desktop.Acquire(1));
    }
}
#endif

} // namespace
} // namespace tarvex
