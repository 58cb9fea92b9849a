/*
 * Takes configurations through their JSON form and checks that an accepted document restores the
 * same settings and a refused one changes nothing. The round trip goes from an image through
 * LoadConfigImage, ToJson and dump to ImportJsonBytes, which applies the text through
 * ConfigurationEdits; BuildConfigImage then gives the bytes to compare. ImportJson takes a
 * document that is already parsed and serves the tests of single fields, while ImportJsonBytes
 * takes raw text, even bytes that are no JSON. Both return a list of messages, empty on success.
 */
#include "cli/describe.h"
#include "cli/json_import.h"
#include "configurations.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::cli {
namespace {

using json = nlohmann::json;

// A model as tarvexctl's, with the edits an import goes through.
struct EditedModel {
    // The import writes here through edits, so the tests read its result from this member.
    modSettings settings;
    // The order of the members matters: they are built as declared, history from settings and
    // edits from both.
    UndoHistory history{settings};
    ConfigurationEdits edits{settings, history};
};

// The image, shown as JSON text, imported, and written as the program writes a file.
ConfigImage ThroughJson(const ConfigImage& image) {
    modSettings shown;
    EXPECT_TRUE(shown.LoadConfigImage(image));
    const std::string text = ToJson(shown).dump(2);
    // A separate model, so that whatever reaches the result must have passed through the text.
    EditedModel target;
    modSettings& imported = target.settings;
    const std::vector<std::string> errors =
        ImportJsonBytes(std::vector<uint8_t>(text.begin(), text.end()), target.edits);
    // The message is only built when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    ConfigImage result{};
    imported.BuildConfigImage(result);
    return result;
}

class JsonRoundTrip : public testing::TestWithParam<NamedConfiguration> {};

TEST_P(JsonRoundTrip, GivesBackTheSameBytes) {
    const ConfigImage image = ImageOf(GetParam().edit);
    EXPECT_EQ(ThroughJson(image), image);
}

// The entry's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(EdgeValues, JsonRoundTrip, testing::ValuesIn(EdgeConfigurations()),
                         [](const auto& info) { return info.param.name; });

// Any image the program accepts, in the form the program writes it back. A channel without
// keyboard output may come with key pairs the program keeps but never writes to the device;
// loaded again they are gone, so the form is the one a second load and write keeps.
TEST(JsonRoundTripRandom, GivesBackTheSameBytes) {
    // A fixed seed, so a failing round comes up again with the same bytes in the next run.
    std::mt19937 random(20240611);
    // Gives 0 to limit - 1, so below(256) covers a whole byte. The distribution works in int
    // because the standard does not provide for uint8_t there.
    const auto below = [&](int limit) {
        return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, limit - 1)(random));
    };
    for (int round = 0; round < 300; ++round) {
        ConfigImage bytes{};
        for (uint8_t& byte : bytes) {
            byte = below(256);
        }
        // Each channel has a block of 80 bytes. Four bytes in it are drawn again from smaller
        // ranges, such as 0 to 6 at offset 64, because the load below must accept the image. For c
        // = 5 they lie at 464 and 466 to 468.
        for (int c = 0; c < ChannelCount; ++c) {
            bytes[80 * c + 64] = below(7);
            bytes[80 * c + 66] = below(101);
            bytes[80 * c + 67] = below(3);
            bytes[80 * c + 68] = below(4);
        }
        // Lies behind the last channel's block, which ends at byte 479, and is held to 0 to 30.
        bytes[508] = below(31);
        ConfigImage image = bytes;
        for (int pass = 0; pass < 2; ++pass) {
            // New settings in each pass, so only the image carries anything from the first to the
            // second.
            modSettings settings;
            ASSERT_TRUE(settings.LoadConfigImage(image));
            settings.BuildConfigImage(image);
        }
        ASSERT_EQ(ThroughJson(image), image) << "round " << round;
    }
}

// Names in ASCII upper case, in strings and lists of them.
json Uppered(json value) {
    // Works on its own copy of the value. A number, such as a step count, comes back as it was.
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        for (char& c : text) {
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        return text;
    }
    if (value.is_array()) {
        for (json& item : value) {
            item = Uppered(item);
        }
    }
    return value;
}

// Each name of the configuration's vocabulary is what show --json writes for its code, and
// imported as written or in upper case gives the code back.
TEST(JsonNames, EveryNameGivesBackItsCode) {
    // set puts the code under test into a channel, field is the JSON key it appears under, and
    // written is the value expected there.
    struct Case {
        std::string what;
        std::function<void(ChannelSettings&)> set;
        const char* field;
        json written;
    };
    std::vector<Case> cases;
    // The count alone does not settle the code: code 1 and DirectionalSteps both mean two steps.
    // The comparison of whole channels at the end shows whether the right one came back.
    for (const StepsChoice& choice : StepsChoices) {
        cases.push_back({"steps " + std::string(choice.name),
                         [code = choice.code](ChannelSettings& c) { c.Steps = code; }, "steps",
                         choice.count});
    }
    // The position in the list is the code, so the counter serves as both.
    for (uint8_t code = 0; code < HysteresisNames.size(); ++code) {
        cases.push_back({"hysteresis " + std::string(HysteresisNames[code]),
                         [code](ChannelSettings& c) { c.Hysteresis = code; }, "hysteresis",
                         HysteresisNames[code]});
    }
    for (const JoystickAxisEntry& axis : JoystickAxes) {
        cases.push_back({"axis " + std::string(axis.name),
                         [code = axis.code](ChannelSettings& c) { c.JoystickAxis = code; },
                         "joystick_axis", axis.name});
    }
    // For bit 3 the byte is 1 << 3 = 8 and the text "bit 3+A". Steps code 1 makes two steps, so
    // the list has a second entry, which is "Not Used" for key code 0 without modifiers.
    for (std::size_t bit = 0; bit < ModifierNames.size(); ++bit) {
        const auto set = [bit](ChannelSettings& c) {
            c.Steps = 1;
            c.Keys = {4, 0};
            c.KeyOperators = {static_cast<uint8_t>(1u << bit), 0};
        };
        cases.push_back({"modifier " + std::string(ModifierNames[bit]), set, "keys",
                         json::array({std::string(ModifierNames[bit]) + "+A", "Not Used"})});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modSettings shown;
        shown.SetDefaultSettings();
        // Steps and keys belong in the document only with keyboard output, and the axis is tested
        // as well, so the channel gets both outputs before the case's own edit.
        shown.Channels[0].OutputMode = KeyboardAndJoystickOutput;
        c.set(shown.Channels[0]);
        const json document = json::parse(ToJson(shown).dump());
        EXPECT_EQ(document["channels"][0][c.field], c.written);
        json upper = document;
        // Only the field under test is respelled, so a failure points to its names.
        upper["channels"][0][c.field] = Uppered(c.written);
        for (const json& spelled : {document, upper}) {
            EditedModel imported;
            const std::vector<std::string> errors = ImportJson(spelled, imported.edits);
            ASSERT_TRUE(errors.empty()) << errors.front();
            // Compares the whole channel, so an import that disturbed a neighbouring field would
            // fail too.
            EXPECT_TRUE(
                modSettings::SettingsEqual(imported.settings.Channels[0], shown.Channels[0]));
        }
    }
}

// Runs edits of one valid document through the import. The calls within a test share the model,
// which works because a refused import leaves it unchanged; an edit that was accepted would alter
// it for the calls after it.
class JsonImportErrors : public testing::Test {
protected:
    JsonImportErrors() {
        modSettings shown;
        shown.SetDefaultSettings();
        // Channel 2 has joystick output only, for the case that adds steps to a channel without a
        // keyboard.
        shown.Channels[1].OutputMode = 1;
        document = json::parse(ToJson(shown).dump());
        settings.SetDefaultSettings();
        settings.Channels[0].Keys[0] = 4;
        // Taken once the settings are final, since Errors compares each result with it.
        settings.BuildConfigImage(before);
    }

    // The errors of the edited document; the settings must be as they were.
    std::vector<std::string> Errors(const std::function<void(json&)>& edit) {
        // Edits a copy, so the cases do not add up.
        json edited = document;
        edit(edited);
        const std::vector<std::string> errors = ImportJson(edited, model.edits);
        ConfigImage after{};
        settings.BuildConfigImage(after);
        EXPECT_EQ(after, before) << "the settings changed";
        return errors;
    }

    json document;
    EditedModel model;
    // Another name for model.settings, so it shows what an import through model.edits did.
    modSettings& settings = model.settings;
    ConfigImage before{};
};

// Each error names its field and says what is allowed there.
TEST_F(JsonImportErrors, NameTheFieldAndTheAllowedValues) {
    // error need only be the start of the message, so a long list of allowed values can be cut
    // off, as for the axes.
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        const char* error;
    };
    // Paths count channels and keys from 0, while the "channel" field counts from 1, so
    // channels[2] must hold 3. The huge delay is 2^64 - 1, which would turn into -1 in a signed
    // 64-bit integer; the message has to quote it unchanged.
    const Case cases[] = {
        {"not an object", [](json& d) { d = json::array(); },
         "(document): an array is not allowed; allowed: an object"},
        {"unknown field", [](json& d) { d["colour"] = 1; },
         "colour: is no field here; allowed: \"format\", \"version\", \"power_on_delay\", "
         "\"channels\""},
        {"unknown field with control characters", [](json& d) { d["co\nl\x1bour"] = 1; },
         "co\\nl\\x1bour: is no field here; allowed: \"format\", \"version\", "
         "\"power_on_delay\", \"channels\""},
        {"other format", [](json& d) { d["format"] = "other"; },
         "format: \"other\" is not allowed; allowed: \"tarvex-configuration\""},
        {"later version", [](json& d) { d["version"] = 2; },
         "version: 2 is not allowed; allowed: 1"},
        {"delay too long", [](json& d) { d["power_on_delay"] = 31; },
         "power_on_delay: 31 is not allowed; allowed: a whole number 0 to 30"},
        {"delay negative", [](json& d) { d["power_on_delay"] = -1; },
         "power_on_delay: -1 is not allowed; allowed: a whole number 0 to 30"},
        {"delay as text", [](json& d) { d["power_on_delay"] = "5"; },
         "power_on_delay: \"5\" is not allowed; allowed: a whole number 0 to 30"},
        {"delay fraction", [](json& d) { d["power_on_delay"] = 2.5; },
         "power_on_delay: 2.5 is not allowed"},
        {"delay huge", [](json& d) { d["power_on_delay"] = 18446744073709551615u; },
         "power_on_delay: 18446744073709551615 is not allowed"},
        {"delay missing", [](json& d) { d.erase("power_on_delay"); },
         "power_on_delay: is missing; allowed: a whole number 0 to 30"},
        {"five channels", [](json& d) { d["channels"].erase(5); },
         "channels: 5 channels are not allowed; allowed: a list of the 6 channels' settings"},
        {"channel out of place", [](json& d) { d["channels"][2]["channel"] = 4; },
         "channels[2].channel: 4 is not allowed; allowed: 3"},
        {"keyboard as number", [](json& d) { d["channels"][0]["keyboard"] = 1; },
         "channels[0].keyboard: 1 is not allowed; allowed: true, false"},
        {"unknown axis", [](json& d) { d["channels"][0]["joystick_axis"] = "W"; },
         "channels[0].joystick_axis: \"W\" is not allowed; allowed: \"X\", \"Y\""},
        {"axis code too big", [](json& d) { d["channels"][0]["joystick_axis"] = 256; },
         "channels[0].joystick_axis: 256 is not allowed"},
        {"six steps", [](json& d) { d["channels"][0]["steps"] = 6; },
         "channels[0].steps: 6 is not allowed; allowed: 2, 4, 8, 16, 32"},
        {"directional with 8 steps", [](json& d) { d["channels"][0]["directional"] = true; },
         "channels[0].steps: 8 is not allowed with directional; allowed: 2"},
        {"too few keys", [](json& d) { d["channels"][0]["keys"].erase(0); },
         "channels[0].keys: 7 entries are not allowed; allowed: a list of one key per step: 8 "
         "entries"},
        {"unknown key name", [](json& d) { d["channels"][3]["keys"][2] = "Ctrl+Foo"; },
         "channels[3].keys[2]: \"Ctrl+Foo\" is not allowed; allowed: a text of modifiers "
         "\"Ctrl+\" \"Shift+\" \"Alt+\" \"bit 3+\" \"bit 4+\" \"bit 5+\" \"bit 6+\" \"bit 7+\" "
         "(each at "
         "most once) followed by a key name as show prints it, \"Not Used\" or \"code n\" for a "
         "code 0 to 255 without a name"},
        // Not every key name: the few nearest.
        {"misspelt key name", [](json& d) { d["channels"][3]["keys"][2] = "ctrl+pag"; },
         "channels[3].keys[2]: \"ctrl+pag\" is not allowed; allowed: a text of modifiers "
         "\"Ctrl+\" \"Shift+\" \"Alt+\" \"bit 3+\" \"bit 4+\" \"bit 5+\" \"bit 6+\" \"bit 7+\" "
         "(each at "
         "most once) followed by a key name as show prints it, \"Not Used\" or \"code n\" for a "
         "code 0 to 255 without a name; did you mean \"Ctrl+Page Up\" or \"Ctrl+Page Down\"?"},
        {"key as number", [](json& d) { d["channels"][3]["keys"][2] = 4; },
         "channels[3].keys[2]: 4 is not allowed"},
        {"unknown hysteresis", [](json& d) { d["channels"][0]["hysteresis"] = "Lowest"; },
         "channels[0].hysteresis: \"Lowest\" is not allowed; allowed: \"Low\", \"Medium\", "
         "\"High\""},
        {"periodic too long", [](json& d) { d["channels"][0]["periodic_keystrokes"] = 101; },
         "channels[0].periodic_keystrokes: 101 is not allowed; allowed: a whole number 0 to "
         "100 (tenths of a second; 0 is Disabled)"},
        {"preload missing", [](json& d) { d["channels"][0].erase("preload"); },
         "channels[0].preload: is missing; allowed: true, false"},
        {"keys without keyboard", [](json& d) { d["channels"][1]["steps"] = 8; },
         "channels[1].steps: is only kept with keyboard output; allowed: leaving it out, or "
         "\"keyboard\": true"},
        {"channels as object",
         [](json& d) {
             // A braced list of pairs that each start with a string becomes an object, here with
             // the one key "1".
             d["channels"] = {{"1", d["channels"][0]}};
         },
         "channels: an object is not allowed; allowed: a list of the 6 channels' settings"},
        {"channel as list",
         [](json& d) {
             d["channels"][4] = json::array({1, 2});
         },
         "channels[4]: an array is not allowed; allowed: an object with the channel's settings"},
        {"keys as object", [](json& d) { d["channels"][0]["keys"] = json::object(); },
         "channels[0].keys: an object is not allowed; allowed: a list of one key per step"},
        {"key as list", [](json& d) { d["channels"][3]["keys"][2] = json::array({"A"}); },
         "channels[3].keys[2]: an array is not allowed; allowed: a text of modifiers"},
        {"delay as object",
         [](json& d) {
             // The inner {1, 2} holds no such pairs and becomes a list, so the value is
             // {"seconds": [1, 2]}.
             d["power_on_delay"] = {{"seconds", {1, 2}}};
         },
         "power_on_delay: an object is not allowed; allowed: a whole number 0 to 30"},
        {"format as list", [](json& d) { d["format"] = json::array(); },
         "format: an array is not allowed"},
        {"axis as null", [](json& d) { d["channels"][5]["joystick_axis"] = nullptr; },
         "channels[5].joystick_axis: null is not allowed"},
        // Cut at 40 bytes, the text would end inside the 20th "ü".
        {"long text",
         [](json& d) {
             // Each "ü" takes two bytes in UTF-8, 60 in all. The opening quote and 19 of them make
             // 39 bytes, and the 20th would end at byte 41, so the quoted text stops before it.
             std::string text;
             for (int k = 0; k < 30; ++k) {
                 text += "ü";
             }
             d["format"] = text;
         },
         "format: \"üüüüüüüüüüüüüüüüüüü... is not allowed"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> errors = Errors(c.edit);
        // One mistake must give one message, without others that merely follow from it. Stopping
        // here also keeps errors[0] from being read in an empty list.
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].find(c.error), 0u) << c.what << ": " << errors[0];
    }
    // Whole, the key error ends where the case above ends.
    const std::vector<std::string> misspelt =
        Errors([](json& d) { d["channels"][3]["keys"][2] = "ctrl+pag"; });
    ASSERT_EQ(misspelt.size(), 1u);
    EXPECT_TRUE(misspelt[0].ends_with("\"Ctrl+Page Down\"?")) << misspelt[0];
}

// Names as a person types them: in any case.
TEST_F(JsonImportErrors, TakeNamesInAnyCase) {
    json edited = document;
    edited["channels"][0]["keys"][0] = "ctrl+w";
    edited["channels"][0]["hysteresis"] = "high";
    edited["channels"][0]["joystick_axis"] = "rz";
    // A model of its own, because Errors expects the settings to stay as they were.
    EditedModel target;
    modSettings& imported = target.settings;
    imported.SetDefaultSettings();
    const std::vector<std::string> errors = ImportJson(edited, target.edits);
    ASSERT_TRUE(errors.empty()) << errors.front();
    // W is key code 26 and Ctrl is bit 0. "high" is the third hysteresis name, which makes its
    // code 2.
    EXPECT_EQ(imported.Channels[0].Keys[0], 26);
    EXPECT_EQ(imported.Channels[0].KeyOperators[0], 1);
    EXPECT_EQ(imported.Channels[0].Hysteresis, 2);
    EXPECT_EQ(imported.Channels[0].JoystickAxis, 0x35);
}

TEST_F(JsonImportErrors, EveryErrorIsReported) {
    const std::vector<std::string> errors = Errors([](json& d) {
        d["power_on_delay"] = 99;
        d["channels"][5]["hysteresis"] = "Huge";
        // Index 7 is the last of eight keys, so the list keeps its length and only the name is
        // wrong.
        d["channels"][5]["keys"][7] = "Nothing";
    });
    ASSERT_EQ(errors.size(), 3u);
    // The messages come in the importer's own order. json sorts an object's keys by name, so
    // walking the document would bring channels before power_on_delay, and hysteresis before keys.
    EXPECT_EQ(errors[0].find("power_on_delay: "), 0u);
    EXPECT_EQ(errors[1].find("channels[5].keys[7]: "), 0u);
    EXPECT_EQ(errors[2].find("channels[5].hysteresis: "), 0u);
}

std::string Repeated(std::string_view text, int times) {
    std::string repeated;
    for (int k = 0; k < times; ++k) {
        repeated += text;
    }
    return repeated;
}

// NestedArrays(3) gives "[[[]]]", so the depth is the number of levels that the limit of 64
// counts.
std::string NestedArrays(int depth) {
    return Repeated("[", depth) + Repeated("]", depth);
}

// Bytes that are no document, or one the library would take with something lost: each gives
// exactly its one error and leaves the settings as they were.
TEST(JsonImportBytes, RefusesWhatIsNoDocument) {
    const std::string tooDeep = "not a configuration document: nested more than 64 levels deep";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // 1e400 lies beyond the largest double, about 1.8e308. The first duplicate case also holds a
    // format that is not allowed, yet only the duplicate is reported: it ends the import before
    // any value is checked. Columns count from 1: the text cut short has 12 bytes with its last
    // space, so the missing value is reported at column 13.
    const Case cases[] = {
        {"number beyond a double", R"({"version": 1e400})",
         "not JSON: number overflow parsing '1e400'"},
        {"negative number beyond a double", R"({"channels": [-1e400]})",
         "not JSON: number overflow parsing '-1e400'"},
        {"arrays 100 000 deep", NestedArrays(100000), tooDeep},
        {"objects 100 000 deep", Repeated(R"({"a":)", 100000) + "1" + Repeated("}", 100000),
         tooDeep},
        {"65 levels", NestedArrays(65), tooDeep},
        {"64 levels parse", NestedArrays(64),
         "(document): an array is not allowed; allowed: an object"},
        {"duplicate key", R"({"version": 1, "format": "x", "version": 2})",
         "version: is given twice; allowed: each field once"},
        {"duplicate key in a channel", R"({"channels": [{}, {}, {"steps": 2, "steps": 4}]})",
         "channels[2].steps: is given twice; allowed: each field once"},
        {"duplicate key deep inside", R"({"channels": [[{"a": {"b": 1, "b": 1}}]]})",
         "channels[0][0].a.b: is given twice; allowed: each field once"},
        // A key's escapes would otherwise break the error's one line.
        {"duplicate key with a line break", R"({"a\nb": 1, "a\nb": 2})",
         "a\\nb: is given twice; allowed: each field once"},
        {"cut short", R"({"version": )", "not JSON: parse error at line 1, column 13"},
        {"trailing text", "{} {}", "not JSON: parse error at line 1, column 4"},
        {"invalid UTF-8", "{\"format\": \"\xff\"}", "not JSON: parse error at line 1, column 13"},
        {"empty", "", "not JSON: parse error at line 1, column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditedModel model;
        modSettings& settings = model.settings;
        settings.SetDefaultSettings();
        settings.PowerOnDelay = 9;
        ConfigImage before{};
        settings.BuildConfigImage(before);
        // The text goes in as bytes, since one case holds a byte that is not valid UTF-8.
        const std::vector<std::string> errors =
            ImportJsonBytes(std::vector<uint8_t>(c.text.begin(), c.text.end()), model.edits);
        ASSERT_EQ(errors.size(), 1u);
        // Compares only as much of the message as the case gives; a shorter message fails.
        EXPECT_EQ(errors[0].substr(0, c.error.size()), c.error);
        ConfigImage after{};
        settings.BuildConfigImage(after);
        EXPECT_EQ(after, before) << "the settings changed";
    }
}

// The library's own words, whole: only the input it quotes is cut short.
TEST(JsonImportBytes, LibraryMessagesAreWhole) {
    // These cases compare whole messages, so a library that words them differently fails here. In
    // the long string, the 40 bytes quoted are the opening quote and 39 letters. Its column 113 is
    // the end of the input: 12 bytes before the letters, 100 letters, and one more.
    const struct {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"a key not quoted", R"({version: 1})",
         "not JSON: parse error at line 1, column 2: syntax error while parsing object key - "
         "invalid literal; last read: '{v'; expected string literal"},
        {"a long string cut off", R"({"format": ")" + std::string(100, 'a'),
         "not JSON: parse error at line 1, column 113: syntax error while parsing value - "
         "invalid string: missing closing quote; last read: '\"" +
             std::string(39, 'a') + "...'"},
        {"a literal cut off", R"({"version": tru)",
         "not JSON: parse error at line 1, column 16: syntax error while parsing value - "
         "invalid literal; last read: '\"version\": tru'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditedModel model;
        const std::vector<std::string> errors =
            ImportJsonBytes(std::vector<uint8_t>(c.text.begin(), c.text.end()), model.edits);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
    }
}

// The library quotes the token it stopped at, which can be as long as the file.
TEST(JsonImportBytes, ErrorsStayShort) {
    // JSON does not allow the bare control character \x01 in a string, so the parser stops there
    // with all 100 000 letters in its last token.
    const std::string text = R"({"format": ")" + std::string(100000, 'a') + "\x01\"}";
    EditedModel model;
    const std::vector<std::string> errors =
        ImportJsonBytes(std::vector<uint8_t>(text.begin(), text.end()), model.edits);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find("not JSON: "), 0u);
    // The bound leaves room for the library's sentence but not for the token.
    EXPECT_LT(errors[0].size(), 250u) << errors[0];
}

} // namespace
} // namespace tarvex::cli
