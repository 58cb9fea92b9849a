// What the Qt-free core asks of the face it runs under: message boxes, the status window,
// how a transfer came out, the file dialogs, the live view's graphs and status line, and
// "let pending messages run". The main window and the terminal implement these (see
// app/ui_seams.h); tests fake them with scripted answers. Progress and outcomes cross as
// figures and result values; the texts beside them are for showing, never to be parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvex {

// The main window's caption: the title of its error messages and questions.
inline constexpr const char* MainCaption = "Tarvex Configuration Utility";
// The program's title: the title of its success messages and start-up warnings.
inline constexpr const char* AppTitle = "Tarvex";
// Lines of a message join with carriage return and line feed.
inline constexpr const char* LineBreak = "\r\n";

enum class MessageButtons { Ok, YesNoCancel };
enum class MessageIcon { None, Critical, Exclamation };
// Closing a Yes/No/Cancel box counts as Cancel.
enum class MessageAnswer { Ok, Yes, No, Cancel };

struct MessageRequest {
    std::string text;
    std::string title;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
};

// Modal message boxes, owned by the main window.
class MessageSeam {
public:
    virtual ~MessageSeam() = default;
    virtual MessageAnswer ShowMessage(const MessageRequest& request) = 0;
};

// Lets the window messages that are waiting run once: painting, timer ticks, input.
class EventSeam {
public:
    virtual ~EventSeam() = default;
    virtual void DoEvents() = 0;
};

enum class TransferDirection { Read, Write };

// How far a transfer of the configuration has gone: the share done of each of its two
// passes, 0 to 100, halves rounded up. The configuration pass moves the channels' settings
// channel by channel, the data pass the key pairs of their steps byte by byte; each figure
// is 100 once its pass is done. A write then reads back what it wrote, in the same two
// passes, counted afresh from 0 with readBack.
struct TransferProgress {
    TransferDirection direction = TransferDirection::Read;
    int32_t configurationPercent = 0;
    int32_t dataPercent = 0;
    bool readBack = false;

    bool operator==(const TransferProgress&) const = default;
};

// What a transfer is doing, as its progress words say it: "Reading", "Writing" or
// "Verifying".
inline const char* ProgressVerb(const TransferProgress& progress) {
    return progress.readBack                               ? "Verifying"
           : progress.direction == TransferDirection::Read ? "Reading"
                                                           : "Writing";
}

// The status window of a transfer: created afresh and shown modeless over the main window,
// told how far the transfer is, then removed.
class StatusSeam {
public:
    virtual ~StatusSeam() = default;
    virtual void ShowStatusWindow() = 0;
    // The transfer's progress, and text, the status window's wording of it ("Reading
    // configuration - 50%" CR LF "Reading data - 0%"; "Verifying ..." in a write's read-back):
    // the window shows the text, then lets pending window messages run once so that it is
    // painted.
    virtual void SetStatus(const TransferProgress& progress, const std::string& text) = 0;
    virtual void CloseStatusWindow() = 0;
};

// How a transfer that ran to its end came out. DoneWithWarning: done, with something the
// user must know (a read of a device whose last write was cut off: the configuration read is
// incomplete).
enum class TransferResult { Done, DoneWithWarning, Failed };

struct TransferOutcome {
    TransferDirection direction = TransferDirection::Read;
    TransferResult result = TransferResult::Done;
    // What the message box shown with it says.
    std::string message;

    bool operator==(const TransferOutcome&) const = default;
};

// How each transfer came out, as a value: the message box shown with it says the same in
// words (a failure Critical under the main window's caption, a warning Exclamation and a
// success without an icon under the program's title). A face that tells the result its own
// way (the terminal, by its exit status) goes by the outcome alone.
class OutcomeSeam {
public:
    virtual ~OutcomeSeam() = default;
    // Once for every transfer that is not stopped, just before its message box.
    virtual void TransferEnded(const TransferOutcome& outcome) = 0;
};

// The main window's side of the live view.
class PollingSeam {
public:
    virtual ~PollingSeam() = default;
    virtual void ClearGraphs() = 0;
    virtual void DrawGraphs() = 0;
    // The device was lost: the status line reads "Searching for device..." and the
    // device-wait timer is switched on.
    virtual void StartDeviceSearch() = 0;
};

struct FileDialogRequest {
    std::string title;
    std::string filterName;    // "All Files (*.*)"
    std::string filterPattern; // "*.*"
    std::string initialFileName;
    std::string initialFolder; // the process's current directory
    bool overwritePrompt = false;
    bool hideReadOnly = false;
    bool pathMustExist = false;
    bool fileMustExist = false;
};

// The standard Save and Open dialogs, modal to the main window. The chosen path (UTF-8),
// or nothing when the user cancelled.
class FileDialogSeam {
public:
    virtual ~FileDialogSeam() = default;
    virtual std::optional<std::string> GetSaveFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> GetOpenFileName(const FileDialogRequest& request) = 0;
};

} // namespace tarvex
