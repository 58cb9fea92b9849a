// libFuzzer target: images from files and devices are outside input, so LoadConfigImage
// must take any bytes, accept exactly the valid images and leave the model whole.
#include "fuzz/fuzz_support.h"
#include "model/modSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using tarvex::ChannelCount;
using tarvex::ConfigImage;
using tarvex::modSettings;

// The model together with what its listeners were last told.
struct Observed {
    std::array<int, ChannelCount> hysteresis{};
    int menuCalls = 0;
    modSettings model{{[this](uint8_t code, int32_t channel) { hysteresis[channel] = code; },
                       [this] { ++menuCalls; }}};
};

void check(bool condition, const char* what) {
    tarvex::fuzz::Check(condition, "config image fuzz", what);
}

// Whole images come in as they are; shorter inputs are (offset, value) edits of a valid
// image, which reach the range checks far sooner than random whole images do.
ConfigImage imageFrom(const uint8_t* data, size_t size) {
    ConfigImage image{};
    if (size >= image.size()) {
        std::memcpy(image.data(), data, image.size());
        return image;
    }
    modSettings defaults;
    defaults.SetDefaultSettings();
    defaults.BuildConfigImage(image);
    for (size_t i = 0; i + 2 < size; i += 3) {
        const size_t offset = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) % image.size();
        image[offset] = data[i + 2];
    }
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ConfigImage image = imageFrom(data, size);

    Observed observed;
    observed.model.SetDefaultSettings();
    observed.model.Channels[2].Steps = 5;
    observed.model.Channels[2].Keys[20] = 0x2C;
    observed.model.PowerOnDelay = 7;
    const auto channelsBefore = observed.model.Channels;
    const auto hysteresisBefore = observed.hysteresis;
    const int menuCallsBefore = observed.menuCalls;

    const bool accepted = observed.model.LoadConfigImage(image);
    check(accepted == tarvex::fuzz::ValidImage(image),
          "accepted an invalid image or refused a valid one");

    if (!accepted) {
        check(std::memcmp(&channelsBefore, &observed.model.Channels, sizeof channelsBefore) == 0,
              "a refused image changed the channels");
        check(observed.model.PowerOnDelay == 7, "a refused image changed the power-on delay");
        check(observed.hysteresis == hysteresisBefore, "a refused image moved a threshold");
        check(observed.menuCalls == menuCallsBefore, "a refused image touched the delay menu");
        return 0;
    }

    check(observed.model.PowerOnDelay == image[508], "power-on delay not taken from the image");
    for (int c = 0; c < ChannelCount; ++c) {
        const auto& channel = observed.model.Channels[c];
        check(channel.Steps <= 6 && channel.Hysteresis <= 2 && channel.PeriodicInterval <= 100 &&
                  channel.KeyRepeat <= 1 && channel.Preload <= 1 && channel.OutputMode <= 3,
              "a loaded field is out of range");
        check(!(modSettings::KeyboardEnabled(channel.OutputMode) && channel.Steps == 0),
              "keyboard output without steps");
        check(channel.JoystickAxis == image[80 * c + 69], "joystick axis not taken");
        check(observed.hysteresis[c] == image[80 * c + 67], "threshold not set from the image");
    }

    // Whatever was loaded must build into an image that loads again.
    ConfigImage rebuilt{};
    observed.model.BuildConfigImage(rebuilt);
    modSettings again;
    check(again.LoadConfigImage(rebuilt), "a built image was refused");
    return 0;
}
