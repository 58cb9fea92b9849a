/*
 * Describes tarvexctl's commands to CLI11, parses the arguments and turns the outcome into an
 * Invocation to run or an Exit to print. Unknown words pass through the parser as extras and are
 * reported here, with suggestions taken from the names registered in the same CLI::App, so a new
 * command or option is suggested without further work. During the parse CLI11 writes into local
 * variables and fields of the invocation; values that need converting, such as the device number
 * and the two sources of diff, are filled in afterwards.
 */
#include "cli/command_line.h"

#include "device/vendor_exports.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string_view>

namespace tarvex::cli {

namespace {

// Pads to four upper-case hex digits, so 0x1A reads 0x001A. Even eight digits fit in the buffer
// with the prefix and the terminator.
std::string ProductIdText(int32_t productId) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(productId));
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a non-ASCII byte in a plain char can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Edits (insert, delete, replace, swap two neighbours) from one word to the other.
std::size_t EditDistance(std::string_view from, std::string_view to) {
    // d[i][j] is the distance between the first i characters of from and the first j of to. The
    // first column is therefore i deletions and the first row j insertions.
    std::vector<std::vector<std::size_t>> d(from.size() + 1,
                                            std::vector<std::size_t>(to.size() + 1));
    for (std::size_t i = 0; i <= from.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= to.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t replace = from[i - 1] == to[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + replace});
            // Swapped neighbours cost one edit instead of two replacements: for "raed" and "read"
            // the cell at i = 3, j = 3 becomes d[1][1] + 1 = 1.
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[from.size()][to.size()];
}

// The word meant, when one is close to what was typed: the only one it begins, or the
// nearest within two edits that leave at least half of it.
std::optional<std::string> Nearest(std::string_view typed, const std::vector<std::string>& words) {
    const std::string lower = Lower(typed);
    // An empty text begins every word, so it would point to none in particular.
    if (lower.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> begun;
    std::copy_if(words.begin(), words.end(), std::back_inserter(begun),
                 [&](const std::string& word) { return word.starts_with(lower); });
    // When several words begin with the text, the choice is left to the distance below.
    if (begun.size() == 1) {
        return begun.front();
    }
    std::optional<std::string> nearest;
    // The limit grows with the length typed: one letter allows 0 edits, two or three allow 1, four
    // or more allow 2. Without it a short word would be close to almost anything.
    std::size_t best = std::min<std::size_t>(2, lower.size() / 2);
    for (const std::string& word : words) {
        const std::size_t distance = EditDistance(lower, word);
        // The first hit may equal the limit, later ones must be strictly nearer, so among equally
        // near words the earliest in the list wins.
        if (distance <= best && (!nearest || distance < best)) {
            nearest = word;
            best = distance;
        }
    }
    return nearest;
}

std::string Suggestion(std::string_view typed, const std::vector<std::string>& words) {
    const std::optional<std::string> nearest = Nearest(typed, words);
    return nearest ? "; did you mean '" + *nearest + "'?" : "";
}

// A null command means that none was recognised, and the hint then leads to the program's general
// help.
std::string SeeHelp(const CLI::App* command) {
    return command == nullptr ? " (see tarvexctl --help)"
                              : " (see tarvexctl " + command->get_name() + " --help)";
}

std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    // The filter makes CLI11 go through all registered commands; the overload without one gives
    // just those found on the command line.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        // Long names come without their dashes, which are put back to match what is typed.
        // Positionals such as FILE have no long name and add nothing.
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

// A lone "-" counts as a word, not as an option.
bool IsOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

// An option as typed, without the value given with '='.
std::string OptionName(const std::string& argument) {
    // Without '=' find gives npos, and substr then keeps the whole argument.
    return argument.substr(0, argument.find('='));
}

// The first word nobody took, named with what it was given to.
std::string UnexpectedWord(const CLI::App& app, const CLI::App* command, const std::string& word) {
    // Option suggestions come from the command that was given the word, so an option of another
    // command is reported as unknown without being offered.
    const CLI::App& owner = command == nullptr ? app : *command;
    const std::string given = command == nullptr ? "" : " for " + command->get_name();
    if (IsOption(word)) {
        const std::string name = OptionName(word);
        return "unknown option '" + name + "'" + given + Suggestion(name, OptionNames(owner)) +
               SeeHelp(command);
    }
    if (command == nullptr) {
        return "unknown command '" + word + "'" + Suggestion(word, CommandNames(app)) +
               SeeHelp(nullptr);
    }
    return "unexpected argument '" + word + "'" + given + SeeHelp(command);
}

Exit Usage(std::string message) {
    return Exit{UsageError, "", "tarvexctl: " + message + "\n"};
}

// Gives "list, read, write, show, import, diff or monitor", in the order of registration.
std::string CommandList(const CLI::App& app) {
    const std::vector<std::string> names = CommandNames(app);
    std::string list;
    for (std::size_t k = 0; k < names.size(); ++k) {
        list += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
    }
    return list;
}

} // namespace

// Registers the commands, parses, reports leftover words and then converts the values. An
// Invocation comes back only when every word was taken; help, the version and usage errors come
// back as an Exit, so nothing is printed here.
std::variant<Invocation, Exit> ParseCommandLine(const std::vector<std::string>& arguments) {
    CLI::App app("Reads, writes, shows and compares the configuration of a Tarvex, and shows "
                 "its channels' live levels.\nExit status: 0 success, 1 diff found differences, "
                 "2 usage error, 3 device error, 4 file error.",
                 "tarvexctl");
    app.set_version_flag("--version", std::string("tarvexctl ") + TARVEX_VERSION);
    // Exactly one command, so a missing one raises a ParseError and chosen may take the front of
    // the parsed list.
    app.require_subcommand(1);
    // Words nobody takes are named by the usage error below, in the order they were typed.
    app.allow_extras();

    Invocation invocation;
    // CLI11 keeps a reference to this variable until the parse, so it must live outside addDevice.
    // As the range check admits just 1 and 2, 0 means that the option was not given.
    int deviceNumber = 0;
    const auto addDevice = [&](CLI::App* command) {
        return command
            ->add_option("--device", deviceNumber,
                         "Device 1 (product id " + ProductIdText(ProductIds[0]) + ") or 2 (" +
                             ProductIdText(ProductIds[1]) + "); without it, the first present one")
            ->check(CLI::Range(1, 2));
    };
    std::vector<std::pair<CLI::App*, Command>> commands;
    const auto addCommand = [&](const std::string& name, const std::string& description,
                                Command command) {
        CLI::App* added = app.add_subcommand(name, description);
        // Leftover words stay with the command that met them, which tells them from words typed
        // before it.
        added->allow_extras();
        commands.emplace_back(added, command);
        return added;
    };

    addCommand("list",
               "One line per device: its number, product id and present, absent, no access "
               "or in use",
               Command::List);

    CLI::App* read =
        addCommand("read", "Reads the device's configuration into a 512-byte file", Command::Read);
    read->add_option("FILE", invocation.file, "The file to save it in")->required();
    addDevice(read);

    bool noVerify = false;
    CLI::App* write = addCommand("write",
                                 "Writes a 512-byte configuration file to the device, reads "
                                 "every written byte back, and restarts the device with it",
                                 Command::Write);
    write->add_option("FILE", invocation.file, "The configuration file")->required();
    write->add_flag("--no-verify", noVerify, "Do not read the written bytes back");
    addDevice(write);

    std::string showFile;
    CLI::App* show =
        addCommand("show", "Shows a configuration, from a file or a device, as a person reads it",
                   Command::Show);
    CLI::Option* showFileOption =
        show->add_option("FILE", showFile, "A configuration file; without it, a device");
    // FILE together with --device fails in the parse, so later the presence of FILE alone decides
    // the source.
    addDevice(show)->excludes(showFileOption);
    show->add_flag("--json", invocation.json,
                   "As a JSON document (docs/tarvexctl-configuration.schema.json)");

    CLI::App* import = addCommand(
        "import", "Turns a JSON document of show --json into a 512-byte configuration file",
        Command::Import);
    import->add_option("JSON", invocation.file, "The JSON document")->required();
    import->add_option("OUTFILE", invocation.outFile, "The configuration file to write")
        ->required();

    std::string firstSource;
    std::string secondSource;
    CLI::App* diff = addCommand("diff",
                                "Compares two configurations, each a file or device:1 or "
                                "device:2; exit status 1 when they differ",
                                Command::Diff);
    diff->add_option("A", firstSource, "A file, or device:N")->required();
    diff->add_option("B", secondSource, "A file, or device:N")->required();

    CLI::App* monitor = addCommand(
        "monitor", "Shows the live levels of the six channels until Ctrl-C", Command::Monitor);
    addDevice(monitor);
    monitor->add_flag("--range", invocation.range,
                      "When it ends, also by Ctrl-C, print each channel's lowest and highest "
                      "level since the device was opened");

    // The pointers borrow from arguments, which outlives the parse. The first is the program's
    // name, which CLI11 skips.
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    // Works after a failed parse as well, since CLI11 notes a command before it parses that
    // command's own arguments.
    const auto chosen = [&]() -> CLI::App* {
        const std::vector<CLI::App*> parsed = app.get_subcommands();
        return parsed.empty() ? nullptr : parsed.front();
    };
    // CallForHelp and CallForVersion derive from ParseError, so their handlers must come first;
    // otherwise --help would end as a usage error.
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp& help) {
        // app.exit writes to these streams instead of the terminal, and the caller gets the text.
        std::ostringstream out;
        std::ostringstream err;
        const int status = app.exit(help, out, err);
        return Exit{status, out.str(), err.str()};
    } catch (const CLI::CallForVersion& version) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = app.exit(version, out, err);
        return Exit{status, out.str(), err.str()};
    } catch (const CLI::ParseError& error) {
        CLI::App* command = chosen();
        if (command == nullptr) {
            // "tarvexctl raed" has no command but one leftover word, so it gives "unknown command
            // 'raed'; did you mean 'read'?". With no words left, the commands are listed instead.
            const std::vector<std::string> words = app.remaining();
            return Usage(words.empty()
                             ? "a command is required: " + CommandList(app) + SeeHelp(nullptr)
                             : UnexpectedWord(app, nullptr, words.front()));
        }
        // A missing FILE or --device 3 ends here, ahead of any unknown word, because leftovers are
        // examined only after a successful parse.
        return Usage(error.what() + SeeHelp(command));
    }

    CLI::App* command = chosen();
    // Before the command's own: they were typed first.
    if (const std::vector<std::string> words = app.remaining(); !words.empty()) {
        return Usage(UnexpectedWord(app, nullptr, words.front()));
    }
    if (const std::vector<std::string> words = command->remaining(); !words.empty()) {
        return Usage(UnexpectedWord(app, command, words.front()));
    }

    for (const auto& [subcommand, kind] : commands) {
        if (subcommand == command) {
            invocation.command = kind;
        }
    }
    // --device 2 becomes index 1, the same index ProductIds uses.
    invocation.device = deviceNumber == 0 ? std::nullopt : std::optional<int32_t>(deviceNumber - 1);
    invocation.verify = !noVerify;
    // Commands other than show have a count of 0 here and get the device form, which diff replaces
    // below.
    invocation.source = showFileOption->count() > 0 ? Source{showFile, std::nullopt}
                                                    : Source{std::nullopt, invocation.device};
    if (invocation.command == Command::Diff) {
        const std::optional<Source> first = ParseSource(firstSource);
        const std::optional<Source> second = ParseSource(secondSource);
        // To CLI11 both sources are plain text, so a malformed device is reported here, in the
        // same form as the parser's errors.
        if (!first || !second) {
            return Usage("a device is device:1 or device:2" + SeeHelp(diff));
        }
        invocation.source = *first;
        invocation.other = *second;
    }
    return invocation;
}

} // namespace tarvex::cli
