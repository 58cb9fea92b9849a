/*
 * Loads the vendor library when an export is first called and passes the calls on to it. A
 * required export goes through entry(), which loads the module, looks the name up, keeps the
 * pointer for later calls and reports the first failure. An optional one goes through
 * optionalEntry(), which leads to the fallback result without a report. The module stays loaded
 * until the destructor, so the kept pointers are good for the object's whole life.
 */
#include "device/vendor_library.h"

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tarvex {

#if !defined(_WIN32)
std::vector<std::filesystem::path>
VendorLibraryCandidates(const char* searchPath, const std::filesystem::path& programFolder,
                        const std::string& fileName) {
    std::vector<std::filesystem::path> candidates;
    // The loader splits the variable at colons and semicolons alike.
    for (std::string_view rest = searchPath == nullptr ? "" : searchPath; !rest.empty();) {
        const std::size_t end = rest.find_first_of(":;");
        const std::string_view entry = rest.substr(0, end);
        // The separator goes with its entry, and the last entry takes all that is left, so the
        // loop ends. "/a::/b" gives "/a", an empty entry that is skipped, and "/b".
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!entry.empty() && entry.front() == '/') {
            candidates.push_back(std::filesystem::path(entry) / fileName);
        }
    }
    // An empty folder means the program's own path could not be read; joined to it, the file name
    // would be a relative path.
    if (!programFolder.empty()) {
        candidates.push_back(programFolder / fileName);
        candidates.push_back((programFolder / TARVEX_PRIVATE_LIBRARY_FOLDER).lexically_normal() /
                             fileName);
    }
    return candidates;
}
#endif

namespace {

void* openModule(const std::string& fileName) {
#if defined(_WIN32)
    // Each char becomes one wide character, which keeps an ASCII file name intact.
    const std::wstring wide(fileName.begin(), fileName.end());
    // The two flags limit the search to the program's folder and System32, leaving out the current
    // directory and PATH.
    return LoadLibraryExW(wide.c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
#else
    // Only absolute paths reach dlopen: a bare name would follow LD_LIBRARY_PATH, whose empty
    // entries mean the current directory.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    for (const auto& candidate : VendorLibraryCandidates(
             std::getenv("LD_LIBRARY_PATH"),
             error ? std::filesystem::path() : program.parent_path(), fileName)) {
        // With an error code this does not throw: a missing or unreachable path is just skipped.
        // The candidates were built before the loop began, so error can be reused here.
        if (!std::filesystem::is_regular_file(candidate, error)) {
            continue;
        }
        // One that cannot be loaded (another architecture, say) is passed over as the
        // loader's own search would.
        if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            // RTLD_NOW has resolved the library's functions by now, so one with an unresolved
            // function is passed over here instead of failing in a later call.
            return module;
        }
    }
    return nullptr;
#endif
}

void* findExport(void* module, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

void closeModule(void* module) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(module));
#else
    dlclose(module);
#endif
}

} // namespace

VendorLibrary::VendorLibrary(FailureSeam onFailure, std::string fileName)
    : onFailure_(std::move(onFailure)), fileName_(std::move(fileName)) {}

VendorLibrary::~VendorLibrary() {
    if (module_ != nullptr) {
        closeModule(module_);
    }
}

// A failed load leaves module_ null, so the next call searches again.
void* VendorLibrary::module() {
    if (module_ == nullptr) {
        module_ = openModule(fileName_);
    }
    return module_;
}

void* VendorLibrary::entry(Export which, const char* name) {
    // A reference into the array, so the lookup below also fills the cache. A failed lookup leaves
    // it null and is repeated at the next call.
    void*& slot = entries_[static_cast<size_t>(which)];
    if (slot != nullptr) {
        return slot;
    }
    if (module() == nullptr) {
        reportFailure("File not found: " + fileName_);
        return nullptr;
    }
    slot = findExport(module_, name);
    if (slot == nullptr) {
        reportFailure("Can't find entry point " + std::string(name) + " in " + fileName_);
    }
    return slot;
}

// The first failure ends the program. Its message runs a loop of its own, in which the
// program's timers go on calling; those calls fail without stacking more messages.
void VendorLibrary::reportFailure(const std::string& message) {
    if (!failureReported_) {
        // Set before the call, because onFailure_ can lead back here before it returns.
        failureReported_ = true;
        onFailure_(message);
    }
}

// The enumerator and the looked-up string come from the same name, and the cast takes its
// signature from the same list entry. Without a bound pointer the call returns -1, the same number
// as vendor::InvalidArgument.
#define TARVEX_VENDOR_LIBRARY_CALL(name, params, args)                                             \
    int32_t VendorLibrary::name params {                                                           \
        using Function = int32_t(TARVEX_VENDOR_CALL*) params;                                      \
        void* bound = entry(Export::name, #name);                                                  \
        if (bound == nullptr) {                                                                    \
            return VendorLibraryUnavailable;                                                       \
        }                                                                                          \
        return reinterpret_cast<Function>(bound) args;                                             \
    }
TARVEX_VENDOR_EXPORTS(TARVEX_VENDOR_LIBRARY_CALL)
#undef TARVEX_VENDOR_LIBRARY_CALL

void* VendorLibrary::optionalEntry(const char* name) {
    // Nothing is cached but the module, so the name is looked up at each call.
    return module() == nullptr ? nullptr : findExport(module_, name);
}

// A library without TarvexDeviceAccessDenied thus answers 0, as if access had not been denied.
#define TARVEX_VENDOR_LIBRARY_OPTIONAL_CALL(name, params, args, fallback)                          \
    int32_t VendorLibrary::name params {                                                           \
        using Function = int32_t(TARVEX_VENDOR_CALL*) params;                                      \
        void* bound = optionalEntry(#name);                                                        \
        if (bound == nullptr) {                                                                    \
            return OptionalExportFallback<fallback> args;                                          \
        }                                                                                          \
        return reinterpret_cast<Function>(bound) args;                                             \
    }
TARVEX_VENDOR_OPTIONAL_EXPORTS(TARVEX_VENDOR_LIBRARY_OPTIONAL_CALL)
#undef TARVEX_VENDOR_LIBRARY_OPTIONAL_CALL

} // namespace tarvex
