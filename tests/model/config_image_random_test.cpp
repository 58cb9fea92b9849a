/*
 * Loads 20000 generated images into one model and compares each result with the loading rules as
 * written out a second time here. Acceptable says whether an image must be taken, and Loaded works
 * out the state it must then leave. The model is not reset between images, so every load starts
 * from what the earlier ones left, and a refused image must change nothing. The seed is fixed, so
 * each run sees the same images.
 */
#include "observed_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace tarvex {
namespace {

struct Limit {
    int field;
    uint8_t max;
};
// The largest value accepted for each checked field. Fields missing here, such as the flags, the
// joystick axis and the keys, may hold any byte.
constexpr std::array<Limit, 4> ChannelLimits{{{image::Steps, 6},
                                              {image::PeriodicInterval, 100},
                                              {image::Hysteresis, 2},
                                              {image::OutputMode, 3}}};
constexpr uint8_t MaxDelay = 30;

bool Acceptable(const ConfigImage& img) {
    for (int c = 0; c < ChannelCount; ++c) {
        for (const Limit& limit : ChannelLimits) {
            if (img[image::At(c, limit.field)] > limit.max) {
                return false;
            }
        }
    }
    return img[image::PowerOnDelay] <= MaxDelay;
}

// What the program must hold after accepting img.
ObservedState Loaded(const ConfigImage& img, bool configChanged) {
    // Key slots read for each step count, 0 to 6: three steps read 8, six read 2. The image must
    // have passed Acceptable first, or a larger step count would index past the end.
    constexpr std::array<int, 7> slotsRead{0, 2, 4, 8, 16, 32, 2};
    ObservedState state{};
    for (int c = 0; c < ChannelCount; ++c) {
        const uint8_t steps = img[image::At(c, image::Steps)];
        const uint8_t flags = img[image::At(c, image::Flags)];
        const uint8_t hysteresis = img[image::At(c, image::Hysteresis)];
        uint8_t mode = img[image::At(c, image::OutputMode)];
        // Without steps a channel can't stay in mode 0 or 3, so 0 becomes 2 and 3 becomes 1. The
        // keyboard branch below therefore always has at least one step.
        if (steps == 0 && mode == 0) {
            mode = 2;
        } else if (steps == 0 && mode == 3) {
            mode = 1;
        }
        const bool keyboard = mode == 0 || mode == 3;

        ChannelSettings& ch = state.Channels[c];
        ch.Steps = keyboard ? steps : 3;
        ch.Hysteresis = keyboard ? hysteresis : 1;
        ch.KeyRepeat = keyboard ? (flags >> 1) & 1 : 0;
        ch.PeriodicInterval = keyboard ? img[image::At(c, image::PeriodicInterval)] : 0;
        ch.Preload = keyboard ? (flags >> 2) & 1 : 1;
        ch.OutputMode = mode;
        ch.JoystickAxis = img[image::At(c, image::JoystickAxis)];
        // The count comes from the image's steps, not from ch.Steps: a channel in mode 1 with 2
        // steps in the image gets Steps 3 but reads 4 slots. The slots beyond stay zero.
        for (int i = 0; i < slotsRead[steps]; ++i) {
            ch.KeyOperators[i] = img[image::Modifier(c, i)];
            ch.Keys[i] = img[image::Key(c, i)];
        }
        // Follows the image's hysteresis even where ch.Hysteresis was set to 1 above.
        state.Threshold[c] = ThresholdOf(hysteresis);
    }
    state.PowerOnDelay = img[image::PowerOnDelay];
    state.MenuTick = img[image::PowerOnDelay];
    state.ConfigChanged = configChanged;
    return state;
}

// Both kinds of image draw on the same generator, so one draw more or less changes every image
// after it.
class ImageMaker {
public:
    explicit ImageMaker(uint64_t seed) : rng_(seed) {}

    ConfigImage Arbitrary() {
        ConfigImage img;
        // Each random number fills eight bytes, lowest first, so the image size must be a multiple
        // of 8.
        for (std::size_t n = 0; n < img.size(); n += 8) {
            const uint64_t bits = rng_();
            for (std::size_t k = 0; k < 8; ++k) {
                img[n + k] = static_cast<uint8_t>(bits >> (8 * k));
            }
        }
        return img;
    }

    // Arbitrary bytes, but every checked value close to its limit and mostly within it.
    ConfigImage NearLimits() {
        ConfigImage img = Arbitrary();
        for (int c = 0; c < ChannelCount; ++c) {
            for (const Limit& limit : ChannelLimits) {
                img[image::At(c, limit.field)] = Near(limit.max);
            }
        }
        img[image::PowerOnDelay] = Near(MaxDelay);
        return img;
    }

private:
    uint8_t Byte() { return static_cast<uint8_t>(rng_() & 0xFF); }

    // Of 64 equally likely draws, one gives max + 1, one anything from max + 1 to 255, four give
    // 0, four give max and the rest fall between 0 and max. max must be below 255, or the
    // remainder would divide by zero.
    uint8_t Near(uint8_t max) {
        switch (rng_() % 64) {
        case 0:
            return static_cast<uint8_t>(max + 1);
        case 1:
            return static_cast<uint8_t>(max + 1 + Byte() % (255 - max));
        case 2:
        case 3:
        case 4:
        case 5:
            return 0;
        case 6:
        case 7:
        case 8:
        case 9:
            return max;
        default:
            return static_cast<uint8_t>(Byte() % (max + 1));
        }
    }

    std::mt19937_64 rng_;
};

TEST(LoadConfigImageRandom, AcceptsExactlyTheValidImagesAndLoadsThemWhole) {
    constexpr int Images = 20000;
    ImageMaker maker(0x7A12u);
    ObservedModel m;
    m.Model.SetDefaultSettings();
    int accepted = 0;
    for (int n = 0; n < Images; ++n) {
        const ConfigImage img = n % 4 == 0 ? maker.Arbitrary() : maker.NearLimits();
        m.Model.ConfigChanged = n % 2 == 0;
        // Taken after ConfigChanged is set, so the comparison also shows that loading leaves that
        // flag as it was.
        const ObservedState before = Snapshot(m);
        const bool valid = Acceptable(img);

        ASSERT_EQ(m.Model.LoadConfigImage(img), valid) << "image " << n;
        ASSERT_TRUE(SameState(valid ? Loaded(img, before.ConfigChanged) : before, Snapshot(m)))
            << "image " << n;
        accepted += valid ? 1 : 0;
    }
    // The generator must give both outcomes plenty of cases, or the run proves little.
    EXPECT_GT(accepted, Images / 5);
    // Together the two bounds require more than 4000 and fewer than 16000 accepted images.
    EXPECT_LT(accepted, Images - Images / 5);
}

} // namespace
} // namespace tarvex
