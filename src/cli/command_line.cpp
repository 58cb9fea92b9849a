/*
 * Turns the words typed to tarvexctl into an Invocation to run, or into an Exit that holds the
 * text to print and the status to end with, and later calls the Tarvexctl method an Invocation
 * chose. A Grammar declares the commands to CLI11, whose options write straight into its members
 * during a parse. What CLI11 throws goes to caught; a parse it accepts goes through refused, which
 * catches what CLI11 was told to let pass, and only then to invocationOf. Nothing here prints:
 * help, the version and usage errors travel back as strings.
 */
#include "cli/command_line.h"

#include "cli/nearest.h"
#include "cli/terminal.h"
#include "device/vendor_exports.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string_view>

namespace tarvex::cli {

namespace {

// Where the exit statuses' meanings start: after the widest, 143.
constexpr std::size_t ExitStatusColumn = 7;

// Help in lines that fit the width, each row's text under its own column, no word cut.
class FittedFormatter final : public CLI::Formatter {
public:
    // width is the whole line's width in characters; the column where descriptions begin is
    // CLI11's own setting, read with get_column_width when a row is made.
    explicit FittedFormatter(std::size_t width) : width_(width) {}

    // CLI11 calls these overrides while make_help builds a page. Each takes the texts CLI11 would
    // show and leaves only the layout to HelpRow or Wrapped, so names, defaults and descriptions
    // still come from the options themselves.
    std::string make_option(const CLI::Option* option, bool positional) const override {
        return HelpRow(make_option_name(option, positional) + make_option_opts(option),
                       make_option_desc(option), get_column_width(), width_);
    }
    std::string make_subcommand(const CLI::App* command) const override {
        return HelpRow(command->get_display_name(true), command->get_description(),
                       get_column_width(), width_);
    }
    std::string make_description(const CLI::App* app) const override {
        return Wrapped(CLI::Formatter::make_description(app), width_, 0, 0);
    }
    std::string make_usage(const CLI::App* app, std::string name) const override {
        return Wrapped(CLI::Formatter::make_usage(app, std::move(name)), width_, 0, UsageIndent);
    }

private:
    // Under the program's name, after "Usage: ".
    static constexpr std::size_t UsageIndent = 7;
    std::size_t width_;
};

// One row for each entry of ExitStatusMeanings, so a status added to that table shows up in the
// help without a change here.
std::string ExitStatusHelp(std::size_t width) {
    std::string text = "Exit status:\n";
    for (const ExitStatusMeaning& exit : ExitStatusMeanings()) {
        text += HelpRow(std::to_string(exit.status), exit.meaning, ExitStatusColumn, width);
    }
    return text;
}

// At least four hex digits, padded with zeros: 0x12 gives "0x0012". The widest result, eight
// digits for a negative id, takes 11 bytes with its prefix and final zero, so 16 are enough. The
// cast is there because %X reads an unsigned value.
std::string ProductIdText(int32_t productId) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(productId));
    return text;
}

// Made to be appended to a message that already quotes the typed word: it brings its own leading
// "; " and is empty when Nearest finds nothing close.
std::string Suggestion(std::string_view typed, const std::vector<std::string>& words) {
    const std::vector<std::string> nearest = Nearest(typed, words, 1);
    return nearest.empty() ? "" : "; did you mean '" + nearest.front() + "'?";
}

// The pointer to help that ends a usage error: the command's own help when one was recognized,
// otherwise the general help.
std::string SeeHelp(const CLI::App* command) {
    return command == nullptr ? " (see tarvexctl --help)"
                              : " (see tarvexctl " + command->get_name() + " --help)";
}

// The filter that accepts everything matters: without a filter, get_subcommands gives only the
// commands that were parsed, as chosen uses it. The names include help, which is a subcommand like
// the others.
std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

// CLI11 keeps long names without their dashes, so they are put back to compare with a word as it
// was typed. Short names are left out, and a positional such as FILE has no long name and adds
// nothing.
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

// A lone "-" is a plain word here, since it has nothing after the dash.
bool IsOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

// An option as typed, without the value given with '='.
std::string OptionName(const std::string& argument) {
    // "--jsn=x" gives "--jsn", so the value does not count when near names are looked up. Without
    // an '=', find returns npos and substr keeps the whole word.
    return argument.substr(0, argument.find('='));
}

// The first word nobody took, named with what it was given to.
std::string UnexpectedWord(const CLI::App& app, const CLI::App* command, const std::string& word) {
    // Near options are sought only among those of the command the word was given to, or of
    // tarvexctl itself when it came before any command.
    const CLI::App& owner = command == nullptr ? app : *command;
    const std::string given = command == nullptr ? "" : " for " + command->get_name();
    if (IsOption(word)) {
        const std::string name = OptionName(word);
        return "unknown option '" + name + "'" + given + Suggestion(name, OptionNames(owner)) +
               SeeHelp(command);
    }
    // With no command, a plain word can only have been meant as one. The topic of help comes this
    // way too, so "help xyz" and "xyz" give the same message.
    if (command == nullptr) {
        return "unknown command '" + word + "'" + Suggestion(word, CommandNames(app)) +
               SeeHelp(nullptr);
    }
    return "unexpected argument '" + word + "'" + given + SeeHelp(command);
}

// All usage errors are built here, which gives them the same prefix, the same status and the error
// text rather than the output text.
Exit Usage(const std::string& message) {
    return Exit{UsageError, "", "tarvexctl: " + message + "\n"};
}

// Joins the names as a sentence would: three names a, b and c become "a, b or c". The test for the
// first name comes before the one for the last, so a single name gets no separator.
std::string CommandList(const CLI::App& app) {
    const std::vector<std::string> names = CommandNames(app);
    std::string list;
    for (std::size_t k = 0; k < names.size(); ++k) {
        list += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
    }
    return list;
}

// tarvexctl's commands and options, and the values a parse leaves in them. It stays where it
// is made: the options hold the addresses of its members.
class Grammar {
public:
    explicit Grammar(const HelpContext& help);
    Grammar(const Grammar&) = delete;
    Grammar& operator=(const Grammar&) = delete;

    // The invocation typed, or what to print instead: help, the version or a usage error.
    std::variant<Invocation, Exit> Parse(const std::vector<std::string>& arguments);

private:
    // Adds a command and enters it in commands_, which is how invocationOf finds its Command
    // again.
    CLI::App* addCommand(const std::string& name, const std::string& description, Command command);
    CLI::Option* addDevice(CLI::App* command, const std::string& description);
    // The command that was parsed, or null when none was. It also works after a parse that threw,
    // which caught relies on.
    CLI::App* chosen() const;
    // The help of tarvexctl, or of one command, named as it is typed.
    Exit helpOf(const CLI::App* command) const;
    // A parse that threw: help or the version asked for, or a usage error.
    Exit caught(const CLI::ParseError& error);
    // After a parse: words nobody took, help COMMAND, a --device given twice or where it is
    // not taken; nothing when the invocation stands.
    std::optional<Exit> refused(CLI::App* command) const;
    // Call it only after refused returned nothing: it does not look for leftover words or a
    // misplaced --device itself.
    std::variant<Invocation, Exit> invocationOf(CLI::App* command);

    CLI::App app_;
    std::shared_ptr<FittedFormatter> formatter_;
    std::string deviceChoice_;
    // The options of several commands write into the same fields, such as file for read, write and
    // import. That works because one parse accepts one command only.
    Invocation invocation_;
    // Shared by every --device option, before or after the command. 0 means none was typed, as the
    // range check lets only 1 and 2 through.
    int deviceNumber_ = 0;
    bool noVerify_ = false;
    // Kept apart from invocation_.file because show may run without a file; invocationOf turns it
    // into a Source.
    std::string showFile_;
    std::string firstSource_;
    std::string secondSource_;
    std::string helpTopic_;
    // The commands that can be run. help is not among them, as it has no Command and refused
    // answers it.
    std::vector<std::pair<CLI::App*, Command>> commands_;
    CLI::Option* leadingDevice_ = nullptr;
    CLI::App* show_ = nullptr;
    CLI::Option* showFileOption_ = nullptr;
    CLI::App* diff_ = nullptr;
    CLI::App* help_ = nullptr;
};

Grammar::Grammar(const HelpContext& help)
    : app_("Reads, writes, shows and compares the configuration of a Tarvex, and shows its "
           "channels' live levels.",
           "tarvexctl"),
      formatter_(std::make_shared<FittedFormatter>(help.width)),
      deviceChoice_("1 (product id " + ProductIdText(ProductIds[0]) + ") or 2 (" +
                    ProductIdText(ProductIds[1]) + "); without it, the first present one") {
    // Before the commands, which take it when they are added.
    app_.formatter(formatter_);
    // CLI11 reports this flag by throwing CallForVersion, which caught turns into an Exit.
    app_.set_version_flag("--version", std::string("tarvexctl ") + TARVEX_VERSION);
    // Exactly one command. Fewer makes the parse throw RequiredError, so after a parse that did
    // not throw chosen is not null. More are not taken as commands either, which lets "help read"
    // hand read to help as its topic.
    app_.require_subcommand(1);
    // Words nobody takes are named by the usage error, in the order they were typed.
    app_.allow_extras();

    const std::string deviceText = "Device " + deviceChoice_;
    // Typed before the command, it is the command's own --device.
    leadingDevice_ =
        addDevice(&app_, "For read, write, show and monitor, typed before the command as after "
                         "it: device " +
                             deviceChoice_);

    addCommand("list",
               "One line per device: its number, product id and present, absent, no access "
               "or in use",
               Command::List);

    CLI::App* read =
        addCommand("read", "Reads the device's configuration into a 512-byte file", Command::Read);
    read->add_option("FILE", invocation_.file, "The file to save it in")->required();
    addDevice(read, deviceText);

    CLI::App* write = addCommand("write",
                                 "Writes a 512-byte configuration file to the device, reads "
                                 "every written byte back, and restarts the device with it",
                                 Command::Write);
    write->add_option("FILE", invocation_.file, "The configuration file")->required();
    // The flag is stored as typed, in the negative; invocationOf turns it round into verify, which
    // stays true unless the flag is given.
    write->add_flag("--no-verify", noVerify_, "Do not read the written bytes back");
    addDevice(write, deviceText);

    show_ =
        addCommand("show", "Shows a configuration, from a file or a device, as a person reads it",
                   Command::Show);
    showFileOption_ =
        show_->add_option("FILE", showFile_, "A configuration file; without it, a device");
    // This exclusion covers only the --device typed after show. The one typed before it is a
    // different option object, and refused checks it against FILE by hand.
    addDevice(show_, deviceText)->excludes(showFileOption_);
    show_->add_flag("--json", invocation_.json,
                    "As a JSON document, laid out as its schema " + help.schemaPath + " says");

    CLI::App* import = addCommand(
        "import", "Turns a JSON document of show --json into a 512-byte configuration file",
        Command::Import);
    import->add_option("JSON", invocation_.file, "The JSON document")->required();
    import->add_option("OUTFILE", invocation_.outFile, "The configuration file to write")
        ->required();

    diff_ = addCommand("diff",
                       "Compares two configurations, each a file or device:1 or device:2; exit "
                       "status 1 when they differ",
                       Command::Diff);
    // A and B stay plain text during the parse; invocationOf runs both through ParseSource, since
    // each can be a file or a device.
    diff_->add_option("A", firstSource_, "A file, or device:N")->required();
    diff_->add_option("B", secondSource_, "A file, or device:N")->required();

    CLI::App* monitor = addCommand(
        "monitor", "Shows the live levels of the six channels until Ctrl-C", Command::Monitor);
    addDevice(monitor, deviceText);
    monitor->add_flag("--range", invocation_.range,
                      "When it ends, also by Ctrl-C, print each channel's lowest and highest "
                      "level since the device was opened");

    // Added directly instead of with addCommand, so it gets no entry in commands_.
    help_ = app_.add_subcommand("help", "Describes tarvexctl, or a command as COMMAND --help does");
    help_->allow_extras();
    help_->add_option("COMMAND", helpTopic_, "The command to describe");
    // Added last, as the commands would take it too.
    app_.footer(ExitStatusHelp(help.width));
}

CLI::App* Grammar::addCommand(const std::string& name, const std::string& description,
                              Command command) {
    CLI::App* added = app_.add_subcommand(name, description);
    added->allow_extras();
    commands_.emplace_back(added, command);
    return added;
}

// A number outside 1 and 2 makes the parse throw, and caught reports it. The option is returned so
// that the caller can keep it or add an exclusion.
CLI::Option* Grammar::addDevice(CLI::App* command, const std::string& description) {
    return command->add_option("--device", deviceNumber_, description)->check(CLI::Range(1, 2));
}

CLI::App* Grammar::chosen() const {
    const std::vector<CLI::App*> parsed = app_.get_subcommands();
    return parsed.empty() ? nullptr : parsed.front();
}

// Calls the formatter itself so that the page names the command as "tarvexctl read", the way it is
// typed. Asked-for help is a success and goes to the output text.
Exit Grammar::helpOf(const CLI::App* command) const {
    const std::string text =
        command == nullptr ? formatter_->make_help(&app_, "tarvexctl", CLI::AppFormatMode::Normal)
                           : formatter_->make_help(command, "tarvexctl " + command->get_name(),
                                                   CLI::AppFormatMode::Normal);
    return Exit{Success, text, ""};
}

// arguments has to hold at least the program's name, which CLI11 skips as argv[0]. The pointers
// borrow the strings' characters, so arguments must stay unchanged until the parse is over. This
// form takes the words in typed order, while CLI11's overload for a vector of strings wants them
// reversed.
std::variant<Invocation, Exit> Grammar::Parse(const std::vector<std::string>& arguments) {
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    try {
        app_.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        return caught(error);
    }
    CLI::App* command = chosen();
    // refused uses command without a null check, which the required command makes good at this
    // point.
    if (std::optional<Exit> refusal = refused(command)) {
        return *refusal;
    }
    return invocationOf(command);
}

Exit Grammar::caught(const CLI::ParseError& error) {
    // CLI11 acts on --help before it checks what is required, so "read --help" arrives here
    // although FILE is absent.
    if (dynamic_cast<const CLI::CallForHelp*>(&error) != nullptr) {
        return helpOf(chosen());
    }
    if (dynamic_cast<const CLI::CallForVersion*>(&error) != nullptr) {
        std::ostringstream out;
        std::ostringstream err;
        // Given these streams, exit writes the version into them instead of the process's own
        // output, and returns the status that goes with it.
        const int status = app_.exit(error, out, err);
        return Exit{status, out.str(), err.str()};
    }
    CLI::App* command = chosen();
    // tarvexctl itself has no required option, so RequiredError without a command means that the
    // command is what is missing. If words were left over, the first is probably a mistyped
    // command and is named instead. With a command chosen, the same error is about that command's
    // arguments and CLI11's own text below serves.
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && command == nullptr) {
        const std::vector<std::string> words = app_.remaining();
        return Usage(words.empty()
                         ? "a command is required: " + CommandList(app_) + SeeHelp(nullptr)
                         : UnexpectedWord(app_, nullptr, words.front()));
    }
    return Usage(error.what() + SeeHelp(command));
}

std::optional<Exit> Grammar::refused(CLI::App* command) const {
    // Before the command's own: they were typed first.
    if (const std::vector<std::string> words = app_.remaining(); !words.empty()) {
        return Usage(UnexpectedWord(app_, nullptr, words.front()));
    }
    // remaining does not descend into subcommands by default, so the words before the command and
    // those after it are looked at separately.
    if (const std::vector<std::string> words = command->remaining(); !words.empty()) {
        return Usage(UnexpectedWord(app_, command, words.front()));
    }
    // Each path in this branch returns, so help never gets to invocationOf. It also comes before
    // the --device checks, so a --device typed before help does not stop the help.
    if (command == help_) {
        if (helpTopic_.empty()) {
            return helpOf(nullptr);
        }
        // The filter searches all commands, parsed or not, so "help help" finds a topic too.
        const std::vector<const CLI::App*> topics = app_.get_subcommands(
            [&](const CLI::App* topic) { return topic->get_name() == helpTopic_; });
        if (!topics.empty()) {
            return helpOf(topics.front());
        }
        return Usage(UnexpectedWord(app_, nullptr, helpTopic_));
    }
    if (leadingDevice_->count() > 0) {
        const CLI::Option* own = command->get_option_no_throw("--device");
        // list, import and diff have no --device: "tarvexctl --device 1 list" ends here with
        // "option '--device' is not taken by list".
        if (own == nullptr) {
            return Usage("option '--device' is not taken by " + command->get_name() +
                         SeeHelp(command));
        }
        // Both options store into deviceNumber_, so of two numbers typed one would be lost without
        // a word.
        if (own->count() > 0) {
            return Usage("option '--device' is given twice" + SeeHelp(command));
        }
        if (command == show_ && showFileOption_->count() > 0) {
            return Usage("FILE excludes --device" + SeeHelp(show_));
        }
    }
    return std::nullopt;
}

std::variant<Invocation, Exit> Grammar::invocationOf(CLI::App* command) {
    // A copy, already holding the file names and flags that options wrote directly; the rest is
    // worked out below.
    Invocation invocation = invocation_;
    for (const auto& [subcommand, kind] : commands_) {
        if (subcommand == command) {
            invocation.command = kind;
        }
    }
    // From the number typed to an index: --device 2 becomes 1, and no --device stays empty.
    invocation.device =
        deviceNumber_ == 0 ? std::nullopt : std::optional<int32_t>(deviceNumber_ - 1);
    invocation.verify = !noVerify_;
    // Filled in for every command but used by show, and by diff only after it is replaced below.
    // Without FILE it carries the device, which may itself be empty.
    invocation.source = showFileOption_->count() > 0 ? Source{showFile_, std::nullopt}
                                                     : Source{std::nullopt, invocation.device};
    if (invocation.command == Command::Diff) {
        const std::optional<Source> first = ParseSource(firstSource_);
        const std::optional<Source> second = ParseSource(secondSource_);
        if (!first || !second) {
            return Usage("a device is device:1 or device:2" + SeeHelp(diff_));
        }
        invocation.source = *first;
        invocation.other = *second;
    }
    return invocation;
}

} // namespace

std::variant<Invocation, Exit> ParseCommandLine(const std::vector<std::string>& arguments,
                                                const HelpContext& help) {
    // Made anew for each call, so no value of an earlier parse is left in it. It has to outlive
    // the parse, as the options point into it; the result holds its own strings and does not
    // depend on it afterwards.
    Grammar grammar(help);
    return grammar.Parse(arguments);
}

int RunCommand(Tarvexctl& tool, const Invocation& invocation, bool live) {
    // There is no default, so a compiler that checks switches over an enum can report a command
    // without a case. Such a command would otherwise fall through to Monitor below.
    switch (invocation.command) {
    case Command::List:
        return tool.List();
    case Command::Read:
        return tool.Read(invocation.device, invocation.file);
    case Command::Write:
        return tool.Write(invocation.device, invocation.file, invocation.verify);
    case Command::Show:
        return tool.Show(invocation.source, invocation.json);
    case Command::Import:
        return tool.Import(invocation.file, invocation.outFile);
    case Command::Diff:
        return tool.Diff(invocation.source, invocation.other);
    case Command::Monitor:
        break;
    }
    return tool.Monitor(
        invocation.device, live, [] { return true; }, invocation.range);
}

} // namespace tarvex::cli
