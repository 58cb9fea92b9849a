/*
 * Carries out the commands that list devices and move configurations between devices, files and
 * the screen. Those that move a configuration are chains of steps returning an exit status, and a
 * step that does not return Success ends the command. A configuration that is loaded lands in
 * core_.Settings, whichever source it came from. A device is claimed before a transfer, and
 * claimed_ remembers it so that a stop or the destructor can hand it back. What the core says
 * through window_ waits there until a step takes it and turns it into a line on err_ and a status.
 */
#include "cli/tarvexctl.h"

#include "app/startup.h"
#include "cli/describe.h"
#include "cli/json_import.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace tarvex::cli {

namespace {

// Far above any configuration document; keeps a wrong file from filling the memory.
constexpr std::uintmax_t MaxJsonBytes = 1 << 20;
constexpr std::string_view DeviceSourcePrefix = "device:";
// The length in bytes that notAConfiguration holds a file against.
constexpr std::size_t ConfigImageSize = std::tuple_size_v<ConfigImage>;
// Enough of a file's start to tell JSON by.
constexpr std::size_t JsonSniffBytes = 64;

// The cause a step of the file system gave, after the program's own words; nothing where it
// gave none.
std::string CauseText(int cause) {
    // Read takes any value other than 0 for a refusal, but only a positive one is an errno that
    // can be put into words.
    return cause > 0 ? std::string(": ") + std::strerror(cause) : std::string();
}

// A JSON document's first character, after any blanks, opens an object: so does show --json's.
bool LooksLikeJson(std::span<const uint8_t> start) {
    const auto first = std::find_if(start.begin(), start.end(), [](uint8_t byte) {
        return byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r';
    });
    // A start that is empty or holds nothing but blanks has no first character and is not taken
    // for JSON.
    return first != start.end() && *first == '{';
}

// A path as a shell takes it in a command to copy, in the common case of blanks in it.
std::string InCommand(const std::string& path) {
    return path.find(' ') == std::string::npos ? path : '"' + path + '"';
}

// A device named at the start of a sentence, and within one.
std::string DeviceName(int32_t index) {
    return "The " + TarvexName(index);
}

std::string TheDevice(int32_t index) {
    return "the " + TarvexName(index);
}

// The digits do not count the prefix: value 10 with 4 digits gives 0x000A. Up to 13 digits fit the
// buffer; snprintf cuts off what goes beyond.
std::string Hex(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

const char* StateText(DeviceState state) {
    switch (state) {
    case DeviceState::Present:
        return "present";
    case DeviceState::NoAccess:
        return "no access";
    case DeviceState::InUse:
        return "in use";
    case DeviceState::LockRefused:
        return "not opened without its lock";
    case DeviceState::LibraryFailed:
        return "unknown";
    default:
        return "absent";
    }
}

} // namespace

// People count the devices from 1 and the core from 0, so "device:2" gives index 1, while
// "device:3" and a bare "device:" give nothing. A file whose own name starts with the prefix can
// still be named by a path such as "./device:1".
std::optional<Source> ParseSource(const std::string& text) {
    if (!text.starts_with(DeviceSourcePrefix)) {
        return Source{text, std::nullopt};
    }
    const std::string number = text.substr(DeviceSourcePrefix.size());
    if (number != "1" && number != "2") {
        return std::nullopt;
    }
    return Source{std::nullopt, number == "1" ? 0 : 1};
}

std::vector<ExitStatusMeaning> ExitStatusMeanings() {
    return {
        {Success, "success, also for monitor ended by Ctrl-C or by its reader going away"},
        {Different, "diff: the configurations differ"},
        {UsageError, "usage error"},
        {DeviceError, "device error"},
        {FileError, "file error, also when what the command printed could not be written to "
                    "standard output"},
        {IncompleteConfiguration,
         "the configuration read from a device is incomplete, as a write to it was cut off: "
         "read saved it, show and diff showed it, with a warning; ahead of diff's 1"},
        {StopStatus(StopCause::Hangup),
         "stopped by SIGHUP (on Windows: the console window closed)"},
        {StopStatus(StopCause::Interrupt),
         "stopped by SIGINT (Ctrl+C; on Windows also Ctrl+Break)"},
        {StopStatus(StopCause::Terminate), "stopped by SIGTERM (on Windows: logoff or shutdown)"},
    };
}

int TransferStatus(const TransferOutcome& outcome, std::ostream& err) {
    switch (outcome.result) {
    case TransferResult::Failed:
        err << "tarvexctl: " << OneLine(outcome.message) << "\n";
        return DeviceError;
    case TransferResult::DoneWithWarning:
        err << "tarvexctl: warning: " << OneLine(outcome.message) << "\n";
        return IncompleteConfiguration;
    case TransferResult::Done:
        break;
    }
    return Success;
}

int CheckedOutputStatus(int status, int failure, bool readerMayLeave, std::ostream& err) {
    if (failure == 0 || (readerMayLeave && failure == EPIPE)) {
        return status;
    }
    err << "tarvexctl: cannot write to standard output: " << std::strerror(failure) << "\n";
    // UsageError and DeviceError outlast the failed write. Other statuses give way to it: diff's 1
    // becomes 4, since the differences it stands for did not all reach the reader.
    return status == UsageError || status == DeviceError ? status : FileError;
}

// Members are built in the order the class declares them, not in the order of this list. window_
// has to stand before core_, which is given it, and core_ takes the parameter stop because stop_
// is bound only after it.
Tarvexctl::Tarvexctl(VendorApi& library, DeviceLocks& locks, FileSystem& files, std::ostream& out,
                     std::ostream& err, bool progressBar, const StopRequest& stop)
    : library_(library), files_(files), out_(out), err_(err), window_(err, progressBar),
      core_(library, locks, window_, files, stop), stop_(stop) {}

// The devices go back before their locks are dropped; the other way round, another program could
// take a device that this one still has in use. After a stop the devices have been released
// already, and the first call finds nothing to do.
Tarvexctl::~Tarvexctl() {
    releaseDevices(false);
    core_.Device.DropDeviceLocks();
}

void Tarvexctl::releaseDevices(bool report) {
    for (int32_t index : {0, 1}) {
        // Clearing the flag as it is read makes a release happen once per claim, however often
        // this runs: stopped() calls it, and the destructor calls it again.
        if (!std::exchange(claimed_[index], false)) {
            continue;
        }
        // Read ahead of the release, so that the report tells what was pending when the release
        // began.
        const bool restart = core_.Polling.RestartPending[index];
        core_.Polling.ReleaseDevice(index);
        if (report) {
            err_ << "tarvexctl: " << DeviceName(index)
                 << (restart ? " was restarted to run the configuration written"
                             : " was handed back")
                 << "\n";
        }
    }
}

// To be called only once a stop has been requested, since both the line and the status come from
// its cause. The devices are released here rather than left to the destructor, which would do it
// without a report.
int Tarvexctl::stopped(const std::string& interrupted) {
    err_ << "tarvexctl: stopped by " << StopCauseName(stop_.Cause()) << " " << OneLine(interrupted)
         << "\n";
    releaseDevices(true);
    return StopStatus(stop_.Cause());
}

// Gives the status back unchanged, so that a caller can report and return in one statement. Import
// calls it for the line alone, once per error.
int Tarvexctl::fail(int status, const std::string& message) {
    err_ << "tarvexctl: " << OneLine(message) << "\n";
    return status;
}

// Finds the state by opening the device and closing it again at once. The questions after a failed
// open run from the specific to the general: another program's hold, a lock problem, a library
// that did not start. Only when none of these explains the failure is the library asked about
// access rights, and a device it does not call denied counts as absent.
DeviceState Tarvexctl::probe(int32_t index) {
    int32_t handle = 0;
    if (core_.Device.OpenDevice(handle, index) == 0) {
        core_.Device.CloseDevice(handle);
        return DeviceState::Present;
    }
    if (core_.Device.HeldByAnotherProgram(index)) {
        return DeviceState::InUse;
    }
    if (!core_.Device.LockProblem().empty()) {
        return DeviceState::LockRefused;
    }
    if (core_.Device.LibraryNotStarted()) {
        return DeviceState::LibraryFailed;
    }
    return library_.TarvexDeviceAccessDenied(ProductIds[index]) != vendor::NotDenied
               ? DeviceState::NoAccess
               : DeviceState::Absent;
}

int32_t Tarvexctl::chooseDevice(std::optional<int32_t> requested) {
    // A device asked for by number is not probed here; if it is missing, the claim that follows
    // says so.
    if (requested) {
        return *requested;
    }
    // A device that is there but cannot be used is still the one meant: its reason is told.
    for (int32_t index : {0, 1}) {
        if (probe(index) != DeviceState::Absent) {
            return index;
        }
    }
    // With both absent the first one stands for them, so that the caller still has a device to
    // name in its message.
    return 0;
}

// A failed claim returns no more than false, so the reason is found by probing the device
// afterwards.
std::string Tarvexctl::unavailable(int32_t index) {
    switch (probe(index)) {
    case DeviceState::InUse:
        return DeviceName(index) + " is in use by another Tarvex program";
    case DeviceState::NoAccess:
        return NoAccessText(DeviceName(index),
                            library_.TarvexDeviceAccessDenied(ProductIds[index]));
    case DeviceState::LockRefused:
        return core_.Device.LockRefusal();
    case DeviceState::LibraryFailed:
        return core_.Device.LibraryProblem();
    default:
        return DeviceName(index) + " was not found";
    }
}

// Has to succeed before readDevice or a write. claimed_ is set only after the claim went through,
// so a device the command never got is not released. Diff may claim the same device for both
// sources; the flag is then set twice and the device is still released once.
int Tarvexctl::claim(int32_t index) {
    core_.Polling.SelectDevice(index);
    if (!core_.Polling.ClaimDevice(index)) {
        return fail(DeviceError, unavailable(index));
    }
    claimed_[index] = true;
    return Success;
}

// Works on the device that claim selected last. An incomplete configuration is turned into Success
// here, so that Read, Show and Diff go on with it and give the status themselves at their end.
// incomplete_ is not set back, so Diff still knows of it after loading its second source.
int Tarvexctl::readDevice() {
    const std::string name = TheDevice(core_.Polling.SelectedDevice());
    // Asked before the transfer as well, so that the message can tell a read that never began from
    // one that was cut off.
    if (stop_.Requested()) {
        return stopped("before reading from " + name);
    }
    if (core_.Transfer.ReadConfiguration() == TransferEnd::Stopped) {
        return stopped("during the read from " + name + "; nothing was kept of it");
    }
    // What was read is kept and shown, with the warning; the status comes at the end.
    const int status = transferStatus(core_.Polling.SelectedDevice());
    if (status == IncompleteConfiguration) {
        incomplete_ = true;
        return Success;
    }
    return status;
}

// Empties both stores of the window. Messages left behind would turn up as the reason in loadFile
// when Diff reads a device first and then fails on a file.
int Tarvexctl::transferStatus(int32_t index) {
    // Its message boxes say in words what its outcome says.
    window_.TakeMessages();
    const std::optional<TransferOutcome> outcome = window_.TakeOutcome();
    if (!outcome) {
        // Every transfer that is not stopped ends with one.
        return fail(DeviceError, DeviceName(index) + ": the transfer ended without an outcome");
    }
    return TransferStatus(*outcome, err_);
}

// The open runs inside LoadConfiguration, so its result is asked from core_.Files afterwards. The
// messages are taken on success too, so that none of them is left for the next load to report as
// its own.
int Tarvexctl::loadFile(const std::string& file) {
    core_.Changes.LoadConfiguration(ConfigurationSource::Open,
                                    [&] { core_.Files.OpenConfigFile(file); });
    const std::vector<MessageRequest> messages = window_.TakeMessages();
    if (core_.Files.LastOpen() == modFiles::OpenOutcome::Loaded) {
        return Success;
    }
    // An open that was given a path and did not load says why: the program's words, then
    // the cause.
    std::string why;
    for (const MessageRequest& message : messages) {
        why += message.text;
    }
    // A file that could not be read gets the system's cause; one that was read but refused has its
    // content looked at.
    why += core_.Files.LastOpen() == modFiles::OpenOutcome::Unreadable
               ? CauseText(files_.ReadRefusal(file))
               : notAConfiguration(file);
    return fail(FileError, file + ": " + why);
}

// Returns the tail of a message with its own leading punctuation, or nothing when the file's size
// can't be had. JSON is tested before the length, because a JSON document will nearly always have
// the wrong length too, and the hint to import it is of more use than two numbers.
std::string Tarvexctl::notAConfiguration(const std::string& file) {
    const std::optional<std::uintmax_t> size = files_.FileSize(file);
    if (!size) {
        return "";
    }
    // Cut to the file's size, so that a file of 10 bytes is asked for 10 and not for 64.
    std::vector<uint8_t> start(std::min<std::uintmax_t>(*size, JsonSniffBytes));
    if (files_.ReadFile(file, start) && LooksLikeJson(start)) {
        return "; it looks like JSON: convert it with 'tarvexctl import " + InCommand(file) +
               " OUT.tvx'";
    }
    if (*size != ConfigImageSize) {
        return ": " + std::to_string(*size) + " bytes long, where a configuration is " +
               std::to_string(ConfigImageSize);
    }
    return ": a value is out of its range";
}

int Tarvexctl::saveFile(const std::string& file) {
    if (!core_.Files.SaveConfigFile(file)) {
        // What keeps a save from going ahead; a failure midway, such as a full disk, has
        // left no cause behind.
        return fail(FileError, file + ": Error saving file" + CauseText(files_.SaveRefusal(file)));
    }
    return Success;
}

// A file takes precedence over a device, and a source with neither means the device chooseDevice
// finds. Another load replaces what core_.Settings held, so whoever needs the earlier
// configuration has to take it out first.
int Tarvexctl::load(const Source& source) {
    if (source.file) {
        return loadFile(*source.file);
    }
    const int32_t index = chooseDevice(source.device);
    if (const int status = claim(index); status != Success) {
        return status;
    }
    return readDevice();
}

int Tarvexctl::List() {
    for (int32_t index : {0, 1}) {
        const DeviceState state = probe(index);
        out_ << "device " << index + 1 << "  " << Hex(ProductIds[index], 4) << "  "
             << StateText(state);
        if (state == DeviceState::NoAccess) {
            out_ << " (" << AccessHint(library_.TarvexDeviceAccessDenied(ProductIds[index])) << ")";
        } else if (state == DeviceState::LockRefused) {
            // The text is asked for right after the probe that met the problem.
            out_ << " (" << OneLine(core_.Device.LockProblem()) << ")";
        } else if (state == DeviceState::LibraryFailed) {
            out_ << " (" << OneLine(core_.Device.LibraryProblem()) << ")";
        }
        out_ << "\n";
    }
    // An absent or refused device is an answer to the question and not a failure of the command.
    return Success;
}

int Tarvexctl::Read(std::optional<int32_t> device, const std::string& file) {
    // A whole read would be lost on a file that cannot take it.
    if (const int cause = files_.SaveRefusal(file); cause != 0) {
        return fail(FileError, file + ": Error saving file" + CauseText(cause));
    }
    if (const int status = load(Source{std::nullopt, device}); status != Success) {
        return status;
    }
    if (const int status = saveFile(file); status != Success) {
        return status;
    }
    // Reached only after the save, so a file error is returned ahead of the incomplete status.
    return incomplete_ ? IncompleteConfiguration : Success;
}

// The file is loaded before a device is chosen or claimed, so a file that is no configuration ends
// the command without a device being opened.
int Tarvexctl::Write(std::optional<int32_t> device, const std::string& file, bool verify) {
    if (const int status = loadFile(file); status != Success) {
        return status;
    }
    const int32_t index = chooseDevice(device);
    if (const int status = claim(index); status != Success) {
        return status;
    }
    // A stop that came before sends nothing: the transfer says Stopped.
    const std::string name = TheDevice(index);
    // The three stops differ in what the device holds afterwards: its old configuration, part of
    // the new one, or all of it unchecked. Each message has to say which, for that decides what
    // the user does next.
    switch (core_.Transfer.WriteConfiguration(verify ? WriteCheck::ReadBack : WriteCheck::None)) {
    case TransferEnd::Stopped:
        return stopped("before writing to " + name + "; it was not changed");
    case TransferEnd::StoppedIncomplete:
        return stopped("during the write to " + name +
                       ": it holds an incomplete configuration; write a configuration to it to "
                       "mend it");
    case TransferEnd::StoppedUnverified:
        return stopped("during the verification of " + name +
                       ": the configuration was written but not verified");
    // Both leave an outcome in the window, which transferStatus turns into the status.
    case TransferEnd::Completed:
    case TransferEnd::Failed:
        break;
    }
    return transferStatus(index);
}

int Tarvexctl::Show(const Source& source, bool json) {
    if (const int status = load(source); status != Success) {
        return status;
    }
    // dump(2) indents by two blanks and ends without a line break, so one is added.
    out_ << (json ? ToJson(core_.Settings).dump(2) + "\n" : ShowText(core_.Settings));
    return incomplete_ ? IncompleteConfiguration : Success;
}

int Tarvexctl::Import(const std::string& jsonFile, const std::string& imageFile) {
    const std::optional<std::uintmax_t> size = files_.FileSize(jsonFile);
    if (!size) {
        return fail(FileError, jsonFile + ": Error opening the file" +
                                   CauseText(files_.ReadRefusal(jsonFile)));
    }
    // Checked before the buffer below is allocated. A document of exactly 1048576 bytes is still
    // taken.
    if (*size > MaxJsonBytes) {
        return fail(FileError, jsonFile + ": longer than any configuration document (over " +
                                   std::to_string(MaxJsonBytes) + " bytes)");
    }
    std::vector<uint8_t> bytes(*size);
    if (!files_.ReadFile(jsonFile, bytes)) {
        return fail(FileError, jsonFile + ": Error opening the file" +
                                   CauseText(files_.ReadRefusal(jsonFile)));
    }
    const std::vector<std::string> errors = ImportJsonBytes(bytes, core_.Changes);
    // Every error is printed, not just the first, so that a document can be mended in one go. With
    // any error the image file is left unwritten.
    for (const std::string& error : errors) {
        fail(FileError, jsonFile + ": " + error);
    }
    if (!errors.empty()) {
        return FileError;
    }
    return saveFile(imageFile);
}

// Compares two descriptions field by field. Lines come out in the order of the first description,
// followed by the fields that only the second has.
int Tarvexctl::Diff(const Source& first, const Source& second) {
    if (const int status = load(first); status != Success) {
        return status;
    }
    // Taken before the second load, which overwrites core_.Settings.
    const std::vector<DescribedField> before = Describe(core_.Settings);
    if (const int status = load(second); status != Success) {
        return status;
    }
    const std::vector<DescribedField> after = Describe(core_.Settings);

    // The key both sides are matched by. Were two fields of one description to share it, the later
    // value would replace the earlier in afterValues.
    const auto name = [](const DescribedField& field) {
        return field.section.empty() ? field.label : field.section + " " + field.label;
    };
    std::map<std::string, std::string> afterValues;
    for (const DescribedField& field : after) {
        afterValues[name(field)] = field.value;
    }
    bool differ = false;
    const auto report = [&](const std::string& field, const std::string& was,
                            const std::string& is) {
        out_ << field << ": " << was << " -> " << is << "\n";
        differ = true;
    };
    std::map<std::string, bool> seen;
    for (const DescribedField& field : before) {
        seen[name(field)] = true;
        const auto found = afterValues.find(name(field));
        if (found == afterValues.end()) {
            // A field that only one side describes counts as a difference, with "(none)" for the
            // missing value.
            report(name(field), field.value, "(none)");
        } else if (found->second != field.value) {
            report(name(field), field.value, found->second);
        }
    }
    // The map is sorted by name, so the vector is walked again to keep the order of the
    // description.
    for (const DescribedField& field : after) {
        if (!seen.contains(name(field))) {
            report(name(field), "(none)", field.value);
        }
    }
    if (incomplete_) {
        return IncompleteConfiguration;
    }
    return differ ? Different : Success;
}

} // namespace tarvex::cli
