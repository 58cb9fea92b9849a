// Configuration images built through the model, for the tests that need one.
#pragma once

#include "model/modSettings.h"

#include <functional>

namespace tarvex {

// The image the program writes for the defaults after edit.
inline ConfigImage ImageOf(const std::function<void(modSettings&)>& edit) {
    modSettings settings;
    settings.SetDefaultSettings();
    edit(settings);
    ConfigImage image{};
    settings.BuildConfigImage(image);
    return image;
}

} // namespace tarvex
