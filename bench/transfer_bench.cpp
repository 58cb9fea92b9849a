// The program's own cost of a full configuration transfer: six 32-step channels against the
// simulator at zero latency, with windows that do nothing.
#include "device/transfer.h"
#include "fakes/sim_vendor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace tarvex {
namespace {

// One object plays each window role that the polling and the transfer ask for, so a measured
// transfer spends next to nothing outside the program's own code.
class QuietWindows final : public StatusSeam,
                           public EventSeam,
                           public MessageSeam,
                           public OutcomeSeam,
                           public PollingSeam {
public:
    void ShowStatusWindow() override {}
    void SetStatus(const TransferProgress& progress, const std::string& text) override {
        // Using the values keeps the compiler from dropping the work that produced them, which a
        // real status window would need too.
        benchmark::DoNotOptimize(progress.dataPercent);
        benchmark::DoNotOptimize(text.data());
    }
    void CloseStatusWindow() override {}
    void TransferEnded(const TransferOutcome& outcome) override {
        benchmark::DoNotOptimize(outcome.message.data());
    }
    void DoEvents() override {}
    MessageAnswer ShowMessage(const MessageRequest& request) override {
        benchmark::DoNotOptimize(request.text.data());
        // Answers at once, so a message never holds up a measured transfer.
        return MessageAnswer::Ok;
    }
    void ClearGraphs() override {}
    void DrawGraphs() override {}
    void StartDeviceSearch() override {}
};

// Every channel at 32 steps, keyboard output, so that every step byte is transferred.
ConfigImage FullImage() {
    ConfigImage image{};
    for (int c = 0; c < ChannelCount; ++c) {
        for (int i = 0; i < 64; ++i) {
            // Values run from 1 (channel 0, first byte) to 5 + 63 + 1 = 69 (channel 5, last byte).
            // None is zero, and the same offset differs from channel to channel.
            image[80 * c + i] = static_cast<uint8_t>(c + i + 1);
        }
        image[80 * c + 64] = 5;
        image[80 * c + 67] = 1;
        image[80 * c + 69] = static_cast<uint8_t>(0x30 + c);
    }
    return image;
}

// The members are built in the order they stand in, and polling and transfer are handed the ones
// above them, so transfer has to stay last. The constructor's body then gives the settings and the
// simulated device the same image.
struct Program {
    Program() {
        settings.LoadConfigImage(FullImage());
        const ConfigImage image = FullImage();
        vendor.bus.WriteMemory(ProductIds[0], image.data());
    }

    fakes::SimVendor vendor;
    QuietWindows windows;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    modDevicePolling polling{device, windows};
    modSettings settings;
    const StopRequest stop;
    ConfigurationTransfer transfer{device,  polling, settings, windows,
                                   windows, windows, windows,  stop};
};

// Building the Program stays outside the timed loop, and all iterations share it, so each transfer
// after the first starts from the state the one before it left.
template <typename Run> void Transfer(benchmark::State& state, Run run) {
    Program program;
    const int32_t before = program.vendor.bus.ExchangeCount(ProductIds[0]);
    for (auto _ : state) {
        run(program.transfer);
    }
    // The simulator's counter runs on, so the difference is divided by the iterations: 4000
    // exchanges over 10 iterations give 400. The rate below multiplies by the iterations again and
    // divides by the time, then inverts: 4000 exchanges in 2 ms come out as 0.5 microseconds each.
    const double exchanges =
        static_cast<double>(program.vendor.bus.ExchangeCount(ProductIds[0]) - before) /
        static_cast<double>(state.iterations());
    state.counters["exchanges"] = exchanges;
    // Seconds per exchange.
    state.counters["per_exchange"] = benchmark::Counter(
        exchanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WriteConfiguration(benchmark::State& state) {
    Transfer(state, [](ConfigurationTransfer& t) { t.WriteConfiguration(); });
}
BENCHMARK(BM_WriteConfiguration)->Unit(benchmark::kMicrosecond);

void BM_ReadConfiguration(benchmark::State& state) {
    Transfer(state, [](ConfigurationTransfer& t) { t.ReadConfiguration(); });
}
BENCHMARK(BM_ReadConfiguration)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tarvex
