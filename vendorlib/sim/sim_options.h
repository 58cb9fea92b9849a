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

// Ways a device answers wrong, for tests of the program's checks. The numbers are those of
// TarvexSimSetFault (TarvexSim.h).
enum class FaultKind : int32_t {
    None = 0,
    // The answer echoes the next address (memory reads and writes; a level answer carries
    // no address).
    WrongAddress = 1,
    // The answer echoes the other command.
    WrongCommand = 2,
    // The answer is the one the device gave to its previous exchange; this one's is lost.
    Stale = 3,
    // Only the answer's report id arrives: the rest of the caller's buffer is left as it was.
    Short = 4,
    // A write is answered as done but not stored.
    Unstored = 5,
    // The command is carried out but its answer never comes: the exchange fails as Timeout.
    Timeout = 6,
};

// Every'th exchange of a device misbehaves as kind says, counting from first (1: the next
// exchange); every 0: only that one.
struct Fault {
    FaultKind kind = FaultKind::None;
    int64_t first = 0;
    int64_t every = 0;

    bool operator==(const Fault&) const = default;
};

struct Options {
    // Device 1 (0x6148) and device 2 (0x6149).
    std::array<bool, 2> present{true, false};
    // Keeps each device's memory across runs, one device for every process using the folder;
    // empty: memory lives only in the process.
    std::filesystem::path dir;
    std::chrono::microseconds latency{0};
    // Fixed levels; none: the moving pattern.
    std::optional<Levels> levels;
    // On every device, from its first exchange.
    Fault fault;
};

// Looks up one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// TARVEX_SIM_DEVICES, TARVEX_SIM_DIR, TARVEX_SIM_LATENCY_US, TARVEX_SIM_LEVELS and
// TARVEX_SIM_FAULT ("stale:100": every 100th exchange; kinds wrong-address, wrong-command,
// stale, short, unstored, timeout); a value that is missing or does not parse leaves that
// option at its default.
Options ParseOptions(const EnvironmentLookup& lookup);

Options OptionsFromEnvironment();

} // namespace tarvex::sim
