// The library's own folder, the restart tool's start and the hold of a device node on Windows.
#include "hid_bus.h"

#include <string>

#include <windows.h>

namespace tarvex::hid {
namespace {

// Longest path that GetModuleFileNameW can give, in UTF-16 units.
constexpr DWORD LongestPath = 32768;

// One argument as CommandLineToArgvW and the C runtime's argv read it back unchanged: in
// quotes, with each quote escaped and the backslashes before a quote, or before the closing
// quote, doubled. Elsewhere backslashes stand for themselves.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    quoted += L'"';
    return quoted;
}

} // namespace

std::filesystem::path ToolBesideThisLibrary() {
    HMODULE library = nullptr;
    // Any function of this library names the module it was loaded as.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ToolBesideThisLibrary), &library)) {
        return {};
    }
    // GetModuleFileNameW cuts a name longer than the buffer and says so only by filling it.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(library, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        if (name.size() >= LongestPath) {
            return {};
        }
        name.resize(2 * name.size());
    }
    return std::filesystem::path(name).parent_path() / L"Tarvexrestart64.exe";
}

Result RunRestartTool(const std::filesystem::path& tool, const char* fragment) {
    // The fragment is 8-bit text in the ANSI code page, as the tool's argv gives it back.
    // Bytes that are no text there would reach the tool changed, so they are refused.
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, fragment, -1, nullptr, 0);
    if (length <= 0) {
        return InvalidArgument;
    }
    std::wstring wideFragment(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, fragment, -1, wideFragment.data(), length);
    wideFragment.pop_back();

    // The application name is the tool's full path, so that nothing is searched for; the
    // command line only carries argv, and no shell reads it.
    const std::wstring application = tool.wstring();
    std::wstring commandLine = Quoted(application) + L' ' + Quoted(wideFragment);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        return ToolNotStarted;
    }
    CloseHandle(process.hThread);
    // The tool's exit status is the same whatever happened, so only its end is awaited.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    return Ok;
}

Result HoldNode(const char* path, intptr_t& hold) {
    // hidapi's paths are UTF-8. An unshared open fails while another process has the node
    // open, as hidapi's own unshared open then would; one that fails otherwise is left to
    // hidapi, which may still open what this cannot.
    hold = -1;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 0) {
        return AccessDenied;
    }
    std::wstring widePath(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, widePath.data(), length);
    const HANDLE node = CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (node == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION ? InUse : Ok;
    }
    CloseHandle(node);
    return Ok;
}

void ReleaseNode(intptr_t) {}

vendor::AccessDenial WhyDenied(const char*) {
    return vendor::Denied;
}

} // namespace tarvex::hid
