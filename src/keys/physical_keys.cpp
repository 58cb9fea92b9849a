/*
 * Translates the key positions reported by Linux and by Windows into one common set of key codes.
 * Each platform has a list of position and code pairs, which is expanded at compile time into an
 * array indexed by position. Both public functions go through the same bounds-checked lookup, so a
 * position outside the array and one missing from the list give the same answer, 0.
 */
#include "keys/physical_keys.h"

#include <array>
#include <cstddef>
#include <utility>

namespace tarvex {
namespace {

// The left number is the position and the right one the key code. Positions may be left out, as 84
// to 86 are, but each must stay below the table size given to BuildTable.
constexpr std::pair<int, uint8_t> EvdevKeys[] = {
    {1, 41},   {2, 30},    {3, 31},   {4, 32},   {5, 33},   {6, 34},    {7, 35},    {8, 36},
    {9, 37},   {10, 38},   {11, 39},  {12, 45},  {13, 46},  {14, 42},   {15, 43},   {16, 20},
    {17, 26},  {18, 8},    {19, 21},  {20, 23},  {21, 28},  {22, 24},   {23, 12},   {24, 18},
    {25, 19},  {26, 47},   {27, 48},  {28, 40},  {29, 224}, {30, 4},    {31, 22},   {32, 7},
    {33, 9},   {34, 10},   {35, 11},  {36, 13},  {37, 14},  {38, 15},   {39, 51},   {40, 52},
    {41, 53},  {42, 225},  {43, 49},  {44, 29},  {45, 27},  {46, 6},    {47, 25},   {48, 5},
    {49, 17},  {50, 16},   {51, 54},  {52, 55},  {53, 56},  {54, 229},  {55, 85},   {56, 226},
    {57, 44},  {58, 57},   {59, 58},  {60, 59},  {61, 60},  {62, 61},   {63, 62},   {64, 63},
    {65, 64},  {66, 65},   {67, 66},  {68, 67},  {69, 83},  {70, 71},   {71, 95},   {72, 96},
    {73, 97},  {74, 86},   {75, 92},  {76, 93},  {77, 94},  {78, 87},   {79, 89},   {80, 90},
    {81, 91},  {82, 98},   {83, 99},  {87, 68},  {88, 69},  {96, 88},   {97, 228},  {98, 84},
    {99, 70},  {100, 230}, {102, 74}, {103, 82}, {104, 75}, {105, 80},  {106, 79},  {107, 77},
    {108, 81}, {109, 78},  {110, 73}, {111, 76}, {119, 72}, {125, 227}, {126, 231}, {127, 101},
};

// Pause arrives as 0x45 and Num Lock as 0x45 with the extended flag: the reverse of what
// their prefixes suggest, but what key messages report.
constexpr std::pair<int, uint8_t> WindowsKeys[] = {
    {0x01, 41},  {0x02, 30},  {0x03, 31},   {0x04, 32},   {0x05, 33},   {0x06, 34},   {0x07, 35},
    {0x08, 36},  {0x09, 37},  {0x0A, 38},   {0x0B, 39},   {0x0C, 45},   {0x0D, 46},   {0x0E, 42},
    {0x0F, 43},  {0x10, 20},  {0x11, 26},   {0x12, 8},    {0x13, 21},   {0x14, 23},   {0x15, 28},
    {0x16, 24},  {0x17, 12},  {0x18, 18},   {0x19, 19},   {0x1A, 47},   {0x1B, 48},   {0x1C, 40},
    {0x1D, 224}, {0x1E, 4},   {0x1F, 22},   {0x20, 7},    {0x21, 9},    {0x22, 10},   {0x23, 11},
    {0x24, 13},  {0x25, 14},  {0x26, 15},   {0x27, 51},   {0x28, 52},   {0x29, 53},   {0x2A, 225},
    {0x2B, 49},  {0x2C, 29},  {0x2D, 27},   {0x2E, 6},    {0x2F, 25},   {0x30, 5},    {0x31, 17},
    {0x32, 16},  {0x33, 54},  {0x34, 55},   {0x35, 56},   {0x36, 229},  {0x37, 85},   {0x38, 226},
    {0x39, 44},  {0x3A, 57},  {0x3B, 58},   {0x3C, 59},   {0x3D, 60},   {0x3E, 61},   {0x3F, 62},
    {0x40, 63},  {0x41, 64},  {0x42, 65},   {0x43, 66},   {0x44, 67},   {0x45, 72},   {0x46, 71},
    {0x47, 95},  {0x48, 96},  {0x49, 97},   {0x4A, 86},   {0x4B, 92},   {0x4C, 93},   {0x4D, 94},
    {0x4E, 87},  {0x4F, 89},  {0x50, 90},   {0x51, 91},   {0x52, 98},   {0x53, 99},   {0x57, 68},
    {0x58, 69},  {0x11C, 88}, {0x11D, 228}, {0x135, 84},  {0x137, 70},  {0x138, 230}, {0x145, 83},
    {0x147, 74}, {0x148, 82}, {0x149, 75},  {0x14B, 80},  {0x14D, 79},  {0x14F, 77},  {0x150, 81},
    {0x151, 78}, {0x152, 73}, {0x153, 76},  {0x15B, 227}, {0x15C, 231}, {0x15D, 101},
};

// Entries is deduced from the list, so only the table size is named by the caller.
template <std::size_t Size, std::size_t Entries>
constexpr std::array<uint8_t, Size> BuildTable(const std::pair<int, uint8_t> (&keys)[Entries]) {
    // The empty braces zero the table, which is what makes an unlisted position read as 0.
    std::array<uint8_t, Size> table{};
    for (const auto& [position, code] : keys) {
        // Because the tables are constexpr, a position outside the array stops the build. A
        // position listed twice does not: the later pair silently wins.
        table[static_cast<std::size_t>(position)] = code;
    }
    return table;
}

// 128 entries hold the highest listed position, 127; a list that goes further needs a larger size
// here.
constexpr auto EvdevTable = BuildTable<128>(EvdevKeys);
// The size leaves room for the 0x100 added to extended keys, which keeps pairs apart: 0x1D gives
// 224, Left Ctrl, and 0x11D gives 228, Right Ctrl.
constexpr auto WindowsTable = BuildTable<0x200>(WindowsKeys);

template <std::size_t Size> uint8_t Lookup(const std::array<uint8_t, Size>& table, int position) {
    // The position is checked before it is used as an index, so callers may pass any int: -1, or
    // 128 with the evdev table, gives 0.
    if (position < 0 || static_cast<std::size_t>(position) >= Size) {
        return 0;
    }
    return table[static_cast<std::size_t>(position)];
}

} // namespace

uint8_t KeyCodeFromEvdev(int evdevCode) {
    // Evdev code 30, for example, gives 4, the key named "A".
    return Lookup(EvdevTable, evdevCode);
}

uint8_t KeyCodeFromWindowsScanCode(int scanCode) {
    // The prefix must already be folded into 0x100: 0x145 gives 83, Num Lock, whereas a raw 0xE045
    // lies past the table and gives 0.
    return Lookup(WindowsTable, scanCode);
}

} // namespace tarvex
