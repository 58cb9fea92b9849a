#include "app/program_arguments.h"

#include <utility>

#ifndef TARVEX_VERSION
#error "the build defines TARVEX_VERSION from the project version"
#endif

namespace tarvex {

namespace {

constexpr const char* ElevatedMarker = "admin";
constexpr const char* UsageLine = "usage: Tarvex [-h] [-v] [FILE]\n";

// One argument as CommandLineToArgvW reads it back: in quotes, with the backslashes that
// come before a quote, or before the closing one, doubled.
std::string QuotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + '"';
}

} // namespace

ProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments) {
    ProgramArguments parsed;
    const auto usageError = [&parsed](std::string error) {
        parsed.request = ProgramArguments::Request::UsageError;
        parsed.error = std::move(error);
        return parsed;
    };
    bool optionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnd && argument == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (argument == "-h" || argument == "--help")) {
            parsed.request = ProgramArguments::Request::Help;
            return parsed;
        } else if (!optionsEnd && (argument == "-v" || argument == "--version")) {
            parsed.request = ProgramArguments::Request::Version;
            return parsed;
        } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
            return usageError("unknown option '" + argument + "'");
        } else if (i == 0 && argument == ElevatedMarker) {
            // Only where the relaunch puts it: anywhere else it may be a file's name.
            parsed.elevated = true;
        } else if (parsed.file) {
            return usageError("one FILE at most: '" + *parsed.file + "' and '" + argument + "'");
        } else {
            parsed.file = argument;
        }
    }
    return parsed;
}

std::string ProgramHelp() {
    return std::string(UsageLine) +
           "Configures a Tarvex USB input device: its channels' keys, joystick axes and\n"
           "options, read from the device, written to it and kept in files.\n"
           "\n"
           "  FILE           a configuration file to open at start; with no Tarvex plugged\n"
           "                 in, the program shows it and keeps looking for one\n"
           "  -h, --help     print this help and exit\n"
           "  -v, --version  print the version and exit\n";
}

std::string ProgramVersion() {
    return std::string("Tarvex ") + TARVEX_VERSION + "\n";
}

std::string ProgramUsageError(const std::string& error) {
    return "Tarvex: " + error + "\n" + UsageLine + "Try 'Tarvex --help' for more.\n";
}

std::string ElevatedCommandLine(const std::optional<std::string>& file) {
    std::string commandLine = ElevatedMarker;
    if (file) {
        // After "--", a file whose name begins with "-" is no option to the copy.
        commandLine += " -- " + QuotedArgument(*file);
    }
    return commandLine;
}

} // namespace tarvex
