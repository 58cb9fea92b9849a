// Turns the ways a user or the system asks a running program to end into a StopRequest:
// SIGINT, SIGTERM and SIGHUP on Linux; Ctrl+C, Ctrl+Break and the close, logoff and shutdown
// events of a Windows console. One per process, made first thing in main, before any other
// thread starts. A second request ends the process at once.
#pragma once

#include "device/stop_request.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tarvex {

// How long an end at once waits for a device exchange under way before it leaves the devices
// as they are: longer than a real-device library waits for an answer.
inline constexpr std::chrono::milliseconds LastHandBackPatience{1000};

class StopSignals {
public:
    explicit StopSignals(StopRequest& request);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Runs on the catching thread after each request; at once if one came before.
    void OnStop(const std::function<void()>& notify);
    // A request that comes while the first one is being honoured ends the process at once,
    // with the first one's status, so that no state of the program can keep a stop out:
    // lastWords runs first, on the catching thread, for a last hand-back where it can be made.
    // None: the process just ends.
    void OnSecondStop(std::function<void(StopCause first)> lastWords);
    // The program has handed its devices back: a Windows console that is closing may end
    // the process now. Until then its handler holds the process up, for a few seconds.
    void Finished();

    // The platform's part: the catching thread, or the console handler's hold.
    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace tarvex
