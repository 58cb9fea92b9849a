// The main window as a whole: its start-up up to being shown, and a full write of six
// 32-step channels through its real status window (the closing message left out).
#include "fakes/sim_vendor.h"
#include "gui/frmmain.h"

#include "qt_bench_main.h"

#include <QApplication>
#include <QtTest>

#include <benchmark/benchmark.h>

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

void BM_WriteThroughTheStatusWindow(benchmark::State& state) {
    fakes::SimVendor vendor(OneDevice());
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
                                   messages, stop);
    for (auto _ : state) {
        transfer.WriteConfiguration();
    }
    state.counters["per_exchange"] =
        benchmark::Counter(425.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteThroughTheStatusWindow)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvex

TARVEX_QT_BENCHMARK_MAIN()
