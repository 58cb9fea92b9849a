#include "cli/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::cli {
namespace {

// Outside text reaches the terminal with nothing in it that the terminal would act on, and
// with readable text as it is.
TEST(Printable, EscapesWhatATerminalWouldActOn) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "config 1.tvx", "config 1.tvx"},
        {"UTF-8", "Ünïcode ✓ 𝄞.tvx", "Ünïcode ✓ 𝄞.tvx"},
        {"escape sequence", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"tab, line feed, carriage return", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"NUL and the rest of C0", std::string("a\0b\x01\x07\x1f", 6), "a\\x00b\\x01\\x07\\x1f"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 controls as UTF-8", "a\u0080b\u009bc\u00a0", "a\\u0080b\\u009bc\u00a0"},
        {"single bytes that are no UTF-8", "caf\xe9 \x9b", "caf\\xe9 \\x9b"},
        {"cut-short sequence", "\xe2\x9c", "\\xe2\\x9c"},
        {"overlong encoding", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"backslashes of a path stay", "C:\\Tarvex\\a.tvx", "C:\\Tarvex\\a.tvx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Printable(c.text), c.shown) << c.what;
    }
}

TEST(OneLine, JoinsLinesAndEscapesTheRest) {
    struct Case {
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"Error writing\r\nPlease retry", "Error writing Please retry"},
        {"ends in a break\n", "ends in a break "},
        {"\nstarts with one", "starts with one"},
        {"a \nb", "a b"},
        {"in\x1b]0;title\x07.tvx: Error opening the file",
         "in\\x1b]0;title\\x07.tvx: Error opening the file"},
        {"tab\there", "tab\\there"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OneLine(c.text), c.line) << c.text;
    }
}

TEST(PrintableLines, KeepsTheLineFeedsAndEscapesTheRest) {
    EXPECT_EQ(PrintableLines("unknown command 'a\x1b[2Jb'\nsee --help\n"),
              "unknown command 'a\\x1b[2Jb'\nsee --help\n");
    EXPECT_EQ(PrintableLines("no break\r"), "no break\\r");
    EXPECT_EQ(PrintableLines("\n\n"), "\n\n");
    EXPECT_EQ(PrintableLines(""), "");
}

} // namespace
} // namespace tarvex::cli
