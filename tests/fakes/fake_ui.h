// The windows as the core sees them, scripted: message boxes answer from a queue, dialogs
// return queued paths, and every call is recorded in order.
#pragma once

#include "app/ui_seams.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::fakes {

class FakeUi final : public UiSeams {
public:
    // Every call, in order: "message", "events", "status show", "status: <text>",
    // "status close", "outcome: done" (or "outcome: warning", "outcome: failed"),
    // "clear graphs", "draw graphs", "search", "save dialog", "open dialog", "busy on",
    // "busy off", "hide", "delay menu".
    std::vector<std::string> log;
    std::vector<MessageRequest> messages;
    // What each status call said, in figures and in words.
    std::vector<TransferProgress> progress;
    std::vector<std::string> statusTexts;
    std::vector<TransferOutcome> outcomes;
    std::vector<FileDialogRequest> dialogs;

    // Answers of the next message boxes; Ok (or Cancel for a question) once they run out.
    std::deque<MessageAnswer> answers;
    // Results of the next file dialogs; cancelled once they run out.
    std::deque<std::optional<std::string>> chosenPaths;

    // Runs inside every event pass: what a user does while the program lets messages run.
    std::function<void()> duringEvents;
    // Runs while each message box is up.
    std::function<void()> duringMessage;

    bool statusWindowOpen = false;
    bool busy = false;
    int drawCount = 0;
    int clearCount = 0;

    MessageAnswer ShowMessage(const MessageRequest& request) override {
        log.push_back("message");
        messages.push_back(request);
        if (duringMessage) {
            duringMessage();
        }
        if (!answers.empty()) {
            const MessageAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return request.buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }

    void DoEvents() override {
        log.push_back("events");
        if (duringEvents) {
            duringEvents();
        }
    }

    void ShowStatusWindow() override {
        log.push_back("status show");
        statusWindowOpen = true;
    }
    void SetStatus(const TransferProgress& figures, const std::string& text) override {
        log.push_back("status: " + text);
        progress.push_back(figures);
        statusTexts.push_back(text);
        // The real status window lets pending messages run as well.
        if (duringEvents) {
            duringEvents();
        }
    }
    void CloseStatusWindow() override {
        log.push_back("status close");
        statusWindowOpen = false;
    }

    void TransferEnded(const TransferOutcome& outcome) override {
        switch (outcome.result) {
        case TransferResult::Done:
            log.push_back("outcome: done");
            break;
        case TransferResult::DoneWithWarning:
            log.push_back("outcome: warning");
            break;
        case TransferResult::Failed:
            log.push_back("outcome: failed");
            break;
        }
        outcomes.push_back(outcome);
    }

    void ClearGraphs() override {
        log.push_back("clear graphs");
        ++clearCount;
    }
    void DrawGraphs() override {
        log.push_back("draw graphs");
        ++drawCount;
    }
    void StartDeviceSearch() override { log.push_back("search"); }

    std::optional<std::string> GetSaveFileName(const FileDialogRequest& request) override {
        log.push_back("save dialog");
        return nextPath(request);
    }
    std::optional<std::string> GetOpenFileName(const FileDialogRequest& request) override {
        log.push_back("open dialog");
        return nextPath(request);
    }

    void BusyChanged(bool isBusy) override {
        log.push_back(isBusy ? "busy on" : "busy off");
        busy = isBusy;
    }
    void HideMainWindow() override { log.push_back("hide"); }
    void setSupressMenu() override { log.push_back("delay menu"); }

    // The texts of the message boxes shown so far.
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages) {
            texts.push_back(m.text);
        }
        return texts;
    }

private:
    std::optional<std::string> nextPath(const FileDialogRequest& request) {
        dialogs.push_back(request);
        if (chosenPaths.empty()) {
            return std::nullopt;
        }
        auto path = chosenPaths.front();
        chosenPaths.pop_front();
        return path;
    }
};

} // namespace tarvex::fakes
