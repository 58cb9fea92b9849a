#include "app/live_view.h"

#include "device/modDevicePolling.h"

#include <utility>

namespace tarvex {

LiveView::LiveView(modDevicePolling& polling, std::function<void(const std::string&)> showStatus)
    : polling_(polling), showStatus_(std::move(showStatus)) {}

bool LiveView::Find(bool onlySelected) {
    return onlySelected ? polling_.OpenSelectedDevice() : polling_.FindDevice();
}

void LiveView::View() {
    ranges_.Reset();
    polling_.StartPolling();
    showStatus_(ViewingDevice(polling_.SelectedDevice()));
}

void LiveView::LevelsPolled() {
    ranges_.Add(polling_.ChannelLevel);
}

void LiveView::Lost() {
    showStatus_(SearchingForDevice);
}

} // namespace tarvex
