/*
 * Checks how the words of a tarvexctl command line become either an Invocation to carry out or an
 * Exit with a status and the text to print. Parse splits a line into words and hands them to
 * ParseCommandLine, so nothing is run and no file or device is needed. The refused lines must
 * leave standard output empty and put one message on standard error, while help and version
 * succeed and use standard output.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tarvex::cli {
namespace {

// Splits at white space and knows no quoting, so an argument in these tests cannot contain a
// space. An empty line leaves just the program's name, which is the case of a missing command.
std::variant<Invocation, Exit> Parse(const std::string& line) {
    std::vector<std::string> arguments{"tarvexctl"};
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        arguments.push_back(word);
    }
    return ParseCommandLine(arguments);
}

struct Refused {
    const char* line;
    const char* message;
};

TEST(CommandLineTest, UsageErrorsNameTheWordAndTheWordMeant) {
    // A suggestion appears where a known word is close, as with 'lsit' or 'imp', but not for
    // 'bogus'. Once the command is known, the message names it and points to that command's own
    // help.
    const Refused cases[] = {
        {"", "a command is required: list, read, write, show, import, diff or monitor "
             "(see tarvexctl --help)"},
        {"bogus", "unknown command 'bogus' (see tarvexctl --help)"},
        {"lsit", "unknown command 'lsit'; did you mean 'list'? (see tarvexctl --help)"},
        {"Show x.tvx", "unknown command 'Show'; did you mean 'show'? (see tarvexctl --help)"},
        {"imp a.json b.tvx",
         "unknown command 'imp'; did you mean 'import'? (see tarvexctl --help)"},
        {"--device 1 read x.tvx", "unknown option '--device' (see tarvexctl --help)"},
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
        // Has to hold before the std::get below, which throws if the line was accepted as an
        // Invocation.
        ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
        const Exit& exit = std::get<Exit>(parsed);
        EXPECT_EQ(exit.status, UsageError);
        EXPECT_EQ(exit.out, "");
        EXPECT_EQ(exit.err, std::string("tarvexctl: ") + refused.message + "\n");
    }
}

TEST(CommandLineTest, CommandsAndTheirArguments) {
    // Devices are counted from 1 on the command line and from 0 in the Invocation, so "--device 2"
    // gives 1, and so does "device:2" further down.
    const auto write = std::get<Invocation>(Parse("write --device 2 --no-verify pedal.tvx"));
    EXPECT_EQ(write.command, Command::Write);
    EXPECT_EQ(write.device, 1);
    EXPECT_EQ(write.file, "pedal.tvx");
    EXPECT_FALSE(write.verify);

    const auto show = std::get<Invocation>(Parse("show --json"));
    EXPECT_EQ(show.command, Command::Show);
    EXPECT_TRUE(show.json);
    // Without an argument show is still accepted, and its source then names neither a file nor a
    // device.
    EXPECT_EQ(show.source.file, std::nullopt);
    EXPECT_EQ(show.source.device, std::nullopt);

    const auto diff = std::get<Invocation>(Parse("diff pedal.tvx device:2"));
    EXPECT_EQ(diff.command, Command::Diff);
    EXPECT_EQ(diff.source.file, "pedal.tvx");
    EXPECT_EQ(diff.other.device, 1);

    const auto import = std::get<Invocation>(Parse("import pedal.json pedal.tvx"));
    EXPECT_EQ(import.command, Command::Import);
    EXPECT_EQ(import.file, "pedal.json");
    EXPECT_EQ(import.outFile, "pedal.tvx");

    // Without the option range is false, so the true below comes from --range and is no default.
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
    // Searching backwards from position 0 can match at the very start alone, so this checks a
    // prefix and leaves the version itself open.
    EXPECT_EQ(version.out.rfind("tarvexctl ", 0), 0u) << version.out;
}

} // namespace
} // namespace tarvex::cli
