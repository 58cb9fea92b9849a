#include "device/vendor_library.h"

#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tarvex {

namespace {

void* openModule(const std::string& fileName) {
#if defined(_WIN32)
    const std::wstring wide(fileName.begin(), fileName.end());
    return LoadLibraryExW(wide.c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
#else
    // A bare name: the executable's RUNPATH ($ORIGIN) and the standard search, which
    // does not include the current directory.
    return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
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

void* VendorLibrary::module() {
    if (module_ == nullptr) {
        module_ = openModule(fileName_);
    }
    return module_;
}

void* VendorLibrary::entry(Export which, const char* name) {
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
        failureReported_ = true;
        onFailure_(message);
    }
}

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
    return module() == nullptr ? nullptr : findExport(module_, name);
}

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
