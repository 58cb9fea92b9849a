// The main window over simulated devices, as the window tests start it.
#pragma once

#include "fakes/sim_vendor.h"
#include "files/file_system.h"
#include "gui/frmmain.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::testing {

inline constexpr int32_t Device1 = 0x6148;
inline constexpr int32_t Device2 = 0x6149;

inline sim::Options Devices(bool first, bool second) {
    sim::Options options;
    options.present = {first, second};
    options.levels = sim::Levels{40, 80, 120, 160, 200, 240};
    return options;
}

// The main window over simulated devices, with its start-up run and its timers left to
// the test: each test drives the ticks itself.
struct Program {
    // lockFolder: where the devices' locks are; none: no locking.
    explicit Program(sim::Options options, std::filesystem::path lockFolder = {})
        : vendor(options), locks(std::move(lockFolder)) {}

    bool start(const ProgramArguments& arguments = {}) {
        const bool started = window.Form_Load(arguments);
        window.tmrPollDevice.stop();
        window.tmrWaitForDevice.stop();
        if (started) {
            window.show();
        }
        return started;
    }

    // One device-wait tick while searching, as the running timer would give it.
    void waitTick() { window.tmrWaitForDevice_Timer(); }

    fakes::SimVendor vendor;
    DeviceLocks locks;
    DiskFileSystem disk;
    bool ended = false;
    StopRequest stop;
    // What the start-up's elevated relaunch is asked and answers: never started, unless a
    // test says so.
    std::vector<std::pair<ProgramArguments, void*>> relaunches;
    bool relaunchStarted = false;
    frmmain window{vendor,
                   locks,
                   disk,
                   stop,
                   [this] { ended = true; },
                   [this](const ProgramArguments& arguments, void* owner) {
                       relaunches.emplace_back(arguments, owner);
                       return relaunchStarted;
                   }};
    Configurator& core = window.Core();
};

} // namespace tarvex::testing
