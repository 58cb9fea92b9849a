// One live-view tick of the main window: a poll of the simulated device at zero latency and
// the six channel graphs drawn from it, three of them Directional.
#include "device/modDevicePolling.h"
#include "fakes/sim_vendor.h"
#include "gui/drawing_surface.h"
#include "gui/graphs.h"

#include "qt_bench_main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace tarvex {
namespace {

constexpr std::array<uint8_t, 6> Steps{6, 3, 6, 5, 6, 1};
constexpr std::array<uint8_t, 6> Hysteresis{0, 1, 1, 2, 2, 0};

// Six shown graphs of the main window's size, so that each refresh does its real work.
struct Graphs {
    Graphs() {
        auto* layout = new QHBoxLayout(&window);
        for (DrawingSurface*& graph : surfaces) {
            graph = new DrawingSurface(&window);
            graph->setFixedSize(81, 265);
            layout->addWidget(graph);
        }
        window.show();
        QCoreApplication::processEvents();
    }

    void Draw(const ChannelLevels& levels, const std::array<uint8_t, 6>& directions) {
        const int width = surfaces[0]->InnerWidth();
        const int height = surfaces[0]->InnerHeight();
        for (size_t i = 0; i < surfaces.size(); ++i) {
            DrawChannelGraph(*surfaces[i], width, height,
                             {levels[i], directions[i], Steps[i], Hysteresis[i]});
        }
    }

    QWidget window;
    std::array<DrawingSurface*, 6> surfaces{};
};

class LiveView final : public PollingSeam {
public:
    void ClearGraphs() override {}
    void DrawGraphs() override { graphs.Draw(polling->ChannelLevel, polling->ChannelDirection); }
    void StartDeviceSearch() override {}

    Graphs graphs;
    const modDevicePolling* polling = nullptr;
};

void BM_DrawGraphs(benchmark::State& state) {
    Graphs graphs;
    ChannelLevels levels{0, 60, 128, 200, 255, 90};
    const std::array<uint8_t, 6> directions{0, 1, 2, 1, 0, 2};
    for (auto _ : state) {
        graphs.Draw(levels, directions);
        ++levels[0];
    }
    benchmark::DoNotOptimize(graphs.surfaces[0]->Image().constBits());
}
BENCHMARK(BM_DrawGraphs)->Unit(benchmark::kMicrosecond);

// The whole tick as the event loop runs it: drawing, then the six surfaces painted.
void BM_DrawGraphsAndPaint(benchmark::State& state) {
    Graphs graphs;
    ChannelLevels levels{0, 60, 128, 200, 255, 90};
    const std::array<uint8_t, 6> directions{0, 1, 2, 1, 0, 2};
    for (auto _ : state) {
        graphs.Draw(levels, directions);
        QCoreApplication::processEvents();
        ++levels[0];
    }
}
BENCHMARK(BM_DrawGraphsAndPaint)->Unit(benchmark::kMicrosecond);

void BM_PollAndDrawGraphs(benchmark::State& state) {
    fakes::SimVendor vendor;
    DeviceLocks locks{""};
    modDevice device{vendor, locks};
    LiveView view;
    modDevicePolling polling{device, view};
    view.polling = &polling;
    for (int c = 0; c < 6; ++c) {
        polling.SetHysteresisThreshold(Hysteresis[c], c);
    }
    if (!polling.FindDevice()) {
        state.SkipWithError("the simulated device did not open");
        return;
    }
    polling.StartPolling();
    for (auto _ : state) {
        polling.PollDevice();
    }
    if (!polling.DeviceOpen) {
        state.SkipWithError("the simulated device was lost");
    }
}
BENCHMARK(BM_PollAndDrawGraphs)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tarvex

TARVEX_QT_BENCHMARK_MAIN()
