// The library's exports reach the one bus that the library owns.
#include "TarvexSim.h"
#include "environment.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Report = std::array<uint8_t, 6>;

// Product IDs of the two simulated devices, which TARVEX_SIM_DEVICES calls 1 and 2.
constexpr int32_t Device1 = 0x6148;
constexpr int32_t Device2 = 0x6149;

// The tests share one bus inside the library, so device memory, exchange counts and restart counts
// carry over from one test to the next. A test must compare counts with a value taken at its
// start, or first set the state it depends on.
class SimExportsTest : public testing::Test {
protected:
    // The library's bus reads the environment on first use, which comes after this.
    static void SetUpTestSuite() {
        // Both devices start present, and the levels are fixed because the tests compare level
        // answers exactly.
        tarvex::test::SetEnvironment("TARVEX_SIM_DEVICES", "1,2");
        tarvex::test::SetEnvironment("TARVEX_SIM_DIR", nullptr);
        tarvex::test::SetEnvironment("TARVEX_SIM_LATENCY_US", nullptr);
        tarvex::test::SetEnvironment("TARVEX_SIM_LEVELS", "1,2,3,4,5,6");
    }

    // The bus outlives each test: put back what the tests change.
    void SetUp() override {
        // A device that used up its FailAfter limit stays absent until SetPresent brings it back,
        // and -1 lifts a limit that a test left unspent.
        for (const int32_t productId : {Device1, Device2}) {
            ASSERT_EQ(TarvexSimSetPresent(productId, 1), 0);
            ASSERT_EQ(TarvexSimFailAfter(productId, -1), 0);
            ASSERT_EQ(TarvexSimSetLevels(productId, levels_), 0);
        }
    }

    // The two sixes are the lengths of report and answer. ASSERT macros cannot be used in a
    // function that returns a value, so a failed open is recorded and the test goes on with
    // whatever handle holds.
    static int32_t Open(int32_t productId) {
        int32_t handle = 0;
        EXPECT_EQ(OpenHidDevice(productId, 6, 6, &handle), 0);
        return handle;
    }

    // Handle and report are taken by value, so the call gets pointers to copies and the caller's
    // variables stay as they were.
    static int32_t Send(int32_t handle, Report report, Report& answer) {
        return WriteHidDevice(&handle, report.data(), answer.data());
    }

    const uint8_t levels_[6] = {1, 2, 3, 4, 5, 6};
};

TEST_F(SimExportsTest, OneWriteAndReadRoundTrip) {
    // The count runs on across tests, so only its increase can be checked.
    const int32_t before = TarvexSimExchangeCount(Device2);
    int32_t handle = Open(Device2);
    Report answer{};
    // Bytes 2 and 3 hold the address, high byte first: 0x01 and 0xFC give 1 * 256 + 252 = 508, the
    // index looked up in memory below. Byte 4 holds the value.
    EXPECT_EQ(Send(handle, {1, 0x81, 0x01, 0xFC, 17, 0}, answer), 0);
    EXPECT_EQ(answer, (Report{1, 0x81, 0x01, 0xFC, 17, 0}));
    EXPECT_EQ(Send(handle, {1, 0x82, 0x01, 0xFC, 0, 0}, answer), 0);
    EXPECT_EQ(answer, (Report{1, 0x82, 0x01, 0xFC, 17, 0}));
    EXPECT_EQ(CloseHidDevice(&handle), 0);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(TarvexSimExchangeCount(Device2), before + 2);

    uint8_t memory[512] = {};
    ASSERT_EQ(TarvexSimReadMemory(Device2, memory), 0);
    EXPECT_EQ(memory[508], 17);
    memory[508] = 23;
    ASSERT_EQ(TarvexSimWriteMemory(Device2, memory), 0);
    // Closing set handle to 0, so this read needs a newly opened one.
    EXPECT_EQ(Send(Open(Device2), {1, 0x82, 0x01, 0xFC, 0, 0}, answer), 0);
    EXPECT_EQ(answer[4], 23);
}

TEST_F(SimExportsTest, LevelsAndClaimByteGoThroughTheControls) {
    const int32_t handle = Open(Device1);
    Report answer{};
    // Address 0x2001 answers with the last three levels and 0x2000 with the first three, from byte
    // 2 on, where other answers repeat the address.
    EXPECT_EQ(Send(handle, {1, 0x82, 0x20, 0x01, 0, 0}, answer), 0);
    EXPECT_EQ(answer, (Report{1, 0x82, 4, 5, 6, 0}));
    const uint8_t levels[6] = {60, 50, 40, 30, 20, 10};
    ASSERT_EQ(TarvexSimSetLevels(Device1, levels), 0);
    EXPECT_EQ(Send(handle, {1, 0x82, 0x20, 0x00, 0, 0}, answer), 0);
    EXPECT_EQ(answer, (Report{1, 0x82, 60, 50, 40, 0}));

    // A write to 0x2000 sets the claim byte, although a read of the same address returns levels.
    EXPECT_EQ(Send(handle, {1, 0x81, 0x20, 0x00, 1, 0}, answer), 0);
    EXPECT_EQ(TarvexSimClaimByte(Device1), 1);
    EXPECT_EQ(Send(handle, {1, 0x81, 0x20, 0x00, 0, 0}, answer), 0);
    EXPECT_EQ(TarvexSimClaimByte(Device1), 0);
}

TEST_F(SimExportsTest, RestartInvalidatesOnlyTheMatchingDevicesHandles) {
    const int32_t restarts1 = TarvexSimRestartCount(Device1);
    const int32_t restarts2 = TarvexSimRestartCount(Device2);
    const int32_t first = Open(Device1);
    const int32_t second = Open(Device2);
    // Names the product ID of Device2, so the handle of Device1 must survive the restart.
    const char fragment[] = "vid_04b4&pid_6149";
    EXPECT_EQ(RestartHidDevice(fragment), 0);
    EXPECT_EQ(TarvexSimRestartCount(Device1), restarts1);
    EXPECT_EQ(TarvexSimRestartCount(Device2), restarts2 + 1);
    Report answer{};
    EXPECT_EQ(Send(first, {1, 0x82, 0, 0, 0, 0}, answer), 0);
    EXPECT_NE(Send(second, {1, 0x82, 0, 0, 0, 0}, answer), 0);
    EXPECT_EQ(Send(Open(Device2), {1, 0x82, 0, 0, 0, 0}, answer), 0);
}

TEST_F(SimExportsTest, FailAfterAndPresenceGoThroughTheControls) {
    const int32_t handle = Open(Device1);
    ASSERT_EQ(TarvexSimFailAfter(Device1, 1), 0);
    Report answer{};
    // The limit of 1 allows this exchange; the next one fails and takes the device off the bus, so
    // opening it fails too.
    EXPECT_EQ(Send(handle, {1, 0x82, 0, 0, 0, 0}, answer), 0);
    EXPECT_NE(Send(handle, {1, 0x82, 0, 0, 0, 0}, answer), 0);
    int32_t reopened = 0;
    EXPECT_NE(OpenHidDevice(Device1, 6, 6, &reopened), 0);
    ASSERT_EQ(TarvexSimSetPresent(Device1, 1), 0);
    EXPECT_EQ(Send(Open(Device1), {1, 0x82, 0, 0, 0, 0}, answer), 0);
    ASSERT_EQ(TarvexSimSetPresent(Device1, 0), 0);
    EXPECT_NE(OpenHidDevice(Device1, 6, 6, &reopened), 0);
}

TEST_F(SimExportsTest, BadCallsFailWithoutCrashing) {
    uint8_t buffer[512] = {};
    // Stays 0 throughout, a value that close and write must refuse as a handle.
    int32_t handle = 0;
    EXPECT_NE(OpenHidDevice(Device1, 6, 6, nullptr), 0);
    EXPECT_NE(OpenHidDevice(0x1234, 6, 6, &handle), 0);
    EXPECT_NE(CloseHidDevice(nullptr), 0);
    EXPECT_NE(CloseHidDevice(&handle), 0);
    EXPECT_NE(WriteHidDevice(nullptr, buffer, buffer), 0);
    EXPECT_NE(WriteHidDevice(&handle, buffer, buffer), 0);
    EXPECT_NE(RestartHidDevice(nullptr), 0);
    EXPECT_NE(TarvexSimSetLevels(Device1, nullptr), 0);
    EXPECT_NE(TarvexSimReadMemory(Device1, nullptr), 0);
    EXPECT_NE(TarvexSimWriteMemory(Device1, nullptr), 0);
    EXPECT_NE(TarvexSimSetLevels(0x1234, buffer), 0);
    EXPECT_NE(TarvexSimSetPresent(0x1234, 1), 0);
    EXPECT_NE(TarvexSimFailAfter(0x1234, 1), 0);
    EXPECT_NE(TarvexSimReadMemory(0x1234, buffer), 0);
    EXPECT_NE(TarvexSimWriteMemory(0x1234, buffer), 0);
    // Zero is a valid count, so an unknown product ID is reported as -1.
    EXPECT_EQ(TarvexSimExchangeCount(0x1234), -1);
    EXPECT_EQ(TarvexSimClaimByte(0x1234), -1);
    EXPECT_EQ(TarvexSimRestartCount(0x1234), -1);
}

} // namespace
