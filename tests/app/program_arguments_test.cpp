/*
 * Checks both directions of the program's command line: reading arguments into a request, a file,
 * a relaunch marker and an error, and writing the line for an elevated relaunch. The two have to
 * agree, since the relaunched copy reads what ElevatedCommandLine wrote: the marker first, then
 * "--", then the quoted file. The remaining test pins the texts for help, version and usage
 * errors.
 */
#include "app/program_arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvex {
namespace {

using Request = ProgramArguments::Request;

// A file read before the request is settled stays in the result: "pedal.tvx" beside Version, and
// "a.tvx" beside the error about a second file. The marker counts in first place and in lower case
// alone, so in "admin admin" the second word is a file.
TEST(ProgramArguments, ReadsTheRequestTheFileAndTheRelaunchMarker) {
    const struct {
        std::vector<std::string> arguments;
        Request request;
        std::optional<std::string> file;
        bool elevated;
        // The bare cause, without program name or usage line; ProgramUsageError adds those.
        std::string error;
    } cases[] = {
        {{}, Request::Run, std::nullopt, false, ""},
        {{"pedal.tvx"}, Request::Run, "pedal.tvx", false, ""},
        {{"/home/me/my pedal.tvx"}, Request::Run, "/home/me/my pedal.tvx", false, ""},
        {{"-h"}, Request::Help, std::nullopt, false, ""},
        {{"--help"}, Request::Help, std::nullopt, false, ""},
        {{"-v"}, Request::Version, std::nullopt, false, ""},
        {{"--version"}, Request::Version, std::nullopt, false, ""},
        // Answered where met: what follows is not looked at.
        {{"--help", "--bogus"}, Request::Help, std::nullopt, false, ""},
        {{"pedal.tvx", "--version", "a", "b"}, Request::Version, "pedal.tvx", false, ""},
        {{"--bogus", "--help"},
         Request::UsageError,
         std::nullopt,
         false,
         "unknown option '--bogus'"},
        {{"-x"}, Request::UsageError, std::nullopt, false, "unknown option '-x'"},
        {{"--help=yes"}, Request::UsageError, std::nullopt, false, "unknown option '--help=yes'"},
        {{"a.tvx", "b.tvx"},
         Request::UsageError,
         "a.tvx",
         false,
         "one FILE at most: 'a.tvx' and 'b.tvx'"},
        // After "--" nothing is an option; a lone "-" is a name.
        {{"--", "-v"}, Request::Run, "-v", false, ""},
        {{"--", "--"}, Request::Run, "--", false, ""},
        {{"-"}, Request::Run, "-", false, ""},
        // The relaunched copy's marker, first, as the relaunch puts it; a file elsewhere.
        {{"admin"}, Request::Run, std::nullopt, true, ""},
        {{"admin", "--", "C:\\Users\\me\\pedal.tvx"},
         Request::Run,
         "C:\\Users\\me\\pedal.tvx",
         true,
         ""},
        {{"admin", "admin"}, Request::Run, "admin", true, ""},
        {{"--", "admin"}, Request::Run, "admin", false, ""},
        {{"C:\\Users\\admin\\pedal.tvx"}, Request::Run, "C:\\Users\\admin\\pedal.tvx", false, ""},
        {{"Admin"}, Request::Run, "Admin", false, ""},
    };
    for (const auto& c : cases) {
        std::string words;
        for (const auto& argument : c.arguments) {
            // Brackets show where each argument begins and ends, which matters for names with
            // blanks.
            words += " [" + argument + "]";
        }
        const ProgramArguments parsed = ParseProgramArguments(c.arguments);
        EXPECT_EQ(parsed.request, c.request) << words;
        EXPECT_EQ(parsed.file, c.file) << words;
        EXPECT_EQ(parsed.elevated, c.elevated) << words;
        EXPECT_EQ(parsed.error, c.error) << words;
    }
}

// What the relaunch passes reads back as the same arguments, by the rules Windows programs
// split their command line with.
TEST(ProgramArguments, TheElevatedCommandLineQuotesTheFileForWindows) {
    // Backslashes are doubled only where a quote follows. The share's trailing one becomes two, as
    // the closing quote comes next, while those inside the path stay single. In a\"b the backslash
    // becomes two and one more escapes the quote, which makes three. An empty name still gets its
    // quotes, or the argument would vanish, and "--" keeps "-v.tvx" from being read as an option.
    const struct {
        std::optional<std::string> file;
        std::string commandLine;
    } cases[] = {
        {std::nullopt, "admin"},
        {"C:\\pedal.tvx", "admin -- \"C:\\pedal.tvx\""},
        {"C:\\My Files\\pedal.tvx", "admin -- \"C:\\My Files\\pedal.tvx\""},
        {"\\\\server\\share\\", "admin -- \"\\\\server\\share\\\\\""},
        {"a\"b", "admin -- \"a\\\"b\""},
        {"a\\\"b", "admin -- \"a\\\\\\\"b\""},
        {"", "admin -- \"\""},
        {"-v.tvx", "admin -- \"-v.tvx\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ElevatedCommandLine(c.file), c.commandLine) << c.file.value_or("(none)");
    }
}

TEST(ProgramArguments, HelpNamesEveryOptionAndAUsageErrorItsCause) {
    const std::string help = ProgramHelp();
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix.
    EXPECT_EQ(help.rfind("usage: Tarvex [-h] [-v] [FILE]\n", 0), 0u) << help;
    for (const char* option : {"-h, --help", "-v, --version", "FILE"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(ProgramUsageError("unknown option '-x'"),
              "Tarvex: unknown option '-x'\nusage: Tarvex [-h] [-v] [FILE]\n"
              "Try 'Tarvex --help' for more.\n");
    EXPECT_EQ(ProgramVersion(), std::string("Tarvex ") + TARVEX_VERSION + "\n");
}

} // namespace
} // namespace tarvex
