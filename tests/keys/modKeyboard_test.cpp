/*
 * Checks the texts modKeyboard gives for key codes and modifier bits against tables written out by
 * hand. ExpectedNames builds one name for each of the 256 codes; the KeyName test compares them
 * one by one, and the OfferedKeys test derives from the same table which codes must be offered, so
 * a change to the table moves both. Modifier prefixes and joined keystroke texts have case tables
 * of their own.
 */
#include "keys/modKeyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace tarvex {
namespace {

// The expected name of every code, spelled out by ranges and single entries.
std::array<std::string, 256> ExpectedNames() {
    std::array<std::string, 256> names;
    // Filled before the entries are set: a code without one, such as 0, 50, 100 or 102 to 223,
    // keeps this text, and the OfferedKeys test reads it as "not offered".
    names.fill("Not Used");
    for (int code = 4; code <= 29; ++code) {
        // Code 4 gives 'A' + 0 and code 29 gives 'A' + 25, which is 'Z'.
        names[code] = std::string(1, static_cast<char>('A' + (code - 4)));
    }
    const char* const digitRow[] = {"1 !", "2 @", "3 #", "4 $", "5 %",
                                    "6 ^", "7 &", "8 *", "9 (", "0 )"};
    // The row starts at 1 and ends with 0, so code 30 is "1 !" and code 39 is "0 )".
    for (int k = 0; k < 10; ++k) {
        names[30 + k] = digitRow[k];
    }
    names[40] = "Enter";
    names[41] = "Esc";
    names[42] = "Backspace";
    names[43] = "Tab";
    names[44] = "Space";
    names[45] = "- _";
    names[46] = "= +";
    names[47] = "[ {";
    names[48] = "] }";
    names[49] = "\\ |";
    names[51] = "; :";
    names[52] = "' \"";
    names[53] = "` ~";
    names[54] = ", <";
    names[55] = ". >";
    names[56] = "/ ?";
    names[57] = "Caps";
    for (int k = 1; k <= 12; ++k) {
        // k = 1 sets code 58 to "F1" and k = 12 sets code 69 to "F12".
        names[57 + k] = std::to_string(k).insert(0, 1, 'F');
    }
    names[70] = "Print Screen";
    names[71] = "Scrl Lock";
    names[72] = "Pause";
    names[73] = "Insert";
    names[74] = "Home";
    names[75] = "Page Up";
    names[76] = "Delete";
    names[77] = "End";
    names[78] = "Page Down";
    names[79] = "Right Arrow";
    names[80] = "Left Arrow";
    names[81] = "Down Arrow";
    names[82] = "Up Arrow";
    names[83] = "Num Lock";
    names[84] = "/ (Num)";
    names[85] = "* (Num)";
    names[86] = "- (Num)";
    names[87] = "+ (Num)";
    names[88] = "Enter (Num)";
    for (int digit = 1; digit <= 9; ++digit) {
        // Digits 1 to 9 land on 89 to 97; 0 comes after 9 in code order and is set on its own.
        names[88 + digit] = std::to_string(digit) + " (Num)";
    }
    names[98] = "0 (Num)";
    names[99] = ". (Num)";
    names[101] = "Win Apl";
    const char* const sides[] = {"Left", "Right"};
    const char* const modifiers[] = {"Ctrl", "Shift", "Alt", "Win"};
    for (int side = 0; side < 2; ++side) {
        for (int m = 0; m < 4; ++m) {
            // Left takes 224 to 227 and Right 228 to 231: side 1 with m 2 gives 230, "Right Alt".
            names[224 + 4 * side + m] = std::string(sides[side]) + " " + modifiers[m];
        }
    }
    return names;
}

TEST(KeyName, NamesEveryCode) {
    const auto expected = ExpectedNames();
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(modKeyboard::KeyName(static_cast<uint8_t>(code)), expected[code])
            << "code " << code;
    }
}

TEST(OfferedKeys, AreTheNamedCodesInCodeOrder) {
    const auto expected = ExpectedNames();
    std::vector<int> expectedCodes;
    for (int code = 0; code < 256; ++code) {
        if (expected[code] != "Not Used") {
            expectedCodes.push_back(code);
        }
    }
    // Guards the table itself: 46 codes from 4 to 49, 49 from 51 to 99, code 101 and 8 modifiers
    // make 104.
    ASSERT_EQ(expectedCodes.size(), 104u);

    const auto& offered = modKeyboard::OfferedKeys();
    std::vector<int> offeredCodes;
    for (const KeyEntry& key : offered) {
        offeredCodes.push_back(key.code);
        EXPECT_EQ(key.name, expected[key.code]) << "code " << int{key.code};
    }
    // Comparing the whole lists catches a missing, extra or repeated code as well as a wrong
    // order.
    EXPECT_EQ(offeredCodes, expectedCodes);
    for (int code : {0, 50, 100}) {
        EXPECT_EQ(std::count(offeredCodes.begin(), offeredCodes.end(), code), 0) << "code " << code;
    }
}

struct OperatorCase {
    uint8_t bits;
    const char* text;
};

// GoogleTest finds this by its name and argument type; the int makes the bits print as a number,
// not as a character.
void PrintTo(const OperatorCase& c, std::ostream* os) {
    *os << int{c.bits};
}

class KeyOperatorTextTest : public testing::TestWithParam<OperatorCase> {};

// Bits 0, 1 and 2 stand for ctrl, shift and alt; higher bits add nothing, so 0xF8 | 5 reads like
// 5. A prefix ends in a space, ready for the key name.
TEST_P(KeyOperatorTextTest, PrefixesInCtrlShiftAltOrder) {
    EXPECT_EQ(modKeyboard::KeyOperatorText(GetParam().bits), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    ModifierBits, KeyOperatorTextTest,
    testing::Values(OperatorCase{0, ""}, OperatorCase{1, "[ctrl] "}, OperatorCase{2, "[shift] "},
                    OperatorCase{3, "[ctrl] [shift] "}, OperatorCase{4, "[alt] "},
                    OperatorCase{5, "[ctrl] [alt] "}, OperatorCase{6, "[shift] [alt] "},
                    OperatorCase{7, "[ctrl] [shift] [alt] "}, OperatorCase{8, ""},
                    OperatorCase{0xF8 | 5, "[ctrl] [alt] "}, OperatorCase{0x80 | 2, "[shift] "},
                    OperatorCase{0xFF, "[ctrl] [shift] [alt] "}),
    [](const testing::TestParamInfo<OperatorCase>& info) {
        // Test names must be unique, so two cases may not share the same bits.
        return "Bits" + std::to_string(info.param.bits);
    });

// Without a form argument, a key that has no name hides its modifiers too: operators 3 with key 0
// gives plain "Not Used".
TEST(KeyStrokeText, WritesTheModifiersBeforeTheKeyAndAStepWithoutAKeyAsNotUsed) {
    const struct {
        uint8_t operators;
        uint8_t key;
        const char* text;
    } cases[] = {
        {0, 4, "A"},
        {3, 43, "Ctrl+Shift+Tab"},
        {7, 44, "Ctrl+Shift+Alt+Space"},
        {0xF8 | 4, 41, "Alt+Esc"},
        {3, 0, "Not Used"},
        {1, 50, "Not Used"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modKeyboard::KeyStrokeText(c.operators, c.key), c.text)
            << int{c.operators} << " " << int{c.key};
    }
}

// The windows say only what the program offers; tarvexctl keeps every byte, to take it back.
TEST(KeyStrokeText, EachFormKeepsItsRules) {
    // The two forms part where a byte holds something without a name. 0x08 | 1 with key 41 drops
    // bit 3 in one and writes "Ctrl+bit 3+Esc" in the other; key 50 becomes "code 50", while key 0
    // stays "Not Used" but keeps its modifiers.
    const struct {
        uint8_t operators;
        uint8_t key;
        const char* offered;
        const char* everyByte;
    } cases[] = {
        {0, 4, "A", "A"},
        {7, 44, "Ctrl+Shift+Alt+Space", "Ctrl+Shift+Alt+Space"},
        {0x08 | 1, 41, "Ctrl+Esc", "Ctrl+bit 3+Esc"},
        {0x80, 4, "A", "bit 7+A"},
        {0, 0, "Not Used", "Not Used"},
        {3, 0, "Not Used", "Ctrl+Shift+Not Used"},
        {0, 50, "Not Used", "code 50"},
        {2, 255, "Not Used", "Shift+code 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.operators} << " " << int{c.key});
        EXPECT_EQ(modKeyboard::KeyStrokeText(c.operators, c.key, KeyStrokeForm::Offered),
                  c.offered);
        EXPECT_EQ(modKeyboard::KeyStrokeText(c.operators, c.key, KeyStrokeForm::EveryByte),
                  c.everyByte);
    }
}

} // namespace
} // namespace tarvex
