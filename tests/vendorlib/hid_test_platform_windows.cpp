#include "hid_test_platform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <windows.h>

namespace tarvex::test {

namespace fs = std::filesystem;

namespace {

// The build places the library and the stand-in tool beside the test program.
fs::path BesideThisProgram(const char* name) {
    std::wstring program(32768, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    return fs::path(program).parent_path() / name;
}

} // namespace

fs::path ToolFileName() {
    return "Tarvexrestart64.exe";
}

void PlaceFakeTool(const fs::path& tool) {
    fs::copy_file(BesideThisProgram(TOOL_RECORDER_NAME), tool);
}

void PlaceNonProgram(const fs::path& tool) {
    std::ofstream(tool) << "not a program\n";
}

// Unshared, as hidapi's open in this library's build.
ForeignHold::ForeignHold(const fs::path& node) {
    const HANDLE handle = CreateFileW(node.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    held_ = handle != INVALID_HANDLE_VALUE;
    node_ = held_ ? reinterpret_cast<intptr_t>(handle) : -1;
}

ForeignHold::~ForeignHold() {
    if (held_) {
        CloseHandle(reinterpret_cast<HANDLE>(node_));
    }
}

LoadedLibrary::LoadedLibrary(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(BesideThisProgram(HID_LIBRARY_NAME), folder / "Tarvex.dll");
    // From its full path, with its own dependencies searched for beside it and in the system
    // folder only; the MinGW runtime is this program's already.
    module_ = LoadLibraryExW((folder / "Tarvex.dll").c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    EXPECT_NE(module_, nullptr) << "LoadLibraryExW: error " << GetLastError();
}

LoadedLibrary::~LoadedLibrary() {
    if (module_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(module_));
    }
}

void* LoadedLibrary::find(const char* name) const {
    return module_ == nullptr
               ? nullptr
               : reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

} // namespace tarvex::test
