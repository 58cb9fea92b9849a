// Binds the vendor library's exports by name on first use. The library is looked for
// beside the program and in the places the program names, never in the current directory,
// where a planted copy would run as the program.
#pragma once

#include "device/vendor_api.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarvex {

#if defined(_WIN32)
inline constexpr const char* VendorLibraryFileName = "Tarvex.dll";
#else
inline constexpr const char* VendorLibraryFileName = "libTarvex.so";
#endif

// What an export returns when the library or the export itself could not be bound.
inline constexpr int32_t VendorLibraryUnavailable = -1;

#if !defined(_WIN32)
// The paths tried for fileName, in order: each non-empty absolute folder of searchPath (as
// LD_LIBRARY_PATH lists them; null when it is not set), then programFolder and the private
// library folder beside it. Empty and relative entries are skipped: the loader would read
// them relative to the current directory.
std::vector<std::filesystem::path>
VendorLibraryCandidates(const char* searchPath, const std::filesystem::path& programFolder,
                        const std::string& fileName);
#endif

class VendorLibrary final : public VendorApi {
public:
    // Told the message naming the missing file or entry point, once; the program ends there.
    using FailureSeam = std::function<void(const std::string& message)>;

    explicit VendorLibrary(FailureSeam onFailure, std::string fileName = VendorLibraryFileName);
    ~VendorLibrary() override;
    VendorLibrary(const VendorLibrary&) = delete;
    VendorLibrary& operator=(const VendorLibrary&) = delete;

#define TARVEX_VENDOR_LIBRARY_METHOD(name, params, args) int32_t name params override;
    TARVEX_VENDOR_EXPORTS(TARVEX_VENDOR_LIBRARY_METHOD)
#undef TARVEX_VENDOR_LIBRARY_METHOD

    // Optional exports: the fallback result, and no failure reported, when the library or
    // the export is missing.
#define TARVEX_VENDOR_LIBRARY_OPTIONAL_METHOD(name, params, args, fallback)                        \
    int32_t name params override;
    TARVEX_VENDOR_OPTIONAL_EXPORTS(TARVEX_VENDOR_LIBRARY_OPTIONAL_METHOD)
#undef TARVEX_VENDOR_LIBRARY_OPTIONAL_METHOD

private:
    enum class Export {
#define TARVEX_VENDOR_EXPORT_ENUM(name, params, args) name,
        TARVEX_VENDOR_EXPORTS(TARVEX_VENDOR_EXPORT_ENUM)
#undef TARVEX_VENDOR_EXPORT_ENUM
            Count
    };

    // The loaded library, or null when it cannot be loaded.
    void* module();
    // The bound entry point, or null after the failure was reported.
    void* entry(Export which, const char* name);
    // The entry point, or null when the library or the export is missing.
    void* optionalEntry(const char* name);
    void reportFailure(const std::string& message);

    FailureSeam onFailure_;
    bool failureReported_ = false;
    std::string fileName_;
    void* module_ = nullptr;
    std::array<void*, static_cast<size_t>(Export::Count)> entries_{};
};

} // namespace tarvex
