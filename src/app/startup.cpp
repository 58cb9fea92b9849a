#include "app/startup.h"

#include "device/modDevice.h"
#include "files/file_system.h"
#include "seams/core_seams.h"

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <system_error>
#else
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#endif

namespace tarvex {

#if defined(_WIN32)

namespace {

std::wstring Utf16(const std::string& text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

// A stream that no redirection gave a handle to.
bool Unconnected(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE ||
           GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

} // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; words != nullptr && i < count; ++i) {
        arguments.push_back(Utf8(words[i]));
    }
    LocalFree(words);
    return arguments;
}

bool RelaunchElevated(const ProgramArguments& arguments, void* owner) {
    if (arguments.elevated) {
        return false;
    }
    // The record of the ANSI query, 148 bytes; a failed query leaves major version 0.
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&version);
#pragma GCC diagnostic pop
    if (version.dwMajorVersion < 6) {
        return false;
    }
    wchar_t program[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::wstring file(program);
    const auto slash = file.find_last_of(L'\\');
    const auto dot = file.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
        file.erase(dot);
    }
    file += L".exe";
    // Spelled out in full: the elevated copy need not start in this copy's folder.
    std::optional<std::string> configuration = arguments.file;
    if (configuration) {
        std::error_code error;
        if (const auto path = PathFromUtf8(*configuration)) {
            if (const auto absolute = std::filesystem::absolute(*path, error); !error) {
                configuration = Utf8FromPath(absolute);
            }
        }
    }
    const std::wstring commandLine = Utf16(ElevatedCommandLine(configuration));
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(static_cast<HWND>(owner), L"runas", file.c_str(),
                                                commandLine.c_str(), folder, SW_SHOWNORMAL));
    return result > 32;
}

void UseParentConsole() {
    const bool output = Unconnected(STD_OUTPUT_HANDLE);
    const bool errors = Unconnected(STD_ERROR_HANDLE);
    if ((!output && !errors) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (output) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (errors) {
        std::freopen("CONOUT$", "w", stderr);
    }
}

#else

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

#endif

std::string AccessHint(int32_t denial) {
    if (denial == vendor::DeniedAwayFromSeat) {
        return "the udev rule gives it only to a user logged in at this computer's seat, not "
               "over ssh or through su or cron";
    }
    return "install the udev rule 70-tarvex.rules, then unplug and replug the Tarvex";
}

std::string NoAccessText(const std::string& device, int32_t denial) {
    return device + " is plugged in but this user may not open it: " + AccessHint(denial);
}

std::string NoDeviceMessage(int32_t accessDenial) {
    std::string message = std::string("        No Tarvex devices detected !") + LineBreak +
                          LineBreak + "Click the OK button below, plug the Tarvex" + LineBreak +
                          "into the USB Port, and restart the program.";
    if (accessDenial != vendor::NotDenied) {
        message +=
            std::string(LineBreak) + LineBreak + NoAccessText("A Tarvex", accessDenial) + ".";
    }
    return message;
}

// Expects at least one of the two entries to be true, since the single-device text names device 1
// whenever entry 0 is false. A workingWith other than 0 or 1 means that this program got no
// device.
std::string DevicesInUseMessage(std::array<bool, 2> heldElsewhere, int32_t workingWith) {
    std::string message = heldElsewhere[0] && heldElsewhere[1]
                              ? "The " + TarvexName(0) + " and the " + TarvexName(1) +
                                    " are in use by other Tarvex programs."
                              : "The " + TarvexName(heldElsewhere[0] ? 0 : 1) +
                                    " is in use by another Tarvex program.";
    if (workingWith == 0 || workingWith == 1) {
        message +=
            std::string(LineBreak) + "This program works with the " + TarvexName(workingWith) + ".";
    } else {
        message += std::string(LineBreak) + LineBreak +
                   "No other Tarvex is free: close the other program, then restart this one.";
    }
    return message;
}

std::string DistributionDiscWarning() {
    return std::string("Warning: The Tarvex programs must be copied to and run") + LineBreak +
           "from its own folder on the PC's harddrive. The CD itself" + LineBreak +
           "should be reserved for backup purposes only.";
}

#if defined(_WIN32)

std::string CurrentVolumeLabel() {
    char folder[255] = {};
    char label[255] = {};
    char fileSystem[255] = {};
    DWORD serial = 0;
    DWORD maximumComponent = 0;
    DWORD flags = 0;
    GetCurrentDirectoryA(sizeof folder, folder);
    // Succeeds only when the current folder is a volume's root; otherwise the label stays
    // empty.
    GetVolumeInformationA(folder, label, sizeof label, &serial, &maximumComponent, &flags,
                          fileSystem, sizeof fileSystem);
    return std::string(label, strnlen(label, sizeof label));
}

#else

namespace {

// Mount tables escape blanks and other bytes as \ooo, label links as \xhh.
std::string Unescape(const std::string& text, bool hex) {
    // The characters before the digits: the backslash alone for octal, the backslash and the x for
    // hex.
    const size_t skip = hex ? 2 : 1;
    const size_t digits = hex ? 2 : 3;
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // The length check comes before text[i + 1] is read and also keeps the digits below inside
        // the string.
        const bool escaped =
            text[i] == '\\' && i + skip + digits <= text.size() && (!hex || text[i + 1] == 'x');
        if (escaped) {
            const char* first = text.data() + i + skip;
            const auto [end, error] = std::from_chars(first, first + digits, value, hex ? 16 : 8);
            // Three octal digits can reach 511, so values above a byte are refused. \040 gives 32,
            // a blank, and i moves on by 3, the loop adding the fourth. An escape that doesn't
            // parse in full is copied as it stands, starting with its backslash.
            if (error == std::errc() && end == first + digits && value < 256) {
                plain += static_cast<char>(value);
                i += skip + digits - 1;
                continue;
            }
        }
        plain += text[i];
    }
    return plain;
}

} // namespace

// Goes from the folder to its mount point, from there to the device, and then to the link that
// leads to the same device; the link's name is the label. A folder below a mount point matches no
// entry and gives an empty label.
std::string VolumeLabelOf(const std::filesystem::path& folder,
                          const std::filesystem::path& mountTable,
                          const std::filesystem::path& labelLinks) {
    std::error_code error;
    const auto where = std::filesystem::canonical(folder, error);
    if (error) {
        return {};
    }
    std::ifstream table(mountTable);
    std::string line;
    std::string device;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string source;
        std::string mountPoint;
        // The search goes on after a match, so the last entry wins: a later mount on the same
        // point covers the earlier one.
        if (fields >> source >> mountPoint && Unescape(mountPoint, false) == where.string()) {
            device = Unescape(source, false);
        }
    }
    if (device.empty()) {
        return {};
    }
    // Resolves links, so that both sides of the comparison below are real device paths. A source
    // that is no existing path, as is usual for tmpfs, ends here without a label.
    const auto deviceNode = std::filesystem::canonical(device, error);
    if (error) {
        return {};
    }
    // If the folder of links can't be opened, error is set and the loop has nothing to run over.
    // Each link has an error of its own, so a dangling one is passed over and the search goes on.
    for (const auto& link : std::filesystem::directory_iterator(labelLinks, error)) {
        std::error_code linkError;
        if (std::filesystem::canonical(link.path(), linkError) == deviceNode && !linkError) {
            return Unescape(link.path().filename().string(), true);
        }
    }
    return {};
}

std::string CurrentVolumeLabel() {
    std::error_code error;
    const auto folder = std::filesystem::current_path(error);
    if (error) {
        return {};
    }
    return VolumeLabelOf(folder, "/proc/self/mounts", "/dev/disk/by-label");
}

#endif

} // namespace tarvex
