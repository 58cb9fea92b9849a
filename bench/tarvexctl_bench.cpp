// tarvexctl's own cost of a read into a file and of a write from a file with its read-back,
// six 32-step channels against the simulator at zero latency, each command in a tool of its
// own as each run of tarvexctl is. The files go through the safe save, flush included.
#include "cli/tarvexctl.h"
#include "fakes/sim_vendor.h"
#include "model/config_image_layout.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tarvex::cli {
namespace {

// Every channel at 32 steps with keyboard output, so that every step byte is transferred.
ConfigImage FullImage() {
    modSettings settings;
    settings.SetDefaultSettings();
    for (ChannelSettings& channel : settings.Channels) {
        channel.Steps = 5;
        for (int i = 0; i < StepSlots; ++i) {
            channel.Keys[i] = static_cast<uint8_t>(4 + i);
            channel.KeyOperators[i] = static_cast<uint8_t>(i % 8);
        }
    }
    ConfigImage image{};
    settings.BuildConfigImage(image);
    return image;
}

class Bench {
public:
    Bench() {
        std::random_device entropy;
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarvexctl-bench-" + std::to_string(entropy()));
        std::filesystem::create_directory(folder_);
        const ConfigImage image = FullImage();
        // The device as a complete write leaves it: with the marker, or the read would warn.
        ConfigImage memory = image;
        memory[image_layout::MarkerAt] = image_layout::MarkerFirst;
        memory[image_layout::MarkerAt + 1] = image_layout::MarkerSecond;
        vendor.bus.WriteMemory(ProductIds[0], memory.data());
        std::ofstream(File("full.tvx"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), image.size());
    }
    ~Bench() { std::filesystem::remove_all(folder_); }

    std::string File(const char* name) const { return (folder_ / name).string(); }

    fakes::SimVendor vendor;
    DeviceLocks locks{""};
    DiskFileSystem disk;
    std::ostringstream out;
    std::ostringstream err;
    const StopRequest stop;

private:
    std::filesystem::path folder_;
};

void BM_ReadIntoFile(benchmark::State& state) {
    Bench bench;
    const std::string file = bench.File("read.tvx");
    for (auto _ : state) {
        Tarvexctl tool(bench.vendor, bench.locks, bench.disk, bench.out, bench.err, false,
                       bench.stop);
        if (tool.Read(0, file) != Success) {
            state.SkipWithError("read failed");
        }
    }
}
BENCHMARK(BM_ReadIntoFile)->Unit(benchmark::kMillisecond);

void BM_WriteFromFileWithVerify(benchmark::State& state) {
    Bench bench;
    const std::string file = bench.File("full.tvx");
    for (auto _ : state) {
        Tarvexctl tool(bench.vendor, bench.locks, bench.disk, bench.out, bench.err, false,
                       bench.stop);
        if (tool.Write(0, file, true) != Success) {
            state.SkipWithError("write failed");
        }
    }
}
BENCHMARK(BM_WriteFromFileWithVerify)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvex::cli
