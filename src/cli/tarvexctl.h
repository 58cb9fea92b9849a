// The commands of tarvexctl over the core, wired as the program wires it (Configurator),
// with the terminal standing in for the windows. Every command returns the exit status and
// reports a failure as one line on the error stream.
#pragma once

#include "app/configurator.h"
#include "cli/terminal.h"
#include "device/device_locks.h"
#include "device/stop_request.h"
#include "device/vendor_api.h"
#include "files/file_system.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvex::cli {

enum ExitStatus : int {
    Success = 0,
    Different = 1,
    UsageError = 2,
    DeviceError = 3,
    FileError = 4,
    // The configuration read from a device lacks the marker of a complete write: read saved
    // it, show and diff showed it, with a warning. Ahead of diff's 1.
    IncompleteConfiguration = 5,
};

// An exit status and what it means.
struct ExitStatusMeaning {
    int status;
    std::string meaning;
};
// Every status tarvexctl ends with, lowest first: the one list of them, which help prints
// and the manual page's EXIT STATUS is checked against.
std::vector<ExitStatusMeaning> ExitStatusMeanings();

// LockRefused: no device is opened, for want of a safe place for the device locks;
// LibraryFailed: the vendor library could not start, so no device can be found.
enum class DeviceState { Present, Absent, NoAccess, InUse, LockRefused, LibraryFailed };

// Where a configuration comes from: a file, or a device (index 0 or 1; nothing: the first
// present one).
struct Source {
    std::optional<std::string> file;
    std::optional<int32_t> device;
};

// "device:1" and "device:2" name a device, anything else a file; nothing for "device:"
// followed by anything else.
std::optional<Source> ParseSource(const std::string& text);

// What a transfer's outcome makes of the command: a failure is its one line on err and
// DeviceError; a warning is a line on err and IncompleteConfiguration (the one warning a
// transfer gives is that of a read whose device was cut off in a write); Success.
int TransferStatus(const TransferOutcome& outcome, std::ostream& err);

// The exit status once standard output has been written out: status, or, where a write to it
// failed with the cause failure (an errno), FileError with one line on err naming the cause
// ("cannot write to standard output: No space left on device"). A command that failed for
// another cause keeps its status. readerMayLeave: a reader that went away (a broken pipe) is
// no failure, as for monitor, which ends when its reader does.
int CheckedOutputStatus(int status, int failure, bool readerMayLeave, std::ostream& err);

class Tarvexctl {
public:
    // With progressBar, reads and writes draw their progress on err. A stop request ends a
    // command at its next exchange with a device, with the devices handed back and the
    // status of the stop.
    Tarvexctl(VendorApi& library, DeviceLocks& locks, FileSystem& files, std::ostream& out,
              std::ostream& err, bool progressBar, const StopRequest& stop);
    // Hands back the devices the command took into use, and restarts those it wrote to, as
    // the program does when it ends.
    ~Tarvexctl();
    Tarvexctl(const Tarvexctl&) = delete;
    Tarvexctl& operator=(const Tarvexctl&) = delete;

    int List();
    int Read(std::optional<int32_t> device, const std::string& file);
    int Write(std::optional<int32_t> device, const std::string& file, bool verify);
    int Show(const Source& source, bool json);
    int Import(const std::string& jsonFile, const std::string& imageFile);
    int Diff(const Source& first, const Source& second);
    // Polls every 10 ms, as the program does, for as long as keepRunning says so, no stop is
    // requested and out takes what is written. live: the levels are bars redrawn in place;
    // otherwise one line of levels per redraw. Ctrl-C and the reader's end are its ends:
    // Success. range: at its end, each channel's lowest and highest level since the device
    // was opened, one line each.
    int Monitor(std::optional<int32_t> device, bool live, const std::function<bool()>& keepRunning,
                bool range = false);
    // From any thread, when the tool must end at once: the devices it opened are handed back,
    // or restarted where it wrote them, once the library is free within patience.
    bool HandBackAtOnce(std::chrono::milliseconds patience) {
        return core_.Polling.HandBackAtOnce(patience);
    }

private:
    DeviceState probe(int32_t index);
    int32_t chooseDevice(std::optional<int32_t> requested);
    std::string unavailable(int32_t index);
    // Takes the device into use for the command; the failure's status otherwise.
    int claim(int32_t index);
    int readDevice();
    // The status of the transfer with device index that just ended, not stopped: its
    // outcome's, said on err where it is no success.
    int transferStatus(int32_t index);
    int load(const Source& source);
    int loadFile(const std::string& file);
    // What the file that did not load as a configuration is instead, said after the
    // program's words: JSON, or a file of another length.
    std::string notAConfiguration(const std::string& file);
    int saveFile(const std::string& file);
    int fail(int status, const std::string& message);
    // Says what the stop interrupted, hands back the devices and says what became of them;
    // the stop's status.
    int stopped(const std::string& interrupted);
    // Hands back (or, after a write, restarts) the devices this command took into use;
    // with report, each one's fate is told on err.
    void releaseDevices(bool report);

    VendorApi& library_;
    FileSystem& files_;
    std::ostream& out_;
    std::ostream& err_;
    TerminalUi window_;
    Configurator core_;
    const StopRequest& stop_;
    // Devices taken into use by this command.
    std::array<bool, 2> claimed_{};
    // A configuration read from a device lacked the marker of a complete write.
    bool incomplete_ = false;
};

} // namespace tarvex::cli
