// The live view of a device's levels that both faces show: the main connection found or
// lost, the status that says which, and the range of the levels while a device is viewed.
#pragma once

#include "app/level_ranges.h"

#include <functional>
#include <string>

namespace tarvex {

class modDevicePolling;

class LiveView {
public:
    // showStatus puts the status in the face's status line.
    LiveView(modDevicePolling& polling, std::function<void(const std::string&)> showStatus);

    // Opens the main connection: to the selected device alone when onlySelected, else through
    // the program's search, which falls back to the other device. True when it is open.
    bool Find(bool onlySelected);
    // Polls the device just opened, from fresh ranges, and says it is viewed.
    void View();
    // The levels just polled count towards the ranges.
    void LevelsPolled();
    // The main connection was lost: the search for a device begins.
    void Lost();

    const LevelRanges& Ranges() const { return ranges_; }

private:
    modDevicePolling& polling_;
    std::function<void(const std::string&)> showStatus_;
    LevelRanges ranges_;
};

} // namespace tarvex
