// The settings window's graph with 32 labelled steps on a shown surface of the window's
// size: drawn whole, and updated as every 10 ms tick of an open settings window does.
#include "gui/drawing_surface.h"
#include "gui/settings_graph.h"
#include "keys/modKeyboard.h"

#include "qt_bench_main.h"

#include <QApplication>

#include <optional>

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

// What a tick draws once the graph is up: the level moved by two, the rows between redrawn.
void BM_SettingsUpdateGraph(benchmark::State& state) {
    DrawingSurface surface;
    surface.setFixedSize(225, 545);
    surface.show();
    QCoreApplication::processEvents();
    const ChannelSettings channel = ThirtyTwoKeys(0);
    std::optional<DrawnSettingsGraph> drawn;
    uint8_t level = 0;
    for (auto _ : state) {
        drawn = UpdateSettingsGraph(surface, drawn, {channel, 32, level, 1, QStringLiteral("X")});
        level = static_cast<uint8_t>(level + 2);
    }
    benchmark::DoNotOptimize(surface.Image().constBits());
}
BENCHMARK(BM_SettingsUpdateGraph)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tarvex

TARVEX_QT_BENCHMARK_MAIN()
