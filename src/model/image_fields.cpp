#include "model/image_fields.h"

#include "model/config_image_layout.h"
#include "model/modSettings.h"

namespace tarvex {

using namespace image_layout;

std::string ImageFieldName(int32_t address) {
    if (address == PowerOnDelayAt) {
        return "Power-on delay";
    }
    if (address == MarkerAt || address == MarkerAt + 1) {
        return "Write marker";
    }
    if (address < 0 || address >= ChannelCount * BlockSize) {
        return "Spare byte " + std::to_string(address);
    }
    const std::string channel = "Channel " + std::to_string(address / BlockSize + 1) + " ";
    const int32_t offset = address % BlockSize;
    if (offset < StepsAt) {
        return channel + "Step " + std::to_string(offset / 2 + 1) +
               (offset % 2 == 0 ? " modifiers" : " key");
    }
    switch (offset) {
    case StepsAt:
        return channel + "Steps";
    case FlagsAt:
        return channel + "Directional, Preload and Key repeat";
    case PeriodicIntervalAt:
        return channel + "Periodic keystrokes";
    case HysteresisAt:
        return channel + "Hysteresis";
    case OutputModeAt:
        return channel + "Outputs";
    case JoystickAxisAt:
        return channel + "Joystick axis";
    default:
        return "Spare byte " + std::to_string(address);
    }
}

} // namespace tarvex
