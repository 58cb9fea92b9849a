#include "files/file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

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
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace tarvex {

namespace {

// Name collisions with files of our own or of other programs are not expected; a few
// fresh names settle one that happens anyway.
constexpr int TempNameAttempts = 16;

// A temporary name is ".<name>.<8 random hex digits>.tmp": hidden, and tied to the file it
// is to replace so that a later save of that file knows it for a leftover.
constexpr std::size_t RandomDigits = 8;
constexpr std::string_view TempEnding = ".tmp";
constexpr std::string_view HexDigits = "0123456789abcdef";

// What every temporary name for name starts with: a dot, then as much of name as fits
// before the random part within limit bytes, cut between characters so that it stays UTF-8
// (and so a name on Windows), then a dot.
std::string TempStem(const std::filesystem::path& name, std::size_t limit) {
    constexpr std::size_t Added = 2 + RandomDigits + TempEnding.size();
    std::string kept = Utf8FromPath(name);
    std::size_t size = std::min(kept.size(), limit > Added ? limit - Added : 0);
    // A continuation byte (10xxxxxx) at the cut would be the rest of a character cut in two.
    while (size > 0 && size < kept.size() && (static_cast<uint8_t>(kept[size]) & 0xC0) == 0x80) {
        --size;
    }
    kept.resize(size);
    return "." + kept + ".";
}

std::filesystem::path TempName(const std::string& stem) {
    std::random_device entropy;
    uint32_t value = entropy();
    std::string name = stem;
    for (std::size_t i = 0; i < RandomDigits; ++i) {
        name.push_back(HexDigits[value & 0xF]);
        value >>= 4;
    }
    name.append(TempEnding);
    if (std::optional<std::filesystem::path> path = PathFromUtf8(name)) {
        return *path;
    }
    // A stem that is no name on this system leaves the random part alone, still hidden.
    return std::filesystem::path(std::string(1, '.').append(name, stem.size()));
}

// The same temporary name with fresh random digits.
std::filesystem::path RenewedTempName(const std::filesystem::path& path) {
    const std::string name = Utf8FromPath(path.filename());
    const std::size_t fixed = RandomDigits + TempEnding.size();
    return path.parent_path() /
           TempName(name.substr(0, name.size() - std::min(name.size(), fixed)));
}

bool IsTempName(std::string_view name, std::string_view stem) {
    if (name.size() != stem.size() + RandomDigits + TempEnding.size() || !name.starts_with(stem) ||
        !name.ends_with(TempEnding)) {
        return false;
    }
    const std::string_view digits = name.substr(stem.size(), RandomDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char digit) { return HexDigits.find(digit) != std::string_view::npos; });
}

// Errors of a folder that takes no new file, while a file already in it may be writable.
bool FolderRefuses(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

#ifdef _WIN32

int OpenForReading(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int ErrorNumber(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        return EIO;
    }
}

// Hidden while it is the save's alone. Shared for reading only: another save cannot remove
// it for a leftover while it is open.
int CreateExclusive(const std::filesystem::path& path, bool) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrorNumber(GetLastError());
        return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
    }
    return descriptor;
}

// Its sharing already keeps other saves from removing it.
void HoldForSave(int) {}

// Windows has no files without a name, so every file it makes is named already.
int CreateUnnamedIn(const std::filesystem::path&, bool) {
    return -1;
}

bool NoUnnamedFiles(int) {
    return true;
}

bool LinkUnnamed(int, const std::filesystem::path&) {
    return false;
}

// Without truncation, so that a save stopped midway leaves the old bytes after the new.
int OpenToWriteOver(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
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

bool CutDescriptor(int descriptor, std::uintmax_t size) {
    return size <= static_cast<std::uintmax_t>(INT64_MAX) &&
           _chsize_s(descriptor, static_cast<__int64>(size)) == 0;
}

bool CloseDescriptor(int descriptor) {
    return _close(descriptor) == 0;
}

// NTFS and FAT allow 255 UTF-16 units, never more than the UTF-8 bytes they are counted in.
std::size_t NameLimit(const std::filesystem::path&) {
    return 255;
}

// ReplaceFileW gives the new file the DACL, named streams, encryption, compression and
// creation time of the one it replaces.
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

// The attributes a file can be given, of those it has.
constexpr DWORD SettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_TEMPORARY;

bool MoveIntoPlace(const std::filesystem::path& from, const SaveTarget& target) {
    // The new file is hidden no longer: it shows as the file it replaces did, or as any new
    // file does.
    const DWORD old =
        target.exists ? GetFileAttributesW(target.path.c_str()) : INVALID_FILE_ATTRIBUTES;
    const DWORD shown = old == INVALID_FILE_ATTRIBUTES ? 0 : old & SettableAttributes;
    if (SetFileAttributesW(from.c_str(), shown == 0 ? FILE_ATTRIBUTE_NORMAL : shown) == 0) {
        return false;
    }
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

void RemoveTempFiles(const std::filesystem::path& folder, const std::string& stem) {
    const std::optional<std::filesystem::path> pattern = PathFromUtf8(stem + "*");
    if (!pattern) {
        return;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder / *pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        // Folders and links are left alone whatever their names, and the name must match in
        // full: the pattern also matches short names. A save still writing its file has it
        // open, which refuses the removal.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                0 &&
            IsTempName(Utf8FromPath(found.cFileName), stem)) {
            DeleteFileW((folder / found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
}

#else

// Repeats a call that a signal cut short before it did anything.
template <typename Call> auto Retrying(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

std::filesystem::path FolderOrCurrent(const std::filesystem::path& folder) {
    return folder.empty() ? std::filesystem::path(".") : folder;
}

int OpenForReading(const std::filesystem::path& path) {
    return Retrying([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
}

// A file that is to take the mode of an existing one starts readable by its owner alone:
// whoever opened it in between could read the bytes it is given later.
mode_t NewFileMode(bool privately) {
    return privately ? 0600 : 0666;
}

int CreateExclusive(const std::filesystem::path& path, bool privately) {
    return Retrying([&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      NewFileMode(privately));
    });
}

int CreateUnnamedIn(const std::filesystem::path& folder, bool privately) {
    return Retrying([&] {
        return ::open(FolderOrCurrent(folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                      NewFileMode(privately));
    });
}

// What open reports where the file system, or the kernel, has no unnamed files.
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

bool LinkUnnamed(int descriptor, const std::filesystem::path& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    // Without /proc, the descriptor itself can be linked, by those the system lets.
    return errno == ENOENT && ::linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// Without truncation, so that a save stopped midway leaves the old bytes after the new.
int OpenToWriteOver(const std::filesystem::path& path) {
    return Retrying([&] { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC); });
}

long ReadSome(int descriptor, std::span<uint8_t> bytes) {
    return static_cast<long>(
        Retrying([&] { return ::read(descriptor, bytes.data(), bytes.size()); }));
}

long WriteSome(int descriptor, std::span<const uint8_t> bytes) {
    return static_cast<long>(
        Retrying([&] { return ::write(descriptor, bytes.data(), bytes.size()); }));
}

bool SyncDescriptor(int descriptor) {
    return Retrying([&] { return ::fsync(descriptor); }) == 0;
}

bool CutDescriptor(int descriptor, std::uintmax_t size) {
    return size <= static_cast<std::uintmax_t>(std::numeric_limits<off_t>::max()) &&
           Retrying([&] { return ::ftruncate(descriptor, static_cast<off_t>(size)); }) == 0;
}

// Linux lets go of the descriptor even when a signal interrupts the close, and the bytes
// were flushed before.
bool CloseDescriptor(int descriptor) {
    return ::close(descriptor) == 0 || errno == EINTR;
}

std::size_t NameLimit(const std::filesystem::path& folder) {
    const long limit = ::pathconf(FolderOrCurrent(folder).c_str(), _PC_NAME_MAX);
    // What nearly every file system allows, where it does not say.
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// Fills buffer through a call that tells the size it needs when given none, again while
// what it reads grows in between.
template <typename Call> bool ReadSized(std::vector<char>& buffer, Call call) {
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) {
            return false;
        }
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t length = call(buffer.data(), buffer.size());
        if (length >= 0) {
            buffer.resize(static_cast<std::size_t>(length));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
}

// Gives the file behind descriptor every extended attribute of the file at from, its POSIX
// ACL among them. Those of the security and trusted namespaces belong to the system and the
// administrator: a user may not set them, and the save goes on without them. They are read
// by path, as a file the user may write but not read still gives its ACL.
bool CopyAttributes(const std::filesystem::path& from, int descriptor) {
    std::vector<char> names;
    if (!ReadSized(names, [&](char* list, std::size_t size) {
            return ::llistxattr(from.c_str(), list, size);
        })) {
        return errno == ENOTSUP;
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at, ::strnlen(names.data() + at, names.size() - at));
        at += name.size() + 1;
        const bool optional = name.starts_with("security.") || name.starts_with("trusted.");
        if (!ReadSized(value, [&](void* data, std::size_t size) {
                return ::lgetxattr(from.c_str(), name.c_str(), data, size);
            })) {
            // ENODATA: removed since it was listed.
            if (optional || errno == ENODATA) {
                continue;
            }
            return false;
        }
        if (::fsetxattr(descriptor, name.c_str(), value.data(), value.size(), 0) != 0 &&
            !optional) {
            return false;
        }
    }
    return true;
}

// The new file takes the old one's owner and group first, as a change of owner clears the
// set-ID bits and file capabilities; then its attributes, while the new file is still
// writable by its owner, and last its mode. Only the superuser may give a file away, and only
// to a group of their own may others.
bool TakeOver(int descriptor, const std::filesystem::path& target) {
    struct stat old {};
    return ::stat(target.c_str(), &old) == 0 && ::fchown(descriptor, old.st_uid, old.st_gid) == 0 &&
           CopyAttributes(target, descriptor) && ::fchmod(descriptor, old.st_mode & 07777) == 0;
}

// Marks a new file as in use by this save, so that no other save to the same file removes
// it for a leftover; it comes free when the save closes it, or is killed. A file system
// without locks leaves it unmarked.
void HoldForSave(int descriptor) {
    Retrying([&] { return ::flock(descriptor, LOCK_EX | LOCK_NB); });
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
    const int descriptor = Retrying([&] {
        return ::open(FolderOrCurrent(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (descriptor >= 0) {
        SyncDescriptor(descriptor);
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

// Removes name from the folder open as folder if it is a regular file (never through a
// link) that no save holds, and still the same file when it goes.
void RemoveIfLeftover(int folder, const char* name) {
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
        return;
    }
    const int descriptor = Retrying(
        [&] { return ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (descriptor < 0) {
        return;
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino &&
        Retrying([&] { return ::flock(descriptor, LOCK_EX | LOCK_NB); }) == 0) {
        ::unlinkat(folder, name, 0);
    }
    ::close(descriptor);
}

void RemoveTempFiles(const std::filesystem::path& folder, const std::string& stem) {
    const int descriptor = Retrying([&] {
        return ::open(FolderOrCurrent(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (descriptor < 0) {
        return;
    }
    DIR* listing = ::fdopendir(descriptor);
    if (listing == nullptr) {
        ::close(descriptor);
        return;
    }
    // Listed in full before any goes, as a folder changing under it may list names twice.
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(listing)) {
        if (IsTempName(entry->d_name, stem)) {
            leftovers.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : leftovers) {
        RemoveIfLeftover(::dirfd(listing), name.c_str());
    }
    ::closedir(listing);
}

#endif

} // namespace

bool FileSystem::SaveFile(const std::string& path, std::span<const uint8_t> bytes) {
    const std::optional<SaveTarget> target = FindTarget(path);
    if (!target) {
        return false;
    }
    RemoveLeftovers(*target);
    if (!target->hardLinked) {
        const NewTemp temp = CreateTempBeside(*target);
        if (temp.file) {
            // Named only once its bytes are on the disk, so that until then a killed save
            // leaves nothing.
            const std::optional<OutputFile> named =
                WriteAndFlush(*temp.file, bytes) ? Name(*temp.file) : std::nullopt;
            // Closed on every path: Windows can neither remove nor replace a file still open.
            const bool closed = Close(*temp.file);
            if (named && closed && Replace(*named, *target)) {
                return true;
            }
            Remove(named.value_or(*temp.file));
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
    // Written over, not emptied first, and cut to the new length only once all of the new
    // bytes are on the disk: until then it keeps every byte it had.
    const bool written =
        WriteAndFlush(*file, bytes) && SetLength(*file, bytes.size()) && Flush(*file);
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

void DiskFileSystem::RemoveLeftovers(const SaveTarget& target) {
    const std::filesystem::path folder = target.path.parent_path();
    RemoveTempFiles(folder, TempStem(target.path.filename(), NameLimit(folder)));
}

NewTemp DiskFileSystem::CreateTempBeside(const SaveTarget& target) {
    const std::filesystem::path folder = target.path.parent_path();
    const std::string stem = TempStem(target.path.filename(), NameLimit(folder));
    const bool privately = target.exists;
    OutputFile file{folder / TempName(stem), CreateUnnamed(folder, privately), false};
    if (file.descriptor < 0) {
        if (!NoUnnamedFiles(errno)) {
            return {std::nullopt, FolderRefuses(errno)};
        }
        file.named = true;
        for (int attempt = 0; file.descriptor < 0 && attempt < TempNameAttempts; ++attempt) {
            file.path = folder / TempName(stem);
            file.descriptor = CreateExclusive(file.path, privately);
            if (file.descriptor < 0 && errno != EEXIST) {
                return {std::nullopt, FolderRefuses(errno)};
            }
        }
        if (file.descriptor < 0) {
            return {};
        }
    }
    HoldForSave(file.descriptor);
    if (target.exists && !TakeOver(file.descriptor, target.path)) {
        CloseDescriptor(file.descriptor);
        if (file.named) {
            RemoveFile(file.path);
        }
        return {std::nullopt, true};
    }
    return {file};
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

bool DiskFileSystem::SetLength(const OutputFile& file, std::uintmax_t size) {
    return CutDescriptor(file.descriptor, size);
}

std::optional<OutputFile> DiskFileSystem::Name(const OutputFile& file) {
    if (file.named) {
        return file;
    }
    OutputFile named{file.path, file.descriptor, true};
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
        if (LinkUnnamed(file.descriptor, named.path)) {
            return named;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
        named.path = RenewedTempName(named.path);
    }
    return std::nullopt;
}

bool DiskFileSystem::Close(const OutputFile& file) {
    return CloseDescriptor(file.descriptor);
}

bool DiskFileSystem::Replace(const OutputFile& file, const SaveTarget& target) {
    return MoveIntoPlace(file.path, target);
}

void DiskFileSystem::Remove(const OutputFile& file) {
    if (file.named) {
        RemoveFile(file.path);
    }
}

int DiskFileSystem::CreateUnnamed(const std::filesystem::path& folder, bool privately) {
    return CreateUnnamedIn(folder, privately);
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
