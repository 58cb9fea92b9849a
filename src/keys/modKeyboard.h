// Key codes (USB HID Keyboard/Keypad usage ids) with their display names, and the
// modifier prefix text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

// The name of key code 0, a step without a key, and of every code the program does not offer.
inline constexpr std::string_view NotUsed = "Not Used";

// How a key stroke is written.
enum class KeyStrokeForm {
    // As the windows say it: the modifiers the program offers, and "Not Used" alone for a
    // code it does not offer.
    Offered,
    // As tarvexctl writes it: every modifier bit, and "code n" for a code without a name, so
    // that the text gives both bytes back.
    EveryByte,
};

struct KeyEntry {
    uint8_t code;
    std::string_view name;
};

class modKeyboard {
public:
    // The 104 keys the program offers, in code order; every other code is "Not Used".
    static const std::array<KeyEntry, 104>& OfferedKeys();

    static std::string KeyName(uint8_t Key);
    // "[ctrl] ", "[shift] ", "[alt] " for bits 0, 1, 2, in that order; other bits ignored.
    static std::string KeyOperatorText(uint8_t KeyOperators);
    // A key with its modifiers as a person writes it, "Ctrl+Shift+A"; as the windows say it, a
    // step without a key is "Not Used", whatever modifiers it holds.
    static std::string KeyStrokeText(uint8_t KeyOperators, uint8_t Key,
                                     KeyStrokeForm Form = KeyStrokeForm::Offered);
};

} // namespace tarvex
