// The file operations behind configuration files, one step each, so that tests can make
// any single step fail while the real ones run the rest. Paths are UTF-8, as the file
// dialogs return them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tarvex {

// A file being written beside the file it is to replace.
struct TempFile {
    std::filesystem::path path;
    int descriptor = -1;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The length in bytes of a regular file; nothing when it cannot be examined.
    virtual std::optional<std::uintmax_t> FileSize(const std::string& path) = 0;
    // Fills bytes from the start of the file; false unless all of them could be read.
    virtual bool ReadFile(const std::string& path, std::span<uint8_t> bytes) = 0;

    // Creates a new file, under a name no other file has, in the folder of target.
    virtual std::optional<TempFile> CreateTempBeside(const std::string& target) = 0;
    // How many of bytes were written, possibly fewer than offered; nothing on error.
    virtual std::optional<std::size_t> Write(const TempFile& file,
                                             std::span<const uint8_t> bytes) = 0;
    // Puts the written bytes on the disk.
    virtual bool Flush(const TempFile& file) = 0;
    virtual bool Close(const TempFile& file) = 0;
    // Puts the closed file in target's place in one step, whether or not target exists.
    virtual bool Replace(const TempFile& file, const std::string& target) = 0;
    virtual void Remove(const TempFile& file) = 0;

    // Makes path hold exactly bytes. The bytes go to a new file beside it which then
    // replaces it, so a failure at any step leaves the previous file as it was and no
    // new file behind.
    bool SaveFile(const std::string& path, std::span<const uint8_t> bytes);
};

class DiskFileSystem : public FileSystem {
public:
    std::optional<std::uintmax_t> FileSize(const std::string& path) override;
    bool ReadFile(const std::string& path, std::span<uint8_t> bytes) override;
    std::optional<TempFile> CreateTempBeside(const std::string& target) override;
    std::optional<std::size_t> Write(const TempFile& file, std::span<const uint8_t> bytes) override;
    bool Flush(const TempFile& file) override;
    bool Close(const TempFile& file) override;
    bool Replace(const TempFile& file, const std::string& target) override;
    void Remove(const TempFile& file) override;
};

// The path a UTF-8 text names; nothing when the text cannot name a file.
std::optional<std::filesystem::path> PathFromUtf8(const std::string& text);
// The UTF-8 form of a path; empty when it has none.
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace tarvex
