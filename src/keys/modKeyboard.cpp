#include "keys/modKeyboard.h"

#include "model/vocabulary.h"

namespace tarvex {

namespace {

// clang-format off
constexpr std::array<KeyEntry, 104> Offered{{
    {4, "A"}, {5, "B"}, {6, "C"}, {7, "D"}, {8, "E"}, {9, "F"}, {10, "G"}, {11, "H"}, {12, "I"},
    {13, "J"}, {14, "K"}, {15, "L"}, {16, "M"}, {17, "N"}, {18, "O"}, {19, "P"}, {20, "Q"},
    {21, "R"}, {22, "S"}, {23, "T"}, {24, "U"}, {25, "V"}, {26, "W"}, {27, "X"}, {28, "Y"},
    {29, "Z"},
    {30, "1 !"}, {31, "2 @"}, {32, "3 #"}, {33, "4 $"}, {34, "5 %"}, {35, "6 ^"}, {36, "7 &"},
    {37, "8 *"}, {38, "9 ("}, {39, "0 )"},
    {40, "Enter"}, {41, "Esc"}, {42, "Backspace"}, {43, "Tab"}, {44, "Space"},
    {45, "- _"}, {46, "= +"}, {47, "[ {"}, {48, "] }"}, {49, "\\ |"}, {51, "; :"}, {52, "' \""},
    {53, "` ~"}, {54, ", <"}, {55, ". >"}, {56, "/ ?"},
    {57, "Caps"}, {58, "F1"}, {59, "F2"}, {60, "F3"}, {61, "F4"}, {62, "F5"}, {63, "F6"},
    {64, "F7"}, {65, "F8"}, {66, "F9"}, {67, "F10"}, {68, "F11"}, {69, "F12"},
    {70, "Print Screen"}, {71, "Scrl Lock"}, {72, "Pause"}, {73, "Insert"}, {74, "Home"},
    {75, "Page Up"}, {76, "Delete"}, {77, "End"}, {78, "Page Down"},
    {79, "Right Arrow"}, {80, "Left Arrow"}, {81, "Down Arrow"}, {82, "Up Arrow"},
    {83, "Num Lock"}, {84, "/ (Num)"}, {85, "* (Num)"}, {86, "- (Num)"}, {87, "+ (Num)"},
    {88, "Enter (Num)"}, {89, "1 (Num)"}, {90, "2 (Num)"}, {91, "3 (Num)"}, {92, "4 (Num)"},
    {93, "5 (Num)"}, {94, "6 (Num)"}, {95, "7 (Num)"}, {96, "8 (Num)"}, {97, "9 (Num)"},
    {98, "0 (Num)"}, {99, ". (Num)"},
    {101, "Win Apl"},
    {224, "Left Ctrl"}, {225, "Left Shift"}, {226, "Left Alt"}, {227, "Left Win"},
    {228, "Right Ctrl"}, {229, "Right Shift"}, {230, "Right Alt"}, {231, "Right Win"},
}};
// clang-format on

constexpr bool InCodeOrder() {
    // Compares each entry with the one before it. Using >= refuses a repeated code as well as a
    // descending one; gaps, such as 49 to 51, pass.
    for (std::size_t k = 1; k < Offered.size(); ++k) {
        if (Offered[k - 1].code >= Offered[k].code) {
            return false;
        }
    }
    return true;
}
static_assert(InCodeOrder(), "offered keys must be listed once each, in code order");

// Filling with NotUsed first gives the codes missing from Offered, such as 0, 50 and 100, their
// name. The views refer to string literals, so they stay valid for the whole run.
constexpr std::array<std::string_view, 256> Names = [] {
    std::array<std::string_view, 256> names{};
    names.fill(NotUsed);
    for (const KeyEntry& key : Offered) {
        names[key.code] = key.name;
    }
    return names;
}();

} // namespace

const std::array<KeyEntry, 104>& modKeyboard::OfferedKeys() {
    return Offered;
}

std::string modKeyboard::KeyName(uint8_t Key) {
    return std::string(Names[Key]);
}

std::string modKeyboard::KeyStrokeText(uint8_t KeyOperators, uint8_t Key, KeyStrokeForm Form) {
    const bool everyByte = Form == KeyStrokeForm::EveryByte;
    const bool named = Key == 0 || Names[Key] != NotUsed;
    if (!everyByte && Names[Key] == NotUsed) {
        return std::string(NotUsed);
    }
    std::string text;
    const std::size_t bits = everyByte ? ModifierNames.size() : OfferedModifiers;
    for (std::size_t bit = 0; bit < bits; ++bit) {
        if ((KeyOperators & (1u << bit)) != 0) {
            text.append(ModifierNames[bit]).append("+");
        }
    }
    return text + (named ? std::string(Names[Key]) : CodeText(Key));
}

std::string modKeyboard::KeyOperatorText(uint8_t KeyOperators) {
    // Each part brings its own trailing space: 5 gives "[ctrl] [alt] ", and 0 gives an empty
    // string.
    std::string text;
    if ((KeyOperators & 1) != 0) {
        text += "[ctrl] ";
    }
    if ((KeyOperators & 2) != 0) {
        text += "[shift] ";
    }
    if ((KeyOperators & 4) != 0) {
        text += "[alt] ";
    }
    return text;
}

} // namespace tarvex
