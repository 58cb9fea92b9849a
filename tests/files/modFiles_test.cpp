/*
 * Exercises saving, opening and the question about unsaved changes, with a real temporary folder
 * on one side and a fake user interface on the other. Each test queues the user's replies in
 * ui.chosenPaths and ui.answers before the call, because the call consumes them while it runs.
 * Afterwards it compares the return value, the recorded dialogs and messages, LastOpen and the
 * file name with what is expected. Where the model must stay as it was, a snapshot taken just
 * before the call is compared with one taken after it.
 */
#include "file_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvex {
namespace {

using Step = FailingFileSystem::Step;

// The dialog flags as the Windows common dialogs number them.
int Flags(const FileDialogRequest& request) {
    // A save dialog with its overwrite prompt gives 0x1000 + 0x800 + 0x4 + 0x2 = 0x1806; an open
    // dialog lacks the prompt and gives 0x1804.
    return (request.overwritePrompt ? 0x2 : 0) | (request.hideReadOnly ? 0x4 : 0) |
           (request.pathMustExist ? 0x800 : 0) | (request.fileMustExist ? 0x1000 : 0);
}

// Read again at each comparison, so the working folder must not change between the dialog and its
// check.
std::string CurrentFolder() {
    return Utf8(std::filesystem::current_path().u8string());
}

// Passes when exactly one dialog is on record and its every checked field matches. A test that
// causes a second dialog must therefore clear ui.dialogs first.
testing::AssertionResult DialogAsked(const fakes::FakeUi& ui, const std::string& title,
                                     const std::string& fileName, int flags) {
    // Also keeps front() below from being called on an empty list.
    if (ui.dialogs.size() != 1) {
        return testing::AssertionFailure() << ui.dialogs.size() << " dialogs shown";
    }
    const FileDialogRequest& r = ui.dialogs.front();
    if (r.title == title && r.filterName == "All Files (*.*)" && r.filterPattern == "*.*" &&
        r.initialFileName == fileName && r.initialFolder == CurrentFolder() && Flags(r) == flags) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "title \"" << r.title << "\", filter \"" << r.filterName << "\" \"" << r.filterPattern
           << "\", name \"" << r.initialFileName << "\", folder \"" << r.initialFolder
           << "\", flags 0x" << std::hex << Flags(r);
}

TEST(FileDialogs, AskWithTheirParametersAndChangeNothingWhenCancelled) {
    const std::string earlier = "Earlier.TVX";
    struct Case {
        const char* name;
        bool save;
        // Seeds ConfigFileName. When it is empty, a save proposes Config.TVX but an open proposes
        // nothing; otherwise both propose the earlier name.
        std::string fileNameBefore;
        const char* title;
        std::string proposed;
        int flags;
    };
    const Case cases[] = {
        {"first save", true, "", "Save File", "Config.TVX", 0x1806},
        {"save after a file", true, earlier, "Save File", earlier, 0x1806},
        {"first open", false, "", "Open File", "", 0x1804},
        {"open after a file", false, earlier, "Open File", earlier, 0x1804},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        Edit(s.Model());
        s.files.ConfigFileName = c.fileNameBefore;
        const ObservedState before = Snapshot(s.observed);

        // No path is queued, which the fake dialog treats as a cancel, so both calls must return
        // false.
        EXPECT_FALSE(c.save ? s.files.SaveConfigFile() : s.files.OpenConfigFile());

        EXPECT_TRUE(DialogAsked(s.ui, c.title, c.proposed, c.flags));
        EXPECT_TRUE(s.ui.messages.empty());
        // The save rows expect Cancelled as well, in a session that has opened nothing.
        EXPECT_EQ(s.files.LastOpen(), modFiles::OpenOutcome::Cancelled);
        EXPECT_TRUE(SameState(before, Snapshot(s.observed)));
        EXPECT_EQ(s.files.ConfigFileName, c.fileNameBefore);
    }
}

TEST(SaveConfigFile, FirstSaveAfterDefaultsWritesTheDefaultImageWhichOpensBack) {
    TempFolder folder;
    Session s;
    // A successful open leaves this flag false, so it is cleared before taking the snapshot that
    // the reopened state must match.
    s.Model().ConfigChanged = false;
    const ObservedState defaults = Snapshot(s.observed);
    const std::string path = folder.File(u8"Config.TVX");

    s.ui.chosenPaths.push_back(path);
    ASSERT_TRUE(s.files.SaveConfigFile());

    EXPECT_TRUE(DialogAsked(s.ui, "Save File", "Config.TVX", 0x1806));
    EXPECT_TRUE(s.ui.messages.empty());
    EXPECT_EQ(s.files.ConfigFileName, path);
    const Bytes written = ReadBytes(path);
    // Fatal on a mismatch, since a shorter file would make the indexing below run past its end.
    ASSERT_EQ(written.size(), 512u);
    EXPECT_EQ(written, BytesOf(DefaultImage()));
    // The last three bytes are checked as literal zeros, independently of what DefaultImage() puts
    // there.
    EXPECT_EQ(written[509], 0);
    EXPECT_EQ(written[510], 0);
    EXPECT_EQ(written[511], 0);
    // Nothing else, such as a temporary file, may remain beside the saved one.
    EXPECT_EQ(folder.Names(), std::set<std::string>{"Config.TVX"});

    // Moves the model off the defaults, so the final comparison can succeed only if the open
    // really restores them.
    Edit(s.Model());
    s.ui.dialogs.clear();
    s.ui.chosenPaths.push_back(path);
    EXPECT_TRUE(s.files.OpenConfigFile());

    EXPECT_TRUE(DialogAsked(s.ui, "Open File", path, 0x1804));
    EXPECT_TRUE(s.ui.messages.empty());
    EXPECT_EQ(s.files.LastOpen(), modFiles::OpenOutcome::Loaded);
    EXPECT_TRUE(SameState(defaults, Snapshot(s.observed)));
}

// A path given by the command line is saved to and opened from without a dialog.
TEST(ConfigFiles, APathGivenElsewhereAsksNoDialog) {
    TempFolder folder;
    const std::string path = folder.File(u8"given.tvx");
    Session saver;
    Edit(saver.Model());
    ASSERT_TRUE(saver.files.SaveConfigFile(path));
    EXPECT_TRUE(saver.ui.dialogs.empty());
    EXPECT_FALSE(saver.Model().ConfigChanged);
    EXPECT_EQ(saver.files.ConfigFileName, path);

    Session opener;
    ASSERT_TRUE(opener.files.OpenConfigFile(path));
    EXPECT_TRUE(opener.ui.dialogs.empty());
    EXPECT_EQ(opener.files.LastOpen(), modFiles::OpenOutcome::Loaded);
    EXPECT_EQ(opener.Model().PowerOnDelay, saver.Model().PowerOnDelay);
    EXPECT_TRUE(SameRecord(opener.Model().Channels[0], saver.Model().Channels[0]));
}

TEST(ConfigFiles, NonAsciiFileNameRoundTrip) {
    TempFolder folder;
    // Mixes accented letters, a dash and Japanese characters, so a conversion through a Western
    // code page would lose part of the name.
    const std::u8string name = u8"Einstellung für Kanal – ñ 設定.TVX";
    const std::string path = folder.File(name);

    Session saver;
    Edit(saver.Model());
    saver.ui.chosenPaths.push_back(path);
    ASSERT_TRUE(saver.files.SaveConfigFile());
    EXPECT_FALSE(saver.Model().ConfigChanged);
    EXPECT_EQ(folder.Names(), std::set<std::string>{Utf8(name)});

    Session opener;
    // Starts out true so that the false expected at the end must come from the open.
    opener.Model().ConfigChanged = true;
    opener.ui.chosenPaths.push_back(path);
    ASSERT_TRUE(opener.files.OpenConfigFile());

    EXPECT_TRUE(opener.ui.messages.empty());
    EXPECT_EQ(opener.files.ConfigFileName, path);
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_TRUE(SameRecord(saver.Model().Channels[c], opener.Model().Channels[c]))
            << "channel " << c;
    }
    // A literal value, so the test would notice if both sessions merely agreed on the default.
    EXPECT_EQ(opener.Model().PowerOnDelay, 12);
    EXPECT_FALSE(opener.Model().ConfigChanged);
}

// Each file could be loaded if it were read regardless: the model, away from the defaults,
// would then change.
TEST(OpenConfigFile, RefusesWrongLengthsAndInvalidImagesChangingOnlyTheFileName) {
    TempFolder folder;
    const Bytes image = BytesOf(DefaultImage());
    const auto with = [&image](int offset, uint8_t value) {
        Bytes bytes = image;
        bytes[offset] = value;
        return bytes;
    };
    const auto longer = [&image] {
        Bytes bytes = image;
        bytes.push_back(0);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The lengths fall just either side of 512, and each edited image has a single bad byte. At()
    // counts channels from 0, so index 5 is channel 6, where the highest valid steps code is 6.
    const Case cases[] = {
        {"empty", {}},
        {"511 bytes", Bytes(image.begin(), image.end() - 1)},
        {"513 bytes", longer()},
        {"power-on delay 31", with(image::PowerOnDelay, 31)},
        {"steps code 7 in channel 6", with(image::At(5, image::Steps), 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(u8"Refused.TVX");
        WriteBytes(path, c.bytes);
        Session s;
        Edit(s.Model());
        s.files.ConfigFileName = "Earlier.TVX";
        const ObservedState before = Snapshot(s.observed);

        s.ui.chosenPaths.push_back(path);
        // True means the file was read, not that it was accepted; LastOpen tells Invalid from
        // Loaded. A file that cannot be read returns false instead.
        EXPECT_TRUE(s.files.OpenConfigFile());

        EXPECT_TRUE(OnlyError(s.ui, "Invalid configuration file"));
        EXPECT_EQ(s.files.LastOpen(), modFiles::OpenOutcome::Invalid);
        EXPECT_TRUE(SameState(before, Snapshot(s.observed)));
        EXPECT_EQ(s.files.ConfigFileName, path);

        // The queued path is used up, so this save is cancelled; its dialog must propose the
        // refused file, not Earlier.TVX.
        s.ui.dialogs.clear();
        EXPECT_FALSE(s.files.SaveConfigFile());
        EXPECT_TRUE(DialogAsked(s.ui, "Save File", path, 0x1806));
    }
}

TEST(OpenConfigFile, FileErrorsLeaveTheModel) {
    TempFolder folder;
    const std::string valid = folder.File(u8"Valid.TVX");
    // A valid image, so the failed read row can fail only through the injected error.
    WriteBytes(valid, BytesOf(DefaultImage()));
    std::filesystem::create_directory(folder.Path() / u8"Folder.TVX");
    struct Case {
        const char* name;
        std::string path;
        Step failAt;
    };
    const Case cases[] = {
        {"a folder", folder.File(u8"Folder.TVX"), Step::Nothing},
        {"a missing file", folder.File(u8"Missing.TVX"), Step::Nothing},
        {"a failed read", valid, Step::ReadFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        Edit(s.Model());
        s.disk.FailAt = c.failAt;
        const ObservedState before = Snapshot(s.observed);

        s.ui.chosenPaths.push_back(c.path);
        EXPECT_FALSE(s.files.OpenConfigFile());

        // Shows that the injected failure was actually reached, and that the other rows failed
        // without one.
        EXPECT_EQ(s.disk.Failed, c.failAt != Step::Nothing);
        EXPECT_TRUE(OnlyError(s.ui, "Error opening the file"));
        EXPECT_EQ(s.files.LastOpen(), modFiles::OpenOutcome::Unreadable);
        EXPECT_TRUE(SameState(before, Snapshot(s.observed)));
        EXPECT_EQ(s.files.ConfigFileName, c.path);
    }
}

TEST(AskSaveChanges, AsksOnlyAboutChangesAndAbandonsUnlessSavedOrDeclined) {
    TempFolder folder;
    const std::string writable = folder.File(u8"Saved.TVX");
    // The parent folder is never created, so saving here fails.
    const std::string unwritable = folder.File(u8"missing/Saved.TVX");
    struct Case {
        const char* name;
        bool changed;
        MessageAnswer answer;
        // An empty optional stands for cancelling the save dialog.
        std::optional<std::string> chosen;
        // The expected return value: true tells the caller to abandon what it was about to do.
        // Declining to save gives false but leaves ConfigChanged set.
        bool abandon;
        bool changedAfter;
        bool written;
        std::vector<std::string> log;
    };
    // Rows that must not save still queue a writable path, so an unwanted save would leave a file
    // behind and be noticed.
    const Case cases[] = {
        {"unchanged", false, MessageAnswer::Yes, writable, false, false, false, {}},
        {"Yes, saved",
         true,
         MessageAnswer::Yes,
         writable,
         false,
         false,
         true,
         {"message", "save dialog"}},
        {"Yes, dialog cancelled",
         true,
         MessageAnswer::Yes,
         std::nullopt,
         true,
         true,
         false,
         {"message", "save dialog"}},
        {"Yes, save failed",
         true,
         MessageAnswer::Yes,
         unwritable,
         true,
         true,
         false,
         {"message", "save dialog", "message"}},
        {"No", true, MessageAnswer::No, writable, false, true, false, {"message"}},
        {"Cancel", true, MessageAnswer::Cancel, writable, true, true, false, {"message"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "Yes, saved" row leaves its file behind, which would spoil the existence check of
        // later rows. Removing a file that is absent is no error.
        std::filesystem::remove(PathOf(writable));
        Session s;
        Edit(s.Model());
        // Set after Edit so that the row decides the flag.
        s.Model().ConfigChanged = c.changed;
        s.ui.answers.push_back(c.answer);
        s.ui.chosenPaths.push_back(c.chosen);

        EXPECT_EQ(s.files.AskSaveChanges(), c.abandon);

        EXPECT_EQ(s.Model().ConfigChanged, c.changedAfter);
        EXPECT_EQ(s.ui.log, c.log);
        // The unchanged row shows no message. The log comparison above already fixes the number of
        // messages, so these conditions cannot hide a missing one.
        if (!s.ui.messages.empty()) {
            const MessageRequest& question = s.ui.messages.front();
            EXPECT_EQ(question.text,
                      "The current configuration has changed.\r\nDo you want to save the changes?");
            EXPECT_EQ(question.title, MainCaption);
            EXPECT_EQ(question.buttons, MessageButtons::YesNoCancel);
            EXPECT_EQ(question.icon, MessageIcon::None);
        }
        if (s.ui.messages.size() == 2) {
            EXPECT_EQ(s.ui.messages[1].text, "Error saving file");
            EXPECT_EQ(s.ui.messages[1].icon, MessageIcon::Critical);
        }
        EXPECT_EQ(std::filesystem::exists(PathOf(writable)), c.written);
    }
}

} // namespace
} // namespace tarvex
