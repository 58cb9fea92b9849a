// Physical key positions: every offered key is reached from exactly one position on each
// platform, and the positions that differ between keys sharing a scan code are told apart.
#include "keys/modKeyboard.h"
#include "keys/physical_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace tarvex {
namespace {

// The key text only labels the case in the test's name; code is the expected result, with 0 for a
// position that gives no key.
struct ScanCase {
    const char* key;
    int scanCode;
    int code;
};

class WindowsScanCodes : public ::testing::TestWithParam<ScanCase> {};

TEST_P(WindowsScanCodes, MapToTheKeyAtThatPosition) {
    EXPECT_EQ(KeyCodeFromWindowsScanCode(GetParam().scanCode), GetParam().code);
}

// The extended flag (0x100) tells the navigation keys from the keypad keys with the same
// scan code, and Num Lock from Pause.
INSTANTIATE_TEST_SUITE_P(
    Positions, WindowsScanCodes,
    ::testing::Values(ScanCase{"none", 0x00, 0}, ScanCase{"Esc", 0x01, 41}, ScanCase{"1", 0x02, 30},
                      ScanCase{"Q", 0x10, 20}, ScanCase{"A", 0x1E, 4}, ScanCase{"Z", 0x2C, 29},
                      ScanCase{"Enter", 0x1C, 40}, ScanCase{"keypad Enter", 0x11C, 88},
                      ScanCase{"left Ctrl", 0x1D, 224}, ScanCase{"right Ctrl", 0x11D, 228},
                      ScanCase{"left Alt", 0x38, 226}, ScanCase{"right Alt", 0x138, 230},
                      ScanCase{"left Shift", 0x2A, 225}, ScanCase{"right Shift", 0x36, 229},
                      ScanCase{"keypad /", 0x135, 84}, ScanCase{"/ ?", 0x35, 56},
                      ScanCase{"keypad *", 0x37, 85}, ScanCase{"Print Screen", 0x137, 70},
                      ScanCase{"Pause", 0x45, 72}, ScanCase{"Num Lock", 0x145, 83},
                      ScanCase{"keypad 7", 0x47, 95}, ScanCase{"Home", 0x147, 74},
                      ScanCase{"keypad 8", 0x48, 96}, ScanCase{"Up", 0x148, 82},
                      ScanCase{"keypad .", 0x53, 99}, ScanCase{"Delete", 0x153, 76},
                      ScanCase{"F11", 0x57, 68}, ScanCase{"F12", 0x58, 69},
                      ScanCase{"left Windows", 0x15B, 227}, ScanCase{"right Windows", 0x15C, 231},
                      ScanCase{"Menu", 0x15D, 101}, ScanCase{"102nd key", 0x56, 0},
                      ScanCase{"negative", -1, 0}, ScanCase{"beyond the flag", 0x200, 0}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, and must differ. "keypad /"
        // and "keypad *" both turn into "keypad__", so the index keeps them apart as "keypad___14"
        // and "keypad___16".
        std::string name = info.param.key;
        for (char& c : name) {
            // The cast is needed because isalnum is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name + "_" + std::to_string(info.index);
    });

// A multiset keeps repeats, so a key offered twice would not pass for one offered once.
std::multiset<int> OfferedCodes() {
    std::multiset<int> offered;
    for (const KeyEntry& entry : modKeyboard::OfferedKeys()) {
        offered.insert(entry.code);
    }
    return offered;
}

// Tries the positions from 0 up to, but not including, the given count and collects the codes they
// give. Two positions for one key put its code in twice, which a plain set would hide.
template <typename Map> std::multiset<int> Reached(Map map, int positions) {
    std::multiset<int> reached;
    for (int position = 0; position < positions; ++position) {
        if (const uint8_t code = map(position); code != 0) {
            reached.insert(code);
        }
    }
    return reached;
}

TEST(PhysicalKeys, EveryOfferedKeyHasExactlyOnePositionOnEachPlatform) {
    // 0x200 takes in each eight-bit scan code with and without the extended flag 0x100. The sets
    // differ if a key has no position, has two, or if a position gives a code that is not offered.
    EXPECT_EQ(Reached(KeyCodeFromWindowsScanCode, 0x200), OfferedCodes());
    EXPECT_EQ(Reached(KeyCodeFromEvdev, 0x200), OfferedCodes());
}

} // namespace
} // namespace tarvex
