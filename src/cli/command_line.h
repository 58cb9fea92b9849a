// tarvexctl's arguments: the command to run and what it runs on, or what to print instead
// (help fitted to the terminal, the version, a usage error that names the unknown word and,
// where one is close, the word meant).
#pragma once

#include "cli/tarvexctl.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvex::cli {

enum class Command { List, Read, Write, Show, Import, Diff, Monitor };

struct Invocation {
    Command command = Command::List;
    // --device 1|2 as the index 0 or 1; nothing: the first present device.
    std::optional<int32_t> device;
    // read and write: FILE; import: JSON.
    std::string file;
    // import: OUTFILE.
    std::string outFile;
    // show: what it shows; diff: A.
    Source source;
    // diff: B.
    Source other;
    bool verify = true;
    bool json = false;
    // monitor: each channel's lowest and highest level when it ends.
    bool range = false;
};

// Printed instead of running a command, and the status to end with.
struct Exit {
    int status = Success;
    std::string out;
    std::string err;
};

// What help is fitted to: the width it wraps at, and where the JSON schema is installed.
struct HelpContext {
    std::size_t width = 80;
    std::string schemaPath;
};

// arguments[0] is the program's name.
std::variant<Invocation, Exit> ParseCommandLine(const std::vector<std::string>& arguments,
                                                const HelpContext& help);

// Runs the command that invocation chose with tool: its exit status. live: monitor redraws
// its bars in place.
int RunCommand(Tarvexctl& tool, const Invocation& invocation, bool live);

} // namespace tarvex::cli
