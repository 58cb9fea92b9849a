// Prints the visible controls of the visible top-level window with the given title, one a
// line: its id and its text, a text of several lines on one; and after a tree of items (the
// installer's components), a line for each item: the tree's id, "item", the number of its
// check box's image (NSIS's 1 unticked, 2 ticked) and its text. Another process's control
// tells its text only when asked by message, and a tree item's only into that process's
// memory.
// usage: window_texts.exe <window title>
#include <windows.h>

#include <commctrl.h>

#include <cstdio>

namespace {

void print_line(int id, const char* prefix, wchar_t* text) {
    for (wchar_t* c = text; *c != L'\0'; ++c)
        if (*c == L'\r' || *c == L'\n')
            *c = L' ';
    char utf8[4 * 1024];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%d %s%s\n", id, prefix, utf8);
}

// The items of a tree in another process, read through a buffer in that process.
void print_tree_items(HWND tree) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(tree, &process_id);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id);
    if (!process)
        return;
    struct Remote {
        TVITEMW item;
        wchar_t text[256];
    };
    auto* remote = static_cast<Remote*>(
        VirtualAllocEx(process, nullptr, sizeof(Remote), MEM_COMMIT, PAGE_READWRITE));
    for (auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
         remote && item; item = reinterpret_cast<HTREEITEM>(SendMessageW(
                             tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        Remote local{};
        local.item.mask = TVIF_TEXT | TVIF_STATE;
        local.item.hItem = item;
        local.item.stateMask = TVIS_STATEIMAGEMASK;
        local.item.pszText = remote->text;
        local.item.cchTextMax = 256;
        SIZE_T moved = 0;
        if (!WriteProcessMemory(process, remote, &local, sizeof local, &moved) ||
            !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&remote->item)) ||
            !ReadProcessMemory(process, remote, &local, sizeof local, &moved))
            break;
        local.text[255] = L'\0';
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "item %u ", (local.item.state >> 12) & 0xF);
        print_line(GetDlgCtrlID(tree), prefix, local.text);
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
}

BOOL CALLBACK print_control(HWND control, LPARAM) {
    if (!IsWindowVisible(control))
        return TRUE;
    wchar_t text[1024] = L"";
    DWORD_PTR length = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, &length);
    print_line(GetDlgCtrlID(control), "", text);
    wchar_t kind[64] = L"";
    GetClassNameW(control, kind, 64);
    if (lstrcmpiW(kind, WC_TREEVIEWW) == 0)
        print_tree_items(control);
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
