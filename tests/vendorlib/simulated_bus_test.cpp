/*
 * Drives SimulatedBus from two sides: exchanges of six-byte reports through open, write and close,
 * as a program makes them, and control calls that set up or inspect a simulated device directly.
 * What one side did is mostly checked through the other, so an exchange that merely answers well
 * does not pass. BusTest gives each test a fresh bus without a folder; BusStorageTest builds buses
 * on a temporary folder to see what they store and share. The remaining tests make their own bus
 * where the options or the handles matter.
 */
#include "simulated_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace tarvex::sim {
namespace {

using Report = std::array<uint8_t, 6>;

constexpr int32_t Device1 = 0x6148;
constexpr int32_t Device2 = 0x6149;
constexpr uint8_t Write = 0x81;
constexpr uint8_t Read = 0x82;
// Fixed, because the default levels move with time, and all different, so that swapped channels
// show in an answer.
constexpr Levels FixedLevels{10, 20, 30, 40, 50, 60};

// Byte 1 is the command, bytes 2 and 3 the address with its high byte first, byte 4 the value.
// Address 508 is 1 * 256 + 252 and becomes 0x01, 0xFC. Answers echo this layout, so the tests
// build expected answers with it too.
Report Command(uint8_t command, unsigned address, uint8_t value = 0) {
    return {
        1,     command, static_cast<uint8_t>(address / 256), static_cast<uint8_t>(address % 256),
        value, 0};
}

// No folder is set, so a bus made from these options keeps its memory to itself.
Options TwoDevices() {
    Options options;
    options.present = {true, true};
    options.levels = FixedLevels;
    return options;
}

// Tells high and low address bytes apart, and addresses from their values.
Memory Pattern() {
    Memory memory{};
    for (std::size_t address = 0; address < MemorySize; ++address) {
        // 37 is odd, so the 256 addresses of one half get 256 different values. Without the 0x5A
        // the second half would repeat the first: addresses 5 and 261 both come to 0xC4 before it,
        // and 261 ends as 0x9E.
        memory[address] = static_cast<uint8_t>(address * 37 + 11) ^ (address >= 256 ? 0x5A : 0);
    }
    return memory;
}

// googletest builds a new fixture for each test, so handles, counts, faults and memory start
// afresh every time.
class BusTest : public testing::Test {
protected:
    int32_t Open(int32_t productId) {
        int32_t handle = 0;
        // EXPECT and not ASSERT, as ASSERT needs a function that returns nothing. A failed open
        // shows here and the caller goes on with handle 0.
        EXPECT_EQ(bus_.OpenHidDevice(productId, 6, 6, &handle), Ok);
        EXPECT_NE(handle, 0);
        return handle;
    }

    // For exchanges that may fail: the result goes back unchecked. The handle and the report are
    // copies, so nothing the bus does to them reaches the test; the answer is the caller's own, so
    // a test can see whether it was touched.
    int32_t Send(int32_t handle, Report report, Report& answer) {
        return bus_.WriteHidDevice(&handle, report.data(), answer.data());
    }

    // For exchanges that must succeed. The answer starts as zeros, so after a failure the caller
    // compares whatever the bus left in it.
    Report Exchange(int32_t handle, Report report) {
        Report answer{};
        EXPECT_EQ(Send(handle, report, answer), Ok);
        return answer;
    }

    // Reads past the exchanges: it needs no handle, and faults or limits set for exchanges are not
    // used up by it.
    Memory Contents(int32_t productId) {
        Memory memory{};
        EXPECT_EQ(bus_.ReadMemory(productId, memory.data()), Ok);
        return memory;
    }

    SimulatedBus bus_{TwoDevices()};
};

TEST_F(BusTest, ReadAnswersWithTheStoredByteOfEveryAddress) {
    const Memory pattern = Pattern();
    ASSERT_EQ(bus_.WriteMemory(Device1, pattern.data()), Ok);
    const int32_t handle = Open(Device1);
    // Every address is read, as a fault in splitting it may show only on one side of 256.
    for (unsigned address = 0; address < MemorySize; ++address) {
        SCOPED_TRACE(address);
        const Report answer = Exchange(handle, Command(Read, address));
        EXPECT_EQ(answer, Command(Read, address, pattern[address]));
    }
    // Written out byte by byte: the loop builds both request and expectation with Command, where a
    // mistake in Command itself could cancel out.
    EXPECT_EQ(Exchange(handle, Command(Read, 508)), (Report{1, Read, 0x01, 0xFC, pattern[508], 0}));
}

TEST_F(BusTest, WriteStoresOneByteAndEchoesIt) {
    struct Case {
        unsigned address;
        uint8_t value;
        Report answer;
    };
    // The addresses lie at both ends of the memory and on either side of 256, where the high
    // address byte goes from 0 to 1.
    const std::vector<Case> cases = {
        {0, 0xA5, {1, Write, 0x00, 0x00, 0xA5, 0}},   {255, 0x01, {1, Write, 0x00, 0xFF, 0x01, 0}},
        {256, 0x02, {1, Write, 0x01, 0x00, 0x02, 0}}, {508, 30, {1, Write, 0x01, 0xFC, 30, 0}},
        {511, 0xFF, {1, Write, 0x01, 0xFF, 0xFF, 0}},
    };
    const int32_t handle = Open(Device1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Taken before the write and changed in one byte, so the comparison of the whole memory
        // also catches a stray store elsewhere.
        Memory expected = Contents(Device1);
        expected[c.address] = c.value;
        EXPECT_EQ(Exchange(handle, Command(Write, c.address, c.value)), c.answer);
        EXPECT_EQ(Contents(Device1), expected);
        // Read back by exchange as well, so that both ways to the memory agree.
        EXPECT_EQ(Exchange(handle, Command(Read, c.address))[4], c.value);
    }
}

TEST_F(BusTest, LiveLevelsAnswerAtTheTwoLevelAddresses) {
    const int32_t first = Open(Device1);
    const int32_t second = Open(Device2);
    // Level answers have no room for the address: bytes 2 to 4 hold three channels, the first
    // three at 0x2000 and the last three at 0x2001.
    EXPECT_EQ(Exchange(first, Command(Read, 0x2000)), (Report{1, Read, 10, 20, 30, 0}));
    EXPECT_EQ(Exchange(first, Command(Read, 0x2001)), (Report{1, Read, 40, 50, 60, 0}));

    // Both ends of the byte range and unequal neighbours, to catch signed handling or a wrong
    // order.
    const uint8_t levels[6] = {255, 0, 128, 1, 2, 254};
    ASSERT_EQ(bus_.SetLevels(Device2, levels), Ok);
    EXPECT_EQ(Exchange(second, Command(Read, 0x2000)), (Report{1, Read, 255, 0, 128, 0}));
    EXPECT_EQ(Exchange(second, Command(Read, 0x2001)), (Report{1, Read, 1, 2, 254, 0}));
    // Setting the second device's levels must leave the first one's alone.
    EXPECT_EQ(Exchange(first, Command(Read, 0x2000)), (Report{1, Read, 10, 20, 30, 0}));
}

TEST_F(BusTest, ClaimWritesAreRecordedPerDeviceAndLeaveMemoryAlone) {
    const Memory before = Contents(Device1);
    const int32_t handle = Open(Device1);
    // -1 stands for "no claim yet"; it has to differ from a recorded 0, which the next write
    // leaves.
    EXPECT_EQ(bus_.ClaimByte(Device1), -1);
    EXPECT_EQ(Exchange(handle, Command(Write, 0x2000, 0)), (Report{1, Write, 0x20, 0x00, 0, 0}));
    EXPECT_EQ(bus_.ClaimByte(Device1), 0);
    EXPECT_EQ(Exchange(handle, Command(Write, 0x2000, 1)), (Report{1, Write, 0x20, 0x00, 1, 0}));
    EXPECT_EQ(bus_.ClaimByte(Device1), 1);
    EXPECT_EQ(bus_.ClaimByte(Device2), -1);
    // 0x2000 cut to the memory's 512 addresses would be address 0, and the 1 written above would
    // show there.
    EXPECT_EQ(Contents(Device1), before);
}

// The layout is spelled out here instead of taken from DefaultMemory(), which other tests use as
// their expectation.
TEST_F(BusTest, FreshDevicesHoldTheDefaultConfigurationWithTheMarker) {
    Memory expected{};
    for (std::size_t channel = 0; channel < 6; ++channel) {
        // Blocks are 80 bytes apart and the settings start 64 bytes in: channel 2 has its block at
        // 160 and its settings at 224 to 229, the last one being 0x32. The sixth block ends at
        // 479, well before the marker at 510.
        const std::size_t block = 80 * channel;
        expected[block + 64] = 3;
        expected[block + 65] = 4;
        expected[block + 66] = 0;
        expected[block + 67] = 1;
        expected[block + 68] = 0;
        expected[block + 69] = static_cast<uint8_t>(0x30 + channel);
    }
    expected[510] = 0x54;
    expected[511] = 0x58;
    EXPECT_EQ(Contents(Device1), expected);
    EXPECT_EQ(Contents(Device2), expected);
}

TEST_F(BusTest, HandlesAreDistinctAndDieWhenClosed) {
    // One device may be open more than once, and each open gets a handle of its own.
    const int32_t first = Open(Device1);
    const int32_t second = Open(Device1);
    const int32_t third = Open(Device2);
    EXPECT_NE(first, second);
    EXPECT_NE(first, third);
    EXPECT_NE(second, third);

    // Closing writes 0 into the variable it is given, so a copy is passed and first keeps the
    // number for the checks below.
    int32_t closing = first;
    EXPECT_EQ(bus_.CloseHidDevice(&closing), Ok);
    EXPECT_EQ(closing, 0);
    Report answer{};
    EXPECT_EQ(Send(first, Command(Read, 0), answer), InvalidHandle);
    // Closing one handle must not end the other open handle of the same device.
    EXPECT_EQ(Exchange(second, Command(Read, 0x2000)), (Report{1, Read, 10, 20, 30, 0}));
    closing = first;
    EXPECT_EQ(bus_.CloseHidDevice(&closing), InvalidHandle);
    // A refused close leaves the variable as it was, unlike the successful one above.
    EXPECT_EQ(closing, first);
}

TEST(BusPresenceTest, OnlyPresentDevicesOpen) {
    for (const std::array<bool, 2> present : {std::array{true, false}, std::array{false, true},
                                              std::array{true, true}, std::array{false, false}}) {
        Options options;
        options.present = present;
        SimulatedBus bus(options);
        for (std::size_t index = 0; index < 2; ++index) {
            SCOPED_TRACE(testing::Message()
                         << "device " << index + 1 << " present " << present[index]);
            // A start value other than 0, so that a failed open which clears the variable is
            // noticed as well.
            int32_t handle = -7;
            const int32_t result = bus.OpenHidDevice(ProductIds[index], 6, 6, &handle);
            EXPECT_EQ(result, present[index] ? Ok : NoDevice);
            // The variable changes exactly when the open succeeds.
            EXPECT_EQ(handle != -7, present[index]);
        }
    }
}

// A bad request fails with its own result and changes nothing: not the caller's variables,
// not the answer buffer, not the device.
TEST(BusBadRequestTest, FailsWithoutEffect) {
    // What a call can be given: a handle that works, one that was closed, a number no open
    // returned, and a buffer for the answer. The checks after the call compare all four with their
    // earlier values.
    struct Variables {
        int32_t open = 0;
        int32_t closed = 0;
        int32_t unopened = 12345;
        Report answer{};
    };
    using Call = std::function<int32_t(SimulatedBus&, Variables&)>;
    // Makes a call out of a bare report, sent on the open handle so that only the report can be at
    // fault. The lambda is mutable because the bus takes a pointer to a report it could change.
    const auto send = [](Report report) -> Call {
        return [report](SimulatedBus& bus, Variables& v) mutable {
            return bus.WriteHidDevice(&v.open, report.data(), v.answer.data());
        };
    };
    struct Case {
        const char* name;
        int32_t expected;
        Call call;
    };
    Report read = Command(Read, 0);
    // The addresses sit just outside what is answered: 512 is the first past the memory, 0x1FFF
    // and 0x2002 enclose the two level addresses. 0x2001 can be read but not written, so it
    // appears among the writes only.
    const std::vector<Case> cases = {
        {"open, report length 5", InvalidArgument,
         [](SimulatedBus& bus, Variables& v) {
             return bus.OpenHidDevice(Device1, 5, 6, &v.unopened);
         }},
        {"open, answer length 8", InvalidArgument,
         [](SimulatedBus& bus, Variables& v) {
             return bus.OpenHidDevice(Device1, 6, 8, &v.unopened);
         }},
        {"open, lengths 0", InvalidArgument,
         [](SimulatedBus& bus, Variables& v) {
             return bus.OpenHidDevice(Device1, 0, 0, &v.unopened);
         }},
        {"open, null handle", InvalidArgument,
         [](SimulatedBus& bus, Variables&) { return bus.OpenHidDevice(Device1, 6, 6, nullptr); }},
        {"open, unknown product id", NoDevice,
         [](SimulatedBus& bus, Variables& v) {
             return bus.OpenHidDevice(0x6147, 6, 6, &v.unopened);
         }},
        {"close, null handle", InvalidArgument,
         [](SimulatedBus& bus, Variables&) { return bus.CloseHidDevice(nullptr); }},
        {"close, never opened", InvalidHandle,
         [](SimulatedBus& bus, Variables& v) { return bus.CloseHidDevice(&v.unopened); }},
        {"close, closed", InvalidHandle,
         [](SimulatedBus& bus, Variables& v) { return bus.CloseHidDevice(&v.closed); }},
        {"write, null handle", InvalidArgument,
         [read](SimulatedBus& bus, Variables& v) mutable {
             return bus.WriteHidDevice(nullptr, read.data(), v.answer.data());
         }},
        {"write, null report", InvalidArgument,
         [](SimulatedBus& bus, Variables& v) {
             return bus.WriteHidDevice(&v.open, nullptr, v.answer.data());
         }},
        {"write, null answer", InvalidArgument,
         [read](SimulatedBus& bus, Variables& v) mutable {
             return bus.WriteHidDevice(&v.open, read.data(), nullptr);
         }},
        {"write, never opened", InvalidHandle,
         [read](SimulatedBus& bus, Variables& v) mutable {
             return bus.WriteHidDevice(&v.unopened, read.data(), v.answer.data());
         }},
        {"write, closed", InvalidHandle,
         [read](SimulatedBus& bus, Variables& v) mutable {
             return bus.WriteHidDevice(&v.closed, read.data(), v.answer.data());
         }},
        {"report byte 0 is 0", InvalidReport, send({0, Read, 0, 0, 0, 0})},
        {"report byte 0 is 2", InvalidReport, send({2, Write, 0, 0, 9, 0})},
        {"command 0x80", InvalidReport, send(Command(0x80, 0))},
        {"command 0x83", InvalidReport, send(Command(0x83, 0))},
        {"command 0x01", InvalidReport, send(Command(0x01, 0, 9))},
        {"read 512", InvalidReport, send(Command(Read, 512))},
        {"read 0x1FFF", InvalidReport, send(Command(Read, 0x1FFF))},
        {"read 0x2002", InvalidReport, send(Command(Read, 0x2002))},
        {"read 0xFFFF", InvalidReport, send(Command(Read, 0xFFFF))},
        {"write 512", InvalidReport, send(Command(Write, 512, 9))},
        {"write 0x2001", InvalidReport, send(Command(Write, 0x2001, 9))},
        {"write 0xFFFF", InvalidReport, send(Command(Write, 0xFFFF, 9))},
        {"restart, null fragment", InvalidArgument,
         [](SimulatedBus& bus, Variables&) { return bus.RestartHidDevice(nullptr); }},
        {"restart, empty fragment", InvalidArgument,
         [](SimulatedBus& bus, Variables&) { return bus.RestartHidDevice(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bus for each case, so the counts checked below can be expected as 0 and -1.
        SimulatedBus bus(TwoDevices());
        Variables v;
        ASSERT_EQ(bus.OpenHidDevice(Device1, 6, 6, &v.open), Ok);
        ASSERT_EQ(bus.OpenHidDevice(Device1, 6, 6, &v.closed), Ok);
        const int32_t closedHandle = v.closed;
        ASSERT_EQ(bus.CloseHidDevice(&v.closed), Ok);
        // The close has set the variable to 0; putting the old number back makes the case about a
        // handle that once worked and not about 0.
        v.closed = closedHandle;
        const int32_t openHandle = v.open;
        Memory before{};
        ASSERT_EQ(bus.ReadMemory(Device1, before.data()), Ok);
        // Bytes of 0xEE differ from the zeros a cleared buffer would hold, so clearing it on
        // failure is caught too.
        v.answer.fill(0xEE);

        EXPECT_EQ(c.call(bus, v), c.expected);

        EXPECT_EQ(v.open, openHandle);
        EXPECT_EQ(v.closed, closedHandle);
        EXPECT_EQ(v.unopened, 12345);
        EXPECT_EQ(v.answer, (Report{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
        Memory after{};
        ASSERT_EQ(bus.ReadMemory(Device1, after.data()), Ok);
        EXPECT_EQ(after, before);
        // A refused request must not show up in the device's records either: no exchange, no
        // claim, no restart.
        EXPECT_EQ(bus.ExchangeCount(Device1), 0);
        EXPECT_EQ(bus.ClaimByte(Device1), -1);
        EXPECT_EQ(bus.RestartCount(Device1), 0);
        // The open handle still works afterwards, so the refusal did not harm the device or close
        // anything.
        Report good = Command(Read, 0x2000);
        EXPECT_EQ(bus.WriteHidDevice(&v.open, good.data(), v.answer.data()), Ok);
    }
}

TEST(BusRestartTest, RestartsEveryPresentDeviceWhoseHardwareIdHoldsTheFragment) {
    struct Case {
        const char* fragment;
        std::array<bool, 2> restarted;
    };
    // A fragment matches anywhere in the hardware id and in either letter case. "vid_04b4" is part
    // of both ids and restarts both devices, while one letter too many, as in "rev_0100x", matches
    // neither.
    const std::vector<Case> cases = {
        {"vid_04b4&pid_6148", {true, false}}, {"vid_04b4&pid_6149", {false, true}},
        {"VID_04B4&PID_6149", {false, true}}, {"usb\\vid_04b4&pid_6148&rev_0100", {true, false}},
        {"pid_6148&rev", {true, false}},      {"vid_04b4", {true, true}},
        {"&rev_0100", {true, true}},          {"vid_04b5", {false, false}},
        {"pid_614a", {false, false}},         {"vid_04b4&pid_6148&rev_0100x", {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        SimulatedBus bus(TwoDevices());
        std::array<int32_t, 2> handles{};
        for (std::size_t index = 0; index < 2; ++index) {
            // Both devices are opened before the restart, as the checks below ask which of these
            // handles it ended.
            ASSERT_EQ(bus.OpenHidDevice(ProductIds[index], 6, 6, &handles[index]), Ok);
        }
        const bool any = c.restarted[0] || c.restarted[1];

        // Ok exactly when at least one device was restarted; which failure comes otherwise is left
        // open.
        EXPECT_EQ(bus.RestartHidDevice(c.fragment) == Ok, any);

        for (std::size_t index = 0; index < 2; ++index) {
            SCOPED_TRACE(testing::Message() << "device " << index + 1);
            EXPECT_EQ(bus.RestartCount(ProductIds[index]), c.restarted[index] ? 1 : 0);
            Report report = Command(Read, 0x2000);
            Report answer{};
            // A restart ends the handles opened before it, and only those of the restarted device.
            EXPECT_EQ(bus.WriteHidDevice(&handles[index], report.data(), answer.data()),
                      c.restarted[index] ? InvalidHandle : Ok);
            int32_t reopened = 0;
            // The device is there again as soon as the call returns, so a new open works without
            // waiting.
            ASSERT_EQ(bus.OpenHidDevice(ProductIds[index], 6, 6, &reopened), Ok);
            EXPECT_EQ(bus.WriteHidDevice(&reopened, report.data(), answer.data()), Ok);
        }
    }
}

TEST(BusRestartTest, AbsentDevicesAreNotRestarted) {
    SimulatedBus bus(TwoDevices());
    ASSERT_EQ(bus.SetPresent(Device2, 0), Ok);
    // The fragment fits the absent device alone, so there is nothing to restart and the call must
    // not answer Ok.
    EXPECT_NE(bus.RestartHidDevice("vid_04b4&pid_6149"), Ok);
    // This one fits both ids; the present device is enough for Ok, and the absent one is passed
    // over without being counted.
    EXPECT_EQ(bus.RestartHidDevice("vid_04b4"), Ok);
    EXPECT_EQ(bus.RestartCount(Device1), 1);
    EXPECT_EQ(bus.RestartCount(Device2), 0);
}

// Joins the fixture with a number, the count of exchanges that still succeed before the device
// goes away.
class BusFailAfterTest : public BusTest, public testing::WithParamInterface<int32_t> {};

TEST_P(BusFailAfterTest, DeviceVanishesAfterThatManySuccessfulExchanges) {
    const int32_t exchanges = GetParam();
    const int32_t handle = Open(Device1);
    const int32_t other = Open(Device2);
    ASSERT_EQ(bus_.FailAfter(Device1, exchanges), Ok);
    Report answer{};
    for (int32_t i = 0; i < exchanges; ++i) {
        // Failed exchanges do not count.
        EXPECT_EQ(Send(handle, Command(0x83, 0), answer), InvalidReport);
        // Writes to addresses 0 to 4 at most, so address 100 is still untouched for the failing
        // write below.
        EXPECT_EQ(Send(handle, Command(Write, static_cast<unsigned>(i), 0x11), answer), Ok);
    }
    answer.fill(0xEE);
    // The exchange that meets the limit fails with WriteFailed, stores nothing and leaves the
    // answer alone. With a count of 0 this is already the first one.
    EXPECT_EQ(Send(handle, Command(Write, 100, 0x22), answer), WriteFailed);
    EXPECT_EQ(answer, (Report{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(Contents(Device1)[100], 0);
    // The refused commands and the failed write are left out of the count.
    EXPECT_EQ(bus_.ExchangeCount(Device1), exchanges);

    int32_t reopened = 0;
    // To an open the device now looks unplugged; the other one carries on.
    EXPECT_EQ(bus_.OpenHidDevice(Device1, 6, 6, &reopened), NoDevice);
    EXPECT_EQ(Send(other, Command(Read, 0), answer), Ok);

    // Plugged back in, it works without a limit, but the old handle stays dead.
    ASSERT_EQ(bus_.SetPresent(Device1, 1), Ok);
    EXPECT_EQ(Send(handle, Command(Read, 0), answer), InvalidHandle);
    reopened = Open(Device1);
    // Three more than the old limit allowed, which shows that plugging in removed the limit and
    // did not restart it.
    for (int32_t i = 0; i < exchanges + 3; ++i) {
        EXPECT_EQ(Send(reopened, Command(Read, 0), answer), Ok);
    }
}

// 0 fails at once, 1 is the smallest count with a success before the failure, and 5 takes several.
INSTANTIATE_TEST_SUITE_P(Counts, BusFailAfterTest, testing::Values(0, 1, 5));

TEST_F(BusTest, FailAfterMinusOneCancelsTheLimit) {
    const int32_t handle = Open(Device1);
    ASSERT_EQ(bus_.FailAfter(Device1, 2), Ok);
    ASSERT_EQ(bus_.FailAfter(Device1, -1), Ok);
    Report answer{};
    // Ten exchanges go well past the cancelled limit of 2.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Send(handle, Command(Read, 0), answer), Ok);
    }
    EXPECT_EQ(bus_.ExchangeCount(Device1), 10);
    // -1 has the meaning "no limit"; -2 has none and is refused.
    EXPECT_EQ(bus_.FailAfter(Device1, -2), InvalidArgument);
}

TEST_F(BusTest, UnpluggingKillsHandlesForGood) {
    const int32_t handle = Open(Device1);
    Report answer{};
    // Setting a present device present again changes nothing, so its handles stay alive.
    ASSERT_EQ(bus_.SetPresent(Device1, 1), Ok);
    EXPECT_EQ(Send(handle, Command(Read, 0), answer), Ok);

    ASSERT_EQ(bus_.SetPresent(Device1, 0), Ok);
    EXPECT_EQ(Send(handle, Command(Read, 0), answer), InvalidHandle);
    int32_t reopened = 0;
    EXPECT_EQ(bus_.OpenHidDevice(Device1, 6, 6, &reopened), NoDevice);

    ASSERT_EQ(bus_.SetPresent(Device1, 1), Ok);
    // The device is back, but a handle from before the unplugging does not come back with it.
    EXPECT_EQ(Send(handle, Command(Read, 0), answer), InvalidHandle);
    EXPECT_EQ(Send(Open(Device1), Command(Read, 0), answer), Ok);

    // Only 0 and 1 are accepted here; after the refused 2 the device must still open and answer.
    EXPECT_EQ(bus_.SetPresent(Device1, 2), InvalidArgument);
    EXPECT_EQ(Send(Open(Device1), Command(Read, 0), answer), Ok);
}

TEST_F(BusTest, ExchangeCountCountsSuccessfulExchangesPerDevice) {
    const int32_t handle = Open(Device1);
    Report answer{};
    EXPECT_EQ(Send(handle, Command(Read, 0), answer), Ok);
    // A claim write counts like any other successful exchange; the refused read of address 600
    // does not.
    EXPECT_EQ(Send(handle, Command(Write, 0x2000, 0), answer), Ok);
    EXPECT_EQ(Send(handle, Command(Read, 600), answer), InvalidReport);
    EXPECT_EQ(bus_.ExchangeCount(Device1), 2);
    EXPECT_EQ(bus_.ExchangeCount(Device2), 0);
}

TEST_F(BusTest, ControlCallsRefuseUnknownProductIdsAndNullPointers) {
    uint8_t buffer[512] = {};
    // 0x6147 and 0x614A lie directly beside the two valid ids, and 0x04B4 is the vendor's number
    // in the hardware ids and not a product.
    for (const int32_t productId : {0, -1, 0x6147, 0x614A, 0x04B4}) {
        SCOPED_TRACE(productId);
        EXPECT_EQ(bus_.SetLevels(productId, buffer), NoDevice);
        EXPECT_EQ(bus_.SetPresent(productId, 1), NoDevice);
        EXPECT_EQ(bus_.FailAfter(productId, 0), NoDevice);
        EXPECT_EQ(bus_.ReadMemory(productId, buffer), NoDevice);
        EXPECT_EQ(bus_.WriteMemory(productId, buffer), NoDevice);
        // These three return a number where the others return a result, so an unknown id is
        // answered with -1. For ClaimByte that is also the answer of a device without a claim.
        EXPECT_EQ(bus_.ExchangeCount(productId), -1);
        EXPECT_EQ(bus_.ClaimByte(productId), -1);
        EXPECT_EQ(bus_.RestartCount(productId), -1);
    }
    EXPECT_EQ(bus_.SetLevels(Device1, nullptr), InvalidArgument);
    EXPECT_EQ(bus_.ReadMemory(Device1, nullptr), InvalidArgument);
    EXPECT_EQ(bus_.WriteMemory(Device1, nullptr), InvalidArgument);
    // The levels are still the ones from TwoDevices(), so the refused calls, null or unknown,
    // changed none of them.
    EXPECT_EQ(Exchange(Open(Device1), Command(Read, 0x2000)), (Report{1, Read, 10, 20, 30, 0}));
}

// Each misbehaviour as the program meets it: the answer of an exchange, and what the device
// did with it. Memory holds Pattern(); the exchange before the faulty one read address 5.
TEST_F(BusTest, AFaultChangesTheAnswerOfTheExchangeItLandsOn) {
    ASSERT_EQ(bus_.WriteMemory(Device1, Pattern().data()), Ok);
    const int32_t handle = Open(Device1);
    const Memory pattern = Pattern();
    // Both the right answer to the read before the fault and what the stale fault is expected to
    // repeat.
    const Report previous = Command(Read, 5, pattern[5]);
    // A fault may spoil the answer, the store, or both. Wrong address moves the echoed address
    // from 300 to 301 but serves 300; stale and timeout still store the byte; unstored echoes it
    // and keeps the old one. Pattern() holds 0x3D at 300, unlike the 0x42 to 0x45 written, so
    // stored shows which happened.
    const struct {
        const char* what;
        FaultKind kind;
        Report sent;
        int32_t result;
        Report answer;
        // What address 300 holds afterwards.
        uint8_t stored;
    } cases[] = {
        {"wrong address, read", FaultKind::WrongAddress, Command(Read, 300), Ok,
         Command(Read, 301, pattern[300]), pattern[300]},
        {"wrong address, write", FaultKind::WrongAddress, Command(Write, 300, 0x42), Ok,
         Command(Write, 301, 0x42), 0x42},
        {"wrong address, levels carry no address",
         FaultKind::WrongAddress,
         Command(Read, 0x2000),
         Ok,
         {1, Read, 10, 20, 30, 0},
         pattern[300]},
        {"wrong command", FaultKind::WrongCommand, Command(Read, 300), Ok,
         Command(Write, 300, pattern[300]), pattern[300]},
        {"stale", FaultKind::Stale, Command(Write, 300, 0x43), Ok, previous, 0x43},
        {"short",
         FaultKind::Short,
         Command(Read, 300),
         Ok,
         {1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
         pattern[300]},
        {"unstored", FaultKind::Unstored, Command(Write, 300, 0x44), Ok, Command(Write, 300, 0x44),
         pattern[300]},
        {"timeout",
         FaultKind::Timeout,
         Command(Write, 300, 0x45),
         Timeout,
         {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
         0x45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have stored a byte at 300, so the pattern is put back.
        ASSERT_EQ(bus_.WriteMemory(Device1, pattern.data()), Ok);
        // The fault lands on the second exchange counted from this call, and 0 means it does not
        // recur. Earlier exchanges on the same handle do not count towards the 2.
        ASSERT_EQ(bus_.SetFault(Device1, static_cast<int32_t>(c.kind), 2, 0), Ok);
        EXPECT_EQ(Exchange(handle, Command(Read, 5)), previous);
        Report answer{};
        // Marks the bytes the bus does not write: a short answer leaves five of them, a timeout
        // all six.
        answer.fill(0xEE);
        EXPECT_EQ(Send(handle, c.sent, answer), c.result);
        EXPECT_EQ(answer, c.answer);
        // Read by a control call, because an exchange would itself be open to the fault.
        Memory memory{};
        ASSERT_EQ(bus_.ReadMemory(Device1, memory.data()), Ok);
        EXPECT_EQ(memory[300], c.stored);
        // Once only: the next exchange is answered as it should.
        EXPECT_EQ(Exchange(handle, Command(Read, 300)), Command(Read, 300, c.stored));
    }
}

TEST_F(BusTest, AFaultRecursEveryNthExchangeUntilCleared) {
    const int32_t handle = Open(Device1);
    // First on the third exchange, then on every fourth after it: 3, 7, 11. The next would be 15,
    // past the end of the loop.
    ASSERT_EQ(bus_.SetFault(Device1, static_cast<int32_t>(FaultKind::WrongCommand), 3, 4), Ok);
    std::vector<int> wrong;
    for (int k = 1; k <= 12; ++k) {
        // A wrong command shows in byte 1, where the answer should repeat Read.
        if (Exchange(handle, Command(Read, 7))[1] != Read) {
            wrong.push_back(k);
        }
    }
    EXPECT_EQ(wrong, (std::vector<int>{3, 7, 11}));
    // Kind 0 clears the fault, and only with it may the first exchange be 0, as the table below
    // shows.
    ASSERT_EQ(bus_.SetFault(Device1, 0, 0, 0), Ok);
    // These are exchanges 13 to 20, and an uncleared fault would land on 15 and 19.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(Exchange(handle, Command(Read, 7))[1], Read);
    }
    // In turn: a kind above the known ones, a negative kind, a first exchange of 0 and a negative
    // distance. Only the first entry names std::tuple; the others take their type from it.
    for (const auto& [kind, first, every] :
         {std::tuple{7, 1, 0}, {-1, 1, 0}, {2, 0, 0}, {2, 1, -1}}) {
        EXPECT_EQ(bus_.SetFault(Device1, kind, first, every), InvalidArgument);
    }
    EXPECT_EQ(bus_.SetFault(0x1234, 2, 1, 0), NoDevice);
}

TEST(BusLatencyTest, AnExchangeTakesAtLeastTheLatency) {
    Options options = TwoDevices();
    options.latency = std::chrono::milliseconds(20);
    SimulatedBus bus(options);
    int32_t handle = 0;
    ASSERT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), Ok);
    Report report = Command(Read, 0);
    Report answer{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bus.WriteHidDevice(&handle, report.data(), answer.data()), Ok);
    // Only the lower bound is checked, since a busy machine may take longer than the latency asked
    // for.
    EXPECT_GE(std::chrono::steady_clock::now() - start, options.latency);
}

TEST(MovingLevelsTest, EachChannelSweepsTheWholeRangeSlowlyAndOnItsOwn) {
    for (std::size_t device = 0; device < 2; ++device) {
        // The lowest values start at 255 and the highest at 0, so the first sample replaces both.
        std::array<uint8_t, 6> lowest{};
        lowest.fill(255);
        std::array<uint8_t, 6> highest{};
        Levels previous = MovingLevels(device, std::chrono::milliseconds(0));
        int identicalPairs = 0;
        // The time is an argument, so a minute of movement is sampled in 6000 steps of 10 ms
        // without waiting for it.
        for (int64_t ms = 10; ms <= 60'000; ms += 10) {
            const Levels levels = MovingLevels(device, std::chrono::milliseconds(ms));
            for (std::size_t channel = 0; channel < 6; ++channel) {
                lowest[channel] = std::min(lowest[channel], levels[channel]);
                highest[channel] = std::max(highest[channel], levels[channel]);
                // At most 3 per 10 ms, so a full sweep over 255 steps takes at least 85 samples,
                // or 850 ms. The bytes are widened to int before the subtraction, so a falling
                // level gives a small negative number and no wrap.
                EXPECT_LE(std::abs(levels[channel] - previous[channel]), 3)
                    << "device " << device << " channel " << channel << " at " << ms << " ms";
                for (std::size_t other = channel + 1; other < 6; ++other) {
                    // Counts each pair of channels once. Six channels make 15 pairs, so there are
                    // 90000 comparisons per device, and the limit below allows a twentieth of
                    // them, 4500, for channels that merely cross.
                    identicalPairs += levels[channel] == levels[other];
                }
            }
            previous = levels;
        }
        // Both ends of the range must be reached by every channel within the minute.
        EXPECT_EQ(lowest, (std::array<uint8_t, 6>{}));
        EXPECT_EQ(highest, (std::array<uint8_t, 6>{255, 255, 255, 255, 255, 255}));
        // Channels that moved in step would be equal most of the time.
        EXPECT_LT(identicalPairs, 6000 * 15 / 20);
    }
    // The same moment on both devices, which must not move in step either.
    EXPECT_NE(MovingLevels(0, std::chrono::milliseconds(1000)),
              MovingLevels(1, std::chrono::milliseconds(1000)));
}

// Gives each test an empty folder named after it. Tests make their buses through InDir, often one
// after another on the same folder, and look at the files or at the memory a later bus reads from
// them.
class BusStorageTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ =
            std::filesystem::path(testing::TempDir()) / (std::string("tarvex-sim-") + info->name());
        // Removes what an earlier run that broke off may have left, as a stored memory would be
        // loaded by the test's first bus.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    // Runs after the test's own variables are destroyed, so its buses are gone by the time the
    // folder is removed.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Options InDir(const std::filesystem::path& dir) {
        Options options = TwoDevices();
        options.dir = dir;
        return options;
    }

    // The stream closes on return, so the whole file is in place before a test builds a bus on it.
    void WriteFile(const std::filesystem::path& path, std::size_t size, uint8_t fill) {
        std::ofstream out(path, std::ios::binary);
        out << std::string(size, static_cast<char>(fill));
    }

    // Static and given the bus, so the lambdas below can call it without capturing the fixture.
    static Memory Contents(SimulatedBus& bus, int32_t productId) {
        Memory memory{};
        EXPECT_EQ(bus.ReadMemory(productId, memory.data()), Ok);
        return memory;
    }

    std::filesystem::path dir_;
};

TEST_F(BusStorageTest, MemoryOutlivesTheBus) {
    const Memory pattern = Pattern();
    {
        SimulatedBus bus(InDir(dir_));
        int32_t handle = 0;
        ASSERT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), Ok);
        Report answer{};
        // 510 is a marker byte: the next bus must load the changed value and not put the marker
        // back.
        for (const unsigned address : {100u, 510u}) {
            Report write = Command(Write, address, 0x42);
            ASSERT_EQ(bus.WriteHidDevice(&handle, write.data(), answer.data()), Ok);
        }
        ASSERT_EQ(bus.WriteMemory(Device2, pattern.data()), Ok);
    }
    Memory expected = DefaultMemory();
    expected[100] = 0x42;
    expected[510] = 0x42;
    // Made after the first bus is destroyed, so what it reads can only come from the folder.
    SimulatedBus bus(InDir(dir_));
    EXPECT_EQ(Contents(bus, Device1), expected);
    EXPECT_EQ(Contents(bus, Device2), pattern);

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        // One file for each device, named by its product id in hex.
        files.push_back(entry.path().filename().string());
        EXPECT_EQ(entry.file_size(), MemorySize);
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"6148.bin", "6149.bin"}));
}

// Two buses on one folder stand for two processes using the simulator at once: each sees
// the other's writes, through exchanges and the control calls alike, and none of its own
// writes undoes one of the other's.
TEST_F(BusStorageTest, BusesOnOneFolderShareEachDevicesMemory) {
    using Writer = std::function<void(SimulatedBus&, unsigned address, uint8_t value)>;
    using Reader = std::function<uint8_t(SimulatedBus&, unsigned address)>;
    // Opens and closes around each write, so no handle is held between the turns of the two buses.
    const Writer exchangeWrite = [](SimulatedBus& bus, unsigned address, uint8_t value) {
        int32_t handle = 0;
        ASSERT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), Ok);
        Report report = Command(Write, address, value);
        Report answer{};
        EXPECT_EQ(bus.WriteHidDevice(&handle, report.data(), answer.data()), Ok);
        EXPECT_EQ(bus.CloseHidDevice(&handle), Ok);
    };
    // The whole memory as this bus reads it, with one byte changed.
    const Writer controlWrite = [](SimulatedBus& bus, unsigned address, uint8_t value) {
        // If this bus read an outdated memory here, writing it back would undo the other bus's
        // byte, which the final comparison would show.
        Memory memory = Contents(bus, Device1);
        memory[address] = value;
        EXPECT_EQ(bus.WriteMemory(Device1, memory.data()), Ok);
    };
    const Reader exchangeRead = [](SimulatedBus& bus, unsigned address) {
        int32_t handle = 0;
        EXPECT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), Ok);
        Report report = Command(Read, address);
        Report answer{};
        EXPECT_EQ(bus.WriteHidDevice(&handle, report.data(), answer.data()), Ok);
        EXPECT_EQ(bus.CloseHidDevice(&handle), Ok);
        return answer[4];
    };
    const Reader controlRead = [](SimulatedBus& bus, unsigned address) {
        return Contents(bus, Device1)[address];
    };
    // Pairs each way of writing with each way of reading, as one of them alone might work from a
    // copy of its own.
    const struct {
        const char* name;
        Writer write;
        Reader read;
    } cases[] = {
        {"exchanges", exchangeWrite, exchangeRead},
        {"control calls", controlWrite, controlRead},
        {"exchange writes, control reads", exchangeWrite, controlRead},
        {"control writes, exchange reads", controlWrite, exchangeRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a folder and therefore from the default memory; the bytes of
        // the case before would break the reads of 0.
        std::filesystem::remove_all(dir_);
        SimulatedBus first(InDir(dir_));
        SimulatedBus second(InDir(dir_));
        // Each has seen the memory before the other changes it.
        EXPECT_EQ(c.read(first, 200), 0);
        EXPECT_EQ(c.read(second, 100), 0);

        c.write(first, 100, 0x11);
        EXPECT_EQ(c.read(second, 100), 0x11);
        c.write(second, 200, 0x22);
        // The first bus last looked at address 200 when it held 0. Its write to 300 must not bring
        // that 0 back over the 0x22 just written by the second.
        c.write(first, 300, 0x33);
        EXPECT_EQ(c.read(first, 200), 0x22);
        EXPECT_EQ(c.read(second, 200), 0x22);
        EXPECT_EQ(c.read(second, 300), 0x33);

        Memory expected = DefaultMemory();
        expected[100] = 0x11;
        expected[200] = 0x22;
        expected[300] = 0x33;
        EXPECT_EQ(Contents(first, Device1), expected);
        EXPECT_EQ(Contents(second, Device1), expected);
        // Only the first device was written, so the second one still has its defaults.
        EXPECT_EQ(Contents(second, Device2), DefaultMemory());
    }
}

TEST(BusWithoutFolderTest, EachBusKeepsAMemoryOfItsOwn) {
    SimulatedBus first(TwoDevices());
    SimulatedBus second(TwoDevices());
    const Memory pattern = Pattern();
    ASSERT_EQ(first.WriteMemory(Device1, pattern.data()), Ok);
    Memory memory{};
    ASSERT_EQ(second.ReadMemory(Device1, memory.data()), Ok);
    // The second bus reads its defaults after the first was written, and the first still holds the
    // pattern.
    EXPECT_EQ(memory, DefaultMemory());
    ASSERT_EQ(first.ReadMemory(Device1, memory.data()), Ok);
    EXPECT_EQ(memory, pattern);
}

// The device's name, for its lock.
std::string Identity(SimulatedBus& bus, int32_t productId = Device1) {
    // Null with size 0 asks for the length alone, which does not include the closing zero.
    const int32_t length = bus.TarvexDeviceIdentity(productId, nullptr, 0);
    EXPECT_GT(length, 0);
    // One more than the length makes room for the zero. The lower bound of 0 keeps a negative
    // result from becoming a huge size, and the 'x' filling shows that the zero checked below was
    // written by the call.
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, 'x');
    EXPECT_EQ(bus.TarvexDeviceIdentity(productId, text.data(), static_cast<int32_t>(text.size())),
              length);
    EXPECT_EQ(text.back(), '\0');
    text.pop_back();
    return text;
}

// Buses name one device exactly when they share its memory: one folder however it is
// spelled; another folder, or none, is another device.
TEST_F(BusStorageTest, BusesNameOneDeviceExactlyWhenTheyShareItsMemory) {
    namespace fs = std::filesystem;
    const fs::path folder = dir_ / "sim";
    // The inner folder has to exist for the path that goes into it and back through "..".
    fs::create_directories(folder / "inner");
    // Relative to a current folder beside it: on Windows the current folder may lie on
    // another drive, from where no relative path leads to the test's folder.
    struct InFolder {
        // The old current folder is noted before the change and restored by the destructor, so
        // also when a check leaves the test early, and before TearDown removes the folder.
        explicit InFolder(const fs::path& folder) : before(fs::current_path()) {
            fs::current_path(folder);
        }
        ~InFolder() { fs::current_path(before); }
        fs::path before;
    } inFolder(dir_);
    const struct {
        const char* name;
        fs::path first;
        fs::path second;
        bool same;
    } cases[] = {
        {"one folder", folder, folder, true},
        {"with a trailing separator", folder, folder / "", true},
        {"through a dot and a parent", folder, folder / "." / "inner" / "..", true},
        {"relative to the current folder", folder, "sim", true},
        {"a folder not made yet", folder / "new", folder / "new", true},
        {"two folders", folder, dir_ / "other", false},
        {"one inside the other", folder, folder / "inner", false},
        {"a folder and none", folder, fs::path(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBus first(InDir(c.first));
        SimulatedBus second(InDir(c.second));
        EXPECT_EQ(Identity(first) == Identity(second), c.same)
            << Identity(first) << " / " << Identity(second);
        // The name does not tell the two product ids of one bus apart.
        EXPECT_EQ(Identity(first, Device2), Identity(first));
    }
#if !defined(_WIN32)
    // The link is an absolute path of its own with no dots in it, so the names can only agree if
    // the link is followed.
    fs::create_directory_symlink(folder, dir_ / "link");
    SimulatedBus direct(InDir(folder));
    SimulatedBus linked(InDir(dir_ / "link"));
    EXPECT_EQ(Identity(linked), Identity(direct)) << "through a link";
#endif
}

TEST_F(BusStorageTest, TheIdentityIsWrittenWholeWithItsZeroOrNotAtAll) {
    SimulatedBus bus(InDir(dir_));
    const std::string identity = Identity(bus);
    const auto length = static_cast<int32_t>(identity.size());
    // As long as the name without its zero, so one byte too short.
    std::string tight(identity.size(), 'x');
    // The length still comes back, from which the caller can tell that its buffer was too small;
    // the buffer itself stays as it was.
    EXPECT_EQ(bus.TarvexDeviceIdentity(Device1, tight.data(), length), length);
    EXPECT_EQ(tight, std::string(identity.size(), 'x')) << "no room for the zero";

    char room[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(bus.TarvexDeviceIdentity(0x6150, room, 4), NoDevice);
    EXPECT_EQ(bus.TarvexDeviceIdentity(Device1, room, -1), InvalidArgument);
    // Null goes only with size 0, the form in which Identity asks for the length.
    EXPECT_EQ(bus.TarvexDeviceIdentity(Device1, nullptr, 4), InvalidArgument);
    EXPECT_EQ(std::string(room, 4), "xxxx");
}

TEST_F(BusStorageTest, OnlyAFileOfExactly512BytesIsLoaded) {
    // An empty file, one byte either side of 512, and twice the size: none may be loaded, not even
    // in part, which a 0x77 in the memory would show.
    for (const std::size_t size : {0u, 1u, 511u, 513u, 1024u}) {
        SCOPED_TRACE(size);
        WriteFile(dir_ / "6148.bin", size, 0x77);
        SimulatedBus bus(InDir(dir_));
        EXPECT_EQ(Contents(bus, Device1), DefaultMemory());
    }
    WriteFile(dir_ / "6148.bin", MemorySize, 0x77);
    SimulatedBus bus(InDir(dir_));
    Memory expected{};
    expected.fill(0x77);
    EXPECT_EQ(Contents(bus, Device1), expected);
    // A file for one device has no effect on the other.
    EXPECT_EQ(Contents(bus, Device2), DefaultMemory());
}

TEST_F(BusStorageTest, ExchangesThatChangeNothingWriteNoFile) {
    SimulatedBus bus(InDir(dir_));
    int32_t handle = 0;
    ASSERT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), Ok);
    Report answer{};
    // Two reads, a claim, and a write of 3 to address 64, where the default already holds 3.
    for (Report report : {Command(Read, 64), Command(Read, 0x2000), Command(Write, 0x2000, 0),
                          Command(Write, 64, 3)}) {
        ASSERT_EQ(bus.WriteHidDevice(&handle, report.data(), answer.data()), Ok);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(BusStorageTest, AMissingFolderIsCreated) {
    // SetUp makes only the outer folder, so two levels are missing here.
    const auto nested = dir_ / "a" / "b";
    {
        SimulatedBus bus(InDir(nested));
        const Memory pattern = Pattern();
        ASSERT_EQ(bus.WriteMemory(Device1, pattern.data()), Ok);
    }
    SimulatedBus bus(InDir(nested));
    // Read by a second bus, which proves that the write reached the new folder.
    EXPECT_EQ(Contents(bus, Device1), Pattern());
}

TEST_F(BusStorageTest, AWriteThatCannotBeStoredFailsAndChangesNothing) {
    // A plain file stands where the folder should be, so the folder can neither be created nor
    // written to.
    const auto blocked = dir_ / "not-a-folder";
    WriteFile(blocked, 3, 0);
    SimulatedBus bus(InDir(blocked));
    int32_t handle = 0;
    // Opening stores nothing and therefore still works; the trouble shows at the first write.
    ASSERT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), Ok);
    Report write = Command(Write, 5, 0x99);
    Report answer{};
    EXPECT_EQ(bus.WriteHidDevice(&handle, write.data(), answer.data()), StorageFailed);
    // An exchange that could not be stored does not count as a successful one.
    EXPECT_EQ(bus.ExchangeCount(Device1), 0);
    const Memory pattern = Pattern();
    EXPECT_EQ(bus.WriteMemory(Device1, pattern.data()), StorageFailed);
    // The bus must not keep the refused bytes in its own memory either, or it would answer with
    // something that was never stored.
    EXPECT_EQ(Contents(bus, Device1), DefaultMemory());
}

} // namespace
} // namespace tarvex::sim
