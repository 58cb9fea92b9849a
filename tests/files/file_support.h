// What the configuration file tests share: a scratch folder on the real disk, a file
// system whose steps can be made to fail one at a time, and a model with its windows.
#pragma once

#include "fakes/fake_ui.h"
#include "files/file_system.h"
#include "files/modFiles.h"
#include "model/observed_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace tarvex {

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(const ConfigImage& image) {
    return Bytes(image.begin(), image.end());
}

// GoogleTest prints std::string, not std::u8string.
inline std::string Utf8(const std::u8string& text) {
    return std::string(text.begin(), text.end());
}

// A new, empty folder under the system's temporary folder (or another), removed with
// everything in it.
class TempFolder {
public:
    explicit TempFolder(
        const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::random_device entropy;
        do {
            path_ = parent / ("tarvex-files-" + std::to_string(entropy()));
        } while (!std::filesystem::create_directory(path_));
    }
    // Tests take write permission from folders and files, without which nothing in them
    // could be removed (but by the superuser); links are left alone, as they may lead out.
    ~TempFolder() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        std::error_code error;
        for (auto entry = fs::recursive_directory_iterator(path_, error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            const fs::file_type type = entry->symlink_status(ignored).type();
            if (type == fs::file_type::directory || type == fs::file_type::regular) {
                fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add,
                                ignored);
            }
        }
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // The UTF-8 path of name in this folder, as a file dialog would return it.
    std::string File(const std::u8string& name) const { return Utf8((path_ / name).u8string()); }

    // The UTF-8 names of everything in the folder.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.insert(Utf8(entry.path().filename().u8string()));
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

inline std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The disk, with one chosen step failing. Writes never take more than WriteChunk bytes at
// a time, so every save has to carry on after short writes. It may also be a disk without
// unnamed files, as some file systems are, so that saves name their files from the start.
class FailingFileSystem final : public DiskFileSystem {
public:
    enum class Step {
        Nothing,
        ReadFile,
        FindTarget,
        CreateTemp,
        OpenInPlace,
        Write,
        Flush,
        SetLength,
        Name,
        Close,
        Replace
    };

    static constexpr std::size_t WriteChunk = 100;

    Step FailAt = Step::Nothing;
    // A failing Write first lets this many bytes reach the file.
    std::size_t BytesBeforeWriteFails = 300;
    // Set once the chosen step has failed, so a test knows its failure was reached.
    bool Failed = false;
    // Refuses new files as a folder without write permission does, where the superuser or
    // Windows would take them.
    bool FolderRefusesNewFiles = false;
    bool NoUnnamedFiles = false;
    // Files opened for writing and not yet closed.
    int OpenFiles = 0;

    bool ReadFile(const std::string& path, std::span<uint8_t> bytes) override {
        return !fails(Step::ReadFile) && DiskFileSystem::ReadFile(path, bytes);
    }
    std::optional<SaveTarget> FindTarget(const std::string& path) override {
        if (fails(Step::FindTarget)) {
            return std::nullopt;
        }
        return DiskFileSystem::FindTarget(path);
    }
    NewTemp CreateTempBeside(const SaveTarget& target) override {
        if (fails(Step::CreateTemp)) {
            return {};
        }
        if (FolderRefusesNewFiles) {
            return {std::nullopt, true};
        }
        NewTemp temp = DiskFileSystem::CreateTempBeside(target);
        if (temp.file) {
            opened();
        }
        return temp;
    }
    std::optional<OutputFile> OpenInPlace(const SaveTarget& target) override {
        if (fails(Step::OpenInPlace)) {
            return std::nullopt;
        }
        auto file = DiskFileSystem::OpenInPlace(target);
        if (file) {
            opened();
        }
        return file;
    }
    std::optional<std::size_t> Write(const OutputFile& file,
                                     std::span<const uint8_t> bytes) override {
        std::size_t count = std::min(bytes.size(), WriteChunk);
        if (FailAt == Step::Write) {
            if (written_ == BytesBeforeWriteFails) {
                Failed = true;
                return std::nullopt;
            }
            count = std::min(count, BytesBeforeWriteFails - written_);
        }
        const auto taken = DiskFileSystem::Write(file, bytes.first(count));
        if (taken) {
            written_ += *taken;
        }
        return taken;
    }
    bool Flush(const OutputFile& file) override {
        return !fails(Step::Flush) && DiskFileSystem::Flush(file);
    }
    bool SetLength(const OutputFile& file, std::uintmax_t size) override {
        return !fails(Step::SetLength) && DiskFileSystem::SetLength(file, size);
    }
    std::optional<OutputFile> Name(const OutputFile& file) override {
        if (fails(Step::Name)) {
            return std::nullopt;
        }
        return DiskFileSystem::Name(file);
    }
    // A failing close still lets go of the file, as a real one does.
    bool Close(const OutputFile& file) override {
        --OpenFiles;
        const bool closed = DiskFileSystem::Close(file);
        return !fails(Step::Close) && closed;
    }
    bool Replace(const OutputFile& file, const SaveTarget& target) override {
        return !fails(Step::Replace) && DiskFileSystem::Replace(file, target);
    }

protected:
    int CreateUnnamed(const std::filesystem::path& folder, bool privately) override {
        if (NoUnnamedFiles) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return DiskFileSystem::CreateUnnamed(folder, privately);
    }

private:
    bool fails(Step step) {
        if (FailAt != step) {
            return false;
        }
        Failed = true;
        return true;
    }
    void opened() {
        ++OpenFiles;
        written_ = 0;
    }

    std::size_t written_ = 0;
};

// The model, its windows, the disk and the file operations on them; the model starts
// from the defaults.
struct Session {
    Session() { observed.Model.SetDefaultSettings(); }

    modSettings& Model() { return observed.Model; }

    ObservedModel observed;
    fakes::FakeUi ui;
    FailingFileSystem disk;
    modFiles files{observed.Model, ui, ui, disk};
};

// A valid configuration away from the defaults that a save and an open give back exactly.
inline void Edit(modSettings& model) {
    ChannelSettings& channel = model.Channels[1];
    channel.Steps = 2;
    channel.Keys = {0x04, 0x05, 0x2C, 0x52};
    channel.KeyOperators = {1, 2, 4, 7};
    channel.KeyRepeat = 1;
    channel.PeriodicInterval = 40;
    channel.Hysteresis = 2;
    channel.OutputMode = 3;
    channel.JoystickAxis = 0x36;
    model.Channels[5].Steps = 6;
    model.Channels[5].Keys[0] = 0x4F;
    model.Channels[5].Keys[1] = 0x50;
    model.PowerOnDelay = 12;
    model.ConfigChanged = true;
}

// The message boxes shown were exactly one error with this text.
inline testing::AssertionResult OnlyError(const fakes::FakeUi& ui, const std::string& text) {
    if (ui.messages.size() != 1) {
        auto failure = testing::AssertionFailure() << ui.messages.size() << " messages:";
        for (const auto& message : ui.messages) {
            failure << " \"" << message.text << "\"";
        }
        return failure;
    }
    const MessageRequest& message = ui.messages.front();
    if (message.text != text || message.title != MainCaption ||
        message.buttons != MessageButtons::Ok || message.icon != MessageIcon::Critical) {
        return testing::AssertionFailure()
               << "message \"" << message.text << "\" titled \"" << message.title << "\", buttons "
               << static_cast<int>(message.buttons) << ", icon " << static_cast<int>(message.icon)
               << "; expected \"" << text << "\"";
    }
    return testing::AssertionSuccess();
}

} // namespace tarvex
