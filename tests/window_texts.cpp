// Prints the visible controls of the visible top-level window with the given title, one a
// line: its id and its text, a text of several lines on one. Another process's control tells
// its text only when asked by message.
// usage: window_texts.exe <window title>
#include <windows.h>

#include <cstdio>

namespace {

BOOL CALLBACK print_control(HWND control, LPARAM) {
    if (!IsWindowVisible(control))
        return TRUE;
    wchar_t text[1024] = L"";
    DWORD_PTR length = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, &length);
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    char utf8[4 * 1024];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%d %s\n", GetDlgCtrlID(control), utf8);
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: window_texts.exe <window title>\n", stderr);
        return 2;
    }
    HWND window = FindWindowA(nullptr, argv[1]);
    if (!window || !IsWindowVisible(window))
        return 1;
    EnumChildWindows(window, print_control, 0);
    return 0;
}
