// Two simulated Tarvex devices on one USB bus, behind the vendor library's exports.
#pragma once

#include "device/vendor_exports.h"
#include "sim_options.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tarvex::sim {

inline constexpr std::size_t MemorySize = 512;
using Memory = std::array<uint8_t, MemorySize>;

// Results of every call, the control calls' too.
using vendor::Result;
using enum vendor::Result;

// A fresh device's memory: the default configuration, with the marker "TX" set.
Memory DefaultMemory();

// A slow triangle wave per channel, each with its own period and phase, so that graphs and
// direction arrows move.
Levels MovingLevels(std::size_t device, std::chrono::milliseconds elapsed);

// Thread-safe: each call holds the bus for its whole length, as one USB bus would.
class SimulatedBus {
public:
    explicit SimulatedBus(const Options& options);
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    // The vendor library's exports, with their names and arguments.
#define TARVEX_SIM_DECLARE_EXPORT(name, params, args) int32_t name params;
    TARVEX_VENDOR_EXPORTS(TARVEX_SIM_DECLARE_EXPORT)
#undef TARVEX_SIM_DECLARE_EXPORT

    // The optional export that names the device: the memory folder, as one path whatever
    // spelling of it the options gave, or, without a folder, this process's own memory.
    int32_t TarvexDeviceIdentity(int32_t productId, char* identity, int32_t size);

    // The control exports of TarvexSim.h, without their prefix.
    int32_t SetLevels(int32_t productId, const uint8_t levels[6]);
    int32_t SetPresent(int32_t productId, int32_t present);
    int32_t FailAfter(int32_t productId, int32_t exchanges);
    int32_t SetFault(int32_t productId, int32_t kind, int32_t first, int32_t every);
    int32_t ReadMemory(int32_t productId, uint8_t out[512]);
    int32_t WriteMemory(int32_t productId, const uint8_t in[512]);
    int32_t ExchangeCount(int32_t productId);
    int32_t ClaimByte(int32_t productId);
    int32_t RestartCount(int32_t productId);

private:
    struct Device {
        std::size_t index = 0;
        // With a folder, the file as last loaded: read only through CurrentMemory.
        Memory memory{};
        bool present = false;
        // Bumped by a restart or an unplug; a handle opened in an older generation is dead.
        uint32_t generation = 0;
        std::optional<Levels> levels;
        int64_t exchangesLeft = -1;
        int64_t exchanges = 0;
        int32_t claimByte = -1;
        int64_t restarts = 0;
        // Its misbehaviour: the kind, and the exchanges until the next one (first, then
        // every).
        Fault fault;
        int64_t faultIn = 0;
        // Its answer to its last exchange, as it was meant.
        std::array<uint8_t, 6> lastAnswer{};
    };
    struct OpenHandle {
        std::size_t device = 0;
        uint32_t generation = 0;
    };

    Device* Find(int32_t productId);
    Levels CurrentLevels(const Device& device) const;
    Memory& CurrentMemory(Device& device);
    // store: a write changes the memory (false: answered as done, but not stored).
    Result Exchange(Device& device, const std::array<uint8_t, 6>& report,
                    std::array<uint8_t, 6>& answer, bool store);
    // The misbehaviour due at this exchange of the device, if any.
    static FaultKind NextFault(Device& device);
    static void SetDeviceFault(Device& device, const Fault& fault);
    void Vanish(Device& device);
    bool Store(const Device& device) const;

    std::mutex mutex_;
    std::array<Device, 2> devices_;
    std::map<int32_t, OpenHandle> handles_;
    int32_t lastHandle_ = 0;
    std::filesystem::path dir_;
    std::string identity_;
    std::chrono::microseconds latency_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace tarvex::sim
