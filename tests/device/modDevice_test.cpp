/*
 * Checks modDevice against a vendor library that records its calls and gives back queued results
 * and scripted answers. A command travels as one six-byte report: report id 1, command 0x81 for a
 * write or 0x82 for a read, the address high byte first, the value, and a zero. Tests queue
 * results or set vendor.answer, make their calls, then compare the recorded calls, the returned
 * code and the caller's buffer. Failed exchanges come back as return codes, except from
 * ReadDeviceByte, which returns the byte itself and reports failure through TransferError. Records
 * add up within a test, so loops that count calls clear them first.
 */
#include "device/modDevice.h"
#include "fakes/recording_vendor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tarvex {
namespace {

using fakes::RecordingVendor;

// Members are initialized in declaration order and destroyed in reverse, so vendor and locks have
// to stay above the device that is constructed from them.
class ModDeviceTest : public ::testing::Test {
protected:
    RecordingVendor vendor;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    // The open test expects 40 and then 41 here, so a starting value of 3 shows when OpenDevice
    // fails to deliver the opened handle.
    int32_t handle = 3;
};

TEST_F(ModDeviceTest, OpenDeviceAsksForTheProductIdOfTheIndexWithSixByteReports) {
    const struct {
        int32_t index;
        int32_t productId;
    } cases[] = {{0, 0x6148}, {1, 0x6149}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Both cases share one fixture; without the clear the second case would find two recorded
        // calls and calls[0] would still be that of index 0.
        vendor.calls.clear();
        vendor.openedHandle = 40 + c.index;
        ASSERT_EQ(device.OpenDevice(handle, c.index), 0);
        ASSERT_EQ(vendor.calls.size(), 1u);
        EXPECT_EQ(vendor.calls[0].name, "OpenHidDevice");
        EXPECT_EQ(vendor.calls[0].productId, c.productId);
        EXPECT_EQ(vendor.calls[0].reportLength, 6);
        EXPECT_EQ(vendor.calls[0].answerLength, 6);
        // Compares addresses, not values: the library has to receive the caller's own variable,
        // because that is where the new handle arrives.
        EXPECT_EQ(vendor.calls[0].handle, &handle);
        EXPECT_EQ(handle, 40 + c.index);
    }
}

TEST_F(ModDeviceTest, OpenDevicePassesTheLibraryFailureOnUnchanged) {
    vendor.openResult = 5;
    EXPECT_EQ(device.OpenDevice(handle, 1), 5);
}

TEST_F(ModDeviceTest, OpenDeviceWithAnotherIndexFailsWithoutCallingTheLibrary) {
    // 0x6148 is the product id that index 0 maps to. It is refused here because the parameter is
    // an index, 0 or 1, and not a product id.
    for (int32_t index : {2, -1, 255, 0x6148}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(device.OpenDevice(handle, index), -1);
    }
    EXPECT_TRUE(vendor.calls.empty());
}

TEST_F(ModDeviceTest, CloseDevicePassesTheHandleVariableAndReturnsTheLibraryResult) {
    vendor.closeResult = 9;
    EXPECT_EQ(device.CloseDevice(handle), 9);
    ASSERT_EQ(vendor.calls.size(), 1u);
    EXPECT_EQ(vendor.calls[0].name, "CloseHidDevice");
    EXPECT_EQ(vendor.calls[0].handle, &handle);
}

TEST_F(ModDeviceTest, EachCommandSendsExactlyOneReportWithTheAddressSplitHighLow) {
    // Receives the answers of the two SendReadCommand cases. Its content is not checked here; this
    // test judges what is sent.
    AnswerReport answer{};
    const struct {
        const char* what;
        // Return values are dropped, so a case passes on its report alone. As an example of the
        // split, address 508 is 0x01FC, sent as 0x01 then 0xFC, and 479 is 0x01DF, sent as 0x01
        // then 0xDF.
        std::function<void()> run;
        CommandReport expected;
    } cases[] = {
        {"write 508",
         [&] { device.WriteDeviceByte(handle, 508, 0xAB); },
         {1, 0x81, 0x01, 0xFC, 0xAB, 0}},
        {"write 0", [&] { device.WriteDeviceByte(handle, 0, 0); }, {1, 0x81, 0x00, 0x00, 0, 0}},
        {"claim", [&] { device.WriteDeviceByte(handle, 0x2000, 0); }, {1, 0x81, 0x20, 0x00, 0, 0}},
        {"hand back",
         [&] { device.WriteDeviceByte(handle, 0x2000, 1); },
         {1, 0x81, 0x20, 0x00, 1, 0}},
        {"write 511",
         [&] { device.WriteDeviceByte(handle, 511, 0x58); },
         {1, 0x81, 0x01, 0xFF, 0x58, 0}},
        {"write 65535",
         [&] { device.WriteDeviceByte(handle, 65535, 0xFF); },
         {1, 0x81, 0xFF, 0xFF, 0xFF, 0}},
        {"read 0x2001",
         [&] { device.SendReadCommand(handle, 0x2001, answer); },
         {1, 0x82, 0x20, 0x01, 0, 0}},
        {"read 479",
         [&] { device.SendReadCommand(handle, 479, answer); },
         {1, 0x82, 0x01, 0xDF, 0, 0}},
        {"read byte 80", [&] { device.ReadDeviceByte(handle, 80); }, {1, 0x82, 0x00, 0x50, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vendor.calls.clear();
        c.run();
        ASSERT_EQ(vendor.calls.size(), 1u);
        EXPECT_EQ(vendor.calls[0].name, "WriteHidDevice");
        EXPECT_EQ(vendor.calls[0].handle, &handle);
        EXPECT_EQ(vendor.calls[0].report, c.expected);
    }
}

TEST_F(ModDeviceTest, ExchangeResultsArePassedOnWithoutRetry) {
    // The results are used up one per exchange. If the write were tried again after its 4, it
    // would take the 6 as well, and the recorded calls would exceed two.
    vendor.writeResults = {4, 6};
    AnswerReport answer{};
    EXPECT_EQ(device.WriteDeviceByte(handle, 10, 1), 4);
    EXPECT_EQ(device.SendReadCommand(handle, 10, answer), 6);
    EXPECT_EQ(vendor.calls.size(), 2u);
}

TEST_F(ModDeviceTest, AddressesOutsideSixteenBitsFailWithoutAnExchange) {
    AnswerReport answer{};
    // The values just outside 0 to 65535, and one further out. Cut down to two address bytes they
    // would become 0xFFFF, 0x0000 and 0x2345, which are other valid addresses, so they have to be
    // refused before a report is built.
    for (int32_t address : {-1, 65536, 0x12345}) {
        SCOPED_TRACE(address);
        EXPECT_NE(device.WriteDeviceByte(handle, address, 1), 0);
        EXPECT_NE(device.SendReadCommand(handle, address, answer), 0);
    }
    EXPECT_TRUE(vendor.calls.empty());
    // The two calls above told of their failure by return value and leave the flag alone.
    // ReadDeviceByte has no code to return, so the same kind of refusal sets the flag: 70000 would
    // otherwise be sent as address 4464.
    EXPECT_FALSE(device.TransferError);
    device.ReadDeviceByte(handle, 70000);
    EXPECT_TRUE(device.TransferError);
}

TEST_F(ModDeviceTest, SendReadCommandAnswersIntoTheCallersBuffer) {
    vendor.answer = [](const CommandReport&, uint8_t* answer) {
        const AnswerReport given{1, 0x82, 0x00, 0x05, 0xA4, 0xA5};
        std::copy(given.begin(), given.end(), answer);
    };
    AnswerReport answer{};
    ASSERT_EQ(device.SendReadCommand(handle, 5, answer), 0);
    EXPECT_EQ(answer, (AnswerReport{1, 0x82, 0x00, 0x05, 0xA4, 0xA5}));
}

// An answer counts only as the answer to its own exchange; whatever else the library hands
// over fails the exchange, though the library called it done.
TEST_F(ModDeviceTest, AnAnswerThatIsNotTheExchangesFailsIt) {
    AnswerReport answer{};
    // How much of an answer must match depends on the command. A write needs bytes 0 to 4 echoed,
    // value included. An ordinary read needs bytes 0 to 3, since byte 4 brings the value. A read
    // of 0x2000 or 0x2001 needs bytes 0 and 1 alone, because levels take the place of the address
    // there.
    const struct {
        const char* what;
        std::function<int32_t()> run;
        AnswerReport given;
        bool counts;
    } cases[] = {
        {"write echoed",
         [&] { return device.WriteDeviceByte(handle, 508, 0xAB); },
         {1, 0x81, 0x01, 0xFC, 0xAB, 0},
         true},
        {"write, byte 5 not looked at",
         [&] { return device.WriteDeviceByte(handle, 508, 0xAB); },
         {1, 0x81, 0x01, 0xFC, 0xAB, 0x5A},
         true},
        {"write, another value",
         [&] { return device.WriteDeviceByte(handle, 508, 0xAB); },
         {1, 0x81, 0x01, 0xFC, 0xAA, 0},
         false},
        {"write, another address",
         [&] { return device.WriteDeviceByte(handle, 508, 0xAB); },
         {1, 0x81, 0x01, 0xFD, 0xAB, 0},
         false},
        {"write, another high byte",
         [&] { return device.WriteDeviceByte(handle, 508, 0xAB); },
         {1, 0x81, 0x00, 0xFC, 0xAB, 0},
         false},
        {"write answered as a read",
         [&] { return device.WriteDeviceByte(handle, 508, 0xAB); },
         {1, 0x82, 0x01, 0xFC, 0xAB, 0},
         false},
        {"write, report id 0",
         [&] { return device.WriteDeviceByte(handle, 508, 0xAB); },
         {0, 0x81, 0x01, 0xFC, 0xAB, 0},
         false},
        {"claim echoed",
         [&] { return device.WriteDeviceByte(handle, 0x2000, 0); },
         {1, 0x81, 0x20, 0x00, 0, 0},
         true},
        {"read, any value",
         [&] { return device.SendReadCommand(handle, 80, answer); },
         {1, 0x82, 0x00, 0x50, 0xEE, 0x11},
         true},
        {"read, another address",
         [&] { return device.SendReadCommand(handle, 80, answer); },
         {1, 0x82, 0x00, 0x4F, 0xEE, 0},
         false},
        {"read answered as a write",
         [&] { return device.SendReadCommand(handle, 80, answer); },
         {1, 0x81, 0x00, 0x50, 0, 0},
         false},
        {"levels, any bytes 2 to 5",
         [&] { return device.SendReadCommand(handle, 0x2001, answer); },
         {1, 0x82, 0x07, 0x08, 0x09, 0x0A},
         true},
        {"levels answered as a write",
         [&] { return device.SendReadCommand(handle, 0x2000, answer); },
         {1, 0x81, 0x07, 0x08, 0x09, 0},
         false},
        {"levels, report id 2",
         [&] { return device.SendReadCommand(handle, 0x2000, answer); },
         {2, 0x82, 0x07, 0x08, 0x09, 0},
         false},
        {"nothing written into the buffer",
         [&] { return device.SendReadCommand(handle, 0, answer); },
         {0, 0, 0, 0, 0, 0},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture by reference is good for this iteration: the next one installs a new
        // function before it runs its case, and none is called after the loop.
        vendor.answer = [&c](const CommandReport&, uint8_t* buffer) {
            std::copy(c.given.begin(), c.given.end(), buffer);
        };
        // The exchange itself succeeds in these cases, so a code of WrongAnswer can come from
        // nothing but the comparison of the answer with the report.
        EXPECT_EQ(c.run(), c.counts ? 0 : WrongAnswer);
    }
}

TEST_F(ModDeviceTest, ReadDeviceByteReturnsAnswerByteFourAndKeepsTransferErrorOnceSet) {
    uint8_t nextValue = 0;
    // nextValue is captured by reference, so assigning it before a read decides what byte 4 of
    // that answer holds. The echo comes first, since it fills the whole answer and would overwrite
    // the value.
    vendor.answer = [&](const CommandReport& report, uint8_t* answer) {
        RecordingVendor::Echo(report, answer);
        answer[4] = nextValue;
    };

    nextValue = 0x3C;
    EXPECT_EQ(device.ReadDeviceByte(handle, 64), 0x3C);
    EXPECT_FALSE(device.TransferError);

    // Whatever the library left in the buffer, a failed exchange gives no byte of it.
    vendor.writeResults = {1};
    // The fake still puts 0x11 into the buffer although the exchange returns 1, so the expected 0
    // shows that the result is looked at before the byte is.
    nextValue = 0x11;
    EXPECT_EQ(device.ReadDeviceByte(handle, 65), 0);
    EXPECT_TRUE(device.TransferError);

    // The single queued result is used up, so this exchange succeeds and returns its byte, while
    // the flag from the failure before it stays set.
    nextValue = 9;
    EXPECT_EQ(device.ReadDeviceByte(handle, 67), 9);
    EXPECT_TRUE(device.TransferError) << "only the configuration read clears it";

    // Cleared by hand, since a flag left over from the earlier failure would make the last check
    // pass whatever the wrong answer did.
    device.TransferError = false;
    vendor.answer = [](const CommandReport& report, uint8_t* answer) {
        RecordingVendor::Echo(report, answer);
        // Address 68 is 0x44, and flipping its lowest bit gives 0x45, which is 69. The exchange
        // succeeds, but the answer belongs to a neighbouring address.
        answer[3] ^= 1;
        answer[4] = 0x44;
    };
    EXPECT_EQ(device.ReadDeviceByte(handle, 68), 0);
    EXPECT_TRUE(device.TransferError) << "an answer for address 69";
}

TEST_F(ModDeviceTest, ReadChannelLevelsReadsBothHalvesAndTakesLevelsOnlyWhenBothCount) {
    // Gives each half levels of its own: 10, 11, 12 for address 0x2000 and 40, 41, 42 for 0x2001.
    // Swapped halves or a half read twice would therefore change the six expected numbers.
    const auto answerLevels = [](const CommandReport& report, uint8_t* answer) {
        RecordingVendor::Echo(report, answer);
        const uint8_t base = report[3] == 0x00 ? 10 : 40;
        answer[2] = base;
        answer[3] = static_cast<uint8_t>(base + 1);
        answer[4] = static_cast<uint8_t>(base + 2);
    };
    // The first half's failure takes precedence over whatever the second half does; the second
    // half's result counts when the first succeeded.
    const struct {
        const char* what;
        std::deque<int32_t> results;
        // The second half answered as a write.
        bool secondWrong;
        int32_t expected;
    } cases[] = {
        {"both answered", {0, 0}, false, 0},
        {"first failed", {2, 0}, false, 2},
        {"second failed", {0, 3}, false, 3},
        {"both failed", {2, 3}, false, 2},
        {"second answered wrong", {0, 0}, true, WrongAnswer},
        {"first failed, second wrong: the failure tells", {4, 0}, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vendor.calls.clear();
        vendor.writeResults = c.results;
        vendor.answer = [&](const CommandReport& report, uint8_t* answer) {
            answerLevels(report, answer);
            // Turns the second answer into one for a write. Its levels are still in place, so
            // taking them regardless would show in the comparison below.
            if (c.secondWrong && report[3] == 0x01) {
                answer[1] = 0x81;
            }
        };
        // Fives occur in neither half's answer, so levels stored from one half before the other
        // failed would be seen.
        ChannelLevels levels{5, 5, 5, 5, 5, 5};
        EXPECT_EQ(device.ReadChannelLevels(handle, levels), c.expected);
        const auto reports = vendor.reports();
        ASSERT_EQ(reports.size(), 2u) << "both exchanges run, whatever the first gave";
        EXPECT_EQ(reports[0], (CommandReport{1, 0x82, 0x20, 0x00, 0, 0}));
        EXPECT_EQ(reports[1], (CommandReport{1, 0x82, 0x20, 0x01, 0, 0}));
        const ChannelLevels expected = c.expected == 0 ? ChannelLevels{10, 11, 12, 40, 41, 42}
                                                       : ChannelLevels{5, 5, 5, 5, 5, 5};
        EXPECT_EQ(levels, expected);
    }
}

TEST_F(ModDeviceTest, EachExchangeStartsFromAZeroFilledAnswer) {
    // A library that reports done without writing the answer cannot pass the first half's
    // answer off as the second's.
    int exchange = 0;
    vendor.answer = [&](const CommandReport& report, uint8_t* answer) {
        if (exchange++ == 0) {
            RecordingVendor::Echo(report, answer);
            answer[2] = 7;
        }
    };
    // The second answer stays zero and fails on report id 0. In a reused buffer it would still
    // begin with 1, 0x82, which is all that is checked for levels, and the first half would count
    // twice.
    ChannelLevels levels{};
    EXPECT_EQ(device.ReadChannelLevels(handle, levels), WrongAnswer);
    // The first half's 7 must not show up here: levels are stored when both halves count, not as
    // they come in.
    EXPECT_EQ(levels, ChannelLevels{});
}

} // namespace
} // namespace tarvex
