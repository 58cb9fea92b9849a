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

#ifdef _WIN32

int OpenForReading(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int CreateExclusive(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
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

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveFile(const std::filesystem::path& path) {
    _wunlink(path.c_str());
}

#else

int OpenForReading(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int CreateExclusive(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

// A rename lasts through a power cut only once its folder is on the disk as well.
void SyncFolder(const std::filesystem::path& folder) {
    const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    // The new file is in place by now: a folder that cannot be synced (some file systems
    // refuse) does not make the save a failure.
    SyncFolder(to.parent_path());
    return true;
}

void RemoveFile(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

#endif

} // namespace

bool FileSystem::SaveFile(const std::string& path, std::span<const uint8_t> bytes) {
    const std::optional<TempFile> temp = CreateTempBeside(path);
    if (!temp) {
        return false;
    }
    bool written = true;
    for (std::span<const uint8_t> rest = bytes; written && !rest.empty();) {
        const std::optional<std::size_t> count = Write(*temp, rest);
        // A write that takes nothing would never finish.
        written = count && *count > 0 && *count <= rest.size();
        if (written) {
            rest = rest.subspan(*count);
        }
    }
    written = written && Flush(*temp);
    // Closed on every path: Windows can neither remove nor replace a file still open.
    const bool closed = Close(*temp);
    if (written && closed && Replace(*temp, path)) {
        return true;
    }
    Remove(*temp);
    return false;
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

std::optional<TempFile> DiskFileSystem::CreateTempBeside(const std::string& target) {
    const std::optional<std::filesystem::path> name = PathFromUtf8(target);
    if (!name || !name->has_filename()) {
        return std::nullopt;
    }
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
        std::filesystem::path tempName = name->filename();
        tempName += TempSuffix();
        TempFile file{name->parent_path() / tempName};
        file.descriptor = CreateExclusive(file.path);
        if (file.descriptor >= 0) {
            return file;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> DiskFileSystem::Write(const TempFile& file,
                                                 std::span<const uint8_t> bytes) {
    const long count = WriteSome(file.descriptor, bytes);
    if (count < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

bool DiskFileSystem::Flush(const TempFile& file) {
    return SyncDescriptor(file.descriptor);
}

bool DiskFileSystem::Close(const TempFile& file) {
    return CloseDescriptor(file.descriptor);
}

bool DiskFileSystem::Replace(const TempFile& file, const std::string& target) {
    const std::optional<std::filesystem::path> name = PathFromUtf8(target);
    return name && MoveIntoPlace(file.path, *name);
}

void DiskFileSystem::Remove(const TempFile& file) {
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
