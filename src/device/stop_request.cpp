/*
 * Turns the cause of a stop into an exit status and into words for the user; the closing line
 * takes its cause from the same naming switch.
 */
#include "device/stop_request.h"

namespace tarvex {

int StopStatus(StopCause cause) {
    switch (cause) {
    // Literal numbers, as Windows' C runtime defines no SIGHUP; both platforms thus give the same
    // status.
    case StopCause::Interrupt:
        return 128 + 2;
    case StopCause::Hangup:
        return 128 + 1;
    case StopCause::Terminate:
        return 128 + 15;
    case StopCause::None:
        break;
    }
    return 0;
}

std::string StopCauseName(StopCause cause) {
    switch (cause) {
#if defined(_WIN32)
    // Ctrl+Break shares this cause, so it is named Ctrl+C too.
    case StopCause::Interrupt:
        return "Ctrl+C";
    case StopCause::Hangup:
        return "the console window's closing";
    case StopCause::Terminate:
        return "the end of the session";
#else
    case StopCause::Interrupt:
        return "SIGINT";
    case StopCause::Hangup:
        return "SIGHUP";
    case StopCause::Terminate:
        return "SIGTERM";
#endif
    case StopCause::None:
        break;
    }
    return {};
}

// Ends in its own newline; None as first would leave a blank after "after".
std::string EndedAtOnceText(const std::string& program, StopCause first, bool handedBack) {
    return program + ": stopped at once by a second request after " + StopCauseName(first) +
           (handedBack ? "; the devices were handed back\n"
                       : "; the devices could not be handed back: the device library was busy\n");
}

} // namespace tarvex
