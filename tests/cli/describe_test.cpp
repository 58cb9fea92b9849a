/*
 * Checks that the text shown for a key stroke can be read back, and that a configuration prints in
 * the expected words. KeyText turns a modifier byte and a key code into text, and ParseKeyText
 * returns both or an empty optional for text it refuses. The key tests call these functions
 * directly, while the ShowText tests edit default settings and compare a section cut from the full
 * output.
 */
#include "cli/describe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex::cli {
namespace {

TEST(KeyText, NamesModifiersThenKey) {
    struct Case {
        uint8_t modifiers;
        uint8_t key;
        const char* text;
    };
    // Bits 0, 1 and 2 print as Ctrl, Shift and Alt, so 5 = 1 + 4 gives Ctrl+Alt. Names such as "+
    // (Num)" and "= +" contain the separator themselves, so a parser cannot simply split at each
    // plus sign.
    const Case cases[] = {
        {0, 0, "Not Used"},        {3, 4, "Ctrl+Shift+A"}, {5, 39, "Ctrl+Alt+0 )"},
        {4, 87, "Alt++ (Num)"},    {2, 46, "Shift+= +"},   {0, 50, "code 50"},
        {1, 255, "Ctrl+code 255"}, {8, 4, "bit 3+A"},      {0, 231, "Right Win"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyText(c.modifiers, c.key), c.text);
    }
}

// Every modifier byte with every key code: the text show prints gives back both bytes.
TEST(KeyText, ParsesBackForEveryByte) {
    // The counters are int because a uint8_t never reaches 256 and the loop would not end.
    for (int modifiers = 0; modifiers < 256; ++modifiers) {
        for (int key = 0; key < 256; ++key) {
            const std::string text =
                KeyText(static_cast<uint8_t>(modifiers), static_cast<uint8_t>(key));
            const std::optional<KeyStroke> stroke = ParseKeyText(text);
            ASSERT_TRUE(stroke) << text;
            ASSERT_EQ(stroke->modifiers, modifiers) << text;
            ASSERT_EQ(stroke->key, key) << text;
        }
    }
}

TEST(KeyText, RefusesWhatShowNeverPrints) {
    // A code that has a name is refused as a number: 4 prints as A, so "code 4" is never shown.
    // The whole text has to match, so the trailing space in "Not Used " counts.
    for (const char* text :
         {"", "Foo", "Ctrl+Ctrl+A", "ctrl+CTRL+A", "Ctrl+", "Ctrl+Foo", "code 4", "code 07",
          "code 256", "code -1", "code ", "code 1x", "Not Used ", "A+Ctrl"}) {
        EXPECT_FALSE(ParseKeyText(text)) << text;
    }
    // The modifiers may come in another order than KeyText prints them: 4 + 1 gives 5. B happens
    // to have key code 5 too.
    const std::optional<KeyStroke> reordered = ParseKeyText("Alt+Ctrl+B");
    ASSERT_TRUE(reordered);
    EXPECT_EQ(reordered->modifiers, 5);
    EXPECT_EQ(reordered->key, 5);
}

// A person types names in any case; no two names differ in their case alone.
TEST(KeyText, TakesNamesInAnyCase) {
    const struct {
        const char* text;
        uint8_t modifiers;
        uint8_t key;
    } cases[] = {
        {"ctrl+w", 1, 26},  {"a", 0, 4},        {"ctrl+A", 1, 4},       {"SHIFT+alt+f5", 6, 62},
        {"not used", 0, 0}, {"Code 50", 0, 50}, {"enter (num)", 0, 88}, {"BIT 3+page up", 8, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<KeyStroke> stroke = ParseKeyText(c.text);
        ASSERT_TRUE(stroke);
        EXPECT_EQ(stroke->modifiers, c.modifiers);
        EXPECT_EQ(stroke->key, c.key);
    }
    EXPECT_EQ(AxisCodeOf("rx"), AxisCodeOf("Rx"));
    // Two empty optionals compare equal, so the line above would pass even if neither spelling
    // were found.
    EXPECT_TRUE(AxisCodeOf("rx"));
    for (int code = 0; code < 256; ++code) {
        if (const std::optional<std::string> name = KeyNameOf(static_cast<uint8_t>(code))) {
            // If two codes shared a name, it could give back only one of them and this would fail
            // for the other.
            EXPECT_EQ(KeyCodeOf(*name), code) << *name;
        }
    }
}

TEST(KeyText, NamesTheKeysNearestToAnUnknownOne) {
    const struct {
        const char* text;
        std::vector<std::string> near;
    } cases[] = {
        {"Ctrl+Hom", {"Ctrl+Home"}},
        {"shift+pAGE", {"Shift+Page Up", "Shift+Page Down"}},
        {"Alt+Entr", {"Alt+Enter", "Alt+End"}},
        {"Ctrl+Right", {"Ctrl+Right Arrow", "Ctrl+Right Ctrl", "Ctrl+Right Shift"}},
        {"Not Usd", {"Not Used"}},
        {"Ctrl+Hyper", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The order counts as well. "Right Win" is a key name too, yet the list for "Ctrl+Right"
        // stops at the three asked for.
        EXPECT_EQ(KeyTextsNear(c.text, 3), c.near);
    }
}

class ShowTextTest : public testing::Test {
protected:
    ShowTextTest() { settings.SetDefaultSettings(); }

    // Cuts one section out of the full text; c counts from 0, the headings from 1. The + 1 keeps
    // the newline that ends the section's last line. The last channel has no heading after it and
    // runs to the end of the text.
    std::string Channel(int c) {
        const std::string text = ShowText(settings);
        const std::string heading = "Channel " + std::to_string(c + 1) + "\n";
        const std::size_t start = text.find(heading);
        const std::size_t end = text.find("\nChannel ", start + heading.size());
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
    }

    modSettings settings;
};

TEST_F(ShowTextTest, KeyboardChannelInTheProgramsWords) {
    settings.PowerOnDelay = 30;
    ChannelSettings& channel = settings.Channels[2];
    // Steps holds a code, not a count: 1 stands for two steps.
    channel.Steps = 1;
    channel.Keys = {4, 58};
    channel.KeyOperators = {3, 0};
    channel.Hysteresis = 2;
    channel.Preload = 0;
    channel.KeyRepeat = 1;
    channel.PeriodicInterval = 5;
    channel.OutputMode = 3;
    channel.JoystickAxis = 0x38;
    EXPECT_EQ(ShowText(settings).substr(0, 25), "Power-on delay: 30 sec\nCh");
    EXPECT_EQ(Channel(2), "Channel 3\n"
                          "  Outputs: Keyboard and joystick\n"
                          "  Steps: 2\n"
                          "  Step 1: Ctrl+Shift+A\n"
                          "  Step 2: F1\n"
                          "  Hysteresis: High\n"
                          "  Preload: Off\n"
                          "  Key repeat: On\n"
                          "  Periodic keystrokes: 0.5 sec\n"
                          "  Joystick axis: Wheel\n");
}

TEST_F(ShowTextTest, DirectionalStepsSayTheirDirection) {
    settings.Channels[0].Steps = DirectionalSteps;
    settings.Channels[0].Keys = {81, 82};
    // The interval counts tenths of a second, so 100 prints as 10.0 sec.
    settings.Channels[0].PeriodicInterval = 100;
    const std::string text = Channel(0);
    EXPECT_NE(text.find("  Steps: 2, Directional\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Step 1 (falling): Down Arrow\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Step 2 (rising): Up Arrow\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Periodic keystrokes: 10.0 sec\n"), std::string::npos) << text;
}

// The device ignores the keyboard settings of a channel without keyboard output, and the
// image keeps none of them: show leaves them out.
TEST_F(ShowTextTest, ChannelWithoutKeyboardShowsOutputsAndAxisOnly) {
    settings.Channels[4].OutputMode = 1;
    // Axis code 7 has no name, so it prints as a number.
    settings.Channels[4].JoystickAxis = 7;
    settings.Channels[5].OutputMode = 2;
    EXPECT_EQ(Channel(4), "Channel 5\n  Outputs: Joystick\n  Joystick axis: code 7\n");
    EXPECT_EQ(Channel(5), "Channel 6\n  Outputs: None\n  Joystick axis: Rz\n");
}

} // namespace
} // namespace tarvex::cli
