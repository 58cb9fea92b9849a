#include "files/file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <random>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvex {

namespace {

// Name collisions with files of our own or of other programs are not expected; a few
// fresh names settle one that happens anyway.
constexpr int TempNameAttempts = 16;

// ".<8 random hex digits>.tmp"
std::string TempSuffix() {
    constexpr std::string_view digits = "0123456789abcdef";
    std::random_device entropy;
    uint32_t value = entropy();
    std::string suffix = ".";
    for (int i = 0; i < 8; ++i) {
        suffix.push_back(digits[value & 0xF]);
        value >>= 4;
    }
    suffix.append(".tmp");
    return suffix;
}

// The name of a new file beside name: as much of name as fits before a fresh suffix within
// limit bytes, cut between characters so that it stays UTF-8 (and so a name on Windows).
std::filesystem::path TempName(const std::filesystem::path& name, std::size_t limit) {
    const std::string suffix = TempSuffix();
    std::string kept = Utf8FromPath(name);
    std::size_t size = std::min(kept.size(), limit > suffix.size() ? limit - suffix.size() : 0);
    // A continuation byte (10xxxxxx) at the cut would be the rest of a character cut in two.
    while (size > 0 && size < kept.size() && (static_cast<uint8_t>(kept[size]) & 0xC0) == 0x80) {
        --size;
    }
    kept.resize(size);
    return PathFromUtf8(kept + suffix).value_or(std::filesystem::path(suffix));
}

// Errors of a folder that takes no new file, while a file already in it may be writable.
bool FolderRefuses(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

#ifdef _WIN32

int OpenForReading(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int CreateExclusive(const std::filesystem::path& path, bool) {
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

int OpenToWriteOver(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
}

long ReadSome(int descriptor, std::span<uint8_t> bytes) {
    const auto count = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
    return _read(descriptor, bytes.data(), count);
}

long WriteSome(int descriptor, std::span<const uint8_t> bytes) {
    const auto count = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
    return _write(descriptor, bytes.data(), count);
}

bool SyncDescriptor(int descriptor) {
    return _commit(descriptor) == 0;
}

bool CloseDescriptor(int descriptor) {
    return _close(descriptor) == 0;
}

// NTFS and FAT allow 255 UTF-16 units, never more than the UTF-8 bytes they are counted in.
std::size_t NameLimit(const std::filesystem::path&) {
    return 255;
}

// ReplaceFileW gives the new file the attributes and ACLs of the one it replaces.
bool TakeOver(int, const std::filesystem::path&) {
    return true;
}

std::optional<std::filesystem::path> FinalPath(HANDLE file) {
    const DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring text(size, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file, text.data(), size, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= size) {
        return std::nullopt;
    }
    text.resize(length);
    return std::filesystem::path(text);
}

std::optional<SaveTarget> Examine(const std::filesystem::path& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing file is made new; one that cannot be looked at is not saved over.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            return SaveTarget{name};
        }
        return std::nullopt;
    }
    // Opened through its links, without access to its bytes, and as a folder if it is one,
    // only to learn what it is.
    const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool writable =
        GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
    // A link is saved through: the file it leads to is the one replaced.
    const std::optional<std::filesystem::path> path =
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FinalPath(file) : std::optional(name);
    CloseHandle(file);
    if (!writable || !path) {
        return std::nullopt;
    }
    return SaveTarget{*path, true, info.nNumberOfLinks > 1};
}

bool MoveIntoPlace(const std::filesystem::path& from, const SaveTarget& target) {
    if (target.exists) {
        // Unlike a move, keeps the attributes, ACLs and creation time of the file replaced.
        if (ReplaceFileW(target.path.c_str(), from.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0) {
            return true;
        }
        // This one means the old file is gone already while the new one kept its name.
        if (GetLastError() != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
            return false;
        }
    }
    return MoveFileExW(from.c_str(), target.path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveFile(const std::filesystem::path& path) {
    _wunlink(path.c_str());
}

#else

int OpenForReading(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// A file that is to take the mode of an existing one starts readable by its owner alone:
// whoever opened it in between could read the bytes it is given later.
int CreateExclusive(const std::filesystem::path& path, bool privately) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privately ? 0600 : 0666);
}

int OpenToWriteOver(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
}

long ReadSome(int descriptor, std::span<uint8_t> bytes) {
    ssize_t count = 0;
    do {
        count = ::read(descriptor, bytes.data(), bytes.size());
    } while (count < 0 && errno == EINTR);
    return static_cast<long>(count);
}

long WriteSome(int descriptor, std::span<const uint8_t> bytes) {
    ssize_t count = 0;
    do {
        count = ::write(descriptor, bytes.data(), bytes.size());
    } while (count < 0 && errno == EINTR);
    return static_cast<long>(count);
}

bool SyncDescriptor(int descriptor) {
    return ::fsync(descriptor) == 0;
}

bool CloseDescriptor(int descriptor) {
    return ::close(descriptor) == 0;
}

std::size_t NameLimit(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // What nearly every file system allows, where it does not say.
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// The new file takes the old one's owner and group before its mode, as a change of owner
// clears the set-ID bits. Only the superuser may give a file away, and only to a group of
// their own may others.
bool TakeOver(int descriptor, const std::filesystem::path& target) {
    struct stat old {};
    return ::stat(target.c_str(), &old) == 0 && ::fchown(descriptor, old.st_uid, old.st_gid) == 0 &&
           ::fchmod(descriptor, old.st_mode & 07777) == 0;
}

// The path with every link on the way followed. A link to a missing file leads to that
// missing file, which the save then creates, as writing through the link would.
std::optional<std::filesystem::path> FollowLinks(std::filesystem::path path) {
    // As many links as the system itself follows before it takes them for a loop.
    constexpr int MostLinks = 40;
    for (int link = 0; link < MostLinks; ++link) {
        std::error_code error;
        path = std::filesystem::weakly_canonical(path, error);
        if (error) {
            return std::nullopt;
        }
        // Left unresolved only when it is missing or a link that leads nowhere.
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
        if (status.type() == std::filesystem::file_type::not_found) {
            return path;
        }
        if (error) {
            return std::nullopt;
        }
        if (!std::filesystem::is_symlink(status)) {
            return path;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) {
            return std::nullopt;
        }
        path = path.parent_path() / next;
    }
    return std::nullopt;
}

std::optional<SaveTarget> Examine(const std::filesystem::path& name) {
    const std::optional<std::filesystem::path> path = FollowLinks(name);
    if (!path || !path->has_filename()) {
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(path->c_str(), &status) != 0) {
        // A missing file is made new; one that cannot be looked at is not saved over.
        if (errno == ENOENT) {
            return SaveTarget{*path};
        }
        return std::nullopt;
    }
    // No new file can stand in for a FIFO or a device; and a file the user may not write
    // is not written just because its folder would take a new one.
    if (!S_ISREG(status.st_mode) || ::faccessat(AT_FDCWD, path->c_str(), W_OK, AT_EACCESS) != 0) {
        return std::nullopt;
    }
    return SaveTarget{*path, true, status.st_nlink > 1};
}

// A rename lasts through a power cut only once its folder is on the disk as well.
void SyncFolder(const std::filesystem::path& folder) {
    const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

bool MoveIntoPlace(const std::filesystem::path& from, const SaveTarget& target) {
    if (::rename(from.c_str(), target.path.c_str()) != 0) {
        return false;
    }
    // The new file is in place by now: a folder that cannot be synced (some file systems
    // refuse) does not make the save a failure.
    SyncFolder(target.path.parent_path());
    return true;
}

void RemoveFile(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

#endif

} // namespace

bool FileSystem::SaveFile(const std::string& path, std::span<const uint8_t> bytes) {
    const std::optional<SaveTarget> target = FindTarget(path);
    if (!target) {
        return false;
    }
    if (!target->hardLinked) {
        const NewTemp temp = CreateTempBeside(*target);
        if (temp.file) {
            const bool written = WriteAndFlush(*temp.file, bytes);
            // Closed on every path: Windows can neither remove nor replace a file still open.
            const bool closed = Close(*temp.file);
            if (written && closed && Replace(*temp.file, *target)) {
                return true;
            }
            Remove(*temp.file);
            return false;
        }
        // A new file has nowhere else to go.
        if (!temp.writeInPlace || !target->exists) {
            return false;
        }
    }
    const std::optional<OutputFile> file = OpenInPlace(*target);
    if (!file) {
        return false;
    }
    const bool written = WriteAndFlush(*file, bytes);
    const bool closed = Close(*file);
    return written && closed;
}

bool FileSystem::WriteAndFlush(const OutputFile& file, std::span<const uint8_t> bytes) {
    for (std::span<const uint8_t> rest = bytes; !rest.empty();) {
        const std::optional<std::size_t> count = Write(file, rest);
        // A write that takes nothing would never finish.
        if (!count || *count == 0 || *count > rest.size()) {
            return false;
        }
        rest = rest.subspan(*count);
    }
    return Flush(file);
}

std::optional<std::uintmax_t> DiskFileSystem::FileSize(const std::string& path) {
    const std::optional<std::filesystem::path> name = PathFromUtf8(path);
    if (!name) {
        return std::nullopt;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(*name, error);
    if (error) {
        return std::nullopt;
    }
    return size;
}

bool DiskFileSystem::ReadFile(const std::string& path, std::span<uint8_t> bytes) {
    const std::optional<std::filesystem::path> name = PathFromUtf8(path);
    if (!name) {
        return false;
    }
    const int descriptor = OpenForReading(*name);
    if (descriptor < 0) {
        return false;
    }
    std::span<uint8_t> rest = bytes;
    while (!rest.empty()) {
        const long count = ReadSome(descriptor, rest);
        if (count <= 0) {
            break;
        }
        rest = rest.subspan(static_cast<std::size_t>(count));
    }
    // Nothing was written through it, so closing cannot lose anything worth a failure.
    CloseDescriptor(descriptor);
    return rest.empty();
}

std::optional<SaveTarget> DiskFileSystem::FindTarget(const std::string& path) {
    const std::optional<std::filesystem::path> name = PathFromUtf8(path);
    if (!name || !name->has_filename()) {
        return std::nullopt;
    }
    return Examine(*name);
}

NewTemp DiskFileSystem::CreateTempBeside(const SaveTarget& target) {
    const std::filesystem::path folder = target.path.parent_path();
    const std::size_t limit = NameLimit(folder);
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
        OutputFile file{folder / TempName(target.path.filename(), limit)};
        file.descriptor = CreateExclusive(file.path, target.exists);
        if (file.descriptor < 0) {
            const int error = errno;
            if (error == EEXIST) {
                continue;
            }
            return {std::nullopt, FolderRefuses(error)};
        }
        if (target.exists && !TakeOver(file.descriptor, target.path)) {
            CloseDescriptor(file.descriptor);
            RemoveFile(file.path);
            return {std::nullopt, true};
        }
        return {file};
    }
    return {};
}

std::optional<OutputFile> DiskFileSystem::OpenInPlace(const SaveTarget& target) {
    const OutputFile file{target.path, OpenToWriteOver(target.path)};
    if (file.descriptor < 0) {
        return std::nullopt;
    }
    return file;
}

std::optional<std::size_t> DiskFileSystem::Write(const OutputFile& file,
                                                 std::span<const uint8_t> bytes) {
    const long count = WriteSome(file.descriptor, bytes);
    if (count < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

bool DiskFileSystem::Flush(const OutputFile& file) {
    return SyncDescriptor(file.descriptor);
}

bool DiskFileSystem::Close(const OutputFile& file) {
    return CloseDescriptor(file.descriptor);
}

bool DiskFileSystem::Replace(const OutputFile& file, const SaveTarget& target) {
    return MoveIntoPlace(file.path, target);
}

void DiskFileSystem::Remove(const OutputFile& file) {
    RemoveFile(file.path);
}

std::optional<std::filesystem::path> PathFromUtf8(const std::string& text) {
    // The system would stop reading the name at a NUL and so reach another file.
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    try {
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    } catch (const std::exception&) {
        // Not UTF-8: Windows has no name for it.
        return std::nullopt;
    }
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace tarvex
