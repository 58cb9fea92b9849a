/*
 * Pins down the exact text the command line program shows on a terminal. The first tests feed the
 * escaping functions hostile or broken bytes and compare whole strings, so a change of one
 * character in the output fails. The TerminalUi tests write to a string stream instead of a
 * terminal; Frames cuts what was drawn at its carriage returns, and the frames are compared with
 * what ProgressBar gives for the same figures. The layout tests at the end count columns, with
 * cases that fill a line exactly and cases one column over.
 */
#include "cli/terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace tarvex::cli {
namespace {

// Outside text reaches the terminal with nothing in it that the terminal would act on, and
// with readable text as it is.
TEST(Printable, EscapesWhatATerminalWouldActOn) {
    struct Case {
        // Printed when the comparison fails, because the text itself may hold bytes that cannot be
        // shown.
        const char* what;
        // A std::string and not a char pointer, so that the NUL case keeps its six bytes; a
        // pointer would end it after the "a".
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
    // A line break becomes one blank, whether it is CR LF or LF alone, and a blank already before
    // it is not doubled. A break at the very start gives nothing, while one at the end still
    // leaves its blank.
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
    // A carriage return is escaped even at the end, since it would let later text overwrite the
    // line.
    EXPECT_EQ(PrintableLines("no break\r"), "no break\\r");
    EXPECT_EQ(PrintableLines("\n\n"), "\n\n");
    EXPECT_EQ(PrintableLines(""), "");
}

TEST(ProgressBar, FollowsBothPassesOfATransfer) {
    // The percentage is the mean of the two figures, padded to three places so that the bar keeps
    // its width. For 100 and 50 it is 75, and 7.5 of 10 cells are drawn as 7.
    EXPECT_EQ(ProgressBar({TransferDirection::Read, 0, 0}, 10), "Reading [..........]   0%");
    EXPECT_EQ(ProgressBar({TransferDirection::Write, 100, 50}, 10), "Writing [#######...]  75%");
    EXPECT_EQ(ProgressBar({TransferDirection::Read, 100, 100}, 10), "Reading [##########] 100%");
}

// What a terminal's bar drew on err, frame by frame: each frame begins with a carriage
// return, and the last one, after the bar was cleared, is empty.
std::vector<std::string> Frames(const std::string& err) {
    // Output that does not start with a carriage return comes back whole as one element, so the
    // comparison fails and shows it.
    if (err.empty() || err.front() != '\r') {
        return {err};
    }
    std::vector<std::string> frames;
    for (std::size_t start = 1;;) {
        // With no further carriage return find gives npos, which min turns into the end of the
        // text. "\rAB\r" thus gives "AB" and then an empty frame.
        const std::size_t end = std::min(err.find('\r', start), err.size());
        frames.push_back(err.substr(start, end - start));
        if (end == err.size()) {
            return frames;
        }
        start = end + 1;
    }
}

// The bar follows the figures, whatever words the status window has for them: none, others,
// or figures of their own that say something else.
TEST(TerminalUi, DrawsTheBarFromTheFiguresNotFromTheStatusWords) {
    using enum TransferDirection;
    std::ostringstream err;
    TerminalUi ui(err, true);
    ui.ShowStatusWindow();
    ui.SetStatus({Write, 0, 0}, "Writing to the Tarvex");
    ui.SetStatus({Write, 50, 0}, "Schreiben: Konfiguration 50 %, Daten 0 %");
    ui.SetStatus({Write, 50, 0}, "the same figures: no new frame");
    ui.SetStatus({Write, 100, 40}, "Writing configuration - 100 %\r\nWriting data - 40 %");
    // (100 + 41) / 2 is 70 in whole numbers, as is (100 + 40) / 2, so the drawn line would be the
    // same and no frame is added.
    ui.SetStatus({Write, 100, 41}, "an odd figure: 70 overall, as 100 and 40 give");
    ui.SetStatus({Write, 100, 100}, "Writing configuration - 3%\r\nWriting data - 3%");
    ui.SetStatus({Write, 100, 100}, "");
    ui.CloseStatusWindow();
    // Seven calls of SetStatus leave four bars, and closing the window adds the last two frames. A
    // bar of 40 cells takes 9 + 40 + 2 + 4 = 55 columns, so 57 blanks cover it before the cursor
    // returns to the start.
    const std::vector<std::string> expected{
        ProgressBar({Write, 0, 0}, 40),
        ProgressBar({Write, 50, 0}, 40),
        ProgressBar({Write, 100, 40}, 40),
        ProgressBar({Write, 100, 100}, 40),
        std::string(57, ' '),
        "",
    };
    EXPECT_EQ(Frames(err.str()), expected);
    // The expected frames come from ProgressBar itself, so these checks tie them to literal text:
    // (100 + 40) / 2 is 70 and (50 + 0) / 2 is 25.
    EXPECT_EQ(ProgressBar({Write, 50, 0}, 40).substr(0, 9), "Writing [");
    EXPECT_TRUE(ProgressBar({Write, 100, 40}, 40).ends_with(" 70%"));
    EXPECT_TRUE(ProgressBar({Write, 50, 0}, 40).ends_with(" 25%"));
}

TEST(TerminalUi, DrawsNoBarWithoutOne) {
    std::ostringstream err;
    TerminalUi ui(err, false);
    ui.ShowStatusWindow();
    ui.SetStatus({TransferDirection::Read, 50, 0}, "Reading configuration - 50%");
    ui.CloseStatusWindow();
    // Not even the blanks that clear a bar may be written when there was none.
    EXPECT_EQ(err.str(), "");
}

// A transfer that was not stopped leaves its outcome to be taken once; a stopped one none.
TEST(TerminalUi, KeepsTheLastOutcomeUntilItIsTaken) {
    std::ostringstream err;
    TerminalUi ui(err, false);
    EXPECT_FALSE(ui.TakeOutcome());
    const TransferOutcome failed{TransferDirection::Read, TransferResult::Failed,
                                 "Error while reading from the Tarvex (1)"};
    ui.TransferEnded(failed);
    EXPECT_EQ(ui.TakeOutcome(), failed);
    EXPECT_FALSE(ui.TakeOutcome());
}

TEST(Wrapped, BreaksAtBlanksOnlyAndIndentsTheRest) {
    // The lead is the number of columns already taken on the first line, the indent the blanks put
    // before later ones; both count towards the width. With width 10, lead 3 and indent 2, "one
    // two" ends exactly at column 10 and "three" moves down.
    const struct {
        const char* what;
        const char* text;
        std::size_t width;
        std::size_t lead;
        std::size_t indent;
        const char* wrapped;
    } cases[] = {
        {"fits", "one two three", 13, 0, 0, "one two three"},
        {"one over", "one two three", 12, 0, 0, "one two\nthree"},
        {"after a lead, under an indent", "one two three", 10, 3, 2, "one two\n  three"},
        {"a word longer than a line, whole", "a extraordinarily b", 8, 0, 1,
         "a\n extraordinarily\n b"},
        {"a long first word stays on the first line", "extraordinarily b", 8, 6, 0,
         "extraordinarily\nb"},
        {"line breaks kept, each line indented", "one two\nthree four\n", 9, 0, 3,
         "one two\n   three\n   four\n"},
        {"an empty line takes no indent", "one\n\ntwo", 9, 0, 3, "one\n\n   two"},
        {"inner blanks kept where no line breaks", "a  b   c", 20, 0, 0, "a  b   c"},
        {"the blanks at a break go", "aaa   bbb", 5, 0, 0, "aaa\nbbb"},
        // Columns are characters, not bytes.
        {"UTF-8 counted by characters", "\u00fc\u00fc\u00fc \u00fc\u00fc", 6, 0, 0,
         "\u00fc\u00fc\u00fc \u00fc\u00fc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Wrapped(c.text, c.width, c.lead, c.indent), c.wrapped);
    }
}

TEST(HelpRow, PutsTheTextUnderItsColumn) {
    EXPECT_EQ(HelpRow("0", "usage error", 7, 80), "  0    usage error\n");
    // The name starts after two blanks and is padded to column 7. "stopped by a" ends at column 19
    // of 20, so "signal" goes to the next line, under the text.
    EXPECT_EQ(HelpRow("143", "stopped by a signal", 7, 20), "  143  stopped by a\n       signal\n");
    // A name that reaches the column puts the text on a line of its own.
    EXPECT_EQ(HelpRow("--range", "At the end", 9, 80), "  --range\n         At the end\n");
    // Without a text the row ends after the name, with no padding behind it.
    EXPECT_EQ(HelpRow("-h", "", 9, 80), "  -h\n");
}

} // namespace
} // namespace tarvex::cli
