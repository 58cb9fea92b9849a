// What the configuration file tests share: a scratch folder on the real disk, a file
// system whose steps can be made to fail one at a time, and a model with its windows.
#pragma once

#include "fakes/fake_ui.h"
#include "files/file_system.h"
#include "files/modFiles.h"
#include "model/observed_model.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A new, empty folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::random_device entropy;
        do {
            path_ = std::filesystem::temp_directory_path() /
                    ("tarvex-files-" + std::to_string(entropy()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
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
// a time, so every save has to carry on after short writes.
class FailingFileSystem final : public DiskFileSystem {
public:
    enum class Step { Nothing, ReadFile, CreateTemp, Write, Flush, Close, Replace };

    static constexpr std::size_t WriteChunk = 100;

    Step FailAt = Step::Nothing;
    // A failing Write first lets this many bytes reach the file.
    std::size_t BytesBeforeWriteFails = 300;
    // Set once the chosen step has failed, so a test knows its failure was reached.
    bool Failed = false;
    // Files created by CreateTempBeside and not yet closed.
    int OpenTemps = 0;

    bool ReadFile(const std::string& path, std::span<uint8_t> bytes) override {
        return !fails(Step::ReadFile) && DiskFileSystem::ReadFile(path, bytes);
    }
    std::optional<TempFile> CreateTempBeside(const std::string& target) override {
        if (fails(Step::CreateTemp)) {
            return std::nullopt;
        }
        auto file = DiskFileSystem::CreateTempBeside(target);
        if (file) {
            ++OpenTemps;
            written_ = 0;
        }
        return file;
    }
    std::optional<std::size_t> Write(const TempFile& file,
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
    bool Flush(const TempFile& file) override {
        return !fails(Step::Flush) && DiskFileSystem::Flush(file);
    }
    // A failing close still lets go of the file, as a real one does.
    bool Close(const TempFile& file) override {
        --OpenTemps;
        const bool closed = DiskFileSystem::Close(file);
        return !fails(Step::Close) && closed;
    }
    bool Replace(const TempFile& file, const std::string& target) override {
        return !fails(Step::Replace) && DiskFileSystem::Replace(file, target);
    }

private:
    bool fails(Step step) {
        if (FailAt != step) {
            return false;
        }
        Failed = true;
        return true;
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
