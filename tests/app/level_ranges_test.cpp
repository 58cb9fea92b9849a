#include "app/level_ranges.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(LevelRanges, EachChannelsLowestAndHighestSinceTheLastReset) {
    LevelRanges ranges;
    EXPECT_FALSE(ranges.Seen());
    ranges.Add({40, 0, 255, 7, 7, 9});
    ranges.Add({30, 10, 200, 7, 8, 9});
    ranges.Add({35, 5, 254, 7, 6, 9});
    ASSERT_TRUE(ranges.Seen());
    const ChannelLevels lowest{30, 0, 200, 7, 6, 9};
    const ChannelLevels highest{40, 10, 255, 7, 8, 9};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(ranges.Lowest(c), lowest[c]) << "channel " << c;
        EXPECT_EQ(ranges.Highest(c), highest[c]) << "channel " << c;
    }

    // A device opened again starts from its first levels, not from the old ones.
    ranges.Reset();
    EXPECT_FALSE(ranges.Seen());
    ranges.Add({100, 100, 100, 100, 100, 100});
    EXPECT_EQ(ranges.Lowest(0), 100);
    EXPECT_EQ(ranges.Highest(2), 100);
}

} // namespace
} // namespace tarvex
