// Which bytes of a configuration image a transfer moves, and in which order: the read, the
// write and tarvexctl's read-back of a write all go by this one list, so that a byte a
// write sends is also read and verified.
#pragma once

#include "model/modSettings.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tarvex {

// Consecutive addresses, from first up to end() (not included).
struct AddressRun {
    int32_t first = 0;
    int32_t count = 0;

    int32_t end() const { return first + count; }
    bool operator==(const AddressRun&) const = default;
};

// The bytes a transfer moves, in the order it moves them, member by member.
struct TransferredBytes {
    // The configuration pass, channel by channel: each channel's settings, steps code to
    // joystick axis; then the power-on delay.
    std::array<AddressRun, ChannelCount> settings{};
    int32_t powerOnDelay = 0;
    // The data pass, channel by channel: the (modifier, key) pairs of as many steps as the
    // channel's steps code gives it; none for a code above 6.
    std::array<AddressRun, ChannelCount> keys{};
    // The marker, "TX", last (a write also clears it before everything else).
    std::array<int32_t, 2> marker{};

    // How many bytes the data pass moves.
    int32_t KeyBytes() const;
    // Every address above, in the order above.
    std::vector<int32_t> InOrder() const;
};

// What a transfer moves for image. Only the data pass depends on the image, and only on its
// steps codes, which the configuration pass moves before it: a read takes its data pass from
// the image that its configuration pass has filled in.
TransferredBytes TransferredBytesOf(const ConfigImage& image);

} // namespace tarvex
