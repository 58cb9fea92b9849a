#include "file_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>

namespace tarvex {
namespace {

using Step = FailingFileSystem::Step;

// What the user's file held before the save: anything but the configuration being saved.
Bytes PreviousContents() {
    Bytes bytes(700);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

ConfigImage EditedImage() {
    modSettings model;
    model.SetDefaultSettings();
    Edit(model);
    ConfigImage image{};
    model.BuildConfigImage(image);
    return image;
}

// Saves the edited model into a folder holding previous (or nothing) while the disk fails,
// and checks that nothing but the file name changed.
void SaveFailsAndLeavesEverything(Session& s, const TempFolder& folder,
                                  const std::optional<Bytes>& previous) {
    const std::u8string name = u8"Saved.TVX";
    const std::string path = folder.File(name);
    if (previous) {
        WriteBytes(path, *previous);
    }
    Edit(s.Model());
    s.files.ConfigFileName = folder.File(u8"Earlier.TVX");
    const ObservedState before = Snapshot(s.observed);

    s.ui.chosenPaths.push_back(path);
    EXPECT_FALSE(s.files.SaveConfigFile());

    EXPECT_TRUE(OnlyError(s.ui, "Error saving file"));
    EXPECT_TRUE(SameState(before, Snapshot(s.observed)));
    EXPECT_EQ(s.files.ConfigFileName, path);
    EXPECT_EQ(s.disk.OpenTemps, 0);
    if (previous) {
        EXPECT_EQ(ReadBytes(path), *previous);
        EXPECT_EQ(folder.Names(), std::set<std::string>{Utf8(name)});
    } else {
        EXPECT_TRUE(folder.Names().empty());
    }
}

void NextSaveSucceeds(Session& s, const TempFolder& folder) {
    const std::u8string name = u8"Saved.TVX";
    const std::string path = folder.File(name);
    s.disk.FailAt = Step::Nothing;
    s.ui.chosenPaths.push_back(path);
    EXPECT_TRUE(s.files.SaveConfigFile());
    EXPECT_EQ(ReadBytes(path), BytesOf(EditedImage()));
    EXPECT_FALSE(s.Model().ConfigChanged);
    EXPECT_EQ(folder.Names(), std::set<std::string>{Utf8(name)});
}

TEST(SaveConfigFile, AFailureAtAnyStepLeavesThePreviousFileAndNoTemporaryFile) {
    struct Case {
        const char* name;
        Step step;
    };
    const Case cases[] = {
        {"creating the temporary file", Step::CreateTemp},
        {"writing, after part of the bytes", Step::Write},
        {"flushing", Step::Flush},
        {"closing", Step::Close},
        {"replacing", Step::Replace},
    };
    for (const Case& c : cases) {
        for (const std::optional<Bytes>& previous :
             {std::optional(PreviousContents()), std::optional<Bytes>()}) {
            SCOPED_TRACE(std::string(c.name) + (previous ? ", over a file" : ", no file before"));
            TempFolder folder;
            Session s;
            s.disk.FailAt = c.step;

            SaveFailsAndLeavesEverything(s, folder, previous);
            EXPECT_TRUE(s.disk.Failed);

            NextSaveSucceeds(s, folder);
        }
    }
}

bool CanCreateFileIn(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / "probe";
    const bool created = std::ofstream(probe).is_open();
    std::filesystem::remove(probe);
    return created;
}

TEST(SaveConfigFile, AFolderThatCannotBeWrittenKeepsThePreviousFile) {
    TempFolder folder;
    WriteBytes(folder.File(u8"Saved.TVX"), PreviousContents());
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
    Session s;
    // The superuser writes through permission bits, and Windows has none on folders; there
    // the disk refuses the temporary file instead.
    const bool refusedByTheSystem = !CanCreateFileIn(folder.Path());
    if (!refusedByTheSystem) {
        std::cout << "[   NOTE   ] the folder stays writable here; its refusal is injected\n";
        s.disk.FailAt = Step::CreateTemp;
    }

    SaveFailsAndLeavesEverything(s, folder, PreviousContents());
    EXPECT_EQ(s.disk.Failed, !refusedByTheSystem);

    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
    NextSaveSucceeds(s, folder);
}

} // namespace
} // namespace tarvex
