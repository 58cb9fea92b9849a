// The windows' side of the core in a terminal: a message box becomes a message that the
// command reports, a transfer's outcome what the command goes by, the status window a
// progress bar on standard error drawn from the progress figures, a file dialog the path
// given on the command line, and the graphs the monitor's display.
#pragma once

#include "app/ui_seams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::cli {

class TerminalUi final : public UiSeams {
public:
    // With progressBar, the progress of a transfer draws a bar on err.
    TerminalUi(std::ostream& err, bool progressBar);

    // The monitor's display: the graphs are drawn or cleared, the device was lost.
    std::function<void()> drawGraphs;
    std::function<void()> clearGraphs;
    std::function<void()> deviceLost;

    // The message boxes shown since the last call.
    std::vector<MessageRequest> TakeMessages();
    // The outcome of the last transfer that ended since the last call; nothing when none did
    // (none was started, or it was stopped).
    std::optional<TransferOutcome> TakeOutcome();

    MessageAnswer ShowMessage(const MessageRequest& request) override;
    void DoEvents() override {}
    void ShowStatusWindow() override {}
    // Draws the bar from progress; the status window's text is not shown.
    void SetStatus(const TransferProgress& progress, const std::string& text) override;
    void CloseStatusWindow() override;
    void TransferEnded(const TransferOutcome& outcome) override;
    void ClearGraphs() override;
    void DrawGraphs() override;
    void StartDeviceSearch() override;
    std::optional<std::string> GetSaveFileName(const FileDialogRequest& request) override;
    std::optional<std::string> GetOpenFileName(const FileDialogRequest& request) override;
    void BusyChanged(bool) override {}
    void HideMainWindow() override {}
    void setSupressMenu() override {}

private:
    std::ostream& err_;
    bool progressBar_;
    bool barShown_ = false;
    int lastPercent_ = -1;
    std::vector<MessageRequest> messages_;
    std::optional<TransferOutcome> outcome_;
};

// A transfer's progress as one bar of width characters with its overall percentage, each
// pass half of it: the configuration pass at 50 % and the data pass at 13 % read
// "Reading [#####.....]  31%". A write's read-back is a bar of its own, "Verifying".
std::string ProgressBar(const TransferProgress& progress, int width);
// Outside text (a file name, a path) made safe to print to a terminal: C0 controls, DEL and
// C1 controls escaped as \t, \x1b, \u009b, bytes that are no valid UTF-8 as \xff; all other
// UTF-8 as it is.
std::string Printable(std::string_view text);
// The lines of a message joined with blanks, Printable.
std::string OneLine(const std::string& text);
// Each line Printable, the line feeds kept: messages of several lines, such as a usage error.
std::string PrintableLines(std::string_view text);
// Standard output (or any descriptor) written through a buffer of its own, so that the cause
// of a failed write is kept for the exit: C's stdio keeps only that a write failed. After a
// failure, nothing more is written and the stream over it goes bad.
class DescriptorOutput final : public std::streambuf {
public:
    explicit DescriptorOutput(int descriptor);
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // 0 while every write went through; the errno of the first one that failed.
    int Failure() const { return failure_; }

protected:
    int_type overflow(int_type character) override;
    int sync() override;

private:
    bool drain();

    int descriptor_;
    std::array<char, 4096> buffer_{};
    int failure_ = 0;
};

// The columns of the terminal that descriptor writes to; nothing when it is no terminal, or
// one that does not tell.
std::optional<std::size_t> TerminalColumns(int descriptor);
// text in lines of at most width columns, broken only at blanks, so that no word is cut: its
// first line goes on after lead columns already taken, every other one starts after indent
// blanks. A word longer than a line stays whole, on a line of its own. The line breaks in
// text are kept.
std::string Wrapped(std::string_view text, std::size_t width, std::size_t lead, std::size_t indent);
// One row of help: name indented by two, and text from column on, wrapped to width under
// itself; text starts a line of its own where the name reaches the column.
std::string HelpRow(const std::string& name, std::string_view text, std::size_t column,
                    std::size_t width);

// A channel's level 0..255 as a bar of width characters.
std::string LevelBar(uint8_t level, int width);

} // namespace tarvex::cli
