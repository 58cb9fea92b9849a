/*
 * Checks how tarvexctl's arguments become either an Invocation to carry out or an Exit with a
 * status and texts for the two output streams. Parse and HelpText turn a line of words into such a
 * result, so the tests can be written as lines typed in a shell. A table covers the refusals with
 * their exact messages, and later tests cover the fields each command fills and the help text, its
 * wrapping included. Nothing is run: the parser's answer is all that is looked at.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>
#include <string>
#include <vector>

namespace tarvex::cli {
namespace {

// Has no blank in it, so Words keeps it in one piece and the last test can look for it as a single
// word.
constexpr const char* Schema = "/opt/tarvex/share/tarvex/tarvexctl-configuration.schema.json";

// Splits at blanks and knows no quoting, so an argument containing a blank cannot be written this
// way. The program's name goes first, as in argv; an empty line therefore means no command at all.
std::variant<Invocation, Exit> Parse(const std::string& line, std::size_t width = 80) {
    std::vector<std::string> arguments{"tarvexctl"};
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        arguments.push_back(word);
    }
    return ParseCommandLine(arguments, HelpContext{width, Schema});
}

std::string HelpText(const std::string& line, std::size_t width = 80) {
    const auto parsed = Parse(line, width);
    EXPECT_TRUE(std::holds_alternative<Exit>(parsed)) << line;
    // EXPECT_TRUE records a failure but goes on, and std::get on the wrong alternative would
    // throw. ASSERT_TRUE is no choice here, since it needs a function that returns void.
    if (!std::holds_alternative<Exit>(parsed)) {
        return "";
    }
    const Exit& exit = std::get<Exit>(parsed);
    EXPECT_EQ(exit.status, Success) << line;
    EXPECT_EQ(exit.err, "") << line;
    return exit.out;
}

// The words of a text, in order, whatever the blanks and line breaks between them.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// message leaves out the "tarvexctl: " in front and the line break at the end, which the
// comparison adds.
struct Refused {
    const char* line;
    const char* message;
};

// The hint in brackets names the command's own help once the command is known, even for an option
// in front of it: "--device 1 list" points to "tarvexctl list --help". A mistyped option before
// the command, as in "--devise 1 read", points to the general help. A word is suggested for a near
// miss such as a swapped letter, another case or a shortened form, while "bogus" gets none.
TEST(CommandLineTest, UsageErrorsNameTheWordAndTheWordMeant) {
    const Refused cases[] = {
        {"", "a command is required: list, read, write, show, import, diff, monitor or help "
             "(see tarvexctl --help)"},
        {"bogus", "unknown command 'bogus' (see tarvexctl --help)"},
        {"lsit", "unknown command 'lsit'; did you mean 'list'? (see tarvexctl --help)"},
        {"Show x.tvx", "unknown command 'Show'; did you mean 'show'? (see tarvexctl --help)"},
        {"imp a.json b.tvx",
         "unknown command 'imp'; did you mean 'import'? (see tarvexctl --help)"},
        {"--devise 1 read x.tvx",
         "unknown option '--devise'; did you mean '--device'? (see tarvexctl --help)"},
        {"--device 1 list", "option '--device' is not taken by list (see tarvexctl list --help)"},
        {"--device 1 show --device 2",
         "option '--device' is given twice (see tarvexctl show --help)"},
        {"--device 1 show x.tvx", "FILE excludes --device (see tarvexctl show --help)"},
        {"--device 3 show", "--device: Value 3 not in range 1 to 2 (see tarvexctl show --help)"},
        {"help bogus", "unknown command 'bogus' (see tarvexctl --help)"},
        {"help shwo", "unknown command 'shwo'; did you mean 'show'? (see tarvexctl --help)"},
        {"help show read", "unexpected argument 'read' for help (see tarvexctl help --help)"},
        {"--verison",
         "unknown option '--verison'; did you mean '--version'? (see tarvexctl --help)"},
        {"list --device 3", "unknown option '--device' for list (see tarvexctl list --help)"},
        {"show --jsno x.tvx",
         "unknown option '--jsno' for show; did you mean '--json'? (see tarvexctl show --help)"},
        {"write --no-verfy=1 x.tvx", "unknown option '--no-verfy' for write; did you mean "
                                     "'--no-verify'? (see tarvexctl write --help)"},
        {"read a.tvx b.tvx", "unexpected argument 'b.tvx' for read (see tarvexctl read --help)"},
        {"list read", "unexpected argument 'read' for list (see tarvexctl list --help)"},
        {"read", "FILE is required (see tarvexctl read --help)"},
        {"diff device:3 a.tvx", "a device is device:1 or device:2 (see tarvexctl diff --help)"},
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.line);
        const auto parsed = Parse(refused.line);
        // Has to stop the test on failure, because the std::get below would throw on an
        // Invocation.
        ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
        const Exit& exit = std::get<Exit>(parsed);
        EXPECT_EQ(exit.status, UsageError);
        EXPECT_EQ(exit.out, "");
        EXPECT_EQ(exit.err, std::string("tarvexctl: ") + refused.message + "\n");
    }
}

TEST(CommandLineTest, CommandsAndTheirArguments) {
    const auto write = std::get<Invocation>(Parse("write --device 2 --no-verify pedal.tvx"));
    EXPECT_EQ(write.command, Command::Write);
    // Devices are typed as 1 or 2 and held from zero, so "--device 2" is stored as 1.
    EXPECT_EQ(write.device, 1);
    EXPECT_EQ(write.file, "pedal.tvx");
    EXPECT_FALSE(write.verify);

    const auto show = std::get<Invocation>(Parse("show --json"));
    EXPECT_EQ(show.command, Command::Show);
    EXPECT_TRUE(show.json);
    // With neither a file nor a device given, both stay empty instead of falling back to a device
    // number.
    EXPECT_EQ(show.source.file, std::nullopt);
    EXPECT_EQ(show.source.device, std::nullopt);

    const auto diff = std::get<Invocation>(Parse("diff pedal.tvx device:2"));
    EXPECT_EQ(diff.command, Command::Diff);
    // Each side of a diff holds a file or a device: "device:2" ends up as index 1 in other, while
    // the plain name fills source.file.
    EXPECT_EQ(diff.source.file, "pedal.tvx");
    EXPECT_EQ(diff.other.device, 1);

    const auto import = std::get<Invocation>(Parse("import pedal.json pedal.tvx"));
    EXPECT_EQ(import.command, Command::Import);
    // file is the one read and outFile the one written, in the order they are typed.
    EXPECT_EQ(import.file, "pedal.json");
    EXPECT_EQ(import.outFile, "pedal.tvx");

    // The device may come before the command too.
    for (const char* line : {"--device 2 read pedal.tvx", "read --device 2 pedal.tvx"}) {
        const auto read = std::get<Invocation>(Parse(line));
        EXPECT_EQ(read.command, Command::Read) << line;
        EXPECT_EQ(read.device, 1) << line;
        EXPECT_EQ(read.file, "pedal.tvx") << line;
    }
    const auto shown = std::get<Invocation>(Parse("--device 1 show --json"));
    // show keeps its device in source, where a file could stand instead, unlike read, write and
    // monitor, which use the device field.
    EXPECT_EQ(shown.source.device, 0);
    EXPECT_EQ(shown.source.file, std::nullopt);

    EXPECT_FALSE(std::get<Invocation>(Parse("monitor")).range);
    const auto monitor = std::get<Invocation>(Parse("monitor --range --device 2"));
    EXPECT_EQ(monitor.command, Command::Monitor);
    EXPECT_TRUE(monitor.range);
    EXPECT_EQ(monitor.device, 1);
}

TEST(CommandLineTest, HelpAndVersionGoToStandardOutput) {
    const Exit help = std::get<Exit>(Parse("read --help"));
    EXPECT_EQ(help.status, Success);
    EXPECT_NE(help.out.find("Usage: tarvexctl read"), std::string::npos) << help.out;
    const Exit version = std::get<Exit>(Parse("--version"));
    EXPECT_EQ(version.status, Success);
    // Matches at position 0 alone; the version itself is left open, so a new release does not
    // break the test.
    EXPECT_EQ(version.out.rfind("tarvexctl ", 0), 0u) << version.out;
}

TEST(CommandLineTest, HelpCommandIsTheHelpOption) {
    EXPECT_EQ(HelpText("help"), HelpText("--help"));
    for (const char* command :
         {"list", "read", "write", "show", "import", "diff", "monitor", "help"}) {
        SCOPED_TRACE(command);
        const std::string help = HelpText(std::string("help ") + command);
        // Both texts are wrapped at the same default width, so they can be compared character by
        // character.
        EXPECT_EQ(help, HelpText(std::string(command) + " --help"));
        EXPECT_NE(help.find("Usage: tarvexctl " + std::string(command)), std::string::npos) << help;
    }
}

// The exit statuses are listed once, under the commands, one row each.
TEST(CommandLineTest, HelpListsEveryExitStatus) {
    const std::string help = HelpText("--help");
    // The line breaks on both sides make sure the heading stands on a line of its own.
    const std::size_t list = help.find("\nExit status:\n");
    ASSERT_NE(list, std::string::npos) << help;
    std::string expected;
    for (const ExitStatusMeaning& exit : ExitStatusMeanings()) {
        // Rows come from the same list the program keeps, so a status added there is expected here
        // at once. The 80 has to equal the default width of HelpText, or the rows would wrap
        // differently.
        expected += HelpRow(std::to_string(exit.status), exit.meaning, 7, 80);
    }
    // The 14 is the length of the heading with its two line breaks: 12 characters and 2. The rest
    // must match to the end, so nothing but one empty line may follow the rows.
    EXPECT_EQ(help.substr(list + 14), expected + "\n");
    EXPECT_EQ(HelpText("show --help").find("Exit status:"), std::string::npos);
}

// No word is cut at any width: the words are those of help on a line without end. From 80
// columns on every line fits, but for a word longer than a line (the schema's path), alone.
TEST(CommandLineTest, HelpIsWrappedToTheWidthWithoutCuttingWords) {
    for (const char* line : {"--help", "show --help", "read --help", "help monitor"}) {
        // At 10000 columns the text is practically unwrapped, which gives the reference for the
        // order and wholeness of the words.
        const std::vector<std::string> words = Words(HelpText(line, 10000));
        for (std::size_t width : {40u, 80u, 132u}) {
            SCOPED_TRACE(std::string(line) + " at " + std::to_string(width));
            const std::string help = HelpText(line, width);
            EXPECT_EQ(Words(help), words);
            std::istringstream lines(help);
            // The width is part of the loop's condition, so at 40 columns no line is measured and
            // the word comparison above is the whole check.
            for (std::string text; width >= 80 && std::getline(lines, text);) {
                EXPECT_TRUE(text.size() <= width || Words(text).size() == 1) << text;
            }
        }
    }
    // Wider than 80 columns, it is not wrapped at 80.
    EXPECT_NE(HelpText("--help", 132), HelpText("--help", 80));
}

TEST(CommandLineTest, ShowHelpNamesTheInstalledSchema) {
    const std::vector<std::string> words = Words(HelpText("help show"));
    EXPECT_NE(std::find(words.begin(), words.end(), Schema), words.end());
}

} // namespace
} // namespace tarvex::cli
