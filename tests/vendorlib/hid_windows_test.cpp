// What only the Windows build of the real-device library can get wrong.
#include "device/vendor_exports.h"
#include "hid_test_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <windows.h>

namespace tarvex::hid {
namespace {

namespace fs = std::filesystem;

// The names in a loaded module's export directory.
std::vector<std::string> ExportedNames(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (directory.Size == 0) {
        return names;
    }
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* offsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(base + offsets[i]));
    }
    return names;
}

// A folder of the test's own for a copy of the library, named by what it is for.
fs::path LibraryFolder(const std::string& purpose) {
    return fs::temp_directory_path() /
           ("tarvex-" + purpose + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
}

// A 32-bit program binds the calls by their plain names, and hidapi, compiled in, is the
// library's own business: nothing else is exported.
TEST(HidWindowsLibrary, ExportsItsFiveCallsByTheirPlainNamesAndNothingElse) {
    const fs::path folder = LibraryFolder("exports");
    {
        test::LoadedLibrary library(folder);
        ASSERT_NE(library.module(), nullptr);
        EXPECT_EQ(ExportedNames(static_cast<HMODULE>(library.module())),
                  (std::vector<std::string>{"CloseHidDevice", "OpenHidDevice", "RestartHidDevice",
                                            "TarvexDeviceAccessDenied", "WriteHidDevice"}));
    }
    fs::remove_all(folder);
}

// hidapi uses one call of cfgmgr32.dll only for a device's extra details, and some systems
// lack it (Wine 8): the library starts all the same and lists the devices, none here.
TEST(HidWindowsLibrary, StartsWhereTheSystemLacksACallForExtraDetails) {
    const HMODULE cfgmgr32 = LoadLibraryW(L"cfgmgr32.dll");
    ASSERT_NE(cfgmgr32, nullptr);
    const bool lacking = GetProcAddress(cfgmgr32, "CM_Get_Device_Interface_PropertyW") == nullptr;
    ::testing::Test::RecordProperty("lacks_CM_Get_Device_Interface_PropertyW", lacking ? 1 : 0);
    const fs::path folder = LibraryFolder("cfgmgr32");
    {
        test::LoadedLibrary library(folder);
        ASSERT_NE(library.module(), nullptr);
        auto* open = library.get<decltype(::OpenHidDevice)>("OpenHidDevice");
        ASSERT_NE(open, nullptr);
        int32_t handle = 0;
        const int32_t opened = open(0x6148, 6, 6, &handle);
        EXPECT_NE(opened, vendor::NotStarted);
        EXPECT_TRUE(opened == vendor::NoDevice || opened == vendor::Ok) << opened;
        if (opened == vendor::Ok) {
            auto* close = library.get<decltype(::CloseHidDevice)>("CloseHidDevice");
            ASSERT_NE(close, nullptr);
            close(&handle);
        }
    }
    FreeLibrary(cfgmgr32);
    fs::remove_all(folder);
}

} // namespace
} // namespace tarvex::hid
