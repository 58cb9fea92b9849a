#include "files/modFiles.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tarvex {

namespace {

constexpr const char* FirstSaveName = "Config.TVX";

} // namespace

modFiles::modFiles(modSettings& settings, MessageSeam& messages, FileDialogSeam& dialogs,
                   FileSystem& files)
    : settings_(settings), messages_(messages), dialogs_(dialogs), files_(files) {}

bool modFiles::AskSaveChanges() {
    if (!settings_.ConfigChanged) {
        return false;
    }
    const MessageRequest question{std::string("The current configuration has changed.") +
                                      LineBreak + "Do you want to save the changes?",
                                  MainCaption, MessageButtons::YesNoCancel, MessageIcon::None};
    switch (messages_.ShowMessage(question)) {
    case MessageAnswer::Yes:
        // The sense turns over here: a save that was cancelled or failed returns false, and the
        // calling command must then stop or the edits would be lost.
        return !SaveConfigFile();
    case MessageAnswer::No:
        return false;
    // Cancel, like any answer other than Yes or No, stops the command.
    default:
        return true;
    }
}

bool modFiles::SaveConfigFile() {
    FileDialogRequest request =
        dialogRequest("Save File", ConfigFileName.empty() ? FirstSaveName : ConfigFileName);
    request.overwritePrompt = true;
    const std::optional<std::string> chosen = dialogs_.GetSaveFileName(request);
    if (!chosen) {
        return false;
    }
    return SaveConfigFile(*chosen);
}

bool modFiles::SaveConfigFile(const std::string& path) {
    ConfigFileName = path;

    ConfigImage image{};
    settings_.BuildConfigImage(image);
    if (!files_.SaveFile(ConfigFileName, image)) {
        showError("Error saving file");
        return false;
    }
    settings_.ConfigChanged = false;
    return true;
}

bool modFiles::OpenConfigFile() {
    lastOpen_ = OpenOutcome::Cancelled;
    const std::optional<std::string> chosen =
        dialogs_.GetOpenFileName(dialogRequest("Open File", ConfigFileName));
    if (!chosen) {
        return false;
    }
    return OpenConfigFile(*chosen);
}

bool modFiles::OpenConfigFile(const std::string& path) {
    ConfigFileName = path;

    ConfigImage image{};
    const std::optional<std::uintmax_t> size = files_.FileSize(ConfigFileName);
    if (!size) {
        lastOpen_ = OpenOutcome::Unreadable;
        showError("Error opening the file");
        return false;
    }
    if (*size != image.size()) {
        lastOpen_ = OpenOutcome::Invalid;
        showError("Invalid configuration file");
        return true;
    }
    if (!files_.ReadFile(ConfigFileName, image)) {
        lastOpen_ = OpenOutcome::Unreadable;
        showError("Error opening the file");
        return false;
    }
    if (!settings_.LoadConfigImage(image)) {
        lastOpen_ = OpenOutcome::Invalid;
        showError("Invalid configuration file");
        return true;
    }
    settings_.ConfigChanged = false;
    lastOpen_ = OpenOutcome::Loaded;
    return true;
}

FileDialogRequest modFiles::dialogRequest(const char* title, const std::string& fileName) const {
    // A current directory that cannot be read leaves the folder to the dialog.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);

    FileDialogRequest request;
    request.title = title;
    request.filterName = "All Files (*.*)";
    request.filterPattern = "*.*";
    request.initialFileName = fileName;
    request.initialFolder = error ? std::string() : Utf8FromPath(folder);
    request.hideReadOnly = true;
    request.pathMustExist = true;
    request.fileMustExist = true;
    return request;
}

void modFiles::showError(const char* text) {
    messages_.ShowMessage({text, MainCaption, MessageButtons::Ok, MessageIcon::Critical});
}

} // namespace tarvex
