#include "environment.h"
#include "hid_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace tarvex::hid {
namespace {

namespace fs = std::filesystem;

// A stand-in for the restart tool that takes a moment, then writes its arguments, each
// followed by a zero byte, to "arguments" in its own folder. It sets its own search path, as
// a test may have changed the one it inherits.
void PlaceFakeTool(const fs::path& tool) {
    std::ofstream(tool) << "#!/bin/sh\n"
                           "PATH=/usr/bin:/bin\n"
                           "sleep 0.2\n"
                           "for argument in \"$@\"; do printf '%s\\000' \"$argument\"; done "
                           ">\"${0%/*}/arguments\"\n";
    fs::permissions(tool, fs::perms::owner_all);
}

// The arguments the fake tool in folder received; none when it did not run.
std::optional<std::vector<std::string>> ArgumentsIn(const fs::path& folder) {
    std::ifstream in(folder / "arguments", std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// Runs from an empty folder of its own, where anything a shell would make shows up.
class RestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        folder = fs::temp_directory_path() /
                 ("tarvex-restart-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder / "tool");
        fs::create_directories(folder / "current");
        fs::current_path(folder / "current");
    }

    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder);
    }

    fs::path folder;

private:
    fs::path previous_;
};

TEST_F(RestartTest, TheToolGetsTheFragmentUnchangedAsItsOneArgumentAndIsWaitedFor) {
    const fs::path tool = folder / "tool" / "Tarvexrestart64";
    PlaceFakeTool(tool);
    HidBus bus(tool);
    const std::string fragments[] = {
        "vid_04b4&pid_6148",
        "vid_04b4&pid_6149; touch made-by-a-shell",
        "$(touch made-by-a-shell) `touch made-by-a-shell`",
        "two words and a 'quote' and a \"double quote\"",
        "a|b>made-by-a-shell",
        "-x",
    };
    for (const auto& fragment : fragments) {
        SCOPED_TRACE(fragment);
        fs::remove(folder / "tool" / "arguments");
        EXPECT_EQ(bus.RestartHidDevice(fragment.c_str()), Ok);
        // The tool has ended by the time the call returns.
        EXPECT_EQ(ArgumentsIn(folder / "tool"), std::vector<std::string>{fragment});
    }
    EXPECT_TRUE(fs::is_empty(folder / "current"));
}

TEST_F(RestartTest, WithoutAToolToStartOrAFragmentNothingRuns) {
    const fs::path tool = folder / "tool" / "Tarvexrestart64";
    EXPECT_EQ(HidBus(tool).RestartHidDevice("vid_04b4&pid_6148"), ToolNotStarted);
    EXPECT_EQ(HidBus("").RestartHidDevice("vid_04b4&pid_6148"), ToolNotStarted);
    PlaceFakeTool(tool);
    fs::permissions(tool, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(HidBus(tool).RestartHidDevice("vid_04b4&pid_6148"), ToolNotStarted);
    fs::permissions(tool, fs::perms::owner_all);
    // An empty fragment would restart every USB device.
    EXPECT_EQ(HidBus(tool).RestartHidDevice(""), InvalidArgument);
    EXPECT_EQ(HidBus(tool).RestartHidDevice(nullptr), InvalidArgument);
    EXPECT_EQ(ArgumentsIn(folder / "tool"), std::nullopt);
}

// The built libTarvex.so, copied into a folder of the test's own and loaded from there.
class SharedLibraryTest : public RestartTest {
protected:
    void* load(const fs::path& libraryFolder) {
        fs::create_directories(libraryFolder);
        fs::copy_file(HID_LIBRARY_PATH, libraryFolder / "libTarvex.so");
        void* library = dlopen((libraryFolder / "libTarvex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << dlerror();
        return library;
    }

    static int32_t restart(void* library, const char* fragment) {
        using Restart = int32_t (*)(const char*);
        auto* function = reinterpret_cast<Restart>(dlsym(library, "RestartHidDevice"));
        return function == nullptr ? -100 : function(fragment);
    }
};

TEST_F(SharedLibraryTest, ExportsTheFourCallsAndTheAccessReport) {
    void* library = load(folder / "lib");
    ASSERT_NE(library, nullptr);
    for (const char* name : {"OpenHidDevice", "CloseHidDevice", "WriteHidDevice",
                             "RestartHidDevice", "TarvexDeviceAccessDenied"}) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    dlclose(library);
}

TEST_F(SharedLibraryTest, RunsTheToolBesideItselfAndNoOtherOne) {
    // Decoys where a search would look: the current folder and the search path.
    PlaceFakeTool(folder / "current" / "Tarvexrestart64");
    PlaceFakeTool(folder / "tool" / "Tarvexrestart64");
    const char* path = std::getenv("PATH");
    const std::string previousPath = path == nullptr ? "" : path;
    test::SetEnvironment("PATH", (folder / "tool").c_str());

    void* lonely = load(folder / "lonely");
    void* equipped = load(folder / "equipped");
    PlaceFakeTool(folder / "equipped" / "Tarvexrestart64");
    EXPECT_EQ(restart(lonely, "vid_04b4&pid_6148"), ToolNotStarted);
    EXPECT_EQ(restart(equipped, "vid_04b4&pid_6149"), Ok);
    test::SetEnvironment("PATH", previousPath.c_str());

    EXPECT_EQ(ArgumentsIn(folder / "equipped"), std::vector<std::string>{"vid_04b4&pid_6149"});
    EXPECT_EQ(ArgumentsIn(folder / "current"), std::nullopt);
    EXPECT_EQ(ArgumentsIn(folder / "tool"), std::nullopt);
    dlclose(lonely);
    dlclose(equipped);
}

} // namespace
} // namespace tarvex::hid
