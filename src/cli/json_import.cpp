#include "cli/json_import.h"

#include "cli/describe.h"
#include "cli/nearest.h"
#include "cli/terminal.h"
#include "keys/modKeyboard.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

namespace tarvex::cli {

namespace {

using json = nlohmann::json;

constexpr std::size_t ShownValueLength = 40;
constexpr std::size_t ShownPathLength = 120;
constexpr std::size_t SuggestedKeys = 3;

// Adds the quotes and escapes nothing, so it suits names from the program's own tables rather than
// text taken from the document.
std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

// Takes an array or an initializer list alike; HysteresisNames gives "Low", "Medium", "High" with
// the quotes. Quoted text is never empty, so an empty text marks the first name.
template <typename Names> std::string OneOf(const Names& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + Quoted(name);
    }
    return text;
}

// The numbers of steps without Directional: "2, 4, 8, 16, 32".
std::string StepsAllowed() {
    std::string text;
    for (const StepsChoice& choice : StepsChoices) {
        if (choice.code != DirectionalSteps) {
            text.append(text.empty() ? "" : ", ").append(choice.name);
        }
    }
    return text;
}

// Any modifiers, then one key: what show prints for a step. The key names are too many to
// list in one line; the nearest ones are named with the error.
std::string KeysAllowed() {
    std::string text = "a text of modifiers ";
    for (std::string_view name : ModifierNames) {
        text += Quoted(std::string(name) + "+") + " ";
    }
    return text + "(each at most once) followed by a key name as show prints it, " +
           Quoted(NotUsed) + " or \"code n\" for a code 0 to 255 without a name";
}

// "; did you mean "Ctrl+Home" or "Ctrl+End"?" for a key text that is none; nothing where
// no key is near.
std::string KeysMeant(const std::string& text) {
    const std::vector<std::string> near = KeyTextsNear(text, SuggestedKeys);
    std::string meant;
    for (std::size_t k = 0; k < near.size(); ++k) {
        meant += (k == 0                 ? "; did you mean "
                  : k + 1 == near.size() ? " or "
                                         : ", ") +
                 Quoted(near[k]);
    }
    return near.empty() ? meant : meant + "?";
}

std::string AxisNames() {
    std::string text;
    for (const JoystickAxisEntry& entry : JoystickAxes) {
        text += (text.empty() ? "" : ", ") + Quoted(entry.name);
    }
    return text;
}

// Text cut to at most length bytes, never inside a UTF-8 sequence, marked where cut.
std::string Shortened(std::string text, std::size_t length) {
    if (text.size() <= length) {
        return text;
    }
    // text[length] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the
    // cut would split a character, so the cut moves back to that character's lead byte. With
    // length 1, "é" (C3 A9) has A9 at the cut and is dropped whole.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    text.resize(length);
    return text + "...";
}

// A key of the document in an error's field path: its control characters escaped, so that
// an error stays one line, and cut short where it is long.
std::string ShownKey(const std::string& key, std::size_t length) {
    // Escaping comes first so that the limit holds for the escaped text, which can be longer than
    // the key.
    return Shortened(Printable(key), length);
}

// A scalar as the document spells it, cut short where it is long. A container is named by
// its kind: spelling it out would take as long as the document is deep, and says little.
std::string Shown(const json& value) {
    if (value.is_object()) {
        return "an object";
    }
    if (value.is_array()) {
        return "an array";
    }
    // Strings keep their quotes, so "5" and 5 look different in an error. The replace handler
    // matters because the default one throws on invalid UTF-8, which would lose the error being
    // written.
    return Shortened(value.dump(-1, ' ', false, json::error_handler_t::replace), ShownValueLength);
}

// The library's message, whole, without its "[json.exception.parse_error.101] " prefix; only
// the token it quotes where it stopped is cut short, as it can be as long as the file.
std::string LibraryMessage(const json::exception& error) {
    const std::string text = error.what();
    const std::size_t end = text.find("] ");
    std::string message = end == std::string::npos ? text : text.substr(end + 2);
    constexpr std::string_view TokenStart = "; last read: '";
    const std::size_t tokenAt = message.find(TokenStart);
    if (tokenAt == std::string::npos) {
        return message;
    }
    const std::size_t from = tokenAt + TokenStart.size();
    // Its closing quote is the last one before what the library says it expected, if it does.
    const std::size_t expected = message.rfind("'; expected ");
    const std::size_t to =
        expected != std::string::npos && expected >= from ? expected : message.rfind('\'');
    if (to == std::string::npos || to < from) {
        return message;
    }
    return message.substr(0, from) + Shortened(message.substr(from, to - from), ShownValueLength) +
           message.substr(to);
}

// Builds the document from the parser's events, refusing what the library's own builder lets
// through: a key given twice (it keeps the last) and nesting deep enough to matter. Either
// is noted and the parsing goes on, so that bytes which are no JSON at all are called that.
class DocumentBuilder final : public nlohmann::json_sax<json> {
public:
    // Incomplete once something nested too deep was skipped, so ParseJson hands it out only while
    // error is empty.
    json document;
    // The first refusal; a syntax error replaces it.
    std::string error;

    // The value events all end in add, open or close, whose true tells the parser to go on even
    // after a refusal.
    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    // An integer too large for 64 bits arrives here as a float, so the later whole-number checks
    // turn it down.
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        // Below the depth limit open_.back() is an outer container, not the one this key belongs
        // to, so looking the key up there could report a false duplicate.
        if (tooDeep()) {
            return true;
        }
        // Must be asked before place() runs, because that creates the member. The path in the
        // refusal is made from key_, so key_ is set first.
        const bool given = open_.back().value->contains(name);
        key_ = std::move(name);
        if (given) {
            refuse(nextPath() + ": is given twice; allowed: each field once");
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        // Assigned directly, not through refuse, so that it overrides an earlier refusal.
        // Returning false ends the parse, and sax_parse then returns false.
        error = "not JSON: " + LibraryMessage(ex);
        return false;
    }

private:
    struct Open {
        // Points into document. Growing an array may move its elements, but a parent gets no new
        // element while a child is open, and the child is popped before the next sibling is added.
        json* value;
        std::string path; // as ImportJson names the fields: "channels[2].keys"
    };

    // Inside a container nested deeper than allowed, nothing is built.
    bool tooDeep() const { return depth_ > MaxJsonDepth; }

    void refuse(std::string text) {
        if (error.empty()) {
            error = std::move(text);
        }
    }

    // Where the next value goes: the document, the open array's end, or the key just read.
    json* place() {
        if (open_.empty()) {
            return &document;
        }
        json& parent = *open_.back().value;
        if (parent.is_array()) {
            // The null is a placeholder for the caller to overwrite; its address holds until the
            // array grows again.
            parent.push_back(nullptr);
            return &parent.back();
        }
        // Creates the member, or finds the earlier one when the key was given twice, in which case
        // the refusal is already noted.
        return &parent[key_];
    }

    // The name ImportJson would give the value that place() gives next.
    std::string nextPath() const {
        if (open_.empty()) {
            return "";
        }
        const Open& parent = open_.back();
        if (parent.value->is_array()) {
            return parent.path + "[" + std::to_string(parent.value->size()) + "]";
        }
        return Shortened((open_.size() > 1 ? parent.path + "." : "") +
                             ShownKey(key_, ShownPathLength),
                         ShownPathLength);
    }

    bool add(json value) {
        if (!tooDeep()) {
            *place() = std::move(value);
        }
        return true;
    }

    bool open(json container) {
        // Raised before the test, so the container at level 64 is still built and the one at level
        // 65 is refused.
        ++depth_;
        if (tooDeep()) {
            refuse("not a configuration document: nested more than " +
                   std::to_string(MaxJsonDepth) + " levels deep");
            return true;
        }
        // Has to come before place(), which appends to an array and would move the index on by
        // one.
        std::string path = nextPath();
        json* value = place();
        *value = std::move(container);
        open_.push_back({value, std::move(path)});
        return true;
    }

    bool close() {
        // Tested before depth_ falls, so that exactly the containers open() pushed are popped:
        // closing level 65 pops nothing, closing level 64 pops its entry.
        if (!tooDeep()) {
            open_.pop_back();
        }
        --depth_;
        return true;
    }

    // Counts open containers whether built or not; open_ holds the built ones, so the two differ
    // only beyond the depth limit.
    std::size_t depth_ = 0;
    std::vector<Open> open_;
    // One key serves all levels: the value or container that follows uses it at once, before a
    // nested key can replace it.
    std::string key_;
};

// Gathers problems instead of stopping at the first. A reader that returns nothing has added an
// error, so callers may dereference its result once they know that no error was added.
class Checker {
public:
    std::vector<std::string> errors;

    // Gives lines such as "channels[0].preload: 3 is not allowed; allowed: true, false". Callers
    // pass a path that already ends in its dot, or "" at the top level.
    void fail(const std::string& field, const std::string& problem, const std::string& allowed) {
        errors.push_back(field + ": " + problem + "; allowed: " + allowed);
    }

    // Every member of object is one of names.
    void onlyFields(const json& object, const std::string& path,
                    std::initializer_list<std::string_view> names) {
        // Looks for surplus names only; absent ones are reported by member when a reader asks for
        // them.
        for (const auto& [name, value] : object.items()) {
            bool known = false;
            for (std::string_view allowed : names) {
                known = known || allowed == name;
            }
            if (!known) {
                fail(path + ShownKey(name, ShownValueLength), "is no field here", OneOf(names));
            }
        }
    }

    // The member name of object, reported missing with allowed when absent.
    const json* member(const json& object, const std::string& path, const char* name,
                       const std::string& allowed) {
        // The result points into the document and lasts as long as it does. A member whose value
        // is null counts as present and fails the reader's type check instead.
        const auto found = object.find(name);
        if (found == object.end()) {
            fail(path + name, "is missing", allowed);
            return nullptr;
        }
        return &*found;
    }

    std::optional<int64_t> integer(const json& object, const std::string& path, const char* name,
                                   int64_t min, int64_t max, const std::string& meaning = "") {
        // With min equal to max the field must hold that one number, as version does, and the
        // message names it alone.
        const std::string allowed =
            (min == max ? std::to_string(min)
                        : "a whole number " + std::to_string(min) + " to " + std::to_string(max)) +
            meaning;
        const json* value = member(object, path, name, allowed);
        if (value == nullptr) {
            return std::nullopt;
        }
        // 1.0 is a float and is refused although it is whole. Unsigned values are compared before
        // the conversion to int64_t, which would turn 18446744073709551615 into -1; max must
        // therefore not be negative.
        if (!value->is_number_integer() ||
            (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(max)) ||
            value->get<int64_t>() < min || value->get<int64_t>() > max) {
            fail(path + name, Shown(*value) + " is not allowed", allowed);
            return std::nullopt;
        }
        return value->get<int64_t>();
    }

    std::optional<bool> boolean(const json& object, const std::string& path, const char* name) {
        const json* value = member(object, path, name, "true, false");
        if (value == nullptr) {
            return std::nullopt;
        }
        // Nothing is converted: 0, 1 and "true" are all refused.
        if (!value->is_boolean()) {
            fail(path + name, Shown(*value) + " is not allowed", "true, false");
            return std::nullopt;
        }
        return value->get<bool>();
    }

    // A name from a table, or, where numbers stands for it, a code 0 to 255.
    template <typename Lookup>
    std::optional<uint8_t> named(const json& object, const std::string& path, const char* name,
                                 Lookup lookup, const std::string& names, bool numbers) {
        const std::string allowed = names + (numbers ? ", or a number 0 to 255" : "");
        const json* value = member(object, path, name, allowed);
        if (value == nullptr) {
            return std::nullopt;
        }
        // A string is only looked up, so "5" is not taken as the code 5. An unknown name and a
        // value of the wrong kind both fall through to the error below.
        if (value->is_string()) {
            if (const std::optional<uint8_t> code = lookup(value->get<std::string>())) {
                return code;
            }
        } else if (numbers && value->is_number_integer() && value->get<int64_t>() >= 0 &&
                   value->get<int64_t>() <= 255) {
            return static_cast<uint8_t>(value->get<int64_t>());
        }
        fail(path + name, Shown(*value) + " is not allowed", allowed);
        return std::nullopt;
    }
};

// The steps code of steps and directional, or nothing when they are invalid; steps is the
// number of steps read, 0 until a valid one is.
std::optional<uint8_t> StepsSetting(Checker& check, const json& entry, const std::string& path,
                                    int& steps) {
    steps = 0;
    std::optional<uint8_t> stepsCode;
    const std::string stepsAllowed = StepsAllowed();
    if (const json* value = check.member(entry, path, "steps", stepsAllowed)) {
        if (value->is_number_integer() && value->get<int64_t>() > 0 &&
            value->get<int64_t>() <= StepSlots) {
            steps = value->get<int>();
            stepsCode = StepsCodeOf(steps);
        }
        if (!stepsCode) {
            check.fail(path + "steps", Shown(*value) + " is not allowed", stepsAllowed);
            steps = 0;
        }
    }
    const std::optional<bool> directional = check.boolean(entry, path, "directional");
    if (directional && *directional && stepsCode) {
        const int directionalSteps = modSettings::StepCount(DirectionalSteps);
        if (steps != directionalSteps) {
            check.fail(path + "steps", std::to_string(steps) + " is not allowed with directional",
                       std::to_string(directionalSteps));
        }
        stepsCode = DirectionalSteps;
    }
    return stepsCode;
}

// The keys of the steps into channel, one per step when steps is known (above 0).
void KeysSetting(Checker& check, const json& entry, const std::string& path, int steps,
                 ChannelSettings& channel) {
    const std::string keysAllowed = "a list of one key per step";
    const json* keys = check.member(entry, path, "keys", keysAllowed);
    if (keys == nullptr) {
        return;
    }
    if (!keys->is_array() || (steps > 0 && keys->size() != std::size_t(steps))) {
        check.fail(path + "keys",
                   keys->is_array() ? std::to_string(keys->size()) + " entries are not allowed"
                                    : Shown(*keys) + " is not allowed",
                   steps > 0 ? keysAllowed + ": " + std::to_string(steps) + " entries"
                             : keysAllowed);
        return;
    }
    for (std::size_t i = 0; i < keys->size() && i < StepSlots; ++i) {
        const json& step = (*keys)[i];
        const std::optional<KeyStroke> stroke =
            step.is_string() ? ParseKeyText(step.get<std::string>()) : std::nullopt;
        if (!stroke) {
            check.fail(path + "keys[" + std::to_string(i) + "]", Shown(step) + " is not allowed",
                       KeysAllowed() +
                           (step.is_string() ? KeysMeant(step.get<std::string>()) : ""));
            continue;
        }
        channel.Keys[i] = stroke->key;
        channel.KeyOperators[i] = stroke->modifiers;
    }
}

std::optional<uint8_t> HysteresisCode(std::string_view name) {
    for (std::size_t code = 0; code < HysteresisNames.size(); ++code) {
        if (SameCaseAside(HysteresisNames[code], name)) {
            return static_cast<uint8_t>(code);
        }
    }
    return std::nullopt;
}

// The keyboard settings of a channel with keyboard output; false when any is invalid.
bool KeyboardSettings(Checker& check, const json& entry, const std::string& path,
                      ChannelSettings& channel) {
    const std::size_t errorsBefore = check.errors.size();
    int steps = 0;
    const std::optional<uint8_t> stepsCode = StepsSetting(check, entry, path, steps);
    KeysSetting(check, entry, path, steps, channel);
    const std::optional<uint8_t> hysteresis =
        check.named(entry, path, "hysteresis", HysteresisCode, OneOf(HysteresisNames), false);
    const std::optional<bool> preload = check.boolean(entry, path, "preload");
    const std::optional<bool> keyRepeat = check.boolean(entry, path, "key_repeat");
    const std::optional<int64_t> periodic =
        check.integer(entry, path, "periodic_keystrokes", 0, MaxPeriodicInterval,
                      " (tenths of a second; 0 is Disabled)");
    if (check.errors.size() != errorsBefore) {
        return false;
    }
    channel.Steps = *stepsCode;
    channel.Hysteresis = *hysteresis;
    channel.Preload = *preload ? 1 : 0;
    channel.KeyRepeat = *keyRepeat ? 1 : 0;
    channel.PeriodicInterval = static_cast<uint8_t>(*periodic);
    return true;
}

void Channel(Checker& check, const json& entry, int c, ChannelSettings& channel) {
    const std::string path = "channels[" + std::to_string(c) + "].";
    // Stops here, as going on would report each field of something that is no object as missing.
    if (!entry.is_object()) {
        check.fail("channels[" + std::to_string(c) + "]", Shown(entry) + " is not allowed",
                   "an object with the channel's settings");
        return;
    }
    // Keyboard fields are accepted by name even for a channel without keyboard output; the loop at
    // the end refuses them with a more fitting message.
    check.onlyFields(entry, path,
                     {"channel", "keyboard", "joystick", "joystick_axis", "steps", "directional",
                      "keys", "hysteresis", "preload", "key_repeat", "periodic_keystrokes"});
    // Checked and then dropped: c counts from 0 and the field from 1, so channels[2] must say 3. A
    // list in another order is refused, not sorted.
    check.integer(entry, path, "channel", c + 1, c + 1, " (the channel's place in the list)");
    const std::optional<bool> keyboard = check.boolean(entry, path, "keyboard");
    const std::optional<bool> joystick = check.boolean(entry, path, "joystick");
    const std::optional<uint8_t> axis =
        check.named(entry, path, "joystick_axis", AxisCodeOf, AxisNames(), true);
    if (axis) {
        channel.JoystickAxis = *axis;
    }
    // Without both outputs it is unknown whether keyboard fields belong here, so they are not
    // judged; the error for the output itself is already noted.
    if (!keyboard || !joystick) {
        return;
    }
    channel.OutputMode = modSettings::OutputModeOf(*keyboard, *joystick);
    if (*keyboard) {
        // The result can be ignored because the errors stay in check, and ImportJson looks at
        // those.
        KeyboardSettings(check, entry, path, channel);
        return;
    }
    // The image keeps no keyboard settings for a channel without keyboard output.
    for (const char* name : {"steps", "directional", "keys", "hysteresis", "preload", "key_repeat",
                             "periodic_keystrokes"}) {
        // Presence alone is refused, even with a null value, so that nobody believes a setting was
        // kept that the image drops.
        if (entry.contains(name)) {
            check.fail(path + name, "is only kept with keyboard output",
                       "leaving it out, or \"keyboard\": true");
        }
    }
}

} // namespace

std::vector<std::string> ImportJson(const json& document, ConfigurationEdits& edits) {
    Checker check;
    if (!document.is_object()) {
        check.fail("(document)", Shown(document) + " is not allowed",
                   "an object as tarvexctl show --json writes it");
        return check.errors;
    }
    check.onlyFields(document, "", {"format", "version", "power_on_delay", "channels"});
    if (const json* format = check.member(document, "", "format", Quoted(JsonFormat))) {
        if (!format->is_string() || format->get<std::string>() != JsonFormat) {
            check.fail("format", Shown(*format) + " is not allowed", Quoted(JsonFormat));
        }
    }
    check.integer(document, "", "version", JsonVersion, JsonVersion);

    modSettings staged;
    staged.SetDefaultSettings();
    const std::optional<int64_t> delay = check.integer(
        document, "", "power_on_delay", 0, MaxPowerOnDelay, " (seconds; 0 is Disabled)");
    const std::string channelsAllowed =
        "a list of the " + std::to_string(ChannelCount) + " channels' settings";
    if (const json* channels = check.member(document, "", "channels", channelsAllowed)) {
        if (!channels->is_array() || channels->size() != ChannelCount) {
            check.fail("channels",
                       channels->is_array()
                           ? std::to_string(channels->size()) + " channels are not allowed"
                           : Shown(*channels) + " is not allowed",
                       channelsAllowed);
        } else {
            for (int c = 0; c < ChannelCount; ++c) {
                Channel(check, (*channels)[c], c, staged.Channels[c]);
            }
        }
    }
    if (!check.errors.empty()) {
        return check.errors;
    }
    edits.ReplaceConfiguration(ConfigurationSource::Open,
                               {staged.Channels, static_cast<uint8_t>(*delay)});
    return {};
}

ParsedJson ParseJson(std::span<const uint8_t> bytes) {
    DocumentBuilder builder;
    try {
        // Both tests are needed: after a refusal the parser runs to the end and returns true, with
        // error set. Anything but white space after the first value is a syntax error.
        if (json::sax_parse(bytes.begin(), bytes.end(), &builder) && builder.error.empty()) {
            return {std::move(builder.document), ""};
        }
    } catch (const json::exception& error) {
        return {std::nullopt, "not JSON: " + LibraryMessage(error)};
    }
    return {std::nullopt, builder.error};
}

std::vector<std::string> ImportJsonBytes(std::span<const uint8_t> bytes,
                                         ConfigurationEdits& edits) {
    const ParsedJson parsed = ParseJson(bytes);
    if (!parsed.document) {
        return {parsed.error};
    }
    try {
        return ImportJson(*parsed.document, edits);
    } catch (const json::exception& error) {
        return {"not a configuration document: " + LibraryMessage(error)};
    }
}

} // namespace tarvex::cli
