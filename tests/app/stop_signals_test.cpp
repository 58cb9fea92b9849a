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
// process, and a signal the catcher misses would end it. The first signal is the stop; one
// more ends the process at once with the first one's status, its last words said first.
TEST(StopSignals, EachSignalBecomesItsStopAndASecondOneEndsAtOnce) {
    const struct {
        const char* name;
        bool hangupIgnored;
        int first;
        int second;
        StopCause expected;
        // The exit status: the first stop's when the second signal ended the process.
        int status;
    } cases[] = {
        {"SIGINT", false, SIGINT, SIGTERM, StopCause::Interrupt, 130},
        {"SIGTERM", false, SIGTERM, SIGINT, StopCause::Terminate, 143},
        {"SIGHUP", false, SIGHUP, SIGTERM, StopCause::Hangup, 129},
        // Started with nohup: the hangup stays ignored, the next signal is the stop.
        {"SIGHUP under nohup", true, SIGHUP, SIGTERM, StopCause::Terminate, 0},
        // A shell starts background jobs with SIGINT ignored; Ctrl-C's signal still stops.
        {"SIGINT ignored at start", false, SIGINT, SIGHUP, StopCause::Interrupt, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int lastWords[2];
        ASSERT_EQ(pipe(lastWords), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(lastWords[0]);
            std::signal(SIGHUP, c.hangupIgnored ? SIG_IGN : SIG_DFL);
            std::signal(SIGINT, SIG_IGN);
            StopRequest stop;
            std::atomic<int> notified{0};
            StopSignals signals(stop);
            signals.OnStop([&notified] { ++notified; });
            signals.OnSecondStop([&](StopCause first) {
                const char said = first == c.expected ? 'y' : 'n';
                (void)!write(lastWords[1], &said, 1);
            });
            // One at a time: of two pending signals the lower-numbered one is taken first.
            kill(getpid(), c.first);
            const bool first = c.hangupIgnored || Eventually([&] { return notified.load() == 1; });
            kill(getpid(), c.second);
            // Ended at once meanwhile, or still running with the one stop.
            const bool one = first && Eventually([&] { return notified.load() == 1; });
            std::this_thread::sleep_for(std::chrono::milliseconds(c.status != 0 ? 5000 : 200));
            _exit(one && stop.Cause() == c.expected ? 0 : 1);
        }
        close(lastWords[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        char said = 0;
        const ssize_t saidBytes = read(lastWords[0], &said, 1);
        close(lastWords[0]);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(saidBytes == 1 && said == 'y', c.status != 0) << "the last words";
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
