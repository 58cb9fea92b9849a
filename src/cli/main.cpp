// tarvexctl: the command line's arguments into one command of the tool, with the terminal's
// streams and the user's device locks.
#include "app/open_files.h"
#include "app/stop_signals.h"
#include "cli/command_line.h"
#include "cli/tarvexctl.h"
#include "cli/terminal.h"
#include "device/stop_request.h"
#include "device/vendor_library.h"
#include "files/file_system.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, whose declarations it uses.
#include <io.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
bool IsTerminal(FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

// The console draws the monitor's bars in place only with its escape sequences switched on.
bool EscapesWork(FILE* stream) {
    if (!IsTerminal(stream)) {
        return false;
    }
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) != 0 &&
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::filesystem::path ProgramFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

// The arguments in UTF-8, which is what the core takes paths in; argv holds them in the
// ANSI code page, where other names are lost.
std::vector<std::string> Arguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int k = 0; k < count; ++k) {
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, nullptr, 0, nullptr, nullptr);
        std::string text(length > 0 ? length - 1 : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, text.data(), length, nullptr, nullptr);
        arguments.push_back(text);
    }
    LocalFree(wide);
    return arguments;
}
#else
bool IsTerminal(FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

bool EscapesWork(FILE* stream) {
    return IsTerminal(stream);
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
#endif

// Where the package installs the JSON schema: at a place of its own relative to the
// program, so that help names it under any prefix.
std::string SchemaPath() {
    const std::filesystem::path folder = ProgramFolder();
    const std::filesystem::path schema = "tarvexctl-configuration.schema.json";
    if (folder.empty()) {
        return tarvex::Utf8FromPath(schema);
    }
    return tarvex::Utf8FromPath((folder / TARVEX_SCHEMA_FOLDER).lexically_normal() / schema);
}

int Run(const tarvex::cli::Invocation& invocation, const tarvex::StopRequest& stop,
        tarvex::StopSignals& stopSignals, std::ostream& out) {
    using namespace tarvex::cli;

    tarvex::VendorLibrary library([](const std::string& message) {
        std::cerr << "tarvexctl: " << OneLine(message) << "\n";
        std::exit(DeviceError);
    });
    tarvex::DeviceLocks locks(tarvex::DeviceLocks::UserFolder());
    tarvex::DiskFileSystem disk;
    Tarvexctl tool(library, locks, disk, out, std::cerr, IsTerminal(stderr), stop);
    // A stuck command still ends: a second request hands the devices back where it can.
    stopSignals.OnSecondStop([&tool](tarvex::StopCause first) {
        const bool handedBack = tool.HandBackAtOnce(tarvex::LastHandBackPatience);
        std::fputs(tarvex::EndedAtOnceText("tarvexctl", first, handedBack).c_str(), stderr);
    });
    const int status = RunCommand(tool, invocation, EscapesWork(stdout));
    stopSignals.OnSecondStop(nullptr);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tarvex::cli;

    tarvex::RaiseOpenFileLimit();
    // First, before any thread starts.
    tarvex::StopRequest stop;
    tarvex::StopSignals stopSignals(stop);
#if !defined(_WIN32)
    // Writing to a reader that went away fails instead of ending the tool before it has handed
    // the device back.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // Nothing is done until what it printed has reached its reader.
    DescriptorOutput output(1);
    std::ostream out(&output);
    // Help fits the terminal it is shown on; piped, a line of 80.
    const HelpContext help{TerminalColumns(1).value_or(80), SchemaPath()};
    const std::variant<Invocation, Exit> parsed = ParseCommandLine(Arguments(argc, argv), help);
    if (const Exit* exit = std::get_if<Exit>(&parsed)) {
        out << exit->out << std::flush;
        // A usage error repeats the words it was given.
        std::cerr << PrintableLines(exit->err);
        return CheckedOutputStatus(exit->status, output.Failure(), false, std::cerr);
    }
    const Invocation& invocation = std::get<Invocation>(parsed);
    const int status = Run(invocation, stop, stopSignals, out);
    out.flush();
    stopSignals.Finished();
    return CheckedOutputStatus(status, output.Failure(), invocation.command == Command::Monitor,
                               std::cerr);
}
