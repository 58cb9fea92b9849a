/*
 * Turns a configuration into text for people and into a JSON document, and reads the names used
 * there back into codes. Describe lists the settings as labelled fields and ShowText lays them out
 * in lines, while ToJson builds its document from the settings directly. Both leave out a
 * channel's keyboard settings when its keyboard output is off, and both write keys with KeyText,
 * whose form ParseKeyText accepts. The lookups between names and codes return nothing for what
 * they do not know, and their callers decide what that means.
 */
#include "cli/describe.h"

#include "cli/nearest.h"
#include "keys/modKeyboard.h"
#include "model/config_image_layout.h"

namespace tarvex::cli {

namespace {

using namespace image_layout;

// Any value but 0 counts as on, the same test ToJson makes for its booleans.
std::string OnOff(uint8_t value) {
    return value != 0 ? "On" : "Off";
}

std::string OutputsText(uint8_t outputMode) {
    const bool keyboard = modSettings::KeyboardEnabled(outputMode);
    const bool joystick = modSettings::JoystickEnabled(outputMode);
    if (keyboard && joystick) {
        return "Keyboard and joystick";
    }
    if (keyboard) {
        return "Keyboard";
    }
    return joystick ? "Joystick" : "None";
}

// An axis code without a name is shown as its number, so an unusual configuration can still be
// displayed.
std::string AxisText(uint8_t axis) {
    return AxisNameOf(axis).value_or(CodeText(axis));
}

// The modifiers a key's text starts with, each once, and the rest of the text: the key.
struct ModifiedKey {
    // Bit n stands for ModifierNames[n].
    uint8_t modifiers = 0;
    std::string_view key;
    // A modifier came twice.
    bool repeated = false;
};

// Goes over the names until a pass takes nothing, so the modifiers may come in any order. With
// names P at bit 0 and Q at bit 1, "Q+P+x" loses "Q+" in the first pass and "P+" in the second,
// leaving modifiers 3 and key "x". The key is a view into text, which must outlive the result.
ModifiedKey SplitModifiers(std::string_view text) {
    ModifiedKey split{0, text, false};
    for (bool more = true; more;) {
        more = false;
        for (std::size_t bit = 0; bit < ModifierNames.size(); ++bit) {
            const std::string prefix = std::string(ModifierNames[bit]) + "+";
            // "+ (Num)" and "= +" end in the separator: a prefix needs a key after it.
            if (split.key.size() > prefix.size() && StartsCaseAside(split.key, prefix)) {
                // Stops with the second copy still in front of the key: "P+P+x" leaves "P+x". A
                // caller that needs an exact reading has to look at repeated first.
                if ((split.modifiers & (1u << bit)) != 0) {
                    split.repeated = true;
                    return split;
                }
                split.modifiers |= static_cast<uint8_t>(1u << bit);
                split.key.remove_prefix(prefix.size());
                more = true;
            }
        }
    }
    return split;
}

// With Directional, slot 0 sends its key on a falling level and slot 1 on a rising one.
std::string StepLabel(const ChannelSettings& channel, int step) {
    std::string label = "Step " + std::to_string(step + 1);
    if (channel.Steps == DirectionalSteps) {
        label += step == 0 ? " (falling)" : " (rising)";
    }
    return label;
}

} // namespace

std::string KeyText(uint8_t modifiers, uint8_t key) {
    return modKeyboard::KeyStrokeText(modifiers, key, KeyStrokeForm::EveryByte);
}

// Takes a key by its name, or by CodePrefix and a decimal number, after any modifiers. Case is
// ignored in names and prefix. A repeated modifier, an unknown name or a number in another form
// gives nothing.
std::optional<KeyStroke> ParseKeyText(std::string_view text) {
    const ModifiedKey split = SplitModifiers(text);
    if (split.repeated) {
        return std::nullopt;
    }
    KeyStroke stroke{split.modifiers, 0};
    // Names are tried first, so the code form below is reached only by text that is no key's name.
    if (const std::optional<uint8_t> code = KeyCodeOf(split.key)) {
        stroke.key = *code;
        return stroke;
    }
    const std::string_view rest = split.key;
    // One to three digits must follow the prefix. The upper limit also keeps the sum below at 999
    // or less, far from overflowing an int.
    if (!StartsCaseAside(rest, CodePrefix) || rest.size() == CodePrefix.size() ||
        rest.size() > CodePrefix.size() + 3) {
        return std::nullopt;
    }
    int code = 0;
    for (char digit : rest.substr(CodePrefix.size())) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        code = 10 * code + (digit - '0');
    }
    // The form KeyText gives: no leading zeros, and only for codes without a name.
    if (code > 255 || std::to_string(code) != rest.substr(CodePrefix.size()) ||
        KeyNameOf(static_cast<uint8_t>(code))) {
        // "007" adds up to 7, whose text "7" differs from what was typed, so it is refused. 256 is
        // refused by the first test, before the cast could wrap it to 0. Code 0 is refused as
        // well, since KeyNameOf always has a name for it.
        return std::nullopt;
    }
    stroke.key = static_cast<uint8_t>(code);
    return stroke;
}

// Only the key part is compared with the names; the modifiers typed are put back on each
// suggestion, so that it can be used in place of the whole text.
std::vector<std::string> KeyTextsNear(std::string_view text, std::size_t count) {
    const ModifiedKey split = SplitModifiers(text);
    std::vector<std::string> names{std::string(NotUsed)};
    for (const KeyEntry& entry : modKeyboard::OfferedKeys()) {
        names.emplace_back(entry.name);
    }
    std::vector<std::string> near = Nearest(split.key, names, count);
    for (std::string& name : near) {
        // The names come from the list built above, and KeyCodeOf knows each of those, so the 0
        // stands in for no unknown name.
        name = KeyText(split.modifiers, KeyCodeOf(name).value_or(0));
    }
    return near;
}

// ParseKeyText depends on the empty result to tell which codes may be written as numbers.
std::optional<std::string> KeyNameOf(uint8_t key) {
    // Codes the program does not offer share the name "Not Used" with 0, which keeps it.
    const std::string name = modKeyboard::KeyName(key);
    if (name == NotUsed && key != 0) {
        return std::nullopt;
    }
    return name;
}

// The reverse of KeyNameOf, with case ignored. If two offered keys had the same name, the first
// would be taken.
std::optional<uint8_t> KeyCodeOf(std::string_view name) {
    if (SameCaseAside(name, NotUsed)) {
        return 0;
    }
    for (const KeyEntry& entry : modKeyboard::OfferedKeys()) {
        if (SameCaseAside(entry.name, name)) {
            return entry.code;
        }
    }
    return std::nullopt;
}

std::optional<std::string> AxisNameOf(uint8_t axis) {
    for (const JoystickAxisEntry& entry : JoystickAxes) {
        if (entry.code == axis) {
            return std::string(entry.name);
        }
    }
    return std::nullopt;
}

std::optional<uint8_t> AxisCodeOf(std::string_view name) {
    for (const JoystickAxisEntry& entry : JoystickAxes) {
        if (SameCaseAside(entry.name, name)) {
            return entry.code;
        }
    }
    return std::nullopt;
}

// Directional is passed over, so a count alone always means a plain choice; a caller that wants
// Directional has to use its code. A count that no plain choice has gives nothing.
std::optional<uint8_t> StepsCodeOf(int steps) {
    for (const StepsChoice& choice : StepsChoices) {
        if (choice.code != DirectionalSteps && choice.count == steps) {
            return choice.code;
        }
    }
    return std::nullopt;
}

std::vector<DescribedField> Describe(const modSettings& settings) {
    // The empty section marks a setting that belongs to no channel; ShowText gives it neither
    // heading nor indent.
    std::vector<DescribedField> fields{
        {"", "Power-on delay", PowerOnDelayText(settings.PowerOnDelay)}};
    for (int c = 0; c < ChannelCount; ++c) {
        const ChannelSettings& channel = settings.Channels[c];
        const std::string section = "Channel " + std::to_string(c + 1);
        // Holds section and fields by reference, so it is good only within this turn of the loop.
        // section is copied into each field, not moved, because the next one needs it.
        const auto add = [&](std::string label, std::string value) {
            fields.push_back({section, std::move(label), std::move(value)});
        };
        add("Outputs", OutputsText(channel.OutputMode));
        if (modSettings::KeyboardEnabled(channel.OutputMode)) {
            const int steps = modSettings::StepCount(channel.Steps);
            add("Steps", channel.Steps == DirectionalSteps
                             ? std::to_string(steps) + ", " + std::string(DirectionalName)
                             : std::to_string(steps));
            // Stops at the channel's step count: key slots above it may hold old values that have
            // no effect.
            for (int i = 0; i < steps; ++i) {
                add(StepLabel(channel, i), KeyText(channel.KeyOperators[i], channel.Keys[i]));
            }
            // at checks the index, so a value beyond the names throws std::out_of_range instead of
            // reading past the table.
            add("Hysteresis", std::string(HysteresisNames.at(channel.Hysteresis)));
            add("Preload", OnOff(channel.Preload));
            add("Key repeat", OnOff(channel.KeyRepeat));
            add("Periodic keystrokes", PeriodicIntervalText(channel.PeriodicInterval));
        }
        // Listed even when the joystick output is off, unlike the keyboard settings; ToJson does
        // the same.
        add("Joystick axis", AxisText(channel.JoystickAxis));
    }
    return fields;
}

std::string ShowText(const modSettings& settings) {
    std::string text;
    std::string section;
    for (const DescribedField& field : Describe(settings)) {
        // A heading is printed when the section changes, which works because Describe keeps each
        // channel's fields together. The first field's empty section equals the starting value, so
        // no heading comes before it.
        if (field.section != section) {
            section = field.section;
            text += section + "\n";
        }
        text += (section.empty() ? "" : "  ") + field.label + ": " + field.value + "\n";
    }
    return text;
}

// ordered_json keeps keys in the order they are added, so the order of the statements here is the
// order in the document. Channels are numbered from 1, as in the text form.
nlohmann::ordered_json ToJson(const modSettings& settings) {
    nlohmann::ordered_json document;
    document["format"] = JsonFormat;
    document["version"] = JsonVersion;
    document["power_on_delay"] = settings.PowerOnDelay;
    document["channels"] = nlohmann::ordered_json::array();
    for (int c = 0; c < ChannelCount; ++c) {
        const ChannelSettings& channel = settings.Channels[c];
        const std::optional<std::string> axis = AxisNameOf(channel.JoystickAxis);
        nlohmann::ordered_json entry;
        entry["channel"] = c + 1;
        entry["keyboard"] = modSettings::KeyboardEnabled(channel.OutputMode);
        entry["joystick"] = modSettings::JoystickEnabled(channel.OutputMode);
        // A string when the axis has a name, otherwise the bare code as a number. Both sides are
        // wrapped because the two branches must have one type.
        entry["joystick_axis"] =
            axis ? nlohmann::ordered_json(*axis) : nlohmann::ordered_json(channel.JoystickAxis);
        if (modSettings::KeyboardEnabled(channel.OutputMode)) {
            const int steps = modSettings::StepCount(channel.Steps);
            entry["steps"] = steps;
            // Kept beside the count because steps alone does not tell Directional from a plain
            // choice, as StepsCodeOf shows.
            entry["directional"] = channel.Steps == DirectionalSteps;
            entry["keys"] = nlohmann::ordered_json::array();
            for (int i = 0; i < steps; ++i) {
                entry["keys"].push_back(KeyText(channel.KeyOperators[i], channel.Keys[i]));
            }
            entry["hysteresis"] = HysteresisNames.at(channel.Hysteresis);
            entry["preload"] = channel.Preload != 0;
            entry["key_repeat"] = channel.KeyRepeat != 0;
            // The raw value, as for power_on_delay, where Describe gives a worded interval.
            entry["periodic_keystrokes"] = channel.PeriodicInterval;
        }
        document["channels"].push_back(std::move(entry));
    }
    return document;
}

} // namespace tarvex::cli
