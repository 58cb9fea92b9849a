/*
 * Pins down how a mistyped word is matched to a list of known ones. The table drives Nearest over
 * a fixed set of key names with a limit on the answers; the other two tests check the edit
 * distance and the case-blind comparisons on their own.
 */
#include "cli/nearest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex::cli {
namespace {

TEST(Nearest, OffersTheFewWordsMeant) {
    const std::vector<std::string> keys{"Home",       "End",       "Enter",      "Esc",
                                        "Page Up",    "Page Down", "Left Arrow", "Left Ctrl",
                                        "Left Shift", "Left Alt"};
    // The room for edits depends on the typed word's length. "Ed" is two edits from Esc and "Ecs"
    // two from End, and neither is offered, while the four letters of "entr" reach End by turning
    // t into d and dropping r.
    const struct {
        const char* typed;
        std::size_t count;
        std::vector<std::string> nearest;
    } cases[] = {
        {"Hom", 3, {"Home"}},
        {"PAGE", 3, {"Page Up", "Page Down"}},
        {"entr", 3, {"Enter", "End"}},
        {"Ener", 3, {"Enter", "End"}},
        // Swapped neighbours are one edit.
        {"Ecs", 3, {"Esc"}},
        // More words begun than asked for: the first of them.
        {"left", 3, {"Left Arrow", "Left Ctrl", "Left Shift"}},
        {"left", 1, {"Left Arrow"}},
        // Two letters leave room for one edit.
        {"Ed", 3, {"End"}},
        {"Hyper", 3, {}},
        {"", 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Nearest(c.typed, keys, c.count), c.nearest);
    }
    // Those within two edits first, then those begun.
    std::vector<std::string> withLift = keys;
    withLift.push_back("Lift");
    EXPECT_EQ(Nearest("left", withLift, 3),
              (std::vector<std::string>{"Lift", "Left Arrow", "Left Ctrl"}));
}

TEST(Nearest, EditDistanceCountsEachEditOnce) {
    EXPECT_EQ(EditDistance("list", "list"), 0u);
    // A swap of neighbours costs 1, where two replacements would cost 2.
    EXPECT_EQ(EditDistance("lsit", "list"), 1u);
    EXPECT_EQ(EditDistance("lis", "list"), 1u);
    EXPECT_EQ(EditDistance("lst", "list"), 1u);
    EXPECT_EQ(EditDistance("abc", "xyz"), 3u);
    EXPECT_EQ(EditDistance("", "abc"), 3u);
}

TEST(CaseAside, ComparesLettersWhateverTheirCase) {
    EXPECT_TRUE(SameCaseAside("Ctrl+W", "ctrl+w"));
    EXPECT_FALSE(SameCaseAside("Ctrl+W", "ctrl+q"));
    EXPECT_TRUE(StartsCaseAside("Page Up", "PAGE"));
    EXPECT_FALSE(StartsCaseAside("Page", "Page Up"));
    // Only the N changes; Ü is left as it is.
    EXPECT_EQ(Lower("Ü Num +"), "Ü num +");
}

} // namespace
} // namespace tarvex::cli
