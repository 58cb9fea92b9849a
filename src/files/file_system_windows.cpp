// The file operations of file_system_platform.h on Windows.
#include "files/file_system_platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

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

namespace tarvex::file_platform {

namespace {

int ErrorNumber(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    default:
        return EIO;
    }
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

// The attributes a file can be given, of those it has.
constexpr DWORD SettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_TEMPORARY;

} // namespace

int OpenForReading(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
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

std::optional<SaveTarget> Examine(const std::filesystem::path& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing file is made new; one that cannot be looked at is not saved over.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return SaveTarget{name};
        }
        errno = ErrorNumber(error);
        return std::nullopt;
    }
    // Opened through its links, without access to its bytes, and as a folder if it is one,
    // only to learn what it is.
    const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrorNumber(GetLastError());
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool writable =
        GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
    // A link is saved through: the file it leads to is the one replaced.
    const std::optional<std::filesystem::path> path =
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FinalPath(file) : std::optional(name);
    const DWORD pathError = GetLastError();
    CloseHandle(file);
    if (!writable) {
        // As the POSIX side tells them: a folder, a file the user may not write, and what is
        // no file on a disk.
        errno = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0  ? EISDIR
                : (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? EACCES
                                                              : ENOTSUP;
        return std::nullopt;
    }
    if (!path) {
        errno = ErrorNumber(pathError);
        return std::nullopt;
    }
    return SaveTarget{*path, true, info.nNumberOfLinks > 1};
}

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

} // namespace tarvex::file_platform
