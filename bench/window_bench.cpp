// The main window as a whole: its start-up up to being shown, one tick of its live view, and
// a full write of six 32-step channels through its real status window (the closing message
// left out).
#include "fakes/sim_vendor.h"
#include "gui/frmmain.h"

#include "qt_bench_main.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>

namespace tarvex {
namespace {

sim::Options OneDevice() {
    sim::Options options;
    options.levels = sim::Levels{10, 60, 110, 160, 210, 250};
    return options;
}

class SilentMessages final : public MessageSeam {
public:
    MessageAnswer ShowMessage(const MessageRequest&) override { return MessageAnswer::Ok; }
};

void BM_StartUpToWindowShown(benchmark::State& state) {
    for (auto _ : state) {
        fakes::SimVendor vendor(OneDevice());
        DeviceLocks locks{""};
        DiskFileSystem disk;
        const StopRequest stop;
        frmmain window(vendor, locks, disk, stop, [] {});
        if (!window.Form_Load()) {
            state.SkipWithError("no device");
            return;
        }
        window.show();
        benchmark::DoNotOptimize(QTest::qWaitForWindowExposed(&window));
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToWindowShown)->Unit(benchmark::kMillisecond);

// A tick of the live view as the program runs it: a poll of a device whose levels move from
// one 10 ms tick to the next as the simulator's pattern does, and the window's DrawGraphs,
// channels 2, 4 and 6 Directional. The painting, paced to the screen, comes a tick in three
// and is not counted here (see graphs_bench's BM_DrawGraphsAndPaint).
void BM_MainWindowTick(benchmark::State& state) {
    fakes::SimVendor vendor;
    DeviceLocks locks{""};
    DiskFileSystem disk;
    const StopRequest stop;
    frmmain window(vendor, locks, disk, stop, [] {});
    window.Form_Load();
    window.tmrPollDevice.stop();
    window.tmrWaitForDevice.stop();
    Configurator& core = window.Core();
    for (const int channel : {1, 3, 5}) {
        core.Settings.Channels[channel].Steps = 6;
    }
    window.show();
    window.tmrWaitForDevice_Timer();
    if (!QTest::qWaitForWindowExposed(&window) || !core.Polling.DeviceOpen) {
        state.SkipWithError("no device");
        return;
    }
    std::chrono::milliseconds elapsed{0};
    for (auto _ : state) {
        const sim::Levels levels = sim::MovingLevels(0, elapsed);
        vendor.bus.SetLevels(ProductIds[0], levels.data());
        elapsed += std::chrono::milliseconds(10);
        window.tmrPollDevice_Timer();
    }
}
BENCHMARK(BM_MainWindowTick)->Unit(benchmark::kMicrosecond);

// A whole write of six 32-step channels, read-back included, through the real status
// window; the argument is the time an exchange takes, in microseconds.
void BM_WriteThroughTheStatusWindow(benchmark::State& state) {
    sim::Options device = OneDevice();
    device.latency = std::chrono::microseconds(state.range(0));
    fakes::SimVendor vendor(device);
    DeviceLocks locks{""};
    DiskFileSystem disk;
    const StopRequest stop;
    frmmain window(vendor, locks, disk, stop, [] {});
    window.Form_Load();
    window.tmrPollDevice.stop();
    window.tmrWaitForDevice.stop();
    window.show();
    Configurator& core = window.Core();
    for (auto& channel : core.Settings.Channels) {
        channel.Steps = 5;
    }
    SilentMessages messages;
    ConfigurationTransfer transfer(core.Device, core.Polling, core.Settings, window, window,
                                   messages, window, stop);
    const int32_t before = vendor.bus.ExchangeCount(ProductIds[0]);
    for (auto _ : state) {
        transfer.WriteConfiguration();
    }
    const double exchanges = vendor.bus.ExchangeCount(ProductIds[0]) - before;
    state.counters["exchanges"] = exchanges / static_cast<double>(state.iterations());
    state.counters["per_exchange"] =
        benchmark::Counter(exchanges, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteThroughTheStatusWindow)->Arg(0)->Unit(benchmark::kMillisecond);
// As on a real device, an exchange a USB frame long.
BENCHMARK(BM_WriteThroughTheStatusWindow)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvex

TARVEX_QT_BENCHMARK_MAIN()
