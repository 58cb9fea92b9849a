// Keeps the Wine prefix's desktop open for a whole test run. Wine closes a desktop a second
// after the last program using it has ended; the next program with a window then starts a
// desktop of its own, which holds that test's output open for seconds after the program has
// ended. This program uses the desktop and waits until `wineserver -k` ends it.
#include <windows.h>

int main() {
    GetDesktopWindow();
    Sleep(INFINITE);
    return 0;
}
