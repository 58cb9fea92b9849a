// Tarvexrestart64: restarts the USB devices whose hardware id contains the fragment it is
// given, so that they come up with a newly written configuration. The configurator runs it.
#include "restart/restart.h"

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The configurator, by the name of its file on this system.
#if defined(_WIN32)
constexpr const char* Caller = "Tarvex.exe";
#else
constexpr const char* Caller = "Tarvex";
#endif

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
#if defined(_WIN32)
        // The text's line feeds reach the reader unchanged.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        std::printf("\nThis tool is used by %s and is not intended to be run by a user.\n", Caller);
        return 0;
    }
    // The caller takes the same status from every run with a fragment.
    try {
        tarvex::restart::RestartMatchingDevices(argv[1]);
    } catch (...) {
    }
    return -1;
}
