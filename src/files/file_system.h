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

// Where a save goes: the file a path names once every link on the way is followed.
struct SaveTarget {
    std::filesystem::path path;
    bool exists = false;
    // It has other names, which a new file put in its place would leave holding the old bytes.
    bool hardLinked = false;
};

// A file open for writing: a new one beside the target, or the target itself.
struct OutputFile {
    // Its name or, while it has none, the name it is to take.
    std::filesystem::path path;
    int descriptor = -1;
    // A file without a name goes with its last descriptor, so that a save stopped at any
    // moment before it is named leaves nothing behind.
    bool named = true;
};

// A new file beside the target or, when there is none, whether the target may still be
// written in place.
struct NewTemp {
    std::optional<OutputFile> file;
    // The folder takes no new file, or a new one cannot take the target's owner, group or
    // mode; writing over the target itself keeps all of them.
    bool writeInPlace = false;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The length in bytes of a regular file; nothing when it cannot be examined, with errno
    // set to why where that is known.
    virtual std::optional<std::uintmax_t> FileSize(const std::string& path) = 0;
    // Fills bytes from the start of the file; false unless all of them could be read, with
    // errno set where the step that failed set it.
    virtual bool ReadFile(const std::string& path, std::span<uint8_t> bytes) = 0;

    // Where a save to path goes; nothing when that is no file the user may write (a folder,
    // a device, a read-only file) or cannot be found out.
    virtual std::optional<SaveTarget> FindTarget(const std::string& path) = 0;
    // Removes the files that earlier saves to target, stopped midway, left beside it: regular
    // files named as CreateTempBeside names them for target and in no running save's use.
    virtual void RemoveLeftovers(const SaveTarget& target) = 0;
    // Creates a new file in the folder of target, without a name where the system allows,
    // otherwise hidden under a name no other file has, with the owner, group, mode and
    // extended attributes of target when it exists.
    virtual NewTemp CreateTempBeside(const SaveTarget& target) = 0;
    // Opens the existing target itself, its bytes kept, to be written over in place.
    virtual std::optional<OutputFile> OpenInPlace(const SaveTarget& target) = 0;
    // How many of bytes were written, possibly fewer than offered; nothing on error.
    virtual std::optional<std::size_t> Write(const OutputFile& file,
                                             std::span<const uint8_t> bytes) = 0;
    // Puts the written bytes on the disk.
    virtual bool Flush(const OutputFile& file) = 0;
    // Cuts the file, or extends it, to size bytes.
    virtual bool SetLength(const OutputFile& file, std::uintmax_t size) = 0;
    // The file under a name, given now if it has none yet.
    virtual std::optional<OutputFile> Name(const OutputFile& file) = 0;
    virtual bool Close(const OutputFile& file) = 0;
    // Puts the closed file in target's place in one step, whether or not target exists.
    virtual bool Replace(const OutputFile& file, const SaveTarget& target) = 0;
    // Removes a named file; one without a name is already gone once closed.
    virtual void Remove(const OutputFile& file) = 0;

    // Makes path, or the file its links lead to, hold exactly bytes. The bytes go to a new
    // file beside it which then replaces it, so a failure at any step leaves the previous
    // file as it was and no new file behind; a save killed midway leaves at worst a hidden
    // file that the next save to path removes. A file that a new one cannot stand in for (its
    // folder takes no new file, it has other names, or its owner or attributes cannot be given
    // to a new file) is written over in place instead, where a failure leaves new bytes over
    // the start of the old ones: never an empty file, and never one cut to the new length
    // before all of the new bytes are on the disk.
    bool SaveFile(const std::string& path, std::span<const uint8_t> bytes);
    // Whether a save to path could go ahead, found out before there is anything to save by
    // creating the new file it would write and removing it again, or opening the file it
    // would write over: path's file keeps its bytes either way. 0, or the errno of the step
    // that failed, UnknownCause where that step gave none: no cause is better than a guessed one.
    static constexpr int UnknownCause = -1;
    int SaveRefusal(const std::string& path);
    // Why path cannot be read, found out by examining it and opening it without reading any
    // of it: 0 when it can be, else as SaveRefusal.
    int ReadRefusal(const std::string& path);

private:
    bool WriteAndFlush(const OutputFile& file, std::span<const uint8_t> bytes);
};

class DiskFileSystem : public FileSystem {
public:
    std::optional<std::uintmax_t> FileSize(const std::string& path) override;
    bool ReadFile(const std::string& path, std::span<uint8_t> bytes) override;
    std::optional<SaveTarget> FindTarget(const std::string& path) override;
    void RemoveLeftovers(const SaveTarget& target) override;
    NewTemp CreateTempBeside(const SaveTarget& target) override;
    std::optional<OutputFile> OpenInPlace(const SaveTarget& target) override;
    std::optional<std::size_t> Write(const OutputFile& file,
                                     std::span<const uint8_t> bytes) override;
    bool Flush(const OutputFile& file) override;
    bool SetLength(const OutputFile& file, std::uintmax_t size) override;
    std::optional<OutputFile> Name(const OutputFile& file) override;
    bool Close(const OutputFile& file) override;
    bool Replace(const OutputFile& file, const SaveTarget& target) override;
    void Remove(const OutputFile& file) override;

protected:
    // A descriptor of a new file without a name in folder, readable by its owner alone when
    // privately; -1 with errno set otherwise. Tests refuse it to reach the named file that
    // file systems without unnamed files get.
    virtual int CreateUnnamed(const std::filesystem::path& folder, bool privately);
};

// The path a UTF-8 text names; nothing when the text cannot name a file.
std::optional<std::filesystem::path> PathFromUtf8(const std::string& text);
// The UTF-8 form of a path; empty when it has none.
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace tarvex
