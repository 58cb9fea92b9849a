// Turns the ways a user or the system asks a running program to end into a StopRequest:
// SIGINT, SIGTERM and SIGHUP on Linux; Ctrl+C, Ctrl+Break and the close, logoff and shutdown
// events of a Windows console. One per process, made first thing in main, before any other
// thread starts.
#pragma once

#include "device/stop_request.h"

#include <functional>
#include <memory>

namespace tarvex {

class StopSignals {
public:
    explicit StopSignals(StopRequest& request);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Runs on the catching thread after each request; at once if one came before.
    void OnStop(std::function<void()> notify);
    // The program has handed its devices back: a Windows console that is closing may end
    // the process now. Until then its handler holds the process up, for a few seconds.
    void Finished();

    // The platform's part: the catching thread, or the console handler's hold.
    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace tarvex
