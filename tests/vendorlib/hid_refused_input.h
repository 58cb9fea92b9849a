// Requests the real-device library refuses whatever is plugged in: one table for the tests of
// its objects over the hidapi double and of the built library over the platform's hidapi.
#pragma once

#include <cstdint>
#include <limits>

namespace tarvex::test {

struct RefusedOpen {
    int32_t productId;
    int32_t reportLength;
    int32_t answerLength;
};

// Reports of other lengths, and product ids other than the Tarvex's two.
inline constexpr RefusedOpen RefusedOpens[] = {
    {0x6148, 5, 6},
    {0x6148, 6, 5},
    {0x6149, 7, 7},
    {0x6149, 0, 0},
    {0x6148, -6, 6},
    {0x6149, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
    {0x6150, 6, 6},
    {0x04B4, 6, 6},
    {0, 6, 6},
    {-1, 6, 6},
    {std::numeric_limits<int32_t>::min(), 6, 6},
    // Cut to the 16 bits of a USB product id, it would be 0x6148.
    {0x16148, 6, 6},
};

// Handles no open has returned: 0 stands for "none open", and numbers are handed out from 1 up.
inline constexpr int32_t UnknownHandles[] = {0, -1, 12345, std::numeric_limits<int32_t>::max(),
                                             std::numeric_limits<int32_t>::min()};

} // namespace tarvex::test
