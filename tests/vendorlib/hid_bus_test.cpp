#include "fake_hidapi.h"
#include "hid_bus.h"
#include "hid_refused_input.h"
#include "hid_test_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarvex::hid {
namespace {

using fakes::FakeHidapi;
using fakes::FakeInterface;
using fakes::Report;

namespace fs = std::filesystem;

// Kept as int32_t, the type the open call takes; the double stores product ids in 16 bits, and
// both values fit.
constexpr int32_t Device1 = 0x6148;
constexpr int32_t Device2 = 0x6149;

// A device that answers each command report as a Tarvex does, [1, cmd, hi, lo, value, 0],
// reading back byte lo + tag, so that answers of different devices and addresses differ.
FakeInterface AnsweringDevice(int32_t productId, uint8_t tag = 0) {
    FakeInterface device;
    device.productId = static_cast<unsigned short>(productId);
    device.reply = [tag](const Report& written) {
        // Command 0x82 gets a computed value and any other command gets its own byte 4 back. With
        // tag 0x10, a read of low byte 5 answers 0x15; a 0x81 report carrying 1 answers 1. The
        // cast wraps the sum to one byte.
        const uint8_t value =
            written[1] == 0x82 ? static_cast<uint8_t>(written[3] + tag) : written[4];
        // Indexes up to byte 4 without a length check, so a report written to this device must
        // have at least five bytes.
        return std::vector<Report>{{1, written[1], written[2], written[3], value, 0}};
    };
    return device;
}

class HidBusTest : public ::testing::Test {
protected:
    // Runs after the fixture's members are built, so the counters start from zero with `bus`
    // already in existence.
    void SetUp() override { FakeHidapi() = {}; }

    // A failed open is recorded but does not stop the test; the caller then gets whatever is in
    // `handle`, which is 0 if the call left it alone.
    int32_t open(int32_t productId) {
        int32_t handle = 0;
        EXPECT_EQ(bus.OpenHidDevice(productId, 6, 6, &handle), Ok);
        return handle;
    }

    // Takes the handle by value and passes the address of that copy, so a test can send stale or
    // made-up numbers without its own variable being changed. The reply lands in the shared
    // `answer`, which keeps its bytes from one exchange to the next; tests that expect it
    // untouched fill it first.
    int32_t exchange(int32_t handle, std::array<uint8_t, 6> report) {
        return bus.WriteHidDevice(&handle, report.data(), answer.data());
    }

    HidBus bus{"/nonexistent/Tarvexrestart64"};
    std::array<uint8_t, 6> answer{};
};

TEST_F(HidBusTest, EachProductIdReachesItsOwnDeviceWithTheReportAndAnswerAsSent) {
    FakeHidapi().interfaces = {AnsweringDevice(Device1, 0x10), AnsweringDevice(Device2, 0x20)};
    // The tags make the answers tell the devices apart: the same read of low byte 5 gives 0x15
    // from the first and 0x25 from the second, so a mix-up of handles shows in byte 4.
    const struct {
        int32_t productId;
        std::size_t interface;
        uint8_t tag;
    } devices[] = {{Device1, 0, 0x10}, {Device2, 1, 0x20}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.productId);
        const int32_t handle = open(d.productId);
        ASSERT_EQ(exchange(handle, {1, 0x82, 0x01, 0x05, 0, 0}), Ok);
        // The report id travels as byte 0 of the six, and comes back as byte 0 of the answer.
        const FakeInterface& device = FakeHidapi().interfaces[d.interface];
        ASSERT_EQ(device.written.size(), 1u);
        EXPECT_EQ(device.written[0], (Report{1, 0x82, 0x01, 0x05, 0, 0}));
        EXPECT_EQ(answer, (std::array<uint8_t, 6>{1, 0x82, 0x01, 0x05, uint8_t(5 + d.tag), 0}));
        // The wait for the answer is bounded: a hung device must not hold the program.
        ASSERT_FALSE(device.readTimeouts.empty());
        // back() is the last read, the one that got the answer; reads before it may have been made
        // without waiting. The lower bound matters as well, because hidapi takes a negative
        // timeout to mean waiting without end.
        EXPECT_GT(device.readTimeouts.back(), 0);
        EXPECT_LE(device.readTimeouts.back(), 1000);
        EXPECT_EQ(FakeHidapi().enumerations.back(),
                  (std::pair<unsigned short, unsigned short>(0x04B4, d.productId)));
    }
}

TEST_F(HidBusTest, AFaultyExchangeFailsAndLeavesTheAnswerBufferAlone) {
    // A report that is not an answer is no answer at all: the wait for one runs out.
    const struct {
        const char* fault;
        std::optional<int> writeResult;
        std::vector<Report> answers;
        bool readFails;
        Result expected;
    } cases[] = {
        {"short write", 4, {}, false, WriteFailed},
        {"failed write", -1, {}, false, WriteFailed},
        {"no answer before the timeout", std::nullopt, {}, false, Timeout},
        {"short answer", std::nullopt, {{1, 0x82, 0, 7, 9}}, false, Timeout},
        {"answer without its report id", std::nullopt, {{0x82, 0, 7, 9, 0}}, false, Timeout},
        {"answer under another report id", std::nullopt, {{2, 0x82, 0, 7, 9, 0}}, false, Timeout},
        {"longer answer", std::nullopt, {{1, 0x82, 0, 7, 9, 0, 0}}, false, Timeout},
        {"failed read", std::nullopt, {}, true, ReadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        FakeHidapi() = {};
        FakeInterface device;
        device.writeResult = c.writeResult;
        device.readFails = c.readFails;
        device.reply = [&c](const Report&) { return c.answers; };
        FakeHidapi().interfaces = {device};
        int32_t handle = open(Device1);
        answer.fill(0xEE);
        EXPECT_EQ(exchange(handle, {1, 0x82, 0, 7, 0, 0}), c.expected);
        EXPECT_EQ(answer, (std::array<uint8_t, 6>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
        EXPECT_EQ(bus.CloseHidDevice(&handle), Ok);
    }
}

TEST_F(HidBusTest, AWriteCountedWithOrWithoutItsIdOrPaddingIsSent) {
    // hidraw counts the report with its id, Windows with its padding, Wine without its id.
    for (const int written : {6, 65, 5}) {
        SCOPED_TRACE(written);
        FakeHidapi() = {};
        FakeInterface device;
        device.writeResult = written;
        device.reply = [](const Report& report) {
            return std::vector<Report>{{1, report[1], report[2], report[3], 9, 0}};
        };
        FakeHidapi().interfaces = {device};
        int32_t handle = open(Device1);
        EXPECT_EQ(exchange(handle, {1, 0x82, 0, 7, 0, 0}), Ok);
        EXPECT_EQ(answer, (std::array<uint8_t, 6>{1, 0x82, 0, 7, 9, 0}));
        EXPECT_EQ(bus.CloseHidDevice(&handle), Ok);
    }
}

TEST_F(HidBusTest, OtherInputReportsOfTheInterfaceArePassedOverForTheAnswer) {
    const Report keyboard{2, 0, 0, 0x04, 0, 0, 0, 0, 0};
    Report joystick(64, 0x40);
    joystick[0] = 3;
    // Longer than the read buffer, which gets only its start: still no answer.
    Report oversized(80, 0x11);
    oversized[0] = 1;
    const struct {
        const char* name;
        std::vector<Report> foreign;
    } cases[] = {
        {"another report id, six bytes", {{2, 0x82, 0, 7, 9, 0}}},
        {"report id 1, five bytes", {{1, 0x82, 0, 7, 9}}},
        {"report id 1, seven bytes", {{1, 0x82, 0, 7, 9, 0, 0}}},
        {"keyboard report", {keyboard}},
        {"joystick report", {joystick}},
        {"report id 1, longer than the read buffer", {oversized}},
        {"the answer to an earlier read, of another address", {{1, 0x82, 0, 6, 6, 0}}},
        {"the answer to an earlier write", {{1, 0x81, 0, 7, 9, 0}}},
        {"the answer to an earlier level read", {{1, 0x82, 40, 41, 42, 0}}},
        {"all of them",
         {{2, 0x82, 0, 7, 9, 0},
          keyboard,
          {1, 0x82, 0, 7, 9},
          joystick,
          {1, 0x82, 0, 7, 9, 0, 0},
          oversized,
          keyboard}},
    };
    for (const auto& c : cases) {
        // Sent with the answer, or one by one while the exchange waits.
        for (const bool overTime : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (overTime ? ", over time" : ""));
            FakeHidapi() = {};
            FakeInterface device = AnsweringDevice(Device1);
            const auto answering = device.reply;
            if (overTime) {
                device.reply = [](const Report&) { return std::vector<Report>{}; };
                device.arriving = {c.foreign.begin(), c.foreign.end()};
                device.arriving.push_back({1, 0x82, 0, 7, 7, 0});
            } else {
                device.reply = [&c, answering](const Report& written) {
                    std::vector<Report> sent = c.foreign;
                    for (Report& own : answering(written)) {
                        sent.push_back(std::move(own));
                    }
                    return sent;
                };
            }
            // An answer that came too late for an earlier exchange is still drained first.
            device.input = {{1, 0x82, 0, 3, 3, 0}, keyboard};
            FakeHidapi().interfaces = {device};
            answer.fill(0xEE);
            int32_t handle = open(Device1);
            ASSERT_EQ(exchange(handle, {1, 0x82, 0, 7, 0, 0}), Ok);
            EXPECT_EQ(answer, (std::array<uint8_t, 6>{1, 0x82, 0, 7, 7, 0}));
            const FakeInterface& after = FakeHidapi().interfaces[0];
            EXPECT_EQ(after.written.size(), 1u);
            EXPECT_TRUE(after.input.empty());
            EXPECT_TRUE(after.arriving.empty());
            EXPECT_EQ(bus.CloseHidDevice(&handle), Ok);
        }
    }
}

TEST_F(HidBusTest, AStreamOfOtherReportsEndsInATimeoutAtTheDeadline) {
    // A joystick that keeps reporting: its reports would reach past twice the deadline
    // before the answer, so that each report must not start the wait anew.
    FakeInterface device;
    device.reply = [](const Report&) { return std::vector<Report>{}; };
    device.arrivalMs = 25;
    // The stream lasts about twice the deadline. Were AnswerTimeoutMs 500, this would queue 40
    // reports 25 ms apart, 1000 ms in all, and the answer queued after them could only be reached
    // by a wait that starts over with each report.
    for (int sent = 0; sent < 2 * AnswerTimeoutMs / device.arrivalMs; ++sent) {
        device.arriving.push_back({3, static_cast<uint8_t>(sent), 0, 0, 0, 0});
    }
    device.arriving.push_back({1, 0x82, 0, 7, 7, 0});
    FakeHidapi().interfaces = {device};
    const int32_t handle = open(Device1);
    answer.fill(0xEE);
    EXPECT_EQ(exchange(handle, {1, 0x82, 0, 7, 0, 0}), Timeout);
    EXPECT_EQ(answer, (std::array<uint8_t, 6>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    const FakeInterface& after = FakeHidapi().interfaces[0];
    // The answer must still be waiting at the end of the queue, which shows that the exchange gave
    // up before reaching it. The assertion also guards back() against an empty queue.
    ASSERT_FALSE(after.arriving.empty());
    EXPECT_EQ(after.arriving.back(), (Report{1, 0x82, 0, 7, 7, 0}));
    // Every wait takes what is left of the one before it.
    std::vector<int> waits;
    // Leaves out the reads with a timeout of 0, which do not wait and would break the descending
    // order checked below.
    std::copy_if(after.readTimeouts.begin(), after.readTimeouts.end(), std::back_inserter(waits),
                 [](int milliseconds) { return milliseconds > 0; });
    ASSERT_FALSE(waits.empty());
    EXPECT_LE(waits.front(), AnswerTimeoutMs);
    // Sorted when read backwards means the waits never grow: 500, 475, 450 passes and so does a
    // repeated value, but 475 followed by 500 fails.
    EXPECT_TRUE(std::is_sorted(waits.rbegin(), waits.rend()));
}

TEST_F(HidBusTest, AReportPaddedToTheDevicesLongestOutputReportIsSentWhole) {
    FakeInterface device = AnsweringDevice(Device1);
    // More than the six bytes sent, so a write counts as complete from six up; comparing for
    // equality would turn this good exchange into a failed write.
    device.writeResult = 9;
    FakeHidapi().interfaces = {device};
    ASSERT_EQ(exchange(open(Device1), {1, 0x82, 0, 6, 0, 0}), Ok);
    EXPECT_EQ(answer, (std::array<uint8_t, 6>{1, 0x82, 0, 6, 6, 0}));
}

TEST_F(HidBusTest, ADeviceUnpluggedDuringAnExchangeFailsUntilItIsBackAndOpenedAgain) {
    FakeHidapi().interfaces = {AnsweringDevice(Device1)};
    int32_t handle = open(Device1);
    // Saved here because the next statement replaces it; it is put back when the device returns.
    const auto answering = FakeHidapi().interfaces[0].reply;
    // The report goes out, then the device is gone before it answers.
    FakeHidapi().interfaces[0].reply = [](const Report&) {
        // Changes the double from within the write, so the write itself succeeds and the loss
        // first shows when the answer is read. The second exchange then meets a device that is
        // already gone.
        FakeHidapi().interfaces[0].plugged = false;
        return std::vector<Report>{};
    };
    answer.fill(0xEE);
    EXPECT_NE(exchange(handle, {1, 0x82, 0, 1, 0, 0}), Ok);
    EXPECT_NE(exchange(handle, {1, 0x82, 0, 2, 0, 0}), Ok);
    EXPECT_EQ(answer, (std::array<uint8_t, 6>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    int32_t again = 0;
    // An unplugged interface is no longer listed, so the open reports an absent device although
    // its old connection has not been closed yet.
    EXPECT_EQ(bus.OpenHidDevice(Device1, 6, 6, &again), NoDevice);
    // The dead connection still closes, and nothing is left open.
    EXPECT_EQ(bus.CloseHidDevice(&handle), Ok);
    EXPECT_EQ(FakeHidapi().openDevices, 0);

    FakeHidapi().interfaces[0].plugged = true;
    FakeHidapi().interfaces[0].reply = answering;
    // Plugging the device in again does not revive the old connection; the exchange needs the
    // handle of a new open.
    ASSERT_EQ(exchange(open(Device1), {1, 0x82, 0, 3, 0, 0}), Ok);
    EXPECT_EQ(answer, (std::array<uint8_t, 6>{1, 0x82, 0, 3, 3, 0}));
}

TEST_F(HidBusTest, AnAnswerThatCameTooLateIsNotTakenForTheNextOne) {
    FakeHidapi().interfaces = {AnsweringDevice(Device1)};
    FakeInterface& device = FakeHidapi().interfaces[0];
    const int32_t handle = open(Device1);
    const auto answering = device.reply;
    device.reply = [](const Report&) { return std::vector<Report>{}; };
    EXPECT_EQ(exchange(handle, {1, 0x82, 0, 3, 0, 0}), Timeout);
    // The late answer arrives, and a report the device sent by itself.
    device.input = {{1, 0x82, 0, 3, 3, 0}, {1, 0, 0, 0, 0, 0}};
    device.reply = answering;
    ASSERT_EQ(exchange(handle, {1, 0x82, 0, 4, 0, 0}), Ok);
    EXPECT_EQ(answer, (std::array<uint8_t, 6>{1, 0x82, 0, 4, 4, 0}));
}

TEST_F(HidBusTest, UnknownClosedAndStaleHandlesAreRefusedWithoutTouchingADevice) {
    FakeHidapi().interfaces = {AnsweringDevice(Device1)};
    int32_t handle = open(Device1);
    // Copied before the close, which sets the caller's variable to 0.
    const int32_t stale = handle;
    EXPECT_EQ(bus.CloseHidDevice(&handle), Ok);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(FakeHidapi().openDevices, 0);
    // Closing again, or closing what was never open, is harmless.
    int32_t again = stale;
    EXPECT_EQ(bus.CloseHidDevice(&again), InvalidHandle);
    int32_t never = 12345;
    EXPECT_EQ(bus.CloseHidDevice(&never), InvalidHandle);
    EXPECT_EQ(bus.CloseHidDevice(nullptr), InvalidArgument);
    EXPECT_EQ(FakeHidapi().openDevices, 0);

    // The variable may be opened again; a copy of the closed handle stays dead.
    ASSERT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), Ok);
    // A number must not come back at once for the new connection, or the old copy would silently
    // reach a device someone else opened.
    EXPECT_NE(handle, stale);
    EXPECT_EQ(exchange(stale, {1, 0x82, 0, 0, 0, 0}), InvalidHandle);
    for (const int32_t unknown : test::UnknownHandles) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(exchange(unknown, {1, 0x82, 0, 0, 0, 0}), InvalidHandle);
    }
    std::array<uint8_t, 6> report{1, 0x82, 0, 0, 0, 0};
    // The handle is open in these three calls, so each refusal comes from the null pointer alone.
    EXPECT_EQ(bus.WriteHidDevice(nullptr, report.data(), answer.data()), InvalidArgument);
    EXPECT_EQ(bus.WriteHidDevice(&handle, nullptr, answer.data()), InvalidArgument);
    EXPECT_EQ(bus.WriteHidDevice(&handle, report.data(), nullptr), InvalidArgument);
    EXPECT_TRUE(FakeHidapi().interfaces[0].written.empty());
}

TEST_F(HidBusTest, OnlySixByteReportsOfTheTwoProductsAreOpened) {
    // Plugged in and openable, so 0x6150 is refused for its product id and not because no such
    // device is there.
    FakeInterface other = AnsweringDevice(0x6150);
    FakeHidapi().interfaces = {AnsweringDevice(Device1), AnsweringDevice(Device2), other};
    for (const auto& c : test::RefusedOpens) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.productId << ' ' << c.reportLength << ' ' << c.answerLength);
        // A value no open has written, so a refused call that stores anything, even 0, is noticed.
        int32_t handle = 77;
        EXPECT_NE(bus.OpenHidDevice(c.productId, c.reportLength, c.answerLength, &handle), Ok);
        EXPECT_EQ(handle, 77);
    }
    EXPECT_NE(bus.OpenHidDevice(Device1, 6, 6, nullptr), Ok);
    // Refusal comes before any listing of devices. This also covers 0x16148, which would find the
    // first device here if it were cut to 16 bits.
    EXPECT_TRUE(FakeHidapi().enumerations.empty());
    EXPECT_EQ(FakeHidapi().openDevices, 0);
}

TEST_F(HidBusTest, ADeviceThatIsPluggedInButMayNotBeOpenedIsToldApartFromAnAbsentOne) {
    FakeInterface locked = AnsweringDevice(Device2);
    locked.openable = false;
    FakeHidapi().interfaces = {locked};
    int32_t handle = 0;
    EXPECT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), NoDevice);
    EXPECT_EQ(bus.OpenHidDevice(Device2, 6, 6, &handle), AccessDenied);
    EXPECT_EQ(bus.TarvexDeviceAccessDenied(Device1), vendor::NotDenied);
    // The node stands in for a device node but is none: no record in udev's database says why.
    EXPECT_EQ(bus.TarvexDeviceAccessDenied(Device2), vendor::Denied);
    EXPECT_EQ(bus.TarvexDeviceAccessDenied(0x6150), vendor::NotDenied);

    // Once the rule gives access, the next open succeeds and the report is gone.
    FakeHidapi().interfaces[0].openable = true;
    EXPECT_EQ(bus.OpenHidDevice(Device2, 6, 6, &handle), Ok);
    EXPECT_EQ(bus.TarvexDeviceAccessDenied(Device2), 0);
    EXPECT_EQ(FakeHidapi().liveEnumerations, 0);
}

// Another program's library, of this user or another, holds the device node while it has the
// device open: this one is refused as in use, without opening anything, without calling it a
// matter of access and without turning to another interface of the same device.
TEST_F(HidBusTest, ADeviceAnotherProgramHoldsIsInUseUntilItLetsGo) {
    FakeInterface keyboard = AnsweringDevice(Device1);
    keyboard.usagePage = 0x01;
    const struct {
        const char* device;
        std::vector<FakeInterface> interfaces;
        // Index of the interface whose node is held. In the second case it is the vendor-defined
        // one, listed after a free keyboard interface that the open must not fall back to.
        std::size_t held;
    } cases[] = {
        {"one interface", {AnsweringDevice(Device1)}, 0},
        {"a keyboard interface beside the held one", {keyboard, AnsweringDevice(Device1)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        FakeHidapi() = {};
        FakeHidapi().interfaces = c.interfaces;
        {
            const test::ForeignHold other(fakes::NodeOf(c.held));
            // Without a hold in place the open below would succeed and the case would prove
            // nothing, so the test stops here. The hold ends with this block, before the open that
            // must work.
            ASSERT_TRUE(other.held());
            int32_t handle = 0;
            EXPECT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), InUse);
            EXPECT_EQ(handle, 0);
            EXPECT_EQ(FakeHidapi().openDevices, 0);
            EXPECT_EQ(FakeHidapi().liveEnumerations, 0);
            EXPECT_EQ(bus.TarvexDeviceAccessDenied(Device1), 0);
        }
        int32_t handle = open(Device1);
        EXPECT_EQ(exchange(handle, {1, 0x82, 0, 1, 0, 0}), Ok);
        // The report went to the interface that had been held, so the keyboard interface was not
        // used once the node was free either.
        EXPECT_EQ(FakeHidapi().interfaces[c.held].written.size(), 1u);
        EXPECT_EQ(bus.CloseHidDevice(&handle), Ok);
    }
}

#if !defined(_WIN32)
// On Linux the library's own hold keeps the others off: it lasts as long as the connection,
// and refuses a second connection to the device, of this process too.
TEST_F(HidBusTest, AnOpenDeviceIsHeldAgainstEveryOtherOpenUntilItIsClosed) {
    FakeHidapi().interfaces = {AnsweringDevice(Device1), AnsweringDevice(Device2)};
    int32_t first = open(Device1);
    // Each of these temporaries tries for the node and is gone at the end of its statement, so a
    // successful probe does not stand in the way of a later open.
    EXPECT_FALSE(test::ForeignHold(fakes::NodeOf(0)).held());
    EXPECT_TRUE(test::ForeignHold(fakes::NodeOf(1)).held()) << "the other device is free";
    int32_t second = 0;
    EXPECT_EQ(bus.OpenHidDevice(Device1, 6, 6, &second), InUse);
    EXPECT_EQ(FakeHidapi().openDevices, 1);
    ASSERT_EQ(bus.CloseHidDevice(&first), Ok);
    EXPECT_TRUE(test::ForeignHold(fakes::NodeOf(0)).held());

    {
        // The handle is deliberately not closed: destroying the bus alone must release the node.
        HidBus own("/nonexistent/Tarvexrestart64");
        int32_t handle = 0;
        ASSERT_EQ(own.OpenHidDevice(Device2, 6, 6, &handle), Ok);
        EXPECT_FALSE(test::ForeignHold(fakes::NodeOf(1)).held());
    }
    EXPECT_TRUE(test::ForeignHold(fakes::NodeOf(1)).held()) << "let go with the library";
}
#endif

TEST_F(HidBusTest, TheInterfaceWithAVendorDefinedUsagePageCarriesTheReports) {
    FakeInterface keyboard = AnsweringDevice(Device1);
    keyboard.usagePage = 0x01;
    // The keyboard comes first in the list, so simply taking the first interface found would send
    // the report to the wrong one.
    FakeHidapi().interfaces = {keyboard, AnsweringDevice(Device1)};
    const int32_t handle = open(Device1);
    ASSERT_EQ(exchange(handle, {1, 0x81, 0, 9, 1, 0}), Ok);
    EXPECT_TRUE(FakeHidapi().interfaces[0].written.empty());
    EXPECT_EQ(FakeHidapi().interfaces[1].written.size(), 1u);

    // A device with no such interface is still reached through the one it has.
    FakeHidapi() = {};
    FakeHidapi().interfaces = {keyboard};
    EXPECT_EQ(exchange(open(Device1), {1, 0x81, 0, 9, 1, 0}), Ok);
}

TEST_F(HidBusTest, NothingIsLeftOpenOnceTheLibraryGoes) {
    FakeHidapi().interfaces = {AnsweringDevice(Device1), AnsweringDevice(Device2)};
    {
        // A bus of its own, so that its destructor runs inside the test, with both handles still
        // open, and the counters can be read afterwards.
        HidBus own("/nonexistent/Tarvexrestart64");
        int32_t first = 0;
        int32_t second = 0;
        ASSERT_EQ(own.OpenHidDevice(Device1, 6, 6, &first), Ok);
        ASSERT_EQ(own.OpenHidDevice(Device2, 6, 6, &second), Ok);
        EXPECT_NE(first, second);
        EXPECT_EQ(FakeHidapi().openDevices, 2);
    }
    EXPECT_EQ(FakeHidapi().openDevices, 0);
    EXPECT_EQ(FakeHidapi().liveEnumerations, 0);
    // Compares the two counts instead of fixing a number: however often hidapi was started, it
    // must have been ended as often.
    EXPECT_EQ(FakeHidapi().exitCalls, FakeHidapi().initCalls);
}

// A library that cannot start says so, rather than taking every device for unplugged.
TEST_F(HidBusTest, ALibraryThatCannotStartHidapiSaysSo) {
    FakeHidapi().interfaces = {AnsweringDevice(Device1)};
    FakeHidapi().initFails = true;
    int32_t handle = 0;
    EXPECT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), NotStarted);
    EXPECT_EQ(FakeHidapi().openDevices, 0);
    FakeHidapi().initFails = false;
    EXPECT_EQ(bus.OpenHidDevice(Device1, 6, 6, &handle), Ok);
}

#if !defined(_WIN32)
// Why a node is refused, by udev's record of it: the rule's tag missing, or there but giving
// the node to the user at the seat only.
TEST(UdevData, TellsAMissingRuleFromAUserAwayFromTheSeat) {
    const fs::path data =
        fs::temp_directory_path() /
        ("tarvex-udev-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(data);
    const auto record = [&](const char* node, const char* lines) {
        std::ofstream(data / node) << lines;
    };
    record("c241:0", "I:1234\nG:uaccess\nG:seat\nQ:uaccess\nQ:seat\n");
    record("c241:1", "I:1234\nQ:uaccess\n");
    record("c241:2", "I:1234\nG:seat\nE:ID_VENDOR_ID=04b4\n");
    record("c241:3", "");
    EXPECT_EQ(DenialFromUdevData(data, 241, 0), vendor::DeniedAwayFromSeat);
    EXPECT_EQ(DenialFromUdevData(data, 241, 1), vendor::DeniedAwayFromSeat);
    EXPECT_EQ(DenialFromUdevData(data, 241, 2), vendor::DeniedWithoutRule);
    EXPECT_EQ(DenialFromUdevData(data, 241, 3), vendor::DeniedWithoutRule);
    EXPECT_EQ(DenialFromUdevData(data, 241, 4), vendor::Denied);
    EXPECT_EQ(DenialFromUdevData(data / "none", 241, 0), vendor::Denied);
    fs::remove_all(data);
}
#endif

// The exports reach one table, the optional one included.
TEST(HidExports, OpenExchangeCloseAndTheAccessReportGoThroughTheExports) {
    // There is no fixture here to do the reset, and the state may still be that of an earlier
    // test.
    FakeHidapi() = {};
    FakeInterface locked = AnsweringDevice(Device2);
    locked.openable = false;
    FakeHidapi().interfaces = {AnsweringDevice(Device1), locked};
    int32_t handle = 0;
    ASSERT_EQ(::OpenHidDevice(Device1, 6, 6, &handle), 0);
    uint8_t report[6] = {1, 0x82, 0, 2, 0, 0};
    uint8_t answer[6] = {};
    EXPECT_EQ(::WriteHidDevice(&handle, report, answer), 0);
    // Low byte 2 plus a tag of 0, so the value was computed by the device and is not the 0 the
    // buffer started with.
    EXPECT_EQ(answer[4], 2);
    EXPECT_EQ(::CloseHidDevice(&handle), 0);
    // The close has set `handle` to 0, which stands for no open device, so the same variable is
    // refused now.
    EXPECT_NE(::WriteHidDevice(&handle, report, answer), 0);
    EXPECT_NE(::OpenHidDevice(Device2, 6, 6, &handle), 0);
    EXPECT_NE(::TarvexDeviceAccessDenied(Device2), 0);
    EXPECT_EQ(::TarvexDeviceAccessDenied(Device1), 0);
}

} // namespace
} // namespace tarvex::hid
