#include "app/stop_signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace tarvex {
namespace {

// Waits for the catching thread, which takes a signal a moment after it was sent.
bool Eventually(const std::function<bool()>& condition) {
    for (int k = 0; k < 500 && !condition(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Each case in a child process of its own: the signals and their dispositions belong to the
// process, and a signal the catcher misses would end it.
TEST(StopSignals, EachSignalBecomesItsStopAndTheFirstOneStays) {
    const struct {
        const char* name;
        bool hangupIgnored;
        int first;
        int second;
        StopCause expected;
    } cases[] = {
        {"SIGINT", false, SIGINT, SIGTERM, StopCause::Interrupt},
        {"SIGTERM", false, SIGTERM, SIGINT, StopCause::Terminate},
        {"SIGHUP", false, SIGHUP, SIGTERM, StopCause::Hangup},
        // Started with nohup: the hangup stays ignored, the next signal is the stop.
        {"SIGHUP under nohup", true, SIGHUP, SIGTERM, StopCause::Terminate},
        // A shell starts background jobs with SIGINT ignored; Ctrl-C's signal still stops.
        {"SIGINT ignored at start", false, SIGINT, SIGHUP, StopCause::Interrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            std::signal(SIGHUP, c.hangupIgnored ? SIG_IGN : SIG_DFL);
            std::signal(SIGINT, SIG_IGN);
            StopRequest stop;
            std::atomic<int> notified{0};
            StopSignals signals(stop);
            signals.OnStop([&notified] { ++notified; });
            // One at a time: of two pending signals the lower-numbered one is taken first.
            kill(getpid(), c.first);
            const bool first = c.hangupIgnored || Eventually([&] { return notified.load() == 1; });
            kill(getpid(), c.second);
            const int expected = c.hangupIgnored ? 1 : 2;
            const bool both = first && Eventually([&] { return notified.load() == expected; });
            _exit(both && stop.Cause() == c.expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(StopSignals, ARequestBeforeTheNotificationIsSetIsNotifiedAtOnce) {
    StopRequest stop;
    StopSignals signals(stop);
    stop.Request(StopCause::Hangup);
    int notified = 0;
    signals.OnStop([&notified] { ++notified; });
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(StopStatus(stop.Cause()), 129);
}

} // namespace
} // namespace tarvex
