/*
 * Runs tarvexctl's commands inside the test process, against a simulated device bus, real files in
 * a temporary folder and string streams, and checks exit status, messages, files and device
 * memory. A test arranges the bus and the files, then hands a command to a fixture helper, which
 * builds a tool, runs it and leaves its output in the streams. The simulated vendor, the locks and
 * the stop request are shared by the runs of one test, so what one run does to the device is seen
 * by the next. The monitor tests steer the device from inside the tool's own polling callback.
 */
#include "cli/command_line.h"
#include "cli/describe.h"
#include "cli/tarvexctl.h"
#include "configurations.h"
#include "fakes/sim_vendor.h"
#include "files/file_support.h"
#include "model/config_image_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace tarvex::cli {
namespace {

using fakes::SimVendor;
namespace layout = image_layout;

// The simulated bus and the set of denied devices go by product id, the tool by index: index 0 is
// FirstProduct and is printed as Tarvex (1), index 1 is SecondProduct and is printed as Tarvex
// (2).
constexpr int32_t FirstProduct = 0x6148;
constexpr int32_t SecondProduct = 0x6149;

// The edit changes nothing, so the settings stay as ImageOf starts them. A fresh simulated device
// reads back as the same image, which several tests lean on.
ConfigImage DefaultImage() {
    return ImageOf([](modSettings&) {});
}

// A device whose memory cell at one address keeps a different value than it was sent: bit 0
// of it never sets. It answers the write as sent.
class StuckCellVendor final : public VendorApi {
public:
    // Holds only a reference, so the simulator must outlive this object. The address counts from
    // the start of device memory, not within a channel.
    StuckCellVendor(SimVendor& sim, int32_t address) : sim_(sim), address_(address) {}

    int32_t OpenHidDevice(int32_t productId, int32_t reportLength, int32_t answerLength,
                          int32_t* handle) override {
        return sim_.OpenHidDevice(productId, reportLength, answerLength, handle);
    }
    int32_t CloseHidDevice(int32_t* handle) override { return sim_.CloseHidDevice(handle); }
    int32_t WriteHidDevice(int32_t* handle, uint8_t* report, uint8_t* answer) override {
        // The change is made in a copy, so the caller's report keeps the value it meant to send.
        // Six bytes are copied whatever the command, so each report must be at least that long.
        std::array<uint8_t, 6> sent;
        std::copy(report, report + sent.size(), sent.begin());
        // Byte 1 is the command, bytes 2 and 3 the address with the high byte first, byte 4 the
        // value. Address 147 arrives as 0 and 147: 0 * 256 + 147.
        const bool stuck = sent[1] == WriteByteCommand && sent[2] * 256 + sent[3] == address_;
        if (stuck) {
            // Clears bit 0 alone: 0x01 is stored as 0x00, while 0x02 would be stored as sent and
            // show no fault.
            sent[4] &= 0xFE;
        }
        const int32_t result = sim_.WriteHidDevice(handle, sent.data(), answer);
        if (stuck) {
            // Puts the value as sent back into the answer. A check of the answer against the
            // report then finds nothing, and only reading the cell again can reveal the
            // difference.
            answer[4] = report[4];
        }
        return result;
    }
    int32_t RestartHidDevice(const char* fragment) override {
        return sim_.RestartHidDevice(fragment);
    }

private:
    SimVendor& sim_;
    int32_t address_;
};

class ToolTest : public testing::Test {
protected:
    // The locks are given just a path here; the directory is made in the body, before a test can
    // acquire a lock in it.
    ToolTest() : vendor(sim::Options{}), locks(folder.Path() / "locks") {
        std::filesystem::create_directory(folder.Path() / "locks");
    }

    // One command, in a tool of its own as each run of tarvexctl is.
    template <typename Command> int Run(Command command, VendorApi* library = nullptr) {
        // Both streams are emptied first, so after the call they hold this run's output alone, and
        // a test that compares two runs must copy the first output. The tool is gone when the call
        // returns, as a process would be, while vendor, locks and stop carry over to the next run.
        out.str("");
        err.str("");
        Tarvexctl tool(library != nullptr ? *library : vendor, locks, disk, out, err, progressBar,
                       stop);
        return command(tool);
    }

    ConfigImage Memory(int32_t productId = FirstProduct) {
        ConfigImage memory{};
        // Goes straight to the bus, past the tool and its locks, so it shows what the cells hold
        // and not what a command reports of them.
        vendor.bus.ReadMemory(productId, memory.data());
        return memory;
    }

    std::string File(std::string_view name) {
        // Hands the name's bytes on unchanged as UTF-8, the string type that folder.File takes.
        // The result is also the path the tests expect to find in messages.
        return folder.File(std::u8string(name.begin(), name.end()));
    }

    // Members are built in this order and destroyed in reverse: the locks take their path from
    // folder, so folder has to stand before them.
    TempFolder folder;
    SimVendor vendor;
    DeviceLocks locks;
    DiskFileSystem disk;
    std::ostringstream out;
    std::ostringstream err;
    StopRequest stop;
    // Reads and writes draw their progress bar on err, as on a terminal.
    bool progressBar = false;
};

// The figures of the progress bar's frames on err ("Reading [###.....]  31%"), in the order
// they were drawn; each frame's bar is checked against its figure.
std::vector<int> BarFigures(const std::string& err, const std::string& verb) {
    // Frames are told apart by the carriage returns between them. Frames of another verb, and the
    // blanks that clear the bar, do not begin with this verb and are passed over, so the output of
    // one write can be asked for Writing and then for Verifying.
    std::vector<int> figures;
    for (std::size_t start = 0; start < err.size();) {
        // After the last carriage return find gives npos; the minimum turns that into the end of
        // the text, and start then lands past it, which ends the loop.
        const std::size_t end = std::min(err.find('\r', start), err.size());
        const std::string frame = err.substr(start, end - start);
        start = end + 1;
        if (!frame.starts_with(verb + " [")) {
            continue;
        }
        // A frame ends in a figure three characters wide and a percent sign. From " 31%" the three
        // taken are " 31", and stoi skips the blank.
        const int figure = std::stoi(frame.substr(frame.size() - 4, 3));
        // The bar has 40 cells and the filled part is rounded down: at 31 it is 31 * 40 / 100 = 12
        // marks and 28 dots.
        const std::string bar(verb + " [" + std::string(figure * 40 / 100, '#') +
                              std::string(40 - figure * 40 / 100, '.') + "] ");
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns a vector.
        EXPECT_EQ(frame.substr(0, bar.size()), bar) << frame;
        EXPECT_EQ(frame.back(), '%') << frame;
        figures.push_back(figure);
    }
    return figures;
}

// The bar follows a whole transfer, not only its last frame: from 0 to 100 through many
// figures, each drawn once, then cleared. Six 32-step channels: 425 exchanges a write.
TEST_F(ToolTest, TheProgressBarMovesThroughARealWriteAndRead) {
    WriteBytes(File("full.tvx"), BytesOf(ImageOf(RunOfKeys(0))));
    progressBar = true;
    // The order matters: the write puts the full configuration on the device, and the read after
    // it fetches the same one into back.tvx for the comparison at the end. A write with
    // verification draws two bars, one for each verb.
    const struct {
        std::vector<const char*> verbs;
        std::function<int(Tarvexctl&)> command;
    } cases[] = {
        {{"Writing", "Verifying"},
         [&](Tarvexctl& t) { return t.Write(std::nullopt, File("full.tvx"), true); }},
        {{"Reading"}, [&](Tarvexctl& t) { return t.Read(std::nullopt, File("back.tvx")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verbs.front());
        ASSERT_EQ(Run(c.command), Success) << err.str();
        for (const char* verb : c.verbs) {
            const std::vector<int> figures = BarFigures(err.str(), verb);
            ASSERT_GE(figures.size(), 50u) << err.str();
            EXPECT_EQ(figures.front(), 0);
            EXPECT_EQ(figures.back(), 100);
            // With greater_equal, adjacent_find stops at the first pair that does not rise, be it
            // 31, 30 or 31, 31. Reaching the end therefore proves both the order and that no
            // figure was drawn twice.
            EXPECT_EQ(std::adjacent_find(figures.begin(), figures.end(), std::greater_equal<>()),
                      figures.end())
                << verb << ": each figure above the one before";
        }
        // Cleared: blanks over the bar, and back to the line's start.
        std::string cleared(59, ' ');
        // Between the two carriage returns stand 57 blanks, the length of the longest frame:
        // "Verifying [" is 11, the cells 40, "] " 2 and "100%" 4. A new verb longer than that
        // would need more.
        cleared.front() = '\r';
        cleared.back() = '\r';
        EXPECT_TRUE(err.str().ends_with(cleared));
    }
    EXPECT_EQ(ReadBytes(File("back.tvx")), BytesOf(ImageOf(RunOfKeys(0))));
}

TEST_F(ToolTest, ReadOfAFreshDeviceGivesTheDefaultImage) {
    EXPECT_EQ(Run([&](Tarvexctl& t) { return t.Read(std::nullopt, File("read.tvx")); }), Success);
    EXPECT_EQ(ReadBytes(File("read.tvx")), BytesOf(DefaultImage()));
    // The progress bar is off unless a test turns it on, so a read that succeeds leaves standard
    // error empty.
    EXPECT_EQ(err.str(), "");
    // Taken into use for the read and handed back after it.
    EXPECT_EQ(vendor.bus.ClaimByte(FirstProduct), 1);
    // Reading must not restart the device; the write test below expects exactly one restart for
    // each write.
    EXPECT_EQ(vendor.bus.RestartCount(FirstProduct), 0);
}

TEST_F(ToolTest, ReadFindsTheFirstPresentDevice) {
    vendor.bus.SetPresent(FirstProduct, 0);
    vendor.bus.SetPresent(SecondProduct, 1);
    // The delay of 7 is only in the second device's memory, so finding it in the file proves which
    // device was read.
    ConfigImage second = ImageOf([](modSettings& s) { s.PowerOnDelay = 7; });
    // Both marker bytes are set by hand because memory is filled here without a write by the tool.
    // A first marker byte of 0 is taken for an interrupted write, and the status would then not be
    // Success.
    second[layout::MarkerAt] = layout::MarkerFirst;
    second[layout::MarkerAt + 1] = layout::MarkerSecond;
    vendor.bus.WriteMemory(SecondProduct, second.data());
    EXPECT_EQ(Run([&](Tarvexctl& t) { return t.Read(std::nullopt, File("second.tvx")); }), Success);
    EXPECT_EQ(ReadBytes(File("second.tvx"))[layout::PowerOnDelayAt], 7);
}

// A script that checks the status does not take an incomplete configuration for a good one;
// what was read is still kept and shown.
TEST_F(ToolTest, ADeviceCutOffInAWriteIsReadShownAndComparedWithAStatusOfItsOwn) {
    ConfigImage memory = Memory();
    // Clearing the first marker byte alone is enough to make the configuration count as
    // incomplete; the values around it remain valid, so the file can still be written and its
    // delay of 9 checked.
    memory[layout::MarkerAt] = 0;
    memory[layout::PowerOnDelayAt] = 9;
    vendor.bus.WriteMemory(FirstProduct, memory.data());
    WriteBytes(File("same.tvx"), BytesOf(ImageOf([](modSettings& s) { s.PowerOnDelay = 9; })));
    WriteBytes(File("other.tvx"), BytesOf(ImageOf([](modSettings& s) { s.PowerOnDelay = 3; })));
    // A Source holds either a file or a device index. Here the file is left out and index 0 is the
    // first device; the file sources below leave the device out instead.
    const Source device{std::nullopt, 0};
    const struct {
        const char* name;
        std::function<int(Tarvexctl&)> command;
    } cases[] = {
        {"read", [&](Tarvexctl& t) { return t.Read(std::nullopt, File("cut.tvx")); }},
        {"show", [&](Tarvexctl& t) { return t.Show(device, false); }},
        {"diff",
         [&](Tarvexctl& t) {
             return t.Diff(device, Source{File("same.tvx"), {}});
         }},
        {"diff, differing",
         [&](Tarvexctl& t) {
             return t.Diff(Source{File("other.tvx"), {}}, device);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The incomplete status outranks the usual ones: the two diffs would otherwise end as
        // Success for same.tvx and Different for other.tvx. The device stands once on the left and
        // once on the right, so neither side may lose the warning.
        EXPECT_EQ(Run(c.command), IncompleteConfiguration);
        EXPECT_NE(err.str().find("tarvexctl: warning: The Tarvex (1) holds an incomplete "
                                 "configuration: a write to it was interrupted. Write a"),
                  std::string::npos)
            << err.str();
    }
    EXPECT_EQ(ReadBytes(File("cut.tvx"))[layout::PowerOnDelayAt], 9);
}

// Each crafted image lands at the device's addresses byte for byte, the marker set last,
// and the device is restarted with it.
TEST_F(ToolTest, WriteLandsEveryImageByteForByte) {
    for (const NamedConfiguration& configuration : EdgeConfigurations()) {
        SCOPED_TRACE(configuration.name);
        // Key pairs the image does not transfer are 0 in it; the device starts with them 0.
        vendor.bus.WriteMemory(FirstProduct, ConfigImage{}.data());
        const ConfigImage image = ImageOf(configuration.edit);
        WriteBytes(File("crafted.tvx"), BytesOf(image));
        // The counter runs on through the loop, so each round compares with the count taken just
        // before its write.
        const int32_t restarts = vendor.bus.RestartCount(FirstProduct);
        ASSERT_EQ(
            Run([&](Tarvexctl& t) { return t.Write(std::nullopt, File("crafted.tvx"), true); }),
            Success)
            << err.str();
        // The marker is expected whatever the image has in those two bytes, since the write itself
        // puts it there. All other bytes of memory must equal the image, which also shows that
        // nothing was written outside the fields meant.
        ConfigImage expected = image;
        expected[layout::MarkerAt] = layout::MarkerFirst;
        expected[layout::MarkerAt + 1] = layout::MarkerSecond;
        EXPECT_EQ(Memory(), expected);
        EXPECT_EQ(vendor.bus.RestartCount(FirstProduct), restarts + 1);
    }
}

TEST_F(ToolTest, VerifyNamesTheFirstFieldThatReadsBackDifferently) {
    // Channels lie 80 bytes apart, so adding 80 to channel 1's hysteresis address gives channel
    // 2's: 67 + 80 = 147, the address in the message. The default value there is 0x01, whose bit 0
    // the stuck cell loses, hence 0x00 read back.
    StuckCellVendor stuck(vendor, 80 + layout::HysteresisAt);
    WriteBytes(File("medium.tvx"), BytesOf(DefaultImage()));
    EXPECT_EQ(
        Run([&](Tarvexctl& t) { return t.Write(std::nullopt, File("medium.tvx"), true); }, &stuck),
        DeviceError);
    EXPECT_EQ(err.str(), "tarvexctl: Error while writing to the Tarvex (1): Channel 2 Hysteresis "
                         "(address 147) reads back 0x00, written 0x01\n");
    // Without the read-back the fault goes unseen.
    EXPECT_EQ(
        Run([&](Tarvexctl& t) { return t.Write(std::nullopt, File("medium.tvx"), false); }, &stuck),
        Success);
}

TEST_F(ToolTest, DeviceErrorsSayWhichAndLeaveNoFile) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
    };
    // A second set of locks on the same directory stands in for another running program. It must
    // be a separate object, as the tool under test uses the fixture's own.
    DeviceLocks otherProgram(folder.Path() / "locks");
    const Case cases[] = {
        {"absent", [&] { vendor.bus.SetPresent(FirstProduct, 0); },
         "tarvexctl: The Tarvex (1) was not found\n"},
        {"held by another program", [&] { otherProgram.Acquire(0); },
         "tarvexctl: The Tarvex (1) is in use by another Tarvex program\n"},
        {"no access",
         [&] {
             // A device the user may not open is both absent from the bus and in the denied set.
             // The denial has to win over the plain "was not found".
             vendor.bus.SetPresent(FirstProduct, 0);
             vendor.accessDenied.insert(FirstProduct);
         },
         "tarvexctl: The Tarvex (1) is plugged in but this user may not open it: install the "
         "udev rule 70-tarvex.rules, then unplug and replug the Tarvex\n"},
        {"no access away from the seat",
         [&] {
             vendor.bus.SetPresent(FirstProduct, 0);
             vendor.accessDenied.insert(FirstProduct);
             // The denial value picks the advice: this one speaks of the seat, and the plain one
             // of installing the udev rule.
             vendor.denial = vendor::DeniedAwayFromSeat;
         },
         "tarvexctl: The Tarvex (1) is plugged in but this user may not open it: the udev rule "
         "gives it only to a user logged in at this computer's seat, not over ssh or through su "
         "or cron\n"},
        {"a library that cannot start", [&] { vendor.notStarted = true; },
         "tarvexctl: The device library could not start, so no Tarvex can be found: a system "
         "function it needs is missing or failed (result -12)\n"},
        {"lost in the read", [&] { vendor.bus.FailAfter(FirstProduct, 20); },
         "tarvexctl: Error while reading from the Tarvex (1)\n"},
        {"invalid configuration",
         [&] {
             ConfigImage memory = Memory();
             // 31 is outside the range of the delay. In device memory that is a DeviceError, while
             // the same value in a file is a FileError, as BadFilesAreFileErrors shows.
             memory[layout::PowerOnDelayAt] = 31;
             vendor.bus.WriteMemory(FirstProduct, memory.data());
         },
         "tarvexctl: Invalid configuration\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round first returns the bus, the denied set, the library state and the other
        // program's lock to a working device, and only then arranges its one fault. A case that
        // touches further state needs a line here, or it leaks into the cases after it. The -1
        // lifts the failure set by an earlier round.
        vendor.bus.SetPresent(FirstProduct, 1);
        vendor.bus.FailAfter(FirstProduct, -1);
        vendor.bus.WriteMemory(FirstProduct, DefaultImage().data());
        vendor.accessDenied.clear();
        vendor.denial = vendor::Denied;
        vendor.notStarted = false;
        otherProgram.ReleaseAll();
        c.arrange();
        // The device is named by index, not left to be searched for, so each message can speak of
        // Tarvex (1) even when it is absent.
        EXPECT_EQ(Run([&](Tarvexctl& t) { return t.Read(0, File("none.tvx")); }), DeviceError);
        EXPECT_EQ(err.str(), c.message);
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "none.tvx"));
    }
}

// Without a safe place for the locks no command touches a device, and every one says why.
TEST_F(ToolTest, WithoutASafeLockFolderNoDeviceIsOpened) {
    // The directory itself exists and could hold locks; it is the reason given with it that makes
    // the tool refuse, and the message repeats that reason word for word.
    DeviceLocks unsafe(
        LockFolder{folder.Path() / "locks", "/tmp/tarvex-1000 belongs to another user"});
    // Run always uses the fixture's usable locks, so this test builds its tools itself with the
    // refusing ones.
    const auto run = [&](const std::function<int(Tarvexctl&)>& command) {
        out.str("");
        err.str("");
        Tarvexctl tool(vendor, unsafe, disk, out, err, false, stop);
        return command(tool);
    };
    const std::string refusal = "tarvexctl: No Tarvex is opened without its device lock: "
                                "/tmp/tarvex-1000 belongs to another user\n";
    WriteBytes(File("image.tvx"), BytesOf(DefaultImage()));
    // Taken before the commands and compared after them: an equal count shows that the refusal
    // came before any exchange with the device.
    const int32_t exchanges = vendor.bus.ExchangeCount(FirstProduct);

    EXPECT_EQ(run([&](Tarvexctl& t) { return t.Read(std::nullopt, File("none.tvx")); }),
              DeviceError);
    EXPECT_EQ(err.str(), refusal);
    EXPECT_EQ(run([&](Tarvexctl& t) { return t.Write(0, File("image.tvx"), true); }), DeviceError);
    EXPECT_EQ(err.str(), refusal);
    // Listing succeeds even so, because the refusal is what it has to report. Device 2 is not
    // plugged in, yet it is not called absent: without the lock the tool does not look.
    EXPECT_EQ(run([&](Tarvexctl& t) { return t.List(); }), Success);
    EXPECT_EQ(out.str(), "device 1  0x6148  not opened without its lock (/tmp/tarvex-1000 "
                         "belongs to another user)\n"
                         "device 2  0x6149  not opened without its lock (/tmp/tarvex-1000 "
                         "belongs to another user)\n");
    EXPECT_EQ(vendor.bus.ExchangeCount(FirstProduct), exchanges);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "none.tvx"));
}

TEST_F(ToolTest, WriteCutOffIsADeviceError) {
    WriteBytes(File("image.tvx"), BytesOf(DefaultImage()));
    // Thirty exchanges let the write begin but not finish; a default image needs more.
    vendor.bus.FailAfter(FirstProduct, 30);
    EXPECT_EQ(Run([&](Tarvexctl& t) { return t.Write(std::nullopt, File("image.tvx"), true); }),
              DeviceError);
    EXPECT_EQ(err.str(), "tarvexctl: Error while writing to the Tarvex (1)\n");
    // The fresh device started with its marker set, so a 0 here means the write cleared the marker
    // before sending values. That order is what lets a later read recognise the interruption.
    EXPECT_EQ(Memory()[layout::MarkerAt], 0);
}

// A file that is no configuration stops the command before it reaches the device.
TEST_F(ToolTest, BadFilesAreFileErrors) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // This image has the right length and a single bad value, so it passes the length check and
    // reaches the range check.
    Bytes delay = BytesOf(DefaultImage());
    delay[layout::PowerOnDelayAt] = 31;
    const Case cases[] = {
        {"511 bytes", Bytes(511, 0),
         ": Invalid configuration file: 511 bytes long, where a configuration is 512\n"},
        {"513 bytes", Bytes(513, 0),
         ": Invalid configuration file: 513 bytes long, where a configuration is 512\n"},
        {"empty", Bytes{},
         ": Invalid configuration file: 0 bytes long, where a configuration is 512\n"},
        {"delay 31", delay, ": Invalid configuration file: a value is out of its range\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name is used again in each round, so the file is replaced and the message
        // differs only in its ending.
        WriteBytes(File("bad.tvx"), c.bytes);
        EXPECT_EQ(Run([&](Tarvexctl& t) { return t.Write(std::nullopt, File("bad.tvx"), true); }),
                  FileError);
        EXPECT_EQ(err.str(), "tarvexctl: " + File("bad.tvx") + c.message);
        // Show must refuse the same file as write does, although it involves no device.
        EXPECT_EQ(Run([&](Tarvexctl& t) {
                      return t.Show(Source{File("bad.tvx"), {}}, false);
                  }),
                  FileError);
    }
    EXPECT_EQ(Run([&](Tarvexctl& t) {
                  return t.Show(Source{File("missing.tvx"), {}}, true);
              }),
              FileError);
    EXPECT_EQ(err.str(), "tarvexctl: " + File("missing.tvx") +
                             ": Error opening the file: No such file or directory\n");
    // Even with JSON asked for, a failing show prints nothing on standard output, so a script
    // never receives half a document.
    EXPECT_EQ(out.str(), "");
    // The vendor is new for each test, so the count starts at 0 and one exchange by any of the
    // runs above would show.
    EXPECT_EQ(vendor.bus.ExchangeCount(FirstProduct), 0);
}

// Checked before the device is read, so that a read is never lost to its file.
TEST_F(ToolTest, ReadIntoAFileThatCannotBeWrittenFailsBeforeReading) {
    // A directory stands where the file should go. The second case names a directory that does not
    // exist, so the two fail with different system errors.
    std::filesystem::create_directory(folder.Path() / "folder");
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"folder", ": Error saving file: Is a directory\n"},
        {"missing/read.tvx", ": Error saving file: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Run([&](Tarvexctl& t) { return t.Read(std::nullopt, File(c.file)); }), FileError);
        EXPECT_EQ(err.str(), "tarvexctl: " + File(c.file) + c.message);
        // The device is present and readable here, so a count of 0 can only come from the path
        // being checked first.
        EXPECT_EQ(vendor.bus.ExchangeCount(FirstProduct), 0);
    }
}

// The check before the read leaves an existing file, and its folder, as they were.
TEST_F(ToolTest, AReadThatFailsKeepsTheFileItWasToReplace) {
    const Bytes before = BytesOf(ImageOf([](modSettings& s) { s.PowerOnDelay = 9; }));
    WriteBytes(File("kept.tvx"), before);
    // The names are noted before the run, so that a temporary file left behind by the check would
    // show as an extra one.
    const std::set<std::string> names = folder.Names();
    // The path is good and the device is gone: the command gets past the file check and fails
    // afterwards, when a check that had truncated the file would already have lost its contents.
    vendor.bus.SetPresent(FirstProduct, 0);
    EXPECT_EQ(Run([&](Tarvexctl& t) { return t.Read(0, File("kept.tvx")); }), DeviceError);
    EXPECT_EQ(ReadBytes(File("kept.tvx")), before);
    EXPECT_EQ(folder.Names(), names);
}

TEST_F(ToolTest, ImportWritesNothingUnlessAllIsValid) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"not JSON", "{\"version\": ", ": not JSON: parse error at line 1, column "},
        {"wrong type", "[1, 2]", ": (document): an array is not allowed"},
        {"empty", "", ": not JSON: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(File("in.json"), Bytes(c.text.begin(), c.text.end()));
        EXPECT_EQ(Run([&](Tarvexctl& t) { return t.Import(File("in.json"), File("out.tvx")); }),
                  FileError);
        // Position 0 means the message begins with the expected text. The rest is left open
        // because the parser's own wording and column follow it.
        EXPECT_EQ(err.str().find("tarvexctl: " + File("in.json") + c.message), 0u) << err.str();
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.tvx"));
    }
}

TEST_F(ToolTest, ImportKeepsAnExistingFileOnErrors) {
    // 512 zero bytes are easily told from anything an import would write, and the length is that
    // of a real configuration.
    const Bytes old(512, 0);
    WriteBytes(File("out.tvx"), old);
    // An empty array is well-formed JSON of the wrong type, so the import gets through parsing and
    // fails on the content.
    WriteBytes(File("in.json"), Bytes{'[', ']'});
    EXPECT_EQ(Run([&](Tarvexctl& t) { return t.Import(File("in.json"), File("out.tvx")); }),
              FileError);
    EXPECT_EQ(ReadBytes(File("out.tvx")), old);
    // The whole folder is listed, so a leftover temporary file would fail the test; "locks" is the
    // directory the fixture makes.
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"in.json", "locks", "out.tvx"}));
}

TEST_F(ToolTest, ShowJsonThenImportGivesTheFileBack) {
    for (const NamedConfiguration& configuration : EdgeConfigurations()) {
        SCOPED_TRACE(configuration.name);
        const Bytes image = BytesOf(ImageOf(configuration.edit));
        WriteBytes(File("image.tvx"), image);
        ASSERT_EQ(Run([&](Tarvexctl& t) {
                      return t.Show(Source{File("image.tvx"), {}}, true);
                  }),
                  Success);
        // The output is copied at once, as the import below empties the stream when it runs.
        const std::string document = out.str();
        WriteBytes(File("image.json"), Bytes(document.begin(), document.end()));
        ASSERT_EQ(Run([&](Tarvexctl& t) { return t.Import(File("image.json"), File("back.tvx")); }),
                  Success)
            << err.str();
        // Equality of all 512 bytes is asked for: a field that the JSON left out or rounded would
        // come back different.
        EXPECT_EQ(ReadBytes(File("back.tvx")), image);
    }
}

TEST_F(ToolTest, ShowOfADeviceIsShowOfItsFile) {
    ASSERT_EQ(Run([&](Tarvexctl& t) { return t.Read(std::nullopt, File("device.tvx")); }), Success);
    ASSERT_EQ(Run([&](Tarvexctl& t) {
                  return t.Show(Source{File("device.tvx"), {}}, false);
              }),
              Success);
    // Kept in a copy before the second show clears the stream. The text names neither the file nor
    // the device, or the two could not be equal.
    const std::string ofFile = out.str();
    ASSERT_EQ(Run([&](Tarvexctl& t) { return t.Show(Source{{}, 0}, false); }), Success);
    EXPECT_EQ(out.str(), ofFile);
}

TEST_F(ToolTest, DiffPrintsTheDifferingFieldsInShowsWords) {
    WriteBytes(File("a.tvx"), BytesOf(DefaultImage()));
    WriteBytes(File("b.tvx"), BytesOf(ImageOf([](modSettings& s) {
                   s.PowerOnDelay = 3;
                   // Step 2 is index 1. Key code 4 is A and operator bit 0 is Ctrl, which together
                   // print as Ctrl+A.
                   s.Channels[0].Keys[1] = 4;
                   s.Channels[0].KeyOperators[1] = 1;
                   // The field holds one less than the number of steps: 1 stands for 2, so steps 3
                   // to 8 of channel 6 cease to exist and are listed as (none).
                   s.Channels[5].Steps = 1;
                   // Index 2 is channel 3. With joystick output the keyboard settings no longer
                   // apply, so each of them is printed as going to (none), although only this one
                   // field was changed.
                   s.Channels[2].OutputMode = 1;
               })));
    EXPECT_EQ(Run([&](Tarvexctl& t) {
                  return t.Diff(Source{File("a.tvx"), {}}, Source{File("a.tvx"), {}});
              }),
              Success);
    EXPECT_EQ(out.str(), "");
    // A default file against a fresh device is no difference, so what the device keeps beside the
    // settings must not be reported.
    EXPECT_EQ(Run([&](Tarvexctl& t) {
                  return t.Diff(Source{File("a.tvx"), {}}, Source{{}, 0});
              }),
              Success);
    EXPECT_EQ(Run([&](Tarvexctl& t) {
                  return t.Diff(Source{File("a.tvx"), {}}, Source{File("b.tvx"), {}});
              }),
              Different);
    EXPECT_EQ(out.str(), "Power-on delay: Disabled -> 3 sec\n"
                         "Channel 1 Step 2: Not Used -> Ctrl+A\n"
                         "Channel 3 Outputs: Keyboard -> Joystick\n"
                         "Channel 3 Steps: 8 -> (none)\n"
                         "Channel 3 Step 1: Not Used -> (none)\n"
                         "Channel 3 Step 2: Not Used -> (none)\n"
                         "Channel 3 Step 3: Not Used -> (none)\n"
                         "Channel 3 Step 4: Not Used -> (none)\n"
                         "Channel 3 Step 5: Not Used -> (none)\n"
                         "Channel 3 Step 6: Not Used -> (none)\n"
                         "Channel 3 Step 7: Not Used -> (none)\n"
                         "Channel 3 Step 8: Not Used -> (none)\n"
                         "Channel 3 Hysteresis: Medium -> (none)\n"
                         "Channel 3 Preload: On -> (none)\n"
                         "Channel 3 Key repeat: Off -> (none)\n"
                         "Channel 3 Periodic keystrokes: Disabled -> (none)\n"
                         "Channel 6 Steps: 8 -> 2\n"
                         "Channel 6 Step 3: Not Used -> (none)\n"
                         "Channel 6 Step 4: Not Used -> (none)\n"
                         "Channel 6 Step 5: Not Used -> (none)\n"
                         "Channel 6 Step 6: Not Used -> (none)\n"
                         "Channel 6 Step 7: Not Used -> (none)\n"
                         "Channel 6 Step 8: Not Used -> (none)\n");
    // A file that cannot be read is a FileError and not Different, so a script can tell a failed
    // comparison from an unequal one.
    EXPECT_EQ(Run([&](Tarvexctl& t) {
                  return t.Diff(Source{File("b.tvx"), {}}, Source{File("missing"), {}});
              }),
              FileError);
}

TEST_F(ToolTest, ListSaysWhatBecameOfEachDevice) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* listing;
    };
    // Plays the other program again: index 0 taken here makes the first device "in use", while the
    // second is still looked at on its own.
    DeviceLocks otherProgram(folder.Path() / "locks");
    const Case cases[] = {
        {"first present", [] {}, "device 1  0x6148  present\ndevice 2  0x6149  absent\n"},
        {"both, one held",
         [&] {
             vendor.bus.SetPresent(SecondProduct, 1);
             otherProgram.Acquire(0);
         },
         "device 1  0x6148  in use\ndevice 2  0x6149  present\n"},
        {"no access",
         [&] {
             vendor.bus.SetPresent(FirstProduct, 0);
             vendor.accessDenied.insert(SecondProduct);
         },
         "device 1  0x6148  absent\ndevice 2  0x6149  no access (install the udev rule "
         "70-tarvex.rules, then unplug and replug the Tarvex)\n"},
        {"a library that cannot start", [&] { vendor.notStarted = true; },
         "device 1  0x6148  unknown (The device library could not start, so no Tarvex can be "
         "found: a system function it needs is missing or failed (result -12))\n"
         "device 2  0x6149  unknown (The device library could not start, so no Tarvex can be "
         "found: a system function it needs is missing or failed (result -12))\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The starting point of each round is the first device present, the second absent and
        // nothing denied or locked; each case changes only what its listing shows.
        vendor.bus.SetPresent(FirstProduct, 1);
        vendor.bus.SetPresent(SecondProduct, 0);
        vendor.accessDenied.clear();
        vendor.notStarted = false;
        otherProgram.ReleaseAll();
        c.arrange();
        // The status is Success in every case, including a library that did not start: what is
        // wrong with a device is part of the listing, not a failure of the command.
        EXPECT_EQ(Run([](Tarvexctl& t) { return t.List(); }), Success);
        EXPECT_EQ(out.str(), c.listing);
    }
}

// The disk, where one file may not be read by the user, as the system refuses it.
class LockedFileSystem final : public DiskFileSystem {
public:
    // Compared as plain text with the path the tool opens, so it must be spelt just as in the
    // arguments.
    std::string locked;

    bool ReadFile(const std::string& path, std::span<uint8_t> bytes) override {
        if (path == locked) {
            // The message's cause, "Permission denied", comes from errno, so it has to be set
            // before returning false. Refusing here works for root as well, whom the file's
            // permission bits would not stop.
            errno = EACCES;
            return false;
        }
        return DiskFileSystem::ReadFile(path, bytes);
    }
};

// tarvexctl as it is typed, from its arguments to its exit status and what it printed.
class MessagesTest : public ToolTest {
protected:
    // Puts the program's name in front, as a shell does, and parses. Help and usage errors come
    // back from the parser as a finished Exit and no tool is built; otherwise the parsed command
    // runs and its status and both streams are gathered into an Exit, so the tests can treat the
    // two alike.
    Exit Typed(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "tarvexctl");
        const std::variant<Invocation, Exit> parsed =
            ParseCommandLine(arguments, HelpContext{80, "tarvexctl-configuration.schema.json"});
        if (const Exit* exit = std::get_if<Exit>(&parsed)) {
            return *exit;
        }
        out.str("");
        err.str("");
        int status = 0;
        {
            // The inner block ends the tool before the streams are read, so whatever it prints on
            // its way out is included. It reads through files and not disk, which is how the
            // locked file takes effect.
            Tarvexctl tool(vendor, locks, files, out, err, false, stop);
            status = RunCommand(tool, std::get<Invocation>(parsed), false);
        }
        return Exit{status, out.str(), err.str()};
    }

    LockedFileSystem files;
};

// Each message in full, with its status: the file's name, the program's words and the cause.
TEST_F(MessagesTest, EachErrorSaysWhatAndWhy) {
    std::filesystem::create_directory(folder.Path() / "folder");
    WriteBytes(File("locked.tvx"), BytesOf(DefaultImage()));
    files.locked = File("locked.tvx");
    // The JSON documents below all start from what the tool prints for a fresh device, so they are
    // valid except for the key put in afterwards.
    ASSERT_EQ(Run([&](Tarvexctl& t) { return t.Show(Source{{}, 0}, true); }), Success);
    const std::string document = out.str();
    const auto withKey = [&](const std::string& key) {
        nlohmann::json edited = nlohmann::json::parse(document);
        // Replaces the key of channel 1's second step and leaves the rest of the document alone,
        // so the import has just this one text to accept or refuse.
        edited["channels"][0]["keys"][1] = key;
        const std::string text = edited.dump(2);
        return Bytes(text.begin(), text.end());
    };
    WriteBytes(File("pedal.json"), Bytes(document.begin(), document.end()));
    // The blank in the name makes the suggested import command quote the path; the same document
    // under pedal.json is suggested without quotes.
    WriteBytes(File("my pedal.json"), Bytes(document.begin(), document.end()));
    WriteBytes(File("lower.json"), withKey("ctrl+w"));
    WriteBytes(File("misspelt.json"), withKey("Shift+Scrl Lck"));
    const std::string keyRule =
        "allowed: a text of modifiers \"Ctrl+\" \"Shift+\" \"Alt+\" \"bit 3+\" \"bit 4+\" "
        "\"bit 5+\" \"bit 6+\" \"bit 7+\" (each at most once) followed by a key name as show "
        "prints it, \"Not Used\" or \"code n\" for a code 0 to 255 without a name";

    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string err;
        // What it prints on standard output is what these arguments print; without them,
        // nothing.
        std::vector<std::string> printsAs;
    } cases[] = {
        {"a missing file",
         {"show", File("missing.tvx")},
         FileError,
         File("missing.tvx") + ": Error opening the file: No such file or directory",
         {}},
        {"a folder",
         {"write", File("folder")},
         FileError,
         File("folder") + ": Error opening the file: Is a directory",
         {}},
        {"a file that may not be read",
         {"diff", File("locked.tvx"), "device:1"},
         FileError,
         File("locked.tvx") + ": Error opening the file: Permission denied",
         {}},
        {"JSON given to show",
         {"show", File("pedal.json")},
         FileError,
         File("pedal.json") +
             ": Invalid configuration file; it looks like JSON: convert it "
             "with 'tarvexctl import " +
             File("pedal.json") + " OUT.tvx'",
         {}},
        {"JSON given to write, under a name with a blank",
         {"write", File("my pedal.json")},
         FileError,
         File("my pedal.json") +
             ": Invalid configuration file; it looks like JSON: convert "
             "it with 'tarvexctl import \"" +
             File("my pedal.json") + "\" OUT.tvx'",
         {}},
        {"a missing JSON document",
         {"import", File("missing.json"), File("out.tvx")},
         FileError,
         File("missing.json") + ": Error opening the file: No such file or directory",
         {}},
        {"an unknown command",
         {"shwo", File("pedal.tvx")},
         UsageError,
         "unknown command 'shwo'; did you mean 'show'? (see tarvexctl --help)",
         {}},
        {"help for a command", {"help", "import"}, Success, "", {"import", "--help"}},
        {"help for tarvexctl", {"help"}, Success, "", {"--help"}},
        {"help for an unknown command",
         {"help", "bogus"},
         UsageError,
         "unknown command 'bogus' (see tarvexctl --help)",
         {}},
        {"the device before the command",
         {"--device", "2", "show"},
         DeviceError,
         "The Tarvex (2) was not found",
         {}},
        {"the device before a command that takes none",
         {"--device", "2", "list"},
         UsageError,
         "option '--device' is not taken by list (see tarvexctl list --help)",
         {}},
        {"a key name in lower case",
         {"import", File("lower.json"), File("lower.tvx")},
         Success,
         "",
         {}},
        {"an unknown key name",
         {"import", File("misspelt.json"), File("out.tvx")},
         FileError,
         File("misspelt.json") + ": channels[0].keys[1]: \"Shift+Scrl Lck\" is not allowed; " +
             keyRule + "; did you mean \"Shift+Scrl Lock\"?",
         {}},
        {"a read into a folder, refused before the device is read",
         {"read", File("folder")},
         FileError,
         File("folder") + ": Error saving file: Is a directory",
         {}},
        {"an import into a missing folder",
         {"import", File("pedal.json"), File("missing/out.tvx")},
         FileError,
         File("missing/out.tvx") + ": Error saving file: No such file or directory",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted anew for each case, so only the exchanges of this one command are weighed. The
        // diff of the locked file depends on it: the file has to stop the command before device 1,
        // its other side, is read.
        const int32_t exchanges = vendor.bus.ExchangeCount(FirstProduct);
        const Exit exit = Typed(c.arguments);
        EXPECT_EQ(exit.status, c.status);
        EXPECT_EQ(exit.err, c.err.empty() ? "" : "tarvexctl: " + c.err + "\n");
        // For the help cases the second set of arguments is run as well and the two outputs
        // compared, so "help import" and "import --help" cannot drift apart while the help text
        // stays free to change.
        EXPECT_EQ(exit.out, c.printsAs.empty() ? "" : Typed(c.printsAs).out);
        if (c.status != Success) {
            EXPECT_EQ(vendor.bus.ExchangeCount(FirstProduct), exchanges);
        }
    }
    // Both the missing document and the misspelt key were to be imported into out.tvx, so neither
    // may have created it.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.tvx"));
    // Channel 1's second step: Ctrl, W.
    EXPECT_EQ(ReadBytes(File("lower.tvx"))[2], 1);
    // A step is a pair of bytes, modifiers and then key code, so the second step is bytes 2 and 3.
    // Letters count up from A at 4, and W is 22 letters further on: 4 + 22 = 26.
    EXPECT_EQ(ReadBytes(File("lower.tvx"))[3], 26);
}

// The manual page's EXIT STATUS lists the statuses help prints, with the same meanings.
TEST(ExitStatus, TheManualPageListsExactlyTheStatusesOfHelp) {
    std::ifstream page(TARVEXCTL_MAN_PAGE);
    ASSERT_TRUE(page) << TARVEXCTL_MAN_PAGE;
    // Filled from the page in its own order and compared entry by entry, so the statuses must also
    // stand in the order in which help prints them.
    std::vector<ExitStatusMeaning> listed;
    bool inSection = false;
    // Set by .TP, which announces an entry: the line after it has to be the bold status number,
    // and the lines after that are its meaning.
    bool statusNext = false;
    for (std::string line; std::getline(page, line);) {
        // A heading is looked for before anything else, so the next one closes the section again
        // and the rest of the page is skipped.
        if (line.starts_with(".SH")) {
            inSection = line == ".SH EXIT STATUS";
        } else if (!inSection) {
            continue;
        } else if (line == ".TP") {
            statusNext = true;
        } else if (statusNext) {
            ASSERT_TRUE(line.starts_with(".B ")) << line;
            // The number follows the three characters of ".B "; the meaning starts empty and is
            // built up from the lines after it.
            listed.push_back({std::stoi(line.substr(3)), ""});
            statusNext = false;
        } else {
            // Text before the first entry, or a request other than those handled above, stops the
            // test instead of being dropped or taken into a meaning. A page that uses more markup
            // here needs this loop extended.
            ASSERT_FALSE(listed.empty()) << line;
            ASSERT_FALSE(line.starts_with(".")) << "a request the test does not read: " << line;
            std::string& meaning = listed.back().meaning;
            // The page may break a meaning over several lines; they are joined with single blanks,
            // as the text would be set.
            meaning += (meaning.empty() ? "" : " ") + line;
        }
    }
    const std::vector<ExitStatusMeaning> statuses = ExitStatusMeanings();
    ASSERT_EQ(listed.size(), statuses.size());
    for (std::size_t k = 0; k < statuses.size(); ++k) {
        EXPECT_EQ(listed[k].status, statuses[k].status);
        EXPECT_EQ(listed[k].meaning, statuses[k].meaning);
    }
}

class MonitorTest : public ToolTest {
protected:
    // Runs the monitor for polls ticks, doing what at each tick at the tick of its number.
    int Monitor(bool live, int polls, std::map<int, std::function<void()>> what = {},
                bool range = false) {
        // The tool calls back once for each poll. An action runs with the tick's number, counted
        // from 0, before the answer whether to go on. With polls at 3 the calls for ticks 0, 1 and
        // 2 answer true and that for tick 3 answers false, so an action numbered above polls never
        // runs. Nothing sleeps in the callback.
        int tick = 0;
        return Run([&](Tarvexctl& t) {
            return t.Monitor(
                std::nullopt, live,
                [&] {
                    if (what.contains(tick)) {
                        what[tick]();
                    }
                    return ++tick <= polls;
                },
                range);
        });
    }
};

TEST_F(MonitorTest, PipedPrintsALineOfLevelsPerRedraw) {
    // The levels include both ends of the range, 0 and 255, and must come out as plain decimal
    // numbers in channel order.
    const uint8_t levels[6] = {0, 20, 128, 200, 254, 255};
    vendor.bus.SetLevels(FirstProduct, levels);
    EXPECT_EQ(Monitor(false, 30), Success);
    const std::string text = out.str();
    // Standard output holds the levels alone; the state is told on standard error.
    EXPECT_EQ(text.find("Levels: 0 20 128 200 254 255\n"), 0u) << text;
    EXPECT_EQ(text.find("Viewing"), std::string::npos) << text;
    EXPECT_EQ(err.str(), "Viewing device 1\n");
    // Piped output must be free of escape sequences, which would end up in the file or the next
    // program.
    EXPECT_EQ(text.find("\033"), std::string::npos);
    // Handed back at the end.
    EXPECT_EQ(vendor.bus.ClaimByte(FirstProduct), 1);
}

TEST_F(MonitorTest, ADeviceLostAndFoundIsShown) {
    // There are far more polls than the two actions need, leaving time to notice the loss and find
    // the device again. Over 200 polls the state is printed three times in all, so it is told when
    // it changes and not at each poll.
    EXPECT_EQ(Monitor(false, 200,
                      {{5, [&] { vendor.bus.SetPresent(FirstProduct, 0); }},
                       {20, [&] { vendor.bus.SetPresent(FirstProduct, 1); }}}),
              Success);
    EXPECT_EQ(err.str(), "Viewing device 1\nSearching for device...\nViewing device 1\n");
}

TEST_F(MonitorTest, WithRangeItEndsWithEachChannelsLowestAndHighestLevel) {
    // The extremes are put at different moments. Channel 1 goes 10, 5, 15 and channel 2 goes 20,
    // 200, 100, so neither its first nor its last level alone would give the expected lowest 20
    // and highest 200; channels 3 to 5 never move.
    const uint8_t start[6] = {10, 20, 30, 40, 50, 60};
    const uint8_t lower[6] = {5, 200, 30, 40, 50, 60};
    const uint8_t higher[6] = {15, 100, 30, 40, 50, 255};
    vendor.bus.SetLevels(FirstProduct, start);
    EXPECT_EQ(Monitor(false, 20,
                      {{5, [&] { vendor.bus.SetLevels(FirstProduct, lower); }},
                       {10, [&] { vendor.bus.SetLevels(FirstProduct, higher); }}},
                      true),
              Success);
    const std::string text = out.str();
    const std::string ranges = "Channel 1: lowest 5, highest 15\n"
                               "Channel 2: lowest 20, highest 200\n"
                               "Channel 3: lowest 30, highest 30\n"
                               "Channel 4: lowest 40, highest 40\n"
                               "Channel 5: lowest 50, highest 50\n"
                               "Channel 6: lowest 60, highest 255\n";
    // Without this check a shorter text would make the subtraction below wrap around, and substr
    // would throw.
    ASSERT_GE(text.size(), ranges.size());
    EXPECT_EQ(text.substr(text.size() - ranges.size()), ranges) << text;
}

TEST_F(MonitorTest, TheRangeStartsAgainWhenTheDeviceIsOpenedAgain) {
    // All levels are 0 before the loss. If the range ran on across the reopening, channel 1 would
    // end with lowest 0 and not 100.
    const uint8_t before[6] = {0, 0, 0, 0, 0, 0};
    const uint8_t after[6] = {100, 110, 120, 130, 140, 150};
    vendor.bus.SetLevels(FirstProduct, before);
    EXPECT_EQ(Monitor(false, 200,
                      {{5, [&] { vendor.bus.SetPresent(FirstProduct, 0); }},
                       {20,
                        [&] {
                            vendor.bus.SetPresent(FirstProduct, 1);
                            // Set in the same tick as the return, so the reopened device never
                            // shows the old zeros.
                            vendor.bus.SetLevels(FirstProduct, after);
                        }}},
                      true),
              Success);
    const std::string text = out.str();
    EXPECT_NE(text.find("Channel 1: lowest 100, highest 100\nChannel 2: lowest 110, highest 110"),
              std::string::npos)
        << text;
}

TEST_F(MonitorTest, WithRangeAndNoDeviceNoLevelsWereSeen) {
    vendor.bus.SetPresent(FirstProduct, 0);
    EXPECT_EQ(Monitor(false, 3, {}, true), Success);
    // The search is reported on standard error, so standard output holds this one line. A watch
    // that found no device still ends with Success.
    EXPECT_EQ(out.str(), "No levels seen\n");
    EXPECT_NE(err.str().find("Searching for device..."), std::string::npos) << err.str();
}

TEST_F(MonitorTest, LiveRedrawsTheBarsInPlace) {
    const uint8_t levels[6] = {0, 51, 102, 153, 204, 255};
    vendor.bus.SetLevels(FirstProduct, levels);
    EXPECT_EQ(Monitor(true, 25), Success);
    const std::string text = out.str();
    // The escape moves the cursor up seven lines, one more than the six channel bars, so that the
    // next drawing covers the last.
    EXPECT_NE(text.find("\033[7A"), std::string::npos) << text;
    // The bar is asked of LevelBar itself, 50 cells wide; the LevelBar test below checks its
    // drawing against fixed text.
    EXPECT_NE(text.find("Channel 6 " + LevelBar(255, 50) + " 255\n"), std::string::npos) << text;
}

// The terminal echoes Ctrl-C where the drawing ended, at the start of a line: the ranges
// begin on a line of their own after it, and the watch ended well.
TEST_F(MonitorTest, LiveStoppedByCtrlCStartsTheRangesOnALineOfTheirOwn) {
    const uint8_t levels[6] = {0, 51, 102, 153, 204, 255};
    // The stop comes at tick 10 of 25, so it is the request that ends the watch and not the
    // callback. The levels stay the same throughout, hence lowest 0 and highest 0 for channel 1.
    vendor.bus.SetLevels(FirstProduct, levels);
    EXPECT_EQ(Monitor(true, 25, {{10, [&] { stop.Request(StopCause::Interrupt); }}}, true),
              Success);
    const std::string text = out.str();
    EXPECT_NE(text.find(" 255\n\nChannel 1: lowest 0, highest 0\n"), std::string::npos) << text;
}

TEST(LevelBar, SpansTheLevelRange) {
    EXPECT_EQ(LevelBar(0, 4), "[....]");
    // 128 * 4 / 255 is just over 2, so two of the four cells are filled.
    EXPECT_EQ(LevelBar(128, 4), "[##..]");
    EXPECT_EQ(LevelBar(255, 4), "[####]");
}

// A command goes by a transfer's outcome alone: the message box shown with it, here with
// an icon that says otherwise, changes nothing.
TEST(TransferStatus, TellsFailedWarnedAndDoneFromTheOutcome) {
    using enum TransferResult;
    // The message box text breaks its line with a carriage return and line feed; in the terminal's
    // warning below the break has become a single blank, so the warning stays on one line.
    const std::string incomplete = "The Tarvex (1) holds an incomplete configuration: a write to "
                                   "it was interrupted.\r\nWrite a configuration to the device "
                                   "to mend it.";
    const struct {
        const char* name;
        MessageIcon misleadingIcon;
        TransferDirection direction;
        TransferResult result;
        std::string message;
        int status;
        std::string said;
    } cases[] = {
        {"done, under an error's icon", MessageIcon::Critical, TransferDirection::Read, Done,
         "The configuration was successfully read from the device", Success, ""},
        {"failed, without an icon", MessageIcon::None, TransferDirection::Write, Failed,
         "Error while writing to the Tarvex (1)", DeviceError,
         "tarvexctl: Error while writing to the Tarvex (1)\n"},
        {"failed, under a warning's icon", MessageIcon::Exclamation, TransferDirection::Read,
         Failed, "Invalid configuration", DeviceError, "tarvexctl: Invalid configuration\n"},
        {"warned, without an icon", MessageIcon::None, TransferDirection::Read, DoneWithWarning,
         incomplete, IncompleteConfiguration,
         "tarvexctl: warning: The Tarvex (1) holds an incomplete configuration: a write to it "
         "was interrupted. Write a configuration to the device to mend it.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream err;
        TerminalUi ui(err, false);
        const TransferOutcome reported{c.direction, c.result, c.message};
        // The outcome is reported first and the message box follows. The box must neither replace
        // the kept outcome nor print anything, which the comparison of err with the expected text
        // shows at the end.
        ui.TransferEnded(reported);
        ui.ShowMessage({c.message, AppTitle, MessageButtons::Ok, c.misleadingIcon});
        const std::optional<TransferOutcome> outcome = ui.TakeOutcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, reported);
        // Taking the outcome removes it, so a later transfer cannot be judged by the result of an
        // earlier one.
        EXPECT_FALSE(ui.TakeOutcome()) << "taken once";
        // Returns the exit status and prints as it goes: nothing for a success, the message for a
        // failure, and the message marked as a warning when the transfer was done with one.
        EXPECT_EQ(TransferStatus(*outcome, err), c.status);
        EXPECT_EQ(err.str(), c.said);
    }
}

TEST(ParseSource, TellsDevicesFromFiles) {
    // Devices are typed from 1 and kept from 0.
    EXPECT_EQ(ParseSource("device:1")->device, 0);
    EXPECT_EQ(ParseSource("device:2")->device, 1);
    // A file that is really named device:1 can be reached by putting ./ in front, since only a
    // text that begins with device: is taken for a device.
    EXPECT_EQ(ParseSource("./device:1")->file, "./device:1");
    // A number beyond the two devices, or none at all, gives no source; it does not fall back to a
    // file of that name.
    EXPECT_FALSE(ParseSource("device:3"));
    EXPECT_FALSE(ParseSource("device:"));
}

} // namespace
} // namespace tarvex::cli
