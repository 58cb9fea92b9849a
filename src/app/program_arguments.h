// The configuration program's command line: help, its version, or a run with a configuration
// file to open at start; and the command line of the copy the start-up relaunches with
// administrator rights.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvex {

struct ProgramArguments {
    enum class Request { Run, Help, Version, UsageError };
    Request request = Request::Run;
    // The configuration file to open at start, UTF-8 as given.
    std::optional<std::string> file;
    // The copy started with administrator rights: its command line begins with "admin".
    bool elevated = false;
    // What is wrong with a UsageError's command line.
    std::string error;
};

// arguments: UTF-8, without the program's name. Help and the version are answered as soon
// as they are met, so that a mistake after them does not hide them.
ProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments);

// What --help prints.
std::string ProgramHelp();
// What --version prints.
std::string ProgramVersion();
// What a usage error prints: its cause, then the usage line.
std::string ProgramUsageError(const std::string& error);
// The exit status of a usage error.
inline constexpr int UsageErrorStatus = 2;

// The command line the elevated copy is started with: "admin", then the file, quoted the way
// Windows programs split their command line into arguments.
std::string ElevatedCommandLine(const std::optional<std::string>& file);

} // namespace tarvex
