// What the fuzz targets share: the independent verdict on an image, and a check that ends
// the run with a finding.
#pragma once

#include "model/modSettings.h"

#include <cstdio>
#include <cstdlib>

namespace tarvex::fuzz {

inline void Check(bool condition, const char* target, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s: %s\n", target, what);
        std::abort();
    }
}

// True when every channel's steps code, periodic interval, hysteresis and output mode and
// the power-on delay are in range.
inline bool ValidImage(const ConfigImage& image) {
    for (int c = 0; c < ChannelCount; ++c) {
        const int b = 80 * c;
        if (image[b + 64] > 6 || image[b + 66] > 100 || image[b + 67] > 2 || image[b + 68] > 3) {
            return false;
        }
    }
    return image[508] <= 30;
}

} // namespace tarvex::fuzz
