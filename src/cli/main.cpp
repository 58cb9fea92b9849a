// tarvexctl: the command line's arguments into one command of the tool, with the terminal's
// streams and the user's device locks.
#include "cli/tool.h"
#include "device/vendor_library.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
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

// Set by Ctrl-C; monitor runs until then.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
    interrupted = 1;
}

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

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
#endif

// --device 1|2 as the device index 0 or 1.
std::optional<int32_t> DeviceIndex(int number) {
    return number == 0 ? std::nullopt : std::optional<int32_t>(number - 1);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tarvex::cli;

    CLI::App app("Reads, writes, shows and compares the configuration of a Tarvex, and shows "
                 "its channels' live levels.\nExit status: 0 success, 1 diff found differences, "
                 "2 usage error, 3 device error, 4 file error.",
                 "tarvexctl");
    app.set_version_flag("--version", std::string("tarvexctl ") + TARVEX_VERSION);
    app.require_subcommand(1);

    int deviceNumber = 0;
    const auto addDevice = [&](CLI::App* command) {
        return command
            ->add_option("--device", deviceNumber,
                         "Device 1 (product id 0x6148) or 2 (0x6149); without it, the first "
                         "present one")
            ->check(CLI::Range(1, 2));
    };

    CLI::App* list = app.add_subcommand(
        "list", "One line per device: its number, product id and present, absent, no access "
                "or in use");

    std::string readFile;
    CLI::App* read =
        app.add_subcommand("read", "Reads the device's configuration into a 512-byte file");
    read->add_option("FILE", readFile, "The file to save it in")->required();
    addDevice(read);

    std::string writeFile;
    bool noVerify = false;
    CLI::App* write = app.add_subcommand(
        "write", "Writes a 512-byte configuration file to the device, reads every written byte "
                 "back, and restarts the device with it");
    write->add_option("FILE", writeFile, "The configuration file")->required();
    write->add_flag("--no-verify", noVerify, "Do not read the written bytes back");
    addDevice(write);

    std::string showFile;
    bool json = false;
    CLI::App* show = app.add_subcommand(
        "show", "Shows a configuration, from a file or a device, as a person reads it");
    CLI::Option* showFileOption =
        show->add_option("FILE", showFile, "A configuration file; without it, a device");
    addDevice(show)->excludes(showFileOption);
    show->add_flag("--json", json, "As a JSON document (docs/tarvexctl-configuration.schema.json)");

    std::string importJson;
    std::string importImage;
    CLI::App* import = app.add_subcommand(
        "import", "Turns a JSON document of show --json into a 512-byte configuration file");
    import->add_option("JSON", importJson, "The JSON document")->required();
    import->add_option("OUTFILE", importImage, "The configuration file to write")->required();

    std::string firstSource;
    std::string secondSource;
    CLI::App* diff = app.add_subcommand(
        "diff", "Compares two configurations, each a file or device:1 or device:2; exit status 1 "
                "when they differ");
    diff->add_option("A", firstSource, "A file, or device:N")->required();
    diff->add_option("B", secondSource, "A file, or device:N")->required();

    CLI::App* monitor =
        app.add_subcommand("monitor", "Shows the live levels of the six channels until Ctrl-C");
    addDevice(monitor);

    const std::vector<std::string> arguments = Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::cerr << "tarvexctl: " << error.what() << " (see tarvexctl --help)\n";
        return UsageError;
    }

    std::optional<Source> first;
    std::optional<Source> second;
    if (diff->parsed()) {
        first = ParseSource(firstSource);
        second = ParseSource(secondSource);
        if (!first || !second) {
            std::cerr
                << "tarvexctl: a device is device:1 or device:2 (see tarvexctl diff --help)\n";
            return UsageError;
        }
    }

    tarvex::VendorLibrary library([](const std::string& message) {
        std::cerr << "tarvexctl: " << message << "\n";
        std::exit(DeviceError);
    });
    tarvex::DeviceLocks locks(tarvex::DeviceLocks::UserFolder());
    tarvex::DiskFileSystem disk;
    Tarvexctl tool(library, locks, disk, std::cout, std::cerr, IsTerminal(stderr));
    const std::optional<int32_t> device = DeviceIndex(deviceNumber);

    if (list->parsed()) {
        return tool.List();
    }
    if (read->parsed()) {
        return tool.Read(device, readFile);
    }
    if (write->parsed()) {
        return tool.Write(device, writeFile, !noVerify);
    }
    if (show->parsed()) {
        return tool.Show(showFileOption->count() > 0 ? Source{showFile, std::nullopt}
                                                     : Source{std::nullopt, device},
                         json);
    }
    if (import->parsed()) {
        return tool.Import(importJson, importImage);
    }
    if (diff->parsed()) {
        return tool.Diff(*first, *second);
    }
    std::signal(SIGINT, OnInterrupt);
    return tool.Monitor(device, EscapesWork(stdout), [] { return interrupted == 0; });
}
