// A configuration in the words a person reads: the lines of `show`, the fields `diff`
// compares, the JSON document, and the name of the value at an image address. The words
// are the program's: its key names, its list items and its check box captions.
#pragma once

#include "model/modSettings.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::cli {

// Names the JSON document's kind; its layout is docs/tarvexctl-configuration.schema.json.
inline constexpr std::string_view JsonFormat = "tarvex-configuration";
inline constexpr int JsonVersion = 1;

// One value as show prints it: section "" for the device-wide values, "Channel n" for a
// channel's.
struct DescribedField {
    std::string section;
    std::string label;
    std::string value;
};

// "Ctrl+Shift+A": every modifier bit, and "code n" for a code without a name of its own.
std::string KeyText(uint8_t modifiers, uint8_t key);
struct KeyStroke {
    uint8_t modifiers;
    uint8_t key;
};
// The modifiers and key of a KeyText, the modifiers in any order, each once; the names in
// any case.
std::optional<KeyStroke> ParseKeyText(std::string_view text);
// For a text that is no KeyText: the KeyTexts of at most count keys whose names are nearest
// to its key's, with the modifiers it starts with.
std::vector<std::string> KeyTextsNear(std::string_view text, std::size_t count);
// The key's name where it has one of its own ("Not Used" for 0), else nothing.
std::optional<std::string> KeyNameOf(uint8_t key);
// Names in any case.
std::optional<uint8_t> KeyCodeOf(std::string_view name);
std::optional<std::string> AxisNameOf(uint8_t axis);
std::optional<uint8_t> AxisCodeOf(std::string_view name);
// The steps code of a number of steps (2 to 32, not Directional); nothing for other numbers.
std::optional<uint8_t> StepsCodeOf(int steps);

// Every value of the configuration, in show's order. A channel without keyboard output has
// only its outputs and axis: the device ignores its keyboard settings and the image keeps
// none of them.
std::vector<DescribedField> Describe(const modSettings& settings);
std::string ShowText(const modSettings& settings);
nlohmann::ordered_json ToJson(const modSettings& settings);

} // namespace tarvex::cli
