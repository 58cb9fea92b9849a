#include "app/stop_signals.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#include <thread>
#endif

namespace tarvex {

struct StopSignals::State {
    explicit State(StopRequest& target) : request(target) {}

    void Stop(StopCause cause) {
        if (request.Requested()) {
            EndAtOnce();
        }
        request.Request(cause);
        std::function<void()> call;
        {
            const std::lock_guard<std::mutex> hold(mutex);
            call = notify;
        }
        if (call) {
            call();
        }
    }

    // Held while the last words run, so that the program cannot take them away meanwhile.
    [[noreturn]] void EndAtOnce() {
        const std::lock_guard<std::mutex> hold(lastWordsMutex);
        if (lastWords) {
            lastWords(request.Cause());
        }
        std::_Exit(StopStatus(request.Cause()));
    }

    StopRequest& request;
    std::mutex mutex;
    std::function<void()> notify;
    std::mutex lastWordsMutex;
    std::function<void(StopCause)> lastWords;
#if defined(_WIN32)
    HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
#else
    sigset_t caught{};
    sigset_t previous{};
    std::atomic<bool> closing{false};
    std::thread thread;
#endif
};

#if defined(_WIN32)

namespace {

// The console calls its handlers without a context argument.
std::atomic<StopSignals::State*> consoleTarget{nullptr};

// Runs on a thread of its own that the console starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    StopSignals::State* state = consoleTarget.load();
    if (state == nullptr) {
        return FALSE;
    }
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        state->Stop(StopCause::Interrupt);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        state->Stop(StopCause::Hangup);
        break;
    default:
        state->Stop(StopCause::Terminate);
        break;
    }
    // The system ends the process as soon as this returns, and at the latest after five
    // seconds: the devices are handed back meanwhile.
    WaitForSingleObject(state->finished, 4500);
    return TRUE;
}

} // namespace

StopSignals::StopSignals(StopRequest& request) : state_(std::make_unique<State>(request)) {
    consoleTarget.store(state_.get());
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    consoleTarget.store(nullptr);
    Finished();
    CloseHandle(state_->finished);
}

void StopSignals::Finished() {
    SetEvent(state_->finished);
}

#else

StopSignals::StopSignals(StopRequest& request) : state_(std::make_unique<State>(request)) {
    State& state = *state_;
    sigemptyset(&state.caught);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        // Started with nohup, a hangup is to be ignored.
        if (signal == SIGHUP && action.sa_handler == SIG_IGN) {
            continue;
        }
        // An ignored signal would be thrown away even while blocked, before sigwait could
        // take it: a shell starts background jobs with SIGINT ignored.
        action.sa_handler = SIG_DFL;
        sigaction(signal, &action, nullptr);
        sigaddset(&state.caught, signal);
    }
    // Blocked in every thread, this one and those it starts, so that no system call of the
    // program is ever cut short by them; one thread of ours takes them instead.
    pthread_sigmask(SIG_BLOCK, &state.caught, &state.previous);
    try {
        state.thread = std::thread([&state] {
            for (;;) {
                int signal = 0;
                if (sigwait(&state.caught, &signal) != 0) {
                    continue;
                }
                if (state.closing.load()) {
                    return;
                }
                state.Stop(signal == SIGINT ? StopCause::Interrupt
                           : signal == SIGHUP ? StopCause::Hangup
                                              : StopCause::Terminate);
            }
        });
    } catch (const std::system_error&) {
        // No thread can be started: the signals end the program as they would without us,
        // rather than not at all.
        pthread_sigmask(SIG_SETMASK, &state.previous, nullptr);
    }
}

StopSignals::~StopSignals() {
    State& state = *state_;
    if (!state.thread.joinable()) {
        return;
    }
    state.closing.store(true);
    // Always in the set, unlike SIGHUP. It wakes the thread's wait for signals, which then
    // sees closing and returns: nothing is terminated.
    // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread)
    pthread_kill(state.thread.native_handle(), SIGTERM);
    state.thread.join();
    pthread_sigmask(SIG_SETMASK, &state.previous, nullptr);
}

void StopSignals::Finished() {}

#endif

void StopSignals::OnSecondStop(std::function<void(StopCause first)> lastWords) {
    const std::lock_guard<std::mutex> hold(state_->lastWordsMutex);
    state_->lastWords = std::move(lastWords);
}

void StopSignals::OnStop(const std::function<void()>& notify) {
    {
        const std::lock_guard<std::mutex> hold(state_->mutex);
        state_->notify = notify;
    }
    if (state_->request.Requested() && notify) {
        notify();
    }
}

} // namespace tarvex
