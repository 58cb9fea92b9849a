#include "environment.h"
#include "hid_bus.h"
#include "hid_refused_input.h"
#include "hid_test_platform.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tarvex::hid {
namespace {

namespace fs = std::filesystem;
using test::LoadedLibrary;
using test::PlaceFakeTool;
using test::ToolFileName;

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
        // Under Wine the console host started for the tool may still hold the current folder
        // for a moment after the tool's end; a folder left in the temporary folder is harmless.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;

private:
    fs::path previous_;
};

TEST_F(RestartTest, TheToolGetsTheFragmentUnchangedAsItsOneArgumentAndIsWaitedFor) {
    const fs::path tool = folder / "tool" / ToolFileName();
    PlaceFakeTool(tool);
    HidBus bus(tool);
    // What a POSIX shell or cmd.exe would act on, and what Windows' command-line quoting
    // must carry through: spaces, quotes, backslashes before quotes and at the end.
    const std::string fragments[] = {
        "vid_04b4&pid_6148",
        "vid_04b4&pid_6149; touch made-by-a-shell",
        "$(touch made-by-a-shell) `touch made-by-a-shell`",
        "two words and a 'quote' and a \"double quote\"",
        "a|b>made-by-a-shell",
        "& echo x>made-by-a-shell",
        "%PATH% ^& %CD% ^",
        "-x",
        "\"",
        "\"\"",
        "trailing backslash\\",
        "two trailing backslashes\\\\",
        "backslashes \\\\\\\" before a quote",
        "\\\\server\\share\\",
        "\ttab and  spaces ",
        "caf\xE9",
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
    const fs::path tool = folder / "tool" / ToolFileName();
    EXPECT_EQ(HidBus(tool).RestartHidDevice("vid_04b4&pid_6148"), ToolNotStarted);
    EXPECT_EQ(HidBus("").RestartHidDevice("vid_04b4&pid_6148"), ToolNotStarted);
    test::PlaceNonProgram(tool);
    EXPECT_EQ(HidBus(tool).RestartHidDevice("vid_04b4&pid_6148"), ToolNotStarted);
    fs::remove(tool);
    PlaceFakeTool(tool);
    // An empty fragment would restart every USB device.
    EXPECT_EQ(HidBus(tool).RestartHidDevice(""), InvalidArgument);
    EXPECT_EQ(HidBus(tool).RestartHidDevice(nullptr), InvalidArgument);
    EXPECT_EQ(ArgumentsIn(folder / "tool"), std::nullopt);
}

// The built library, copied into a folder of the test's own and loaded from there.
#if !defined(_WIN32)
// The program blocks its stop signals (a thread of its own takes them) and tarvexctl ignores
// SIGPIPE; a tool that inherited either could not be stopped or would miss its reader's end.
TEST_F(RestartTest, TheToolStartsWithNoSignalBlockedOrIgnored) {
    const fs::path tool = folder / "tool" / ToolFileName();
    // Not a shell, which would set its own mask; run in the test's current folder.
    std::ofstream(tool) << "#!/usr/bin/awk -f\n"
                           "BEGIN { while ((getline line < \"/proc/self/status\") > 0)\n"
                           "    if (line ~ /^Sig(Blk|Ign):/) print line > \"../tool/signals\" }\n";
    fs::permissions(tool, fs::perms::owner_all);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    const auto pipe = std::signal(SIGPIPE, SIG_IGN);

    EXPECT_EQ(HidBus(tool).RestartHidDevice("vid_04b4&pid_6148"), Ok);

    std::signal(SIGPIPE, pipe);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::ifstream in(folder / "tool" / "signals");
    std::string blockedLine;
    std::string ignoredLine;
    ASSERT_TRUE(std::getline(in, blockedLine) && std::getline(in, ignoredLine));
    EXPECT_EQ(blockedLine, "SigBlk:\t0000000000000000");
    // SIGPIPE is bit 13 of the ignored set.
    EXPECT_EQ(std::stoull(ignoredLine.substr(ignoredLine.find('\t') + 1), nullptr, 16) &
                  (1ull << (SIGPIPE - 1)),
              0u);
}
#endif

using SharedLibraryTest = RestartTest;

TEST_F(SharedLibraryTest, ExportsTheFourCallsAndTheAccessReport) {
    LoadedLibrary library(folder / "lib");
    ASSERT_NE(library.module(), nullptr);
    for (const char* name : {"OpenHidDevice", "CloseHidDevice", "WriteHidDevice",
                             "RestartHidDevice", "TarvexDeviceAccessDenied"}) {
        EXPECT_NE(library.find(name), nullptr) << name;
    }
}

TEST_F(SharedLibraryTest, RunsTheToolBesideItselfAndNoOtherOne) {
    LoadedLibrary lonely(folder / "lonely");
    LoadedLibrary equipped(folder / "equipped");
    PlaceFakeTool(folder / "equipped" / ToolFileName());
    // Decoys where a search would look: the current folder and the search path.
    PlaceFakeTool(folder / "current" / ToolFileName());
    PlaceFakeTool(folder / "tool" / ToolFileName());
    const char* path = std::getenv("PATH");
    const std::string previousPath = path == nullptr ? "" : path;
    test::SetEnvironment("PATH", (folder / "tool").string().c_str());

    auto* restartLonely = lonely.get<decltype(::RestartHidDevice)>("RestartHidDevice");
    auto* restartEquipped = equipped.get<decltype(::RestartHidDevice)>("RestartHidDevice");
    ASSERT_NE(restartLonely, nullptr);
    ASSERT_NE(restartEquipped, nullptr);
    EXPECT_EQ(restartLonely("vid_04b4&pid_6148"), ToolNotStarted);
    EXPECT_EQ(restartEquipped("vid_04b4&pid_6149"), Ok);
    test::SetEnvironment("PATH", previousPath.c_str());

    EXPECT_EQ(ArgumentsIn(folder / "equipped"), std::vector<std::string>{"vid_04b4&pid_6149"});
    EXPECT_EQ(ArgumentsIn(folder / "current"), std::nullopt);
    EXPECT_EQ(ArgumentsIn(folder / "tool"), std::nullopt);
}

// Whatever the caller passes, each call ends with a result, and a refused call leaves the
// caller's variables alone.
TEST_F(SharedLibraryTest, BadInputThroughTheExportsIsRefused) {
    LoadedLibrary library(folder / "lib");
    auto* open = library.get<decltype(::OpenHidDevice)>("OpenHidDevice");
    auto* close = library.get<decltype(::CloseHidDevice)>("CloseHidDevice");
    auto* write = library.get<decltype(::WriteHidDevice)>("WriteHidDevice");
    auto* restart = library.get<decltype(::RestartHidDevice)>("RestartHidDevice");
    auto* denied = library.get<decltype(::TarvexDeviceAccessDenied)>("TarvexDeviceAccessDenied");
    ASSERT_TRUE(open && close && write && restart && denied);

    for (const auto& o : test::RefusedOpens) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << o.productId << ' ' << o.reportLength << ' ' << o.answerLength);
        int32_t handle = 77;
        EXPECT_NE(open(o.productId, o.reportLength, o.answerLength, &handle), Ok);
        EXPECT_EQ(handle, 77);
        EXPECT_EQ(denied(o.productId), 0);
    }
    EXPECT_EQ(open(0x6148, 6, 6, nullptr), InvalidArgument);

    uint8_t report[6] = {1, 0x82, 0, 0, 0, 0};
    const std::array<uint8_t, 6> untouched{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    std::array<uint8_t, 6> buffer = untouched;
    uint8_t* answer = buffer.data();
    for (int32_t handle : test::UnknownHandles) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(write(&handle, report, answer), InvalidHandle);
        EXPECT_EQ(close(&handle), InvalidHandle);
        EXPECT_EQ(write(&handle, nullptr, answer), InvalidArgument);
        EXPECT_EQ(write(&handle, report, nullptr), InvalidArgument);
    }
    EXPECT_EQ(write(nullptr, report, answer), InvalidArgument);
    EXPECT_EQ(close(nullptr), InvalidArgument);
    EXPECT_EQ(buffer, untouched);
    EXPECT_EQ(restart(nullptr), InvalidArgument);
    EXPECT_EQ(restart(""), InvalidArgument);

    // A sound request lists the machine's devices through the platform's hidapi; whatever
    // is plugged in, the answer is one of the library's, and what opens closes again.
    int32_t handle = 0;
    const int32_t opened = open(0x6148, 6, 6, &handle);
    EXPECT_TRUE(opened == Ok || opened == NoDevice || opened == AccessDenied) << opened;
    if (opened == Ok) {
        EXPECT_EQ(close(&handle), Ok);
    }
}

} // namespace
} // namespace tarvex::hid
