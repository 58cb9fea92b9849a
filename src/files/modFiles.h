// Configuration files: saving the model into a file, opening a file into the model, and the
// question about unsaved changes that commands discarding edits ask first.
#pragma once

#include "files/file_system.h"
#include "model/modSettings.h"
#include "seams/core_seams.h"

#include <string>

namespace tarvex {

class modFiles {
public:
    modFiles(modSettings& settings, MessageSeam& messages, FileDialogSeam& dialogs,
             FileSystem& files);

    // The path last chosen in the Save or Open dialog (UTF-8); empty until then.
    std::string ConfigFileName;

    // Offers to save unsaved changes; true when the calling command must be abandoned.
    bool AskSaveChanges();
    // True when the file was written.
    bool SaveConfigFile();
    // The same to the file at path (UTF-8), chosen elsewhere: on the command line.
    bool SaveConfigFile(const std::string& path);
    // True when a file was chosen and examined, also when it was found invalid.
    bool OpenConfigFile();
    // The same for the file at path (UTF-8), chosen elsewhere: on the command line.
    bool OpenConfigFile(const std::string& path);
    // How the last OpenConfigFile ended, for a face that tells the user in its own way.
    enum class OpenOutcome { Cancelled, Loaded, Invalid, Unreadable };
    OpenOutcome LastOpen() const { return lastOpen_; }

private:
    FileDialogRequest dialogRequest(const char* title, const std::string& fileName) const;
    void showError(const char* text);

    modSettings& settings_;
    MessageSeam& messages_;
    FileDialogSeam& dialogs_;
    FileSystem& files_;
    OpenOutcome lastOpen_ = OpenOutcome::Cancelled;
};

} // namespace tarvex
