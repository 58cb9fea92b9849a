/*
 * Checks how VendorLibrary finds a library by bare name, loads it on the first call and binds its
 * exports, and what its calls return when a step fails. Most tests hand it a callback that appends
 * to failures, make a few calls, then compare both the returned codes and the collected messages.
 * The fixture first moves the process into a new temporary folder, so a test that wants a library
 * in the current directory copies it there itself. Tests of LD_LIBRARY_PATH and of the candidate
 * list are built only off Windows.
 */
#include "device/vendor_library.h"
#include "environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// Names of the libraries the build places beside this test program.
constexpr const char* SimLibrary = SIM_LIBRARY_NAME;
// Opens and closes devices but has no WriteHidDevice export.
constexpr const char* MissingWriteLibrary = MISSING_WRITE_LIBRARY_NAME;
// Exports TarvexDeviceAccessDenied but not TarvexDeviceIdentity, so it serves both as the library
// with one optional call and as the one without the other.
constexpr const char* AccessReportLibrary = ACCESS_REPORT_LIBRARY_NAME;

// Runs the test from an empty folder of its own, so that nothing beside the current
// directory can be found there by accident.
class VendorLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The clock count gives each test a folder name of its own.
        folder_ = fs::temp_directory_path() /
                  ("tarvex-loader-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }

    void TearDown() override {
        // The process has to leave the folder before it is removed: Windows refuses to delete a
        // current directory, and elsewhere the next SetUp would ask for a current path that no
        // longer exists.
        fs::current_path(previous_);
        // With an error code, remove_all reports a failed cleanup here instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The library that this test program's folder holds under that name.
    static fs::path besideTheProgram(const char* name) {
#if defined(_WIN32)
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        const fs::path program(path);
#else
        // This link leads to the running executable whatever the current directory is, which
        // matters because SetUp has already changed it.
        const fs::path program = fs::read_symlink("/proc/self/exe");
#endif
        return program.parent_path() / name;
    }

    // The callback holds a pointer to the fixture, so a library given it must not outlive the
    // test; the local ones here do not.
    VendorLibrary::FailureSeam recordFailures() {
        return [this](const std::string& message) { failures.push_back(message); };
    }

    // Collects the messages of every library a test creates, in order, so a test that expects an
    // exact list more than once has to clear it in between.
    std::vector<std::string> failures;
    fs::path folder_;

private:
    fs::path previous_;
};

TEST_F(VendorLibraryTest, BindsTheSimulatorByBareNameFromTheProgramsFolder) {
    VendorLibrary library(recordFailures(), SimLibrary);
    int32_t handle = 0;
    ASSERT_EQ(library.OpenHidDevice(0x6148, 6, 6, &handle), 0);
    uint8_t report[6] = {1, 0x82, 0x01, 0xFC, 0, 0};
    uint8_t answer[6] = {};
    EXPECT_EQ(library.WriteHidDevice(&handle, report, answer), 0);
    // Index 1 holds the command byte, so 0x82 sent in the report must come back in the same place.
    EXPECT_EQ(answer[1], 0x82);
    EXPECT_EQ(library.CloseHidDevice(&handle), 0);
    // A report length of 5 instead of 6 is turned down by the loaded library itself, so the result
    // is nonzero but no failure message is recorded.
    EXPECT_NE(library.OpenHidDevice(0x6148, 5, 6, &handle), 0);
    EXPECT_TRUE(failures.empty());
}

TEST_F(VendorLibraryTest, NothingIsLoadedBeforeTheFirstCall) {
    VendorLibrary library(recordFailures(), "libTarvexNeverThere.so");
    EXPECT_TRUE(failures.empty());
}

TEST_F(VendorLibraryTest, AMissingLibraryIsNamedOnceAndEveryCallFails) {
    VendorLibrary library(recordFailures(), "TarvexNeverThere.lib");
    int32_t handle = 0;
    EXPECT_EQ(library.OpenHidDevice(0x6148, 6, 6, &handle), VendorLibraryUnavailable);
    EXPECT_EQ(library.RestartHidDevice("vid_04b4&pid_6148"), VendorLibraryUnavailable);
    // Comparing the whole vector proves that two failed calls through different exports gave one
    // message.
    EXPECT_EQ(failures, std::vector<std::string>{"File not found: TarvexNeverThere.lib"});
}

// The program's timers keep calling while the failure's message is shown: those calls fail
// without a second message over the first.
TEST_F(VendorLibraryTest, CallsWhileTheFailureIsReportedFailQuietly) {
    int32_t handle = 0;
    int32_t reentered = 0;
    std::unique_ptr<VendorLibrary> library;
    // The callback reaches the library through this pointer, which is still null during
    // construction. That works because nothing is loaded, and so nothing reported, until the first
    // call.
    library = std::make_unique<VendorLibrary>(
        [&](const std::string& message) {
            failures.push_back(message);
            reentered = library->OpenHidDevice(0x6149, 6, 6, &handle);
        },
        "TarvexNeverThere.lib");
    EXPECT_EQ(library->OpenHidDevice(0x6148, 6, 6, &handle), VendorLibraryUnavailable);
    EXPECT_EQ(reentered, VendorLibraryUnavailable);
    EXPECT_EQ(failures, std::vector<std::string>{"File not found: TarvexNeverThere.lib"});
}

TEST_F(VendorLibraryTest, AMissingExportIsNamedWhenFirstUsed) {
    VendorLibrary library(recordFailures(), MissingWriteLibrary);
    int32_t handle = 0;
    EXPECT_EQ(library.OpenHidDevice(0x6148, 6, 6, &handle), 0);
    EXPECT_TRUE(failures.empty());
    uint8_t report[6] = {1, 0x82, 0, 0, 0, 0};
    uint8_t answer[6] = {};
    EXPECT_EQ(library.WriteHidDevice(&handle, report, answer), VendorLibraryUnavailable);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0],
              std::string("Can't find entry point WriteHidDevice in ") + MissingWriteLibrary);
    // One missing export does not disable the rest: closing still works after the failed write.
    EXPECT_EQ(library.CloseHidDevice(&handle), 0);
}

TEST_F(VendorLibraryTest, TheAccessReportIsTakenFromALibraryThatHasIt) {
    VendorLibrary library(recordFailures(), AccessReportLibrary);
    EXPECT_EQ(library.TarvexDeviceAccessDenied(0x6148), 0);
    EXPECT_EQ(library.TarvexDeviceAccessDenied(0x6149), 1);
    int32_t handle = 0;
    // The open is refused by the library, not by the loader, so failures stays empty.
    EXPECT_NE(library.OpenHidDevice(0x6149, 6, 6, &handle), 0);
    EXPECT_TRUE(failures.empty());
}

TEST_F(VendorLibraryTest, ALibraryWithoutTheAccessReportStillWorksAndReportsNoDenial) {
    VendorLibrary library(recordFailures(), SimLibrary);
    for (const int32_t productId : {0x6148, 0x6149}) {
        EXPECT_EQ(library.TarvexDeviceAccessDenied(productId), 0);
    }
    int32_t handle = 0;
    ASSERT_EQ(library.OpenHidDevice(0x6148, 6, 6, &handle), 0);
    EXPECT_EQ(library.CloseHidDevice(&handle), 0);
    EXPECT_TRUE(failures.empty());

    // Nor does a missing library report anything through it: the required exports do.
    VendorLibrary missing(recordFailures(), "TarvexNeverThere.lib");
    EXPECT_EQ(missing.TarvexDeviceAccessDenied(0x6149), 0);
    EXPECT_TRUE(failures.empty());
}

// The simulator names its devices; a library without the call names none, and its devices
// keep the lock of their product id.
TEST_F(VendorLibraryTest, TheDeviceIdentityIsTakenFromALibraryThatHasIt) {
    VendorLibrary simulator(recordFailures(), SimLibrary);
    char identity[512] = {};
    const int32_t length = simulator.TarvexDeviceIdentity(0x6148, identity, sizeof identity);
    ASSERT_GT(length, 0);
    ASSERT_LT(length, static_cast<int32_t>(sizeof identity));
    // The returned length leaves out the terminating null, and the check above it ensures that
    // there was room for one.
    EXPECT_EQ(std::string(identity).size(), static_cast<std::size_t>(length));

    for (const char* name : {AccessReportLibrary, "TarvexNeverThere.lib"}) {
        SCOPED_TRACE(name);
        VendorLibrary without(recordFailures(), name);
        char untouched[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(without.TarvexDeviceIdentity(0x6148, untouched, sizeof untouched), 0);
        // The buffer has no terminator, so the string is built from an explicit count of 4.
        EXPECT_EQ(std::string(untouched, 4), "xxxx");
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(VendorLibraryTest, ALibraryInTheCurrentDirectoryIsNeverLoaded) {
    // The prefix makes a name that exists only in the current directory; under its own name the
    // simulator would be found beside the program.
    const std::string planted = std::string("Planted") + SimLibrary;
    fs::copy_file(besideTheProgram(SimLibrary), folder_ / planted);
    VendorLibrary library(recordFailures(), planted);
    int32_t handle = 0;
    EXPECT_EQ(library.OpenHidDevice(0x6148, 6, 6, &handle), VendorLibraryUnavailable);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "File not found: " + planted);
}

#if !defined(_WIN32)
// Built where this test program is not, so that only a planted copy can be found.
constexpr const char* PlantedLibrary = PLANTED_LIBRARY_PATH;

TEST_F(VendorLibraryTest, EntriesOfTheSearchPathThatMeanTheCurrentDirectoryAreSkipped) {
    const fs::path planted = fs::path(PlantedLibrary).filename();
    fs::copy_file(PlantedLibrary, folder_ / planted);
    // The list covers empty entries at the start, end and middle, relative names, both separators
    // and an unexpanded $ORIGIN. In ":/usr/lib", for example, the empty part before the colon
    // would mean the current directory to the system's own loader.
    for (const std::string searchPath :
         {":/usr/lib", "/opt/none:", "", ":", ".", "./", "a:b", "/opt/none;;/usr/lib", "$ORIGIN"}) {
        SCOPED_TRACE("LD_LIBRARY_PATH=" + searchPath);
        test::EnvironmentScope scope("LD_LIBRARY_PATH", searchPath.c_str());
        failures.clear();
        VendorLibrary library(recordFailures(), planted.string());
        int32_t handle = 0;
        EXPECT_EQ(library.OpenHidDevice(0x6148, 6, 6, &handle), VendorLibraryUnavailable);
        EXPECT_EQ(failures, std::vector<std::string>{"File not found: " + planted.string()});
        // The planted library leaves this file when it is loaded. The return code alone would not
        // tell, since that library has no OpenHidDevice and the call fails either way.
        EXPECT_FALSE(fs::exists(folder_ / "planted-library-loaded"));
    }

    // The same folder named absolutely is a folder the user chose.
    const std::string chosen = "/opt/none:" + folder_.string();
    test::EnvironmentScope scope("LD_LIBRARY_PATH", chosen.c_str());
    failures.clear();
    VendorLibrary library(recordFailures(), planted.string());
    int32_t handle = 0;
    // The call still fails, but now because the library was found and lacks the export, as the
    // different message below shows.
    EXPECT_EQ(library.OpenHidDevice(0x6148, 6, 6, &handle), VendorLibraryUnavailable);
    EXPECT_TRUE(fs::exists(folder_ / "planted-library-loaded"));
    EXPECT_EQ(failures, std::vector<std::string>{"Can't find entry point OpenHidDevice in " +
                                                 planted.string()});
}

// Checks the candidate list without loading anything. From "/a::b:/c/" the empty entry and the
// relative "b" are dropped, "/a" and "/c/" keep their order, and the program's folder and its
// private folder follow.
TEST(VendorLibraryCandidates, AbsoluteEntriesFirstThenTheProgramsFolders) {
    const fs::path program = "/opt/tarvex/bin";
    // Paths compare by their written form, so the expected folder is normalized to match the one
    // returned.
    const fs::path privateFolder = (program / TARVEX_PRIVATE_LIBRARY_FOLDER).lexically_normal();
    struct Case {
        const char* searchPath;
        std::vector<fs::path> folders;
    };
    const Case cases[] = {
        {nullptr, {program, privateFolder}},
        {"", {program, privateFolder}},
        {"::", {program, privateFolder}},
        {"/a::b:/c/", {"/a", "/c/", program, privateFolder}},
        {"/a;/b", {"/a", "/b", program, privateFolder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searchPath == nullptr ? "(unset)" : c.searchPath);
        std::vector<fs::path> expected;
        for (const fs::path& folder : c.folders) {
            expected.push_back(folder / "libTarvex.so");
        }
        EXPECT_EQ(VendorLibraryCandidates(c.searchPath, program, "libTarvex.so"), expected);
    }
    // With an empty program folder, neither of the two program entries is added.
    EXPECT_EQ(VendorLibraryCandidates("/a", {}, "libTarvex.so"),
              std::vector<fs::path>{"/a/libTarvex.so"});
}
#endif

TEST_F(VendorLibraryTest, TheProgramsFolderWinsOverTheCurrentDirectory) {
    // The copy in the current directory lacks an export; binding all four proves that the
    // one beside the program was taken.
    fs::copy_file(besideTheProgram(MissingWriteLibrary), folder_ / SimLibrary);
    VendorLibrary library(recordFailures(), SimLibrary);
    int32_t handle = 0;
    ASSERT_EQ(library.OpenHidDevice(0x6148, 6, 6, &handle), 0);
    uint8_t report[6] = {1, 0x82, 0, 0, 0, 0};
    uint8_t answer[6] = {};
    // This is the call that decides the test: opening succeeds with either library, but only the
    // one beside the program can write.
    EXPECT_EQ(library.WriteHidDevice(&handle, report, answer), 0);
    EXPECT_EQ(library.CloseHidDevice(&handle), 0);
    EXPECT_TRUE(failures.empty());
}

} // namespace
} // namespace tarvex
