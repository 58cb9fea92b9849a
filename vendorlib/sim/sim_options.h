// The simulator's knobs, read from the environment of the process that loads it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace tarvex::sim {

inline constexpr std::size_t ChannelCount = 6;
using Levels = std::array<uint8_t, ChannelCount>;

struct Options {
    // Device 1 (0x6148) and device 2 (0x6149).
    std::array<bool, 2> present{true, false};
    // Keeps each device's memory across runs, one device for every process using the folder;
    // empty: memory lives only in the process.
    std::filesystem::path dir;
    std::chrono::microseconds latency{0};
    // Fixed levels; none: the moving pattern.
    std::optional<Levels> levels;
};

// Looks up one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// TARVEX_SIM_DEVICES, TARVEX_SIM_DIR, TARVEX_SIM_LATENCY_US and TARVEX_SIM_LEVELS; a value
// that is missing or does not parse leaves that option at its default.
Options ParseOptions(const EnvironmentLookup& lookup);

Options OptionsFromEnvironment();

} // namespace tarvex::sim
