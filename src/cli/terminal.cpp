/*
 * Stands in for the windows the core talks to, and prepares text and bars for a terminal.
 * TerminalUi holds messages and the latest outcome until a command takes them, draws the progress
 * of a transfer in place, and passes graph and device events on to callbacks that may be unset.
 * The free functions make text printable, wrap it by columns and draw bars, without shared state.
 * DescriptorOutput collects a stream's bytes, writes them to a descriptor when full or flushed,
 * and remembers an error that stopped it.
 */
#include "cli/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, whose declarations it uses.
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace tarvex::cli {

namespace {

constexpr int ProgressWidth = 40;
// The longest line a bar takes: "Verifying [", the bar, "] 100%".
constexpr int ProgressLineWidth = 10 + ProgressWidth + 2 + 5;
constexpr int FullLevel = 255;

// A transfer has two passes, its configuration pass and its data pass: half the bar each.
int OverallPercent(const TransferProgress& progress) {
    // The division rounds down: 100 and 99 give 99, so 100 appears only when both passes are
    // complete.
    return (progress.configurationPercent + progress.dataPercent) / 2;
}

// filled must lie within 0 and width, or the marks run over the closing bracket. Bar(2, 4) gives
// "[##..]".
std::string Bar(int filled, int width) {
    std::string bar(width + 2, '.');
    bar.front() = '[';
    bar.back() = ']';
    std::fill_n(bar.begin() + 1, filled, '#');
    return bar;
}

// The length of the UTF-8 sequence text starts with; 1 where it starts with a single byte
// or with none that is valid (overlong, a surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8Length(std::string_view text) {
    // Past the end this gives 0, which lies below every allowed range, so a sequence cut short
    // fails the tests below without a length check of its own.
    const auto at = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
    };
    const unsigned char lead = at(0);
    // The range the second byte must lie in after each lead; the rest are 0x80..0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length = 0;
    // 0xC0 and 0xC1 are left out, as they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrower second byte shuts out overlong forms after 0xE0 and surrogates after 0xED:
        // ED A0 80 would be U+D800.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    if (at(1) < low || at(1) > high) {
        return 1;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (at(k) < 0x80 || at(k) > 0xBF) {
            return 1;
        }
    }
    return length;
}

// The columns text takes: one per character, counted by the bytes that start one.
std::size_t Columns(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the two bytes C3 A9
    // make one column.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// One line of text wrapped as Wrapped does, without the line's end.
std::string WrappedLine(std::string_view line, std::size_t width, std::size_t lead,
                        std::size_t indent) {
    // used is the column reached so far, the lead included. With width 10, lead 0 and indent 2,
    // "alpha beta gamma" keeps "alpha beta" (5 + 1 + 4 = 10) and moves "gamma" to the next line,
    // where used becomes 2 + 5 = 7. The blanks at a break are dropped, others are kept.
    std::string wrapped;
    std::size_t used = lead;
    bool lineEmpty = true;
    for (std::size_t k = 0; k < line.size();) {
        const std::size_t wordStart = std::min(line.find_first_not_of(' ', k), line.size());
        const std::size_t wordEnd = std::min(line.find(' ', wordStart), line.size());
        const std::string_view blanks = line.substr(k, wordStart - k);
        const std::string_view word = line.substr(wordStart, wordEnd - wordStart);
        k = wordEnd;
        if (word.empty()) {
            break;
        }
        // The first word never causes a break, and a word wider than the line is not split but
        // runs over.
        if (!lineEmpty && used + blanks.size() + Columns(word) > width) {
            wrapped += '\n';
            wrapped.append(indent, ' ');
            used = indent;
        } else {
            wrapped += blanks;
            used += blanks.size();
        }
        wrapped += word;
        used += Columns(word);
        lineEmpty = false;
    }
    return wrapped;
}

std::string TwoHexDigits(unsigned char value) {
    constexpr std::string_view Digits = "0123456789abcdef";
    return {Digits[value >> 4], Digits[value & 0xF]};
}

} // namespace

TerminalUi::TerminalUi(std::ostream& err, bool progressBar)
    : err_(err), progressBar_(progressBar) {}

std::vector<MessageRequest> TerminalUi::TakeMessages() {
    return std::exchange(messages_, {});
}

MessageAnswer TerminalUi::ShowMessage(const MessageRequest& request) {
    messages_.push_back(request);
    // Only the question about unsaved changes has more buttons, and a command of this tool
    // never leaves changes unsaved: should one ask, the command is abandoned.
    return request.buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

std::optional<TransferOutcome> TerminalUi::TakeOutcome() {
    return std::exchange(outcome_, std::nullopt);
}

void TerminalUi::SetStatus(const TransferProgress& progress, const std::string&) {
    if (!progressBar_) {
        return;
    }
    // The progress changes once per byte: the bar is drawn again only when its figure moves.
    const int percent = OverallPercent(progress);
    // barShown_ is tested as well, so that the first call of a transfer draws its bar whatever the
    // figure.
    if (barShown_ && percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    barShown_ = true;
    // The line has no end, so without the flush it could stay unseen in the buffer.
    err_ << "\r" << ProgressBar(progress, ProgressWidth) << std::flush;
}

void TerminalUi::TransferEnded(const TransferOutcome& outcome) {
    // An outcome that was not taken is replaced by the next one.
    outcome_ = outcome;
}

void TerminalUi::CloseStatusWindow() {
    if (barShown_) {
        // Blanks over the longest line the bar can take, then back to the start, so that the next
        // message does not run into remains of the bar.
        err_ << "\r" << std::string(ProgressLineWidth, ' ') << "\r" << std::flush;
        barShown_ = false;
        lastPercent_ = -1;
    }
}

void TerminalUi::ClearGraphs() {
    // Monitor sets these callbacks and clears them at its end, since they refer to its local
    // variables. During other commands they are empty, and calling an empty std::function throws.
    if (clearGraphs) {
        clearGraphs();
    }
}

void TerminalUi::DrawGraphs() {
    if (drawGraphs) {
        drawGraphs();
    }
}

void TerminalUi::StartDeviceSearch() {
    if (deviceLost) {
        deviceLost();
    }
}

// A terminal has no file dialog: every command is given its paths.
std::optional<std::string> TerminalUi::GetSaveFileName(const FileDialogRequest&) {
    return std::nullopt;
}

std::optional<std::string> TerminalUi::GetOpenFileName(const FileDialogRequest&) {
    return std::nullopt;
}

std::string ProgressBar(const TransferProgress& progress, int width) {
    const int percent = OverallPercent(progress);
    char figure[16];
    std::snprintf(figure, sizeof figure, "%3d%%", percent);
    // Rounded down, so the bar is full only at 100: 57 percent of 40 gives 22 marks.
    return std::string(ProgressVerb(progress)) + " " + Bar(percent * width / 100, width) + " " +
           figure;
}

// Keeps valid multi-byte characters and writes control characters and stray bytes as visible
// escapes; an ESC byte comes out as \x1b instead of starting a terminal command. A backslash
// passes unchanged, so the result cannot be turned back into the original for certain.
std::string Printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t k = 0; k < text.size();) {
        const auto byte = static_cast<unsigned char>(text[k]);
        const std::size_t length = Utf8Length(text.substr(k));
        if (length > 1) {
            // U+0080..U+009F: a terminal may take them for the start of a command.
            if (byte == 0xC2 && static_cast<unsigned char>(text[k + 1]) < 0xA0) {
                shown += "\\u00" + TwoHexDigits(static_cast<unsigned char>(text[k + 1]));
            } else {
                shown.append(text.substr(k, length));
            }
            k += length;
            continue;
        }
        switch (byte) {
        case '\t':
            shown += "\\t";
            break;
        case '\n':
            shown += "\\n";
            break;
        case '\r':
            shown += "\\r";
            break;
        default:
            // Valid sequences were dealt with above, so a byte from 0x80 up is here one that
            // belongs to no character.
            if (byte < 0x20 || byte >= 0x7F) {
                shown += "\\x" + TwoHexDigits(byte);
            } else {
                shown += text[k];
            }
        }
        ++k;
    }
    return shown;
}

// Splits at the line breaks first, because Printable would turn them into escapes. Text that does
// not end in a break gets none added.
std::string PrintableLines(std::string_view text) {
    std::string lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines += Printable(text.substr(start, end - start));
        if (end < text.size()) {
            lines += '\n';
        }
        start = end + 1;
    }
    return lines;
}

// A run of line breaks becomes one blank, so "a\r\nb" gives "a b", and breaks at the start give
// nothing. This has to come before Printable, which would show them as escapes.
std::string OneLine(const std::string& text) {
    std::string line;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r' || text[k] == '\n') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += text[k];
        }
    }
    return Printable(line);
}

std::optional<std::size_t> TerminalColumns(int descriptor) {
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO console{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(handle, &console) == 0) {
        return std::nullopt;
    }
    // Both edges belong to the window: 0 to 79 makes 80 columns.
    const int columns = console.srWindow.Right - console.srWindow.Left + 1;
#else
    winsize size{};
    if (::ioctl(descriptor, TIOCGWINSZ, &size) != 0) {
        return std::nullopt;
    }
    const int columns = size.ws_col;
#endif
    // A terminal that does not know its size may report 0, which would be no width to wrap to.
    if (columns <= 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(columns);
}

std::string Wrapped(std::string_view text, std::size_t width, std::size_t lead,
                    std::size_t indent) {
    std::string wrapped;
    // Running up to and including the text's size gives one more, empty line after a final break,
    // so "a\n" keeps its end.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (start > 0) {
            wrapped += '\n';
            if (!line.empty()) {
                wrapped.append(indent, ' ');
            }
        }
        wrapped += WrappedLine(line, width, start == 0 ? lead : indent, indent);
        start = end + 1;
    }
    return wrapped;
}

std::string HelpRow(const std::string& name, std::string_view text, std::size_t column,
                    std::size_t width) {
    std::string row = "  " + name;
    if (text.empty()) {
        return row + "\n";
    }
    // At least one blank must separate name and text. With column 12, "list" takes 6 columns and
    // gets 6 blanks, while a name of 10 characters puts its text on the next line.
    if (Columns(row) >= column) {
        row += '\n';
        row.append(column, ' ');
    } else {
        row.append(column - Columns(row), ' ');
    }
    return row + Wrapped(text, width, column, column) + "\n";
}

std::string LevelBar(uint8_t level, int width) {
    // Adding half of 255 rounds to the nearest mark. At width 50, level 2 shows none, level 3
    // shows one, and 255 gives 12877 / 255 = 50, never more than the width.
    return Bar((level * width + FullLevel / 2) / FullLevel, width);
}

DescriptorOutput::DescriptorOutput(int descriptor) : descriptor_(descriptor) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutput::~DescriptorOutput() {
    // A failure here can no longer be asked for, so whoever wants to know must flush before.
    drain();
}

// Called when the buffer is full. After the drain it is empty, so the character that did not fit
// goes in first; an eof in its place asks for no more than the drain.
DescriptorOutput::int_type DescriptorOutput::overflow(int_type character) {
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(character);
        pbump(1);
    }
    return traits_type::not_eof(character);
}

int DescriptorOutput::sync() {
    return drain() ? 0 : -1;
}

// A write may take only part of the bytes, so the loop goes on from where the last one ended, and
// one interrupted by a signal is tried again.
bool DescriptorOutput::drain() {
    const char* next = pbase();
    while (failure_ == 0 && next < pptr()) {
        const auto left = static_cast<std::size_t>(pptr() - next);
#if defined(_WIN32)
        const int written = _write(descriptor_, next, static_cast<unsigned>(left));
#else
        const ssize_t written = ::write(descriptor_, next, left);
#endif
        if (written > 0) {
            next += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            // A write of nothing counts as an error too, or the loop would never end.
            failure_ = written < 0 ? errno : EIO;
        }
    }
    // The buffer is emptied after a failure as well: the unwritten bytes are dropped, and failure_
    // makes later drains fail without another write.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return failure_ == 0;
}

} // namespace tarvex::cli
