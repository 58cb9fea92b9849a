#include "app/live_view.h"
#include "cli/tarvexctl.h"

#include <chrono>
#include <thread>

namespace tarvex::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A terminal or a reader needs no more than ten pictures a second.
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
constexpr int BarWidth = 50;
// The status line and one line per channel.
constexpr int LiveLines = 1 + ChannelCount;

// "Channel 1: lowest 12, highest 240", one line per channel.
void PrintRanges(std::ostream& out, const LevelRanges& ranges) {
    if (!ranges.Seen()) {
        out << "No levels seen\n";
        return;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        out << "Channel " << c + 1 << ": lowest " << int(ranges.Lowest(c)) << ", highest "
            << int(ranges.Highest(c)) << "\n";
    }
}

} // namespace

int Tarvexctl::Monitor(std::optional<int32_t> device, bool live,
                       const std::function<bool()>& keepRunning, bool range) {
    modDevicePolling& polling = core_.Polling;
    polling.SelectDevice(chooseDevice(device));
    std::string status;
    bool drawnBefore = false;
    bool levelsKnown = false;

    const auto draw = [&] {
        if (!live) {
            if (levelsKnown) {
                out_ << "Levels:";
                for (uint8_t level : polling.ChannelLevel) {
                    out_ << " " << int(level);
                }
                out_ << "\n" << std::flush;
            }
            return;
        }
        if (drawnBefore) {
            out_ << "\033[" << LiveLines << "A";
        }
        drawnBefore = true;
        out_ << "\r\033[K" << status << "\n";
        for (int c = 0; c < ChannelCount; ++c) {
            out_ << "\r\033[KChannel " << c + 1 << " ";
            if (levelsKnown) {
                out_ << LevelBar(polling.ChannelLevel[c], BarWidth) << " "
                     << int(polling.ChannelLevel[c]);
            }
            out_ << "\n";
        }
        out_ << std::flush;
    };
    // Piped, a change of state is a line of its own on standard error, so that standard
    // output holds only levels; live, it is the top line.
    const auto setStatus = [&](std::string text) {
        status = std::move(text);
        if (!live) {
            err_ << status << "\n" << std::flush;
        }
        draw();
    };

    LiveView view(polling, setStatus);
    auto nextRedraw = Clock::now();
    window_.drawGraphs = [&] {
        levelsKnown = true;
        view.LevelsPolled();
        if (Clock::now() >= nextRedraw) {
            nextRedraw = Clock::now() + RedrawInterval;
            draw();
        }
    };
    window_.clearGraphs = [&] { levelsKnown = false; };
    window_.deviceLost = [&] { view.Lost(); };

    // With a device named, only that one.
    const auto connect = [&] {
        const bool open = view.Find(device.has_value());
        if (open) {
            claimed_[polling.SelectedDevice()] = true;
            view.View();
        }
        return open;
    };

    if (!connect()) {
        setStatus(unavailable(polling.SelectedDevice()) + "; " + SearchingForDevice);
    }
    auto nextSearch = Clock::now() + SearchInterval;
    // A reader that went away (monitor | head) ends the watch as Ctrl-C does.
    while (keepRunning() && !stop_.Requested() && out_.good()) {
        if (polling.DeviceOpen) {
            polling.PollDevice();
        } else if (Clock::now() >= nextSearch) {
            nextSearch = Clock::now() + SearchInterval;
            connect();
        }
        std::this_thread::sleep_for(PollInterval);
    }
    polling.CloseMainConnection();
    window_.drawGraphs = nullptr;
    window_.clearGraphs = nullptr;
    window_.deviceLost = nullptr;
    const StopCause cause = stop_.Cause();
    // The terminal echoed the Ctrl-C where the drawing ended: what follows starts a line.
    if (live && cause == StopCause::Interrupt) {
        out_ << "\n";
    }
    if (range) {
        PrintRanges(out_, view.Ranges());
    }
    out_ << std::flush;
    if (cause == StopCause::None || cause == StopCause::Interrupt) {
        return Success;
    }
    return stopped("while monitoring");
}

} // namespace tarvex::cli
