/*
 * Runs ConfigurationTransfer against a simulated bus and compares what crosses the library
 * boundary, what the user interface was told, what the device holds afterwards and what the model
 * holds. The helpers compute the expected reports from a configuration image: configuration bytes
 * of all channels, power-on delay, key bytes, then the two marker bytes. A write clears the marker
 * first, sets it last and then reads everything back. The later tests repeat complete transfers
 * with the device lost, a stop requested or a wrong answer given at chosen exchanges. Each uses a
 * fresh Rig, so that no state carries over between runs.
 */
#include "device/transfer.h"
#include "device/transferred_bytes.h"
#include "fakes/fake_ui.h"
#include "fakes/sim_vendor.h"
#include "model/observed_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tarvex {
namespace {

using fakes::FakeUi;
using fakes::SimVendor;

namespace fs = std::filesystem;
using StepsCodes = std::array<uint8_t, ChannelCount>;

// Steps code 5 means 32 steps of two bytes, so each channel fills its 64 key bytes. This gives the
// longest transfer: 36 configuration bytes, the power-on delay, 384 key bytes and 2 marker bytes,
// 423 reads in all.
constexpr StepsCodes AllThirtyTwoSteps{5, 5, 5, 5, 5, 5};
// Address of the first of two marker bytes, 510 and 511. They hold 0x54 and 0x58 when the device's
// configuration was written whole.
constexpr int MarkerAt = 510;

// Passes every call on to the simulator and keeps what crossed the boundary: each report
// as it was sent (also the ones that failed) with its handle variable, and the opens and
// closes in the UI's log, so that their order against the windows shows.
class WatchedVendor final : public VendorApi {
public:
    // Both references are kept, so the simulator and the log have to outlive this object. In Rig
    // they do because they are declared before it.
    WatchedVendor(SimVendor& sim, std::vector<std::string>& log) : sim_(sim), log_(log) {}

    std::vector<CommandReport> reports;
    // The addresses of the variables, not the values in them, so that a test can tell which
    // connection a call went over.
    std::vector<const int32_t*> handles;
    // Runs after each exchange, with the number of exchanges so far.
    std::function<void(std::size_t)> afterExchange;

    int32_t OpenHidDevice(int32_t productId, int32_t reportLength, int32_t answerLength,
                          int32_t* handle) override {
        // Logged before the simulator answers, so an open that fails also appears. The
        // absent-device cases depend on that: they expect one open and no close.
        log_.push_back("open device");
        handles.push_back(handle);
        return sim_.OpenHidDevice(productId, reportLength, answerLength, handle);
    }
    int32_t CloseHidDevice(int32_t* handle) override {
        log_.push_back("close device");
        handles.push_back(handle);
        return sim_.CloseHidDevice(handle);
    }
    int32_t WriteHidDevice(int32_t* handle, uint8_t* report, uint8_t* answer) override {
        // Copied before the call is passed on, because the pointer belongs to the caller, and
        // recorded before the result is known, so that a failed exchange counts as an attempt.
        CommandReport sent{};
        std::copy_n(report, sent.size(), sent.begin());
        reports.push_back(sent);
        handles.push_back(handle);
        const int32_t result = sim_.WriteHidDevice(handle, report, answer);
        // Runs after the report was recorded and the simulator has acted, so the number passed in
        // includes this exchange. A stop requested from here with number k therefore comes after
        // exchange k and before the next one.
        if (afterExchange) {
            afterExchange(reports.size());
        }
        return result;
    }
    int32_t RestartHidDevice(const char* fragment) override {
        return sim_.RestartHidDevice(fragment);
    }

private:
    SimVendor& sim_;
    std::vector<std::string>& log_;
};

// Which devices are to be restarted at the end.
std::array<bool, 2> Pending(const modDevicePolling& polling) {
    return {polling.RestartPending[0], polling.RestartPending[1]};
}

// One program's worth of modules around a simulated bus of its own.
struct Rig {
    // lockFolder: where the devices' locks are; none: no locking.
    explicit Rig(std::array<bool, 2> present = {true, false}, std::filesystem::path lockFolder = {})
        : sim(Options(present)), locks(std::move(lockFolder)) {}

    // Static, because it is called from the constructor's initializer list while the Rig's members
    // are not yet built.
    static sim::Options Options(std::array<bool, 2> present) {
        sim::Options options;
        options.present = present;
        return options;
    }

    // Reads the simulated memory directly on the bus, past the watched vendor, so looking at a
    // device adds nothing to the recorded reports.
    ConfigImage Memory(int device) {
        ConfigImage memory{};
        sim.bus.ReadMemory(ProductIds[device], memory.data());
        return memory;
    }
    void SetMemory(int device, const ConfigImage& memory) {
        // ASSERT_EQ leaves just this function when it fails. The calling test is marked failed but
        // carries on.
        ASSERT_EQ(sim.bus.WriteMemory(ProductIds[device], memory.data()), 0);
    }

    // The order of these members matters: each one that is built from others comes after them,
    // with transfer last since it takes the device, the polling, the model, the user interface and
    // the stop request. model is another name for the model inside observed, so a Snapshot of
    // observed sees what a transfer changed.
    SimVendor sim;
    FakeUi ui;
    WatchedVendor vendor{sim, ui.log};
    DeviceLocks locks;
    modDevice device{vendor, locks};
    modDevicePolling polling{device, ui};
    ObservedModel observed;
    modSettings& model = observed.Model;
    StopRequest stop;
    ConfigurationTransfer transfer{device, polling, model, ui, ui, ui, ui, stop};
};

// A valid configuration whose transferred bytes all differ from the defaults and, with
// another seed, from each other; channels alternate between keyboard and keyboard+joystick.
ConfigImage DeviceImage(const StepsCodes& codes, uint8_t seed = 0) {
    ConfigImage img{};
    for (int c = 0; c < ChannelCount; ++c) {
        for (int i = 0; i < 64; ++i) {
            // Step data that depends on seed, channel and position, cut to a byte. Channel index
            // 2, position 5 and seed 0 give 14 + 15 + 1 = 30; with seed 101, channel index 5 and
            // position 63 the sum 326 wraps to 70.
            img[image::BlockSize * c + i] = static_cast<uint8_t>(seed + 7 * c + 3 * i + 1);
        }
        // These bytes lie after the 64 filled above. Their remainders keep them small whatever the
        // seed is: the interval stays at or below 59, the hysteresis at or below 2.
        img[image::At(c, image::Steps)] = codes[c];
        img[image::At(c, image::Flags)] = c % 2 == 0 ? 2 : 6;
        img[image::At(c, image::PeriodicInterval)] = static_cast<uint8_t>(10 * c + seed % 10);
        img[image::At(c, image::Hysteresis)] = static_cast<uint8_t>((c + seed) % 3);
        img[image::At(c, image::OutputMode)] = c % 2 == 0 ? 0 : 3;
        img[image::At(c, image::JoystickAxis)] = static_cast<uint8_t>(0x40 + c + seed % 4);
    }
    img[image::PowerOnDelay] = static_cast<uint8_t>(7 + seed % 20);
    // Marks the image as written whole. Without this a read of it would end with the warning about
    // an incomplete configuration, so tests that need that case overwrite these bytes.
    img[MarkerAt] = 0x54;
    img[MarkerAt + 1] = 0x58;
    return img;
}

// A model that differs from every DeviceImage without a seed.
void LoadOtherConfiguration(modSettings& model) {
    // The seed and the steps codes both differ from those of the images that the tests load
    // afterwards, so a model left unchanged and one newly loaded cannot look alike.
    ASSERT_TRUE(model.LoadConfigImage(DeviceImage({4, 3, 2, 1, 6, 5}, 101)));
}

// The value byte stays zero, as a read sends none. Address 510 becomes 1, 0x82, 0x01, 0xFE, 0, 0.
CommandReport ReadReport(int address) {
    return {1, 0x82, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF),
            0, 0};
}

CommandReport WriteReport(int address, uint8_t value) {
    return {1,     0x81, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF),
            value, 0};
}

// Two bytes per step: code 4 means 16 steps and gives 32 bytes, code 6 means 2 steps and gives 4.
// Code 9, which is not valid, gives 0 here, and the tests of invalid configurations build on that.
int StepBytes(const ConfigImage& img, int channel) {
    return 2 * modSettings::StepCount(img[image::At(channel, image::Steps)]);
}

// The reports of a complete read of a device holding img, in the order they must go.
std::vector<CommandReport> ExpectedRead(const ConfigImage& img) {
    std::vector<CommandReport> reports;
    // The first pass. It has to finish before any key byte is read, because the steps codes it
    // brings decide how many key bytes the second pass asks for.
    for (int c = 0; c < ChannelCount; ++c) {
        for (int field = image::Steps; field <= image::JoystickAxis; ++field) {
            reports.push_back(ReadReport(image::At(c, field)));
        }
    }
    reports.push_back(ReadReport(image::PowerOnDelay));
    for (int c = 0; c < ChannelCount; ++c) {
        // Key slots beyond the channel's step count are not read, so the length of the second pass
        // depends on the image: from no bytes up to 64 for a channel.
        for (int k = 0; k < StepBytes(img, c); ++k) {
            reports.push_back(ReadReport(image::BlockSize * c + k));
        }
    }
    reports.push_back(ReadReport(MarkerAt));
    reports.push_back(ReadReport(MarkerAt + 1));
    return reports;
}

// The reports of a complete write of img.
std::vector<CommandReport> ExpectedWrite(const ConfigImage& img) {
    // Clearing the marker comes before any byte of the contents. A write cut off later then leaves
    // a device that a read can recognise as incomplete.
    std::vector<CommandReport> reports{WriteReport(MarkerAt, 0), WriteReport(MarkerAt + 1, 0)};
    for (int c = 0; c < ChannelCount; ++c) {
        for (int field = image::Steps; field <= image::JoystickAxis; ++field) {
            reports.push_back(WriteReport(image::At(c, field), img[image::At(c, field)]));
        }
    }
    reports.push_back(WriteReport(image::PowerOnDelay, img[image::PowerOnDelay]));
    for (int c = 0; c < ChannelCount; ++c) {
        for (int k = 0; k < StepBytes(img, c); ++k) {
            const int address = image::BlockSize * c + k;
            reports.push_back(WriteReport(address, img[address]));
        }
    }
    // Set after all contents are stored. Moved any earlier, a cut in the remaining writes would
    // leave a mixed configuration that looks complete. With six 32-step channels the list has 2 +
    // 36 + 1 + 384 + 2 = 425 reports.
    reports.push_back(WriteReport(MarkerAt, 0x54));
    reports.push_back(WriteReport(MarkerAt + 1, 0x58));
    return reports;
}

// The reports of a complete write of img and of its read-back, which reads what was written
// in the order of a read.
std::vector<CommandReport> ExpectedWriteAndReadBack(ConfigImage img) {
    // Takes its image by value, since the marker bytes are changed below. For six 32-step channels
    // the result has 425 + 423 = 848 reports.
    std::vector<CommandReport> reports = ExpectedWrite(img);
    img[MarkerAt] = 0x54;
    img[MarkerAt + 1] = 0x58;
    const std::vector<CommandReport> readBack = ExpectedRead(img);
    reports.insert(reports.end(), readBack.begin(), readBack.end());
    return reports;
}

ConfigImage Built(modSettings& model) {
    ConfigImage img{};
    model.BuildConfigImage(img);
    return img;
}

std::vector<std::string> Tail(const std::vector<std::string>& log, std::size_t n) {
    // Limited to the length of the log, so that a log shorter than asked for is returned whole and
    // fails the comparison, rather than being read from before its beginning.
    return {log.end() - static_cast<std::ptrdiff_t>(std::min(n, log.size())), log.end()};
}

std::vector<std::string> Tail(const FakeUi& ui, const std::vector<std::string>& expected) {
    // Takes as many entries as are expected, so that the two lists can be compared directly and a
    // mismatch prints both.
    return Tail(ui.log, expected.size());
}

// The expected content of a message box. The buttons are left out because ShowedOnly requires a
// single Ok button in every case.
struct Message {
    std::string text;
    std::string title;
    MessageIcon icon;
};

testing::AssertionResult ShowedOnly(const FakeUi& ui, const Message& expected) {
    // Requires exactly one box: no message and a second message both fail, before the first one is
    // looked at.
    if (ui.messages.size() != 1) {
        return testing::AssertionFailure() << ui.messages.size() << " messages";
    }
    const MessageRequest& m = ui.messages[0];
    if (m.text != expected.text || m.title != expected.title || m.icon != expected.icon ||
        m.buttons != MessageButtons::Ok) {
        return testing::AssertionFailure()
               << "showed \"" << m.text << "\" titled \"" << m.title << "\", icon "
               << static_cast<int>(m.icon) << ", buttons " << static_cast<int>(m.buttons);
    }
    return testing::AssertionSuccess();
}

// Every call went through one handle variable that is not the main connection's, and the
// main connection's value survived.
testing::AssertionResult UsedOnlyItsOwnConnection(const Rig& rig, int32_t mainHandle) {
    const auto& handles = rig.vendor.handles;
    // Without calls there would be no handles[0] to compare, and a transfer that did nothing must
    // not pass as one that kept to its own connection.
    if (handles.empty()) {
        return testing::AssertionFailure() << "no calls";
    }
    if (handles[0] == &rig.polling.DeviceHandle) {
        return testing::AssertionFailure() << "used DeviceHandle";
    }
    // Counting how often the first address occurs and comparing with the total shows whether a
    // second variable was ever used, in opening, exchanging or closing.
    if (std::count(handles.begin(), handles.end(), handles[0]) !=
        static_cast<std::ptrdiff_t>(handles.size())) {
        return testing::AssertionFailure() << "used more than one handle variable";
    }
    if (rig.polling.DeviceHandle != mainHandle) {
        return testing::AssertionFailure()
               << "DeviceHandle changed to " << rig.polling.DeviceHandle;
    }
    return testing::AssertionSuccess();
}

// The number in brackets is the device index plus one, so index 0 is shown as (1). Failures carry
// the main caption and the critical icon, successes the application title and no icon.
const Message ReadError1{"Error while reading from the Tarvex (1)", MainCaption,
                         MessageIcon::Critical};
const Message WriteError1{"Error while writing to the Tarvex (1)", MainCaption,
                          MessageIcon::Critical};
const Message ReadDone{"The configuration was successfully read from the device", AppTitle,
                       MessageIcon::None};
const Message WriteDone{"The configuration was successfully saved to the device", AppTitle,
                        MessageIcon::None};

TEST(ConfigurationTransfer, MovesExactlyTheTransferredAddressesInOrderOverItsOwnConnection) {
    // The counts follow from the codes. Fixed are 36 configuration bytes, the delay and 2 marker
    // reads, 39 together; a write adds 2 for clearing the marker, which gives 41. The second case
    // has 0 + 2 + 4 + 8 + 16 + 2 = 32 steps, hence 64 key bytes.
    const struct {
        const char* name;
        StepsCodes codes;
        std::size_t readExchanges;
        std::size_t writeExchanges;
    } cases[] = {
        // A write then reads back everything it wrote.
        {"six 32-step channels", AllThirtyTwoSteps, 423, 425 + 423},
        // 0, 2, 4, 8, 16 and 2 (directional) steps
        {"every steps code", {0, 1, 2, 3, 4, 6}, 39 + 64, 41 + 64 + 39 + 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Rig rig;
            // A recognisable value for the main connection. The transfer has to open one of its
            // own, so 77 must still be there at the end.
            rig.polling.DeviceHandle = 77;
            const ConfigImage memory = DeviceImage(c.codes);
            rig.SetMemory(0, memory);
            rig.transfer.ReadConfiguration();
            ASSERT_TRUE(ShowedOnly(rig.ui, ReadDone));
            EXPECT_EQ(rig.vendor.reports, ExpectedRead(memory));
            EXPECT_EQ(rig.vendor.reports.size(), c.readExchanges);
            // The bus counts for itself. Agreement with the recorded reports shows that no
            // exchange took a way around the watched vendor.
            EXPECT_EQ(rig.sim.bus.ExchangeCount(ProductIds[0]),
                      static_cast<int32_t>(c.readExchanges));
            EXPECT_TRUE(UsedOnlyItsOwnConnection(rig, 77));
        }
        {
            Rig rig;
            rig.polling.DeviceHandle = 77;
            ASSERT_TRUE(rig.model.LoadConfigImage(DeviceImage(c.codes)));
            // The expected reports come from the image that the model builds, not from the one
            // loaded into it, because the built image is what a write sends.
            const ConfigImage image = Built(rig.model);
            rig.transfer.WriteConfiguration();
            ASSERT_TRUE(ShowedOnly(rig.ui, WriteDone));
            EXPECT_EQ(rig.vendor.reports, ExpectedWriteAndReadBack(image));
            EXPECT_EQ(rig.vendor.reports.size(), c.writeExchanges);
            EXPECT_EQ(rig.sim.bus.ExchangeCount(ProductIds[0]),
                      static_cast<int32_t>(c.writeExchanges));
            EXPECT_TRUE(UsedOnlyItsOwnConnection(rig, 77));
        }
    }
}

// One text comes before each channel of the first pass: k of 6 channels done, rounded, so 1 of 6
// is 17% and 2 of 6 is 33%. During the second pass the configuration stands at 100% and the data
// figure moves. The last text has both at 100%.
std::vector<std::string> ProgressTexts(const std::string& verb,
                                       const std::vector<int>& dataPercents) {
    const auto text = [&](const std::string& configuration, const std::string& data) {
        return verb + " configuration - " + configuration + "\r\n" + verb + " data - " + data;
    };
    std::vector<std::string> texts;
    for (const char* p : {"0%", "17%", "33%", "50%", "67%", "83%"}) {
        texts.push_back(text(p, "0%"));
    }
    for (int p : dataPercents) {
        texts.push_back(text("100%", std::to_string(p) + "%"));
    }
    texts.push_back(text("100%", "100%"));
    return texts;
}

// The same progress in figures.
std::vector<TransferProgress> ProgressFigures(TransferDirection direction,
                                              const std::vector<int>& dataPercents) {
    std::vector<TransferProgress> figures;
    // The same six steps as in ProgressTexts. The read-back flag is left out of the braces; the
    // test of a write sets it on its own copies.
    for (int p : {0, 17, 33, 50, 67, 83}) {
        figures.push_back({direction, p, 0});
    }
    for (int p : dataPercents) {
        figures.push_back({direction, 100, p});
    }
    figures.push_back({direction, 100, 100});
    return figures;
}

// The status window's words for each figure, as it has always shown them.
testing::AssertionResult WordsSayTheFigures(const FakeUi& ui) {
    // Figures and texts are compared by position below, so unequal numbers have to be refused
    // first.
    if (ui.progress.size() != ui.statusTexts.size()) {
        return testing::AssertionFailure()
               << ui.progress.size() << " figures, " << ui.statusTexts.size() << " texts";
    }
    for (std::size_t k = 0; k < ui.progress.size(); ++k) {
        const TransferProgress& p = ui.progress[k];
        // The read-back flag is asked before the direction. Figures of a read-back carry the
        // direction Write, and would otherwise be expected to say "Writing".
        const std::string verb = p.readBack                               ? "Verifying"
                                 : p.direction == TransferDirection::Read ? "Reading"
                                                                          : "Writing";
        const std::string words = verb + " configuration - " +
                                  std::to_string(p.configurationPercent) + "%\r\n" + verb +
                                  " data - " + std::to_string(p.dataPercent) + "%";
        if (ui.statusTexts[k] != words) {
            return testing::AssertionFailure() << "\"" << ui.statusTexts[k] << "\" for " << words;
        }
    }
    return testing::AssertionSuccess();
}

TEST(ConfigurationTransfer, ShowsProgressPerChannelThenPerStepByteRoundingHalvesUp) {
    // One percentage for each key byte. Four steps are 8 bytes, so the third figure is 25 and the
    // fourth 37.5, shown as 38. Two and four steps are 12 bytes, so one byte done is 8.33, shown
    // as 8. Without steps there is no data figure until the closing 100%, and nothing is divided
    // by zero.
    const struct {
        const char* name;
        StepsCodes codes;
        std::vector<int> dataPercents;
    } cases[] = {
        {"4 steps in channel 1", {2, 0, 0, 0, 0, 0}, {0, 13, 25, 38, 50, 63, 75, 88}},
        {"no steps anywhere", {0, 0, 0, 0, 0, 0}, {}},
        {"2 and 4 steps in channels 5 and 6",
         {0, 0, 0, 0, 1, 2},
         {0, 8, 17, 25, 33, 42, 50, 58, 67, 75, 83, 92}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Rig rig;
            rig.SetMemory(0, DeviceImage(c.codes));
            rig.transfer.ReadConfiguration();
            ASSERT_TRUE(ShowedOnly(rig.ui, ReadDone));
            EXPECT_EQ(rig.ui.statusTexts, ProgressTexts("Reading", c.dataPercents));
            EXPECT_EQ(rig.ui.progress, ProgressFigures(TransferDirection::Read, c.dataPercents));
        }
        {
            Rig rig;
            ASSERT_TRUE(rig.model.LoadConfigImage(DeviceImage(c.codes)));
            rig.transfer.WriteConfiguration();
            ASSERT_TRUE(ShowedOnly(rig.ui, WriteDone));
            std::vector<std::string> texts = ProgressTexts("Writing", c.dataPercents);
            // A write shows a full set of texts twice, first for writing, then for verifying, and
            // the second set starts again at 0%.
            const std::vector<std::string> verifying = ProgressTexts("Verifying", c.dataPercents);
            texts.insert(texts.end(), verifying.begin(), verifying.end());
            EXPECT_EQ(rig.ui.statusTexts, texts);
            std::vector<TransferProgress> figures =
                ProgressFigures(TransferDirection::Write, c.dataPercents);
            // Built with the direction Write as well, since the read-back belongs to the write and
            // only the flag tells the two passes apart.
            for (TransferProgress p : ProgressFigures(TransferDirection::Write, c.dataPercents)) {
                p.readBack = true;
                figures.push_back(p);
            }
            EXPECT_EQ(rig.ui.progress, figures);
            // The write lets events run after each status; its read-back, as a read, leaves
            // that to the status window.
            for (std::size_t i = 0; i < rig.ui.log.size(); ++i) {
                if (rig.ui.log[i].starts_with("status: Writing")) {
                    // A status as the last log entry has to fail here; the next line would
                    // otherwise read past the end of the log.
                    ASSERT_LT(i + 1, rig.ui.log.size());
                    EXPECT_EQ(rig.ui.log[i + 1], "events") << "after " << rig.ui.log[i];
                }
            }
        }
    }
}

// The window's events run between any two exchanges, so that a close request is seen within
// one exchange; a status update lets them run itself. Only the marker's exchanges at the end
// of a pass follow the last one before them without.
TEST(ConfigurationTransfer, EventsRunBetweenAnyTwoExchanges) {
    const struct {
        const char* name;
        bool write;
        // The read's last key byte and the marker's two bytes; the write's marker, and its
        // read-back's last key byte and marker.
        int adjoining;
    } cases[] = {{"read", false, 2}, {"write", true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.SetMemory(0, DeviceImage(AllThirtyTwoSteps));
        // The model gets another seed than the device, so that the write case really replaces what
        // the device holds.
        ASSERT_TRUE(rig.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps, 1)));
        // Puts the exchanges into the same log as statuses and event passes, which makes their
        // order comparable.
        rig.vendor.afterExchange = [&](std::size_t) { rig.ui.log.push_back("exchange"); };
        const TransferEnd end =
            c.write ? rig.transfer.WriteConfiguration() : rig.transfer.ReadConfiguration();
        ASSERT_EQ(end, TransferEnd::Completed);
        int adjoining = 0;
        std::string before;
        std::size_t eventPasses = 0;
        for (const std::string& entry : rig.ui.log) {
            if (entry == "exchange") {
                // Counts an exchange that directly follows another one. Opening, closing and
                // status entries in between also break such a pair, as before holds whichever
                // entry came last.
                adjoining += before == "exchange" ? 1 : 0;
            }
            // Checks that the log recorded event passes at all; the comparison of adjoining pairs
            // alone does not say how they were separated.
            eventPasses += entry == "events" || entry.starts_with("status: ") ? 1 : 0;
            before = entry.starts_with("status: ") ? "events" : entry;
        }
        EXPECT_EQ(adjoining, c.adjoining);
        EXPECT_GT(eventPasses, 0u);
    }
}

TEST(ConfigurationTransfer, EveryOutcomeClosesConnectionAndStatusWindowBeforeItsMessage) {
    const std::string readEnd = "status: Reading configuration - 100%\r\nReading data - 100%";
    const std::string verifyEnd = "status: Verifying configuration - 100%\r\nVerifying data - 100%";
    // Each row names the end of the log that its outcome must produce. Common to them is that the
    // status window is closed before the outcome is reported and that the message box comes last,
    // after any opened device was closed.
    const struct {
        const char* name;
        std::array<bool, 2> present;
        int32_t selected;
        bool write;
        std::function<void(Rig&)> setUp;
        Message message;
        std::vector<std::string> logEnd;
    } cases[] = {
        {"read",
         {true, true},
         1,
         false,
         [](Rig& r) { r.SetMemory(1, DeviceImage(AllThirtyTwoSteps)); },
         ReadDone,
         {readEnd, "close device", "status close", "events", "outcome: done", "message"}},
        {"read of an invalid configuration",
         {true, true},
         1,
         false,
         [](Rig& r) {
             // Steps code 9 in channel 3 does not stop the reading. The progress still reaches
             // 100% and the connection is closed normally; the refusal comes when the image is
             // loaded.
             r.SetMemory(1, DeviceImage({5, 5, 9, 5, 5, 5}));
         },
         {"Invalid configuration", MainCaption, MessageIcon::Critical},
         {readEnd, "close device", "status close", "events", "outcome: failed", "message"}},
        {"read cut off",
         {true, true},
         1,
         false,
         [](Rig& r) { r.sim.bus.FailAfter(ProductIds[1], 40); },
         {"Error while reading from the Tarvex (2)", MainCaption, MessageIcon::Critical},
         {"close device", "status close", "outcome: failed", "message"}},
        {"read of an absent device",
         {true, false},
         1,
         false,
         {},
         {"The Tarvex (2) was not found", MainCaption, MessageIcon::Critical},
         {"status show", "open device", "status close", "events", "outcome: failed", "message"}},
        {"write",
         {true, true},
         1,
         true,
         {},
         WriteDone,
         {verifyEnd, "close device", "status close", "events", "outcome: done", "message"}},
        {"write whose read-back finds a difference",
         {true, true},
         1,
         true,
         [](Rig& r) {
             // Gives channel 1 the flags value 0x02. The exchanges go to 510, 511, 64 and 65, so
             // the fourth is the flags byte, and the read-back finds the 0x04 that the device held
             // before.
             ASSERT_TRUE(r.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps)));
             // The write of address 65, the fourth, is not stored.
             ASSERT_EQ(r.sim.bus.SetFault(ProductIds[1], 5, 4, 0), 0);
         },
         {"Error while writing to the Tarvex (2):\r\nChannel 1 Directional, Preload and Key "
          "repeat (address 65) reads back 0x04, written 0x02",
          MainCaption, MessageIcon::Critical},
         {verifyEnd, "close device", "status close", "events", "outcome: failed", "message"}},
        {"write whose read-back is cut off",
         {true, true},
         1,
         true,
         [](Rig& r) { r.sim.bus.FailAfter(ProductIds[1], 41 + 20); },
         {"Error while reading from the Tarvex (2) to verify the write: the configuration was "
          "written but not verified",
          MainCaption, MessageIcon::Critical},
         {"close device", "status close", "events", "outcome: failed", "message"}},
        {"write cut off",
         {true, true},
         1,
         true,
         [](Rig& r) {
             ASSERT_TRUE(r.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps)));
             // The complete write needs 425 exchanges, so after 100 the device disappears among
             // the key bytes, before the marker is set.
             r.sim.bus.FailAfter(ProductIds[1], 100);
         },
         {"Error while writing to the Tarvex (2)", MainCaption, MessageIcon::Critical},
         {"close device", "status close", "events", "outcome: failed", "message"}},
        {"write to an absent device",
         {false, true},
         0,
         true,
         {},
         {"The Tarvex (1) was not found", MainCaption, MessageIcon::Critical},
         {"status show", "open device", "status close", "events", "outcome: failed", "message"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.present);
        // The choice has to be made before the transfer starts, as it decides which device is
        // opened and which number the message shows.
        rig.polling.SelectDevice(c.selected);
        if (c.setUp) {
            c.setUp(rig);
        }
        if (c.write) {
            rig.transfer.WriteConfiguration();
        } else {
            rig.transfer.ReadConfiguration();
        }
        EXPECT_TRUE(ShowedOnly(rig.ui, c.message));
        ASSERT_FALSE(rig.ui.log.empty());
        EXPECT_EQ(rig.ui.log.front(), "status show");
        EXPECT_EQ(Tail(rig.ui, c.logEnd), c.logEnd);
        EXPECT_FALSE(rig.ui.statusWindowOpen);
        const auto opened = std::count(rig.ui.log.begin(), rig.ui.log.end(), "open device");
        const auto closed = std::count(rig.ui.log.begin(), rig.ui.log.end(), "close device");
        // An open is attempted once even for an absent device, but only a successful one is
        // followed by a close. No transfer in this table tries a second open.
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(closed, c.present[c.selected] ? 1 : 0);
        if (!c.present[c.selected]) {
            EXPECT_TRUE(rig.vendor.reports.empty());
        }
    }
}

// How a transfer came out, as a value, and the message box shown with it: the same words,
// the box's icon and title those of its result, the value just before the box.
testing::AssertionResult EndedOnly(const FakeUi& ui, const TransferOutcome& expected) {
    // A transfer that ends reports exactly one outcome. Stopped transfers report none, so this
    // helper does not fit them.
    if (ui.outcomes.size() != 1) {
        return testing::AssertionFailure() << ui.outcomes.size() << " outcomes";
    }
    const TransferOutcome& o = ui.outcomes[0];
    if (o != expected) {
        return testing::AssertionFailure()
               << "direction " << static_cast<int>(o.direction) << ", result "
               << static_cast<int>(o.result) << ", \"" << o.message << "\"";
    }
    const bool failed = o.result == TransferResult::Failed;
    const MessageIcon icon = failed                             ? MessageIcon::Critical
                             : o.result == TransferResult::Done ? MessageIcon::None
                                                                : MessageIcon::Exclamation;
    // The box has to repeat the words of the outcome, so its expected text is taken from the
    // outcome itself. The condition is the negated result: the body runs when the box differs and
    // hands on its explanation.
    if (testing::AssertionResult shown =
            ShowedOnly(ui, {o.message, failed ? MainCaption : AppTitle, icon});
        !shown) {
        return shown;
    }
    const auto message = std::find(ui.log.begin(), ui.log.end(), "message");
    // The comparison with begin comes first, because message[-1] would otherwise lie before the
    // start of the log.
    if (message == ui.log.begin() || !message[-1].starts_with("outcome: ")) {
        return testing::AssertionFailure() << "no outcome just before the message box";
    }
    return testing::AssertionSuccess();
}

// Complete, failed and warned transfers report their figures as they go and their outcome
// at the end, beside the words of the status window and of the message box.
TEST(ConfigurationTransfer, ReportsItsProgressInFiguresAndItsOutcomeAsAValue) {
    using enum TransferDirection;
    using enum TransferResult;
    const std::string incomplete = "The Tarvex (1) holds an incomplete configuration: a write to "
                                   "it was interrupted.\r\nWrite a configuration to the device "
                                   "to mend it.";
    // Six channel figures, one for each key byte and a final one make 6 + 384 + 1 = 391. A write
    // has them twice, 782. With an invalid code in one channel that channel's 64 bytes drop out,
    // leaving 6 + 320 + 1 = 327.
    const struct {
        const char* name;
        TransferDirection direction;
        std::function<void(Rig&)> setUp;
        TransferResult result;
        std::string message;
        // A figure for each channel, each key byte and the end, which is 100 % for both
        // passes; 0: the transfer ends before.
        std::size_t wholeFigures;
    } cases[] = {
        {"complete read", Read, [](Rig& r) { r.SetMemory(0, DeviceImage(AllThirtyTwoSteps)); },
         Done, ReadDone.text, 6 + 384 + 1},
        {"complete write", Write,
         [](Rig& r) { ASSERT_TRUE(r.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps))); }, Done,
         WriteDone.text, 2 * (6 + 384 + 1)},
        {"read of a device cut off in a write", Read,
         [](Rig& r) {
             ConfigImage memory = DeviceImage(AllThirtyTwoSteps);
             // One wrong byte of the two is enough for the configuration to count as incomplete.
             memory[MarkerAt] = 0;
             r.SetMemory(0, memory);
         },
         DoneWithWarning, incomplete, 6 + 384 + 1},
        {"read cut off", Read,
         [](Rig& r) {
             r.SetMemory(0, DeviceImage(AllThirtyTwoSteps));
             // 37 reads precede the key bytes, so the cut after 200 falls on key byte 163, counted
             // from 0, which belongs to channel 3.
             r.sim.bus.FailAfter(ProductIds[0], 200);
         },
         Failed, ReadError1.text, 0},
        {"read of an invalid configuration", Read,
         [](Rig& r) {
             r.SetMemory(0, DeviceImage({5, 5, 9, 5, 5, 5}));
         },
         Failed, "Invalid configuration", 6 + 320 + 1},
        {"write cut off", Write,
         [](Rig& r) {
             ASSERT_TRUE(r.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps)));
             r.sim.bus.FailAfter(ProductIds[0], 200);
         },
         Failed, WriteError1.text, 0},
        {"write to an absent device", Write, [](Rig& r) { r.sim.bus.SetPresent(ProductIds[0], 0); },
         Failed, "The Tarvex (1) was not found", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setUp(rig);
        const TransferEnd end = c.direction == Read ? rig.transfer.ReadConfiguration()
                                                    : rig.transfer.WriteConfiguration();
        // A read with a warning counts as completed: the configuration was loaded, and the warning
        // appears in the outcome and the message box.
        EXPECT_EQ(end, c.result == Failed ? TransferEnd::Failed : TransferEnd::Completed);
        EXPECT_TRUE(EndedOnly(rig.ui, {c.direction, c.result, c.message}));
        EXPECT_TRUE(WordsSayTheFigures(rig.ui));
        const std::vector<TransferProgress>& figures = rig.ui.progress;
        for (const TransferProgress& p : figures) {
            EXPECT_EQ(p.direction, c.direction);
        }
        // Neither figure ever goes back, but for the read-back's that start afresh.
        for (std::size_t k = 1; k < figures.size(); ++k) {
            // Compares two flags, where false is less than true. The flag may switch on once but
            // never back, so no figure of the write can follow one of its read-back.
            EXPECT_GE(figures[k].readBack, figures[k - 1].readBack) << k;
            if (figures[k].readBack == figures[k - 1].readBack) {
                EXPECT_GE(figures[k].configurationPercent, figures[k - 1].configurationPercent)
                    << k;
                EXPECT_GE(figures[k].dataPercent, figures[k - 1].dataPercent) << k;
            }
        }
        if (c.wholeFigures != 0) {
            EXPECT_EQ(figures.size(), c.wholeFigures);
            ASSERT_FALSE(figures.empty());
            EXPECT_EQ(figures.front(), (TransferProgress{c.direction, 0, 0}));
            EXPECT_EQ(figures.back(),
                      (TransferProgress{c.direction, 100, 100, c.direction == Write}));
        } else if (!figures.empty()) {
            // A transfer that was cut off must not have shown the data as complete. An absent
            // device may leave no figures at all, which the condition allows for.
            EXPECT_LT(figures.back().dataPercent, 100);
        }
    }
}

TEST(ConfigurationTransfer, ADeviceAnotherProgramHoldsIsNamedAndNeverAsked) {
    // The random number in the name keeps test runs that happen at the same time from sharing a
    // lock folder, where they would block each other.
    const fs::path folder = fs::temp_directory_path() /
                            ("tarvex-transfer-locks-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    DeviceLocks otherProgram(folder);
    // Locks go by device index: 0 is the device that the message below calls (1). This second
    // DeviceLocks object on the same folder stands for the other program.
    ASSERT_TRUE(otherProgram.Acquire(0));
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        Rig rig({true, false}, folder);
        if (write) {
            rig.transfer.WriteConfiguration();
        } else {
            rig.transfer.ReadConfiguration();
        }
        EXPECT_TRUE(ShowedOnly(rig.ui, {"The Tarvex (1) is in use by another Tarvex program",
                                        MainCaption, MessageIcon::Critical}));
        // The lock is asked for before the library is, so neither an open nor an exchange reaches
        // the device that the other side holds.
        EXPECT_EQ(std::count(rig.ui.log.begin(), rig.ui.log.end(), "open device"), 0);
        EXPECT_EQ(rig.sim.bus.ExchangeCount(ProductIds[0]), 0);
        EXPECT_FALSE(rig.ui.statusWindowOpen);
    }
    // Released before the folder is removed, so that no lock in it is still held at that moment.
    otherProgram.ReleaseAll();
    fs::remove_all(folder);
}

TEST(ConfigurationTransfer, ReadLoadsTheDeviceConfigurationAndTouchesNothingElse) {
    Rig rig;
    LoadOtherConfiguration(rig.model);
    // Belongs to the device that is not selected. A read must neither clear this flag nor set the
    // one of the device it reads.
    rig.polling.RestartPending[1] = true;
    const ConfigImage memory = DeviceImage(AllThirtyTwoSteps);
    rig.SetMemory(0, memory);

    rig.transfer.ReadConfiguration();

    // Goes through the same two loads in the same order as the model under test, so that anything
    // the first load leaves behind is present in both snapshots.
    ObservedModel expected;
    LoadOtherConfiguration(expected.Model);
    ASSERT_TRUE(expected.Model.LoadConfigImage(memory));
    EXPECT_TRUE(ShowedOnly(rig.ui, ReadDone));
    EXPECT_TRUE(SameState(Snapshot(expected), Snapshot(rig.observed)));
    EXPECT_EQ(rig.Memory(0), memory);
    EXPECT_EQ(Pending(rig.polling), (std::array<bool, 2>{false, true}));
}

TEST(ConfigurationTransfer, ReadOfADeviceCutOffInAWriteLoadsItButSaysSo) {
    const Message incomplete{"The Tarvex (2) holds an incomplete configuration: a write to it was "
                             "interrupted.\r\nWrite a configuration to the device to mend it.",
                             AppTitle, MessageIcon::Exclamation};
    const struct {
        uint8_t first;
        uint8_t second;
        bool complete;
    } markers[] = {
        {0x00, 0x58, false}, // cut between clearing the two bytes
        {0x00, 0x00, false}, // cut between clearing and setting
        {0x54, 0x00, false}, // cut between setting the two bytes
        {0x58, 0x54, false}, // no marker of ours at all
        {0x54, 0x58, true},
    };
    for (const auto& m : markers) {
        SCOPED_TRACE(std::to_string(m.first) + " " + std::to_string(m.second));
        Rig rig({false, true});
        rig.polling.SelectDevice(1);
        ConfigImage memory = DeviceImage(AllThirtyTwoSteps);
        // Both bytes have to have the right value in the right place. The row with 0x58 and 0x54
        // holds the right values in the wrong order and still counts as incomplete.
        memory[MarkerAt] = m.first;
        memory[MarkerAt + 1] = m.second;
        rig.SetMemory(1, memory);

        rig.transfer.ReadConfiguration();

        EXPECT_TRUE(ShowedOnly(rig.ui, m.complete ? Message{"The configuration was successfully "
                                                            "read from the device",
                                                            AppTitle, MessageIcon::None}
                                                  : incomplete));
        EXPECT_TRUE(
            EndedOnly(rig.ui, {TransferDirection::Read,
                               m.complete ? TransferResult::Done : TransferResult::DoneWithWarning,
                               rig.ui.messages.at(0).text}));
        // The marker does not change what is read: a device with an incomplete configuration gets
        // the same exchanges as one with a complete one.
        EXPECT_EQ(rig.vendor.reports, ExpectedRead(memory));
        ObservedModel expected;
        ASSERT_TRUE(expected.Model.LoadConfigImage(memory));
        EXPECT_TRUE(SameState(Snapshot(expected), Snapshot(rig.observed)))
            << "what was read is loaded either way";
        EXPECT_EQ(rig.Memory(1), memory);
    }
}

TEST(ConfigurationTransfer, ReadClearsATransferErrorLeftFromBefore) {
    Rig rig;
    // ReadDeviceByte sets this flag and never clears it. A read that did not reset it at the start
    // would report failure although all of its own exchanges succeeded.
    rig.device.TransferError = true;
    rig.transfer.ReadConfiguration();
    EXPECT_TRUE(ShowedOnly(rig.ui, ReadDone));
}

TEST(ConfigurationTransfer, StepsCodeAboveSixReadsNoStepDataAndIsRefusedLikeTheLoad) {
    Rig rig;
    LoadOtherConfiguration(rig.model);
    const ConfigImage memory = DeviceImage({5, 5, 9, 5, 5, 5});
    rig.SetMemory(0, memory);

    rig.transfer.ReadConfiguration();

    EXPECT_TRUE(ShowedOnly(rig.ui, {"Invalid configuration", MainCaption, MessageIcon::Critical}));
    EXPECT_EQ(rig.vendor.reports, ExpectedRead(memory));
    // Channel 3 contributes no key bytes, so 64 reads fall away and 359 remain. The marker is
    // still read at the end.
    EXPECT_EQ(rig.vendor.reports.size(), 423u - 64u);
    ObservedModel expected;
    LoadOtherConfiguration(expected.Model);
    // The expected state comes from the same refused load on a second model, which compares the
    // transfer with the load itself, whatever a refusal does to the model.
    ASSERT_FALSE(expected.Model.LoadConfigImage(memory));
    EXPECT_TRUE(SameState(Snapshot(expected), Snapshot(rig.observed)));
}

TEST(ConfigurationTransfer, WriteStoresTheImageWithTheMarkerAndMarksTheDeviceForRestart) {
    Rig rig({true, true});
    rig.polling.SelectDevice(1);
    ASSERT_TRUE(rig.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps)));
    const ConfigImage image = Built(rig.model);
    ConfigImage before{};
    // The exclusive or changes every byte, so an address that was left out of the write, or
    // written without need, differs from what the loop below expects.
    std::transform(image.begin(), image.end(), before.begin(),
                   [](uint8_t b) { return static_cast<uint8_t>(b ^ 0xA5); });
    rig.SetMemory(1, before);

    rig.transfer.WriteConfiguration();

    EXPECT_TRUE(ShowedOnly(rig.ui, WriteDone));
    // With every key slot in use, only the spare bytes keep what the device held.
    const ConfigImage after = rig.Memory(1);
    for (int address = 0; address < MarkerAt; ++address) {
        // In a channel's block, offsets 0 to 63 are key bytes and 64 to 69 configuration, so the
        // spare ones start at 70. The power-on delay is excepted because it is written although it
        // lies outside those ranges.
        const bool spare = address == image::PowerOnDelay
                               ? false
                               : address >= 480 || address % image::BlockSize >= 70;
        EXPECT_EQ(after[address], spare ? before[address] : image[address]) << address;
    }
    EXPECT_EQ(after[MarkerAt], 0x54);
    EXPECT_EQ(after[MarkerAt + 1], 0x58);
    EXPECT_EQ(Pending(rig.polling), (std::array<bool, 2>{false, true}));
}

// Which pass-1 or pass-2 channel a read exchange belongs to decides how far the read goes on
// after it failed: to the end of that channel.
std::size_t ReadAttemptsWhenCutAt(std::size_t exchange, const ConfigImage& memory) {
    // Counts exchanges from 0 and returns how many are attempted in all. For six 32-step channels
    // a failure at 8 gives 12, the end of channel 2's configuration bytes; one at 40 gives 37 + 64
    // = 101, the end of channel 1's key bytes.
    std::size_t end = 0;
    for (int c = 0; c < ChannelCount; ++c) {
        end += 6;
        if (exchange < end) {
            return end;
        }
    }
    // A failed delay read at 36 is carried into the next channel check. With 32 steps that check
    // comes after 101 reads; without steps it comes at once, after 37.
    ++end; // the power-on delay, noticed with the first pass-2 channel
    for (int c = 0; c < ChannelCount; ++c) {
        end += static_cast<std::size_t>(StepBytes(memory, c));
        if (exchange < end) {
            return end;
        }
    }
    return end + 2; // both marker bytes are read before either is checked
}

TEST(ConfigurationTransfer, ReadCutOffAtEveryExchangeReportsTheErrorAndKeepsTheModel) {
    const struct {
        const char* name;
        StepsCodes codes;
        std::size_t exchanges;
    } cases[] = {
        {"six 32-step channels", AllThirtyTwoSteps, 423},
        // The power-on delay is the last read of the image: only the pass-2 channel checks
        // can see it fail.
        {"no steps anywhere", {0, 0, 0, 0, 0, 0}, 39},
    };
    for (const auto& c : cases) {
        const ConfigImage memory = DeviceImage(c.codes);
        // Ties the number written in the table to the computed list, because the loop bound and
        // the completed case both depend on it.
        ASSERT_EQ(ExpectedRead(memory).size(), c.exchanges) << c.name;
        // Includes k equal to the full count. The device then fails after the last exchange, which
        // must not disturb the read, so this run checks the successful end.
        for (std::size_t k = 0; k <= c.exchanges; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", device gone from exchange " + std::to_string(k));
            Rig rig;
            LoadOtherConfiguration(rig.model);
            const ObservedState before = Snapshot(rig.observed);
            rig.SetMemory(0, memory);
            rig.sim.bus.FailAfter(ProductIds[0], static_cast<int32_t>(k));

            rig.transfer.ReadConfiguration();

            if (k == c.exchanges) {
                EXPECT_TRUE(ShowedOnly(rig.ui, ReadDone));
                break;
            }
            EXPECT_TRUE(ShowedOnly(rig.ui, ReadError1));
            // The tail runs from the closing of the connection to the message without an entry for
            // events between status close and outcome, unlike that of a failed write.
            const std::vector<std::string> end{"close device", "status close", "outcome: failed",
                                               "message"};
            EXPECT_EQ(Tail(rig.ui, end), end);
            // The image is loaded after all bytes have arrived, so a failed read leaves the
            // previous configuration in place and not a mixture.
            EXPECT_TRUE(SameState(before, Snapshot(rig.observed)));
            EXPECT_EQ(rig.vendor.reports.size(), ReadAttemptsWhenCutAt(k, memory));
            // Later cut-off points would mostly repeat the same failure, so the test ends at the
            // first one that goes wrong.
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST(ConfigurationTransfer, WriteCutOffAtEveryExchangeStopsThereAndNeverLeavesTheMarker) {
    // This rig transfers nothing. It supplies the image from which the expected writes are
    // computed once for all runs below.
    Rig reference;
    ASSERT_TRUE(reference.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps)));
    const ConfigImage image = Built(reference.model);
    const std::vector<CommandReport> writes = ExpectedWrite(image);
    ASSERT_EQ(writes.size(), 425u);
    // What the device holds after a complete write, used to work out how far a failing read-back
    // goes.
    ConfigImage written = image;
    written[MarkerAt] = 0x54;
    written[MarkerAt + 1] = 0x58;
    const std::size_t all = ExpectedWriteAndReadBack(image).size();
    // Every write changes its byte, and the marker is set from an earlier write.
    ConfigImage before{};
    // The complement differs from the image in all bits, so a single stored byte is enough to tell
    // a changed device from an untouched one.
    std::transform(image.begin(), image.end(), before.begin(),
                   [](uint8_t b) { return static_cast<uint8_t>(~b); });
    before[MarkerAt] = 0x54;
    before[MarkerAt + 1] = 0x58;
    // The second device already waits for a restart, the first does not. A write cut off must keep
    // both values; a complete one may change the first alone.
    const std::array<bool, 2> restartPending{false, true};
    const Message notVerified{"Error while reading from the Tarvex (1) to verify the write: the "
                              "configuration was written but not verified",
                              MainCaption, MessageIcon::Critical};

    for (std::size_t k = 0; k <= all; ++k) {
        SCOPED_TRACE("device gone from exchange " + std::to_string(k));
        Rig rig;
        rig.polling.RestartPending[0] = restartPending[0];
        rig.polling.RestartPending[1] = restartPending[1];
        ASSERT_TRUE(rig.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps)));
        rig.SetMemory(0, before);
        rig.sim.bus.FailAfter(ProductIds[0], static_cast<int32_t>(k));

        rig.transfer.WriteConfiguration();

        if (k == all) {
            EXPECT_TRUE(ShowedOnly(rig.ui, WriteDone));
            EXPECT_EQ(Pending(rig.polling), (std::array<bool, 2>{true, true}));
            break;
        }
        // The events entry between closing the window and reporting the outcome is part of the
        // expected order for a failed write, whether the writing or the read-back failed.
        const std::vector<std::string> end{"close device", "status close", "events",
                                           "outcome: failed", "message"};
        EXPECT_EQ(Tail(rig.ui, end), end);
        const ConfigImage after = rig.Memory(0);
        ConfigImage expected = before;
        // Replays the writes that got through on a copy of the old memory. Bytes 2 and 3 form the
        // address, 1 * 256 + 254 = 510 for the first one, and byte 4 is the value. From k = 425 on
        // all writes are in, hence the limit.
        for (std::size_t i = 0; i < std::min(k, writes.size()); ++i) {
            expected[writes[i][2] * 256 + writes[i][3]] = writes[i][4];
        }
        EXPECT_EQ(after, expected);
        if (k >= writes.size()) {
            // Written whole, so restarted at the end, but not said to be verified.
            EXPECT_TRUE(ShowedOnly(rig.ui, notVerified));
            EXPECT_EQ(Pending(rig.polling), (std::array<bool, 2>{true, true}));
            // Exchanges after the writes belong to the read-back, so the cut-off position within
            // it is k - 425. It continues to the end of the channel, just as a plain read does.
            EXPECT_EQ(rig.vendor.reports.size(),
                      writes.size() + ReadAttemptsWhenCutAt(k - writes.size(), written));
            if (HasFailure()) {
                break;
            }
            continue;
        }
        EXPECT_TRUE(ShowedOnly(rig.ui, WriteError1));
        EXPECT_EQ(Pending(rig.polling), restartPending);
        // The failed write itself counts as one attempt, and nothing follows it. Unlike a read, a
        // write does not go on to the end of the channel.
        EXPECT_EQ(rig.vendor.reports.size(), k + 1);
        bool changed = false;
        // Looks at the contents alone, without the marker bytes. Changed contents together with a
        // set marker would make a partial configuration look complete; at k = 0 the marker is
        // still there, but nothing has changed.
        for (int address = 0; address < MarkerAt; ++address) {
            changed = changed || after[address] != before[address];
        }
        const bool marker = after[MarkerAt] == 0x54 && after[MarkerAt + 1] == 0x58;
        EXPECT_FALSE(changed && marker);
        if (HasFailure()) {
            break;
        }
    }
}

// A stop comes between two exchanges; the last ones of a pass come after it anyway where
// stopping would cost more than finishing: the marker's two reads, and the marker's two
// writes once every byte of the contents is written. A write stopped in its read-back was
// written whole and is restarted at the end, but is not verified.
TEST(ConfigurationTransfer, AStopAtEveryExchangeEndsTheTransferThereWithoutAMessage) {
    // The device and the model get different seeds, so that a stopped read can be told from one
    // that was loaded and a stopped write from a finished one.
    const ConfigImage memory = DeviceImage(AllThirtyTwoSteps, 1);
    Rig reference;
    ASSERT_TRUE(reference.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps, 2)));
    const std::size_t reads = ExpectedRead(memory).size();
    const std::size_t writes = ExpectedWrite(Built(reference.model)).size();
    const std::size_t writesAndReadBack = ExpectedWriteAndReadBack(Built(reference.model)).size();
    // What a stop must lead to: how the transfer ends and how many exchanges have taken place by
    // then.
    struct Expected {
        TransferEnd end;
        std::size_t exchanges;
    };
    const struct {
        const char* name;
        bool write;
        std::size_t exchanges;
        std::function<Expected(std::size_t)> afterStopAt;
    } cases[] = {
        {"read", false, reads,
         [&](std::size_t k) {
             // With 423 reads, a stop after exchange 420 or earlier ends the read there. After 421
             // all key bytes are in, so the two marker reads follow and the read completes.
             return k <= reads - 3 ? Expected{TransferEnd::Stopped, k}
                                   : Expected{TransferEnd::Completed, reads};
         }},
        {"write", true, writesAndReadBack,
         [&](std::size_t k) {
             // Nothing has been sent yet, so the device keeps its old configuration and its
             // marker, and the write is not called incomplete.
             if (k == 0) {
                 return Expected{TransferEnd::Stopped, 0};
             }
             // With 425 writes this covers 1 to 422. The marker is being cleared or is gone
             // already, and some of the contents are still missing.
             if (k <= writes - 3) {
                 return Expected{TransferEnd::StoppedIncomplete, k};
             }
             if (k <= writesAndReadBack - 3) {
                 // A stop after 423 or 424 comes when the contents are whole, so the marker writes
                 // are carried out and the count is 425. Later stops, up to 845, end the read-back
                 // at k itself.
                 return Expected{TransferEnd::StoppedUnverified, std::max(k, writes)};
             }
             return Expected{TransferEnd::Completed, writesAndReadBack};
         }},
    };
    for (const auto& c : cases) {
        for (std::size_t k = 0; k <= c.exchanges; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", stop after exchange " + std::to_string(k));
            Rig rig;
            rig.SetMemory(0, memory);
            ASSERT_TRUE(rig.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps, 2)));
            const ObservedState before = Snapshot(rig.observed);
            // The hook below runs after an exchange and never reports 0, so a stop before the
            // first exchange has to be requested here.
            if (k == 0) {
                rig.stop.Request(StopCause::Terminate);
            }
            rig.vendor.afterExchange = [&](std::size_t done) {
                if (done == k) {
                    rig.stop.Request(StopCause::Interrupt);
                }
            };

            const TransferEnd end =
                c.write ? rig.transfer.WriteConfiguration() : rig.transfer.ReadConfiguration();

            const Expected expected = c.afterStopAt(k);
            EXPECT_EQ(end, expected.end);
            EXPECT_EQ(rig.vendor.reports.size(), expected.exchanges);
            EXPECT_FALSE(rig.ui.statusWindowOpen);
            // The simulator's own list of open connections, which shows that a stopped transfer
            // closes its connection as well.
            EXPECT_TRUE(rig.sim.openHandles.empty());
            const ConfigImage after = rig.Memory(0);
            const bool marked = after[MarkerAt] == 0x54 && after[MarkerAt + 1] == 0x58;
            const bool stopped = end != TransferEnd::Completed;
            EXPECT_EQ(rig.ui.outcomes.size(), stopped ? 0u : 1u) << "a stop has no outcome";
            EXPECT_EQ(rig.ui.messages.size(), stopped ? 0u : 1u);
            if (c.write) {
                // Only a device written whole is marked, and restarted at the end.
                const bool whole = end == TransferEnd::StoppedUnverified || !stopped;
                // Stopped means that the write had not begun, so the marker found is the old one.
                // After an incomplete stop there must be none, as the contents are neither the old
                // nor the new configuration.
                EXPECT_EQ(marked, whole || end == TransferEnd::Stopped);
                EXPECT_EQ(Pending(rig.polling), (std::array<bool, 2>{whole, false}));
            } else {
                EXPECT_TRUE(marked);
                // Completed reads do change the model, so the comparison with the state before
                // applies to stopped ones.
                EXPECT_TRUE(!stopped || SameState(before, Snapshot(rig.observed)));
                EXPECT_EQ(after, memory);
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

// A device that answers wrong now and then, each way it can: a read or write is done only
// with the device's bytes, a failed read leaves the model as it was, and a device never holds
// the marker over anything but the configuration written.
TEST(ConfigurationTransfer, WrongAnswersNeverPassForTheDevicesBytes) {
    using enum sim::FaultKind;
    // A valid configuration with its marker set. It is the expected result of the reads and the
    // old content of the device for the writes.
    const ConfigImage memory = DeviceImage(AllThirtyTwoSteps, 3);
    for (const sim::FaultKind kind :
         {WrongAddress, WrongCommand, Stale, Short, Unstored, Timeout}) {
        // The first exchange, every 37th, only late in the read-back, and never.
        for (const int32_t every : {1, 37, 700, 5000}) {
            SCOPED_TRACE(testing::Message()
                         << "fault " << static_cast<int>(kind) << " every " << every);
            {
                Rig rig;
                LoadOtherConfiguration(rig.model);
                const ObservedState before = Snapshot(rig.observed);
                rig.SetMemory(0, memory);
                // The same number is given for the first fault and for the distance to the next,
                // so 37 affects exchanges 37, 74 and so on, while 5000 lies beyond the longest
                // transfer.
                ASSERT_EQ(rig.sim.bus.SetFault(ProductIds[0], static_cast<int>(kind), every, every),
                          0);
                const TransferEnd end = rig.transfer.ReadConfiguration();
                // Only a write can be left unstored.
                const bool hit = every <= 423 && kind != Unstored;
                EXPECT_EQ(end, hit ? TransferEnd::Failed : TransferEnd::Completed);
                ObservedModel expected;
                ASSERT_TRUE(expected.Model.LoadConfigImage(memory));
                EXPECT_TRUE(SameState(hit ? before : Snapshot(expected), Snapshot(rig.observed)));
            }
            {
                Rig rig;
                ASSERT_TRUE(rig.model.LoadConfigImage(DeviceImage(AllThirtyTwoSteps)));
                // The model's image with the marker added, since a completed write leaves both on
                // the device.
                ConfigImage written = Built(rig.model);
                written[MarkerAt] = 0x54;
                written[MarkerAt + 1] = 0x58;
                rig.SetMemory(0, memory);
                ASSERT_EQ(rig.sim.bus.SetFault(ProductIds[0], static_cast<int>(kind), every, every),
                          0);
                const TransferEnd end = rig.transfer.WriteConfiguration();
                // An unstored write can only be one of the write's, the read-back's reads
                // come after them.
                const bool hit = every <= (kind == Unstored ? 425 : 848);
                EXPECT_EQ(end, hit ? TransferEnd::Failed : TransferEnd::Completed);
                const ConfigImage after = rig.Memory(0);
                // A marked device holds one configuration whole: the one written, or, where no
                // write was stored, the one it held.
                const auto holds = [&](const ConfigImage& configuration) {
                    // Compares the transferred addresses and no others, because the spare bytes
                    // keep their old values after a complete write. Both configurations use 32
                    // steps in every channel, so the same addresses serve for either of them.
                    for (const int32_t address : TransferredBytesOf(written).InOrder()) {
                        if (after[address] != configuration[address]) {
                            return false;
                        }
                    }
                    return true;
                };
                if (after[MarkerAt] == 0x54 && after[MarkerAt + 1] == 0x58) {
                    // The old configuration is allowed for the case that no write is stored at
                    // all. The marker then was never cleared on the device, and it still describes
                    // contents that are whole, although the transfer itself fails.
                    EXPECT_TRUE(holds(written) || holds(memory));
                }
                // Completed is allowed only with the new configuration on the device. A failed
                // write makes no such promise, so the condition leaves it out.
                EXPECT_TRUE(end != TransferEnd::Completed || holds(written));
                EXPECT_EQ(rig.ui.messages.size(), 1u);
            }
        }
    }
}

} // namespace
} // namespace tarvex
