// One pass of the settings window's graph with 32 labelled steps, the level moving, on a shown
// surface of the window's size: what every 10 ms tick of an open settings window draws.
#include "gui/DrawingSurface.h"
#include "gui/settings_graph.h"
#include "keys/modKeyboard.h"

#include "qt_bench_main.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace tarvex {
namespace {

ChannelSettings ThirtyTwoKeys(uint8_t outputMode) {
    ChannelSettings channel{};
    channel.Steps = 5;
    channel.Hysteresis = 1;
    channel.OutputMode = outputMode;
    const auto& keys = modKeyboard::OfferedKeys();
    for (int i = 0; i < 32; ++i) {
        channel.Keys[i] = keys[static_cast<size_t>(i) * 3].code;
        channel.KeyOperators[i] = static_cast<uint8_t>(i % 8);
    }
    return channel;
}

void DrawThirtyTwoSteps(benchmark::State& state, uint8_t outputMode) {
    DrawingSurface surface;
    surface.setFixedSize(225, 545);
    surface.show();
    QCoreApplication::processEvents();
    const ChannelSettings channel = ThirtyTwoKeys(outputMode);
    uint8_t level = 0;
    for (auto _ : state) {
        DrawSettingsGraph(surface, {channel, 32, level, 1, QStringLiteral("Slider")});
        ++level;
    }
    benchmark::DoNotOptimize(surface.Image().constBits());
}

void BM_SettingsDrawGraph(benchmark::State& state) {
    DrawThirtyTwoSteps(state, 0);
}
BENCHMARK(BM_SettingsDrawGraph)->Unit(benchmark::kMicrosecond);

// Both outputs: the bold joystick label on top of the 32 labels.
void BM_SettingsDrawGraphBothOutputs(benchmark::State& state) {
    DrawThirtyTwoSteps(state, 3);
}
BENCHMARK(BM_SettingsDrawGraphBothOutputs)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tarvex

TARVEX_QT_BENCHMARK_MAIN()
