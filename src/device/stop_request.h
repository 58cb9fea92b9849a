// A request to end the program that came from outside it: a signal, the console being
// closed, the session ending. It is made from another thread and honoured between two
// exchanges with a device, so an exchange is never cut in half and the devices are handed
// back before the program ends.
#pragma once

#include <atomic>
#include <string>

namespace tarvex {

enum class StopCause : int {
    None = 0,
    Interrupt, // SIGINT; Ctrl+C or Ctrl+Break in a Windows console
    Hangup,    // SIGHUP; the Windows console window closed
    Terminate, // SIGTERM; logoff or shutdown on Windows, the session's end
};

class StopRequest {
public:
    // Safe from a signal-catching thread or a console handler; the first cause stays.
    void Request(StopCause cause) noexcept {
        StopCause none = StopCause::None;
        cause_.compare_exchange_strong(none, cause);
    }
    bool Requested() const noexcept { return cause_.load() != StopCause::None; }
    StopCause Cause() const noexcept { return cause_.load(); }

private:
    static_assert(std::atomic<StopCause>::is_always_lock_free);
    std::atomic<StopCause> cause_{StopCause::None};
};

// The exit status of a program ended by the cause: 128 plus the signal's number, as a shell
// reports a program killed by that signal (130, 129, 143); 0 for None.
int StopStatus(StopCause cause);

// How the user knows the cause: the signal's name, or the Windows event.
std::string StopCauseName(StopCause cause);

// The last words of a program ended at once by a second request after first: whether its
// devices were handed back ("tarvexctl: stopped at once by a second request after SIGTERM;
// the devices were handed back"), one line.
std::string EndedAtOnceText(const std::string& program, StopCause first, bool handedBack);

} // namespace tarvex
