#include "files/file_system.h"
#include "files/file_system_platform.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <random>
#include <string_view>
#include <system_error>

namespace tarvex {

using namespace file_platform;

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

// Errors of a folder that takes no new file, while a file already in it may be writable.
bool FolderRefuses(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// The errno a failed step left, or UnknownCause where it left none.
int Cause() {
    return errno != 0 ? errno : FileSystem::UnknownCause;
}

} // namespace

bool file_platform::IsTempName(std::string_view name, std::string_view stem) {
    if (name.size() != stem.size() + RandomDigits + TempEnding.size() || !name.starts_with(stem) ||
        !name.ends_with(TempEnding)) {
        return false;
    }
    const std::string_view digits = name.substr(stem.size(), RandomDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char digit) { return HexDigits.find(digit) != std::string_view::npos; });
}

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

int FileSystem::SaveRefusal(const std::string& path) {
    errno = 0;
    const std::optional<SaveTarget> target = FindTarget(path);
    if (!target) {
        return Cause();
    }
    if (!target->hardLinked) {
        errno = 0;
        const NewTemp temp = CreateTempBeside(*target);
        if (temp.file) {
            Close(*temp.file);
            Remove(*temp.file);
            return 0;
        }
        const int cause = Cause();
        if (!temp.writeInPlace || !target->exists) {
            return cause;
        }
    }
    errno = 0;
    const std::optional<OutputFile> file = OpenInPlace(*target);
    if (!file) {
        return Cause();
    }
    Close(*file);
    return 0;
}

int FileSystem::ReadRefusal(const std::string& path) {
    errno = 0;
    if (!FileSize(path)) {
        return Cause();
    }
    errno = 0;
    return ReadFile(path, {}) ? 0 : Cause();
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
        // A code of the system's own counts where it has an errno counterpart.
        const std::error_condition condition = error.default_error_condition();
        if (condition.category() == std::generic_category()) {
            errno = condition.value();
        }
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
