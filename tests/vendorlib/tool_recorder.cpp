// Stands in for the restart tool on Windows. It takes a moment, then writes the arguments
// that the C runtime split for main (as the real tool reads them), each followed by a zero
// byte, to "arguments" in its own folder. Where CommandLineToArgvW splits the command line
// otherwise, its arguments follow, marked, so that a quoting only one of them reads back
// shows.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>

namespace {

std::string InAnsiCodePage(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, converted.data(), length, nullptr, nullptr);
    converted.pop_back();
    return converted;
}

std::filesystem::path OwnFolder() {
    std::wstring program(32768, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    return std::filesystem::path(program).parent_path();
}

} // namespace

int main(int argc, char** argv) {
    Sleep(200);
    const std::vector<std::string> byRuntime(argv + 1, argv + argc);
    std::vector<std::string> byShell;
    int count = 0;
    if (wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            byShell.push_back(InAnsiCodePage(split[i]));
        }
        LocalFree(split);
    }
    std::ofstream out(OwnFolder() / "arguments", std::ios::binary);
    for (const auto& argument : byRuntime) {
        out << argument << '\0';
    }
    if (byShell != byRuntime) {
        for (const auto& argument : byShell) {
            out << "CommandLineToArgvW: " << argument << '\0';
        }
    }
    return 0;
}
