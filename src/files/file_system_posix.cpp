// The file operations of file_system_platform.h on Linux.
#include "files/file_system_platform.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tarvex::file_platform {

namespace {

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

// A file that is to take the mode of an existing one starts readable by its owner alone:
// whoever opened it in between could read the bytes it is given later.
mode_t NewFileMode(bool privately) {
    return privately ? 0600 : 0666;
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

} // namespace

int OpenForReading(const std::filesystem::path& path) {
    return Retrying([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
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
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
        return std::nullopt;
    }
    if (::faccessat(AT_FDCWD, path->c_str(), W_OK, AT_EACCESS) != 0) {
        return std::nullopt;
    }
    return SaveTarget{*path, true, status.st_nlink > 1};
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

} // namespace tarvex::file_platform
