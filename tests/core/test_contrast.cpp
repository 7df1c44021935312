#include "core/contrast.h"

#include <gtest/gtest.h>

TEST(ContrastRatio, FollowsTheGuidelinesFigures)
{
    EXPECT_DOUBLE_EQ(ContrastRatio({0, 0, 0}, {255, 255, 255}), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio({255, 255, 255}, {0, 0, 0}), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio({0x35, 0x35, 0x35}, {0x35, 0x35, 0x35}), 1.0);
    // The wizard's old fixed red on a dark theme's window: unreadable.
    EXPECT_NEAR(ContrastRatio({0xB0, 0, 0}, {0x35, 0x35, 0x35}), 1.7, 0.05);
    EXPECT_NEAR(ContrastRatio({0x77, 0x77, 0x77}, {255, 255, 255}), 4.48, 0.01);
}

// Light and dark window colours of common desktop themes, and the extremes.
TEST(WarningColour, IsARedReadableOnEveryBackground)
{
    const TRgb backgrounds[] = {{255, 255, 255},    {0xEF, 0xEF, 0xEF}, {0xF6, 0xF5, 0xF4},
                                {0xD4, 0xD0, 0xC8}, {0x35, 0x35, 0x35}, {0x24, 0x24, 0x24},
                                {0x2D, 0x2D, 0x2D}, {0x31, 0x36, 0x3B}, {0, 0, 0}};
    for (const TRgb &background : backgrounds) {
        const TRgb warning = WarningColour(background);
        SCOPED_TRACE(testing::Message() << "background " << background.Red << ","
                                        << background.Green << "," << background.Blue);
        EXPECT_GE(ContrastRatio(warning, background), ReadableContrast);
        EXPECT_GT(warning.Red, warning.Green);
        EXPECT_EQ(warning.Green, warning.Blue);
    }
    // On the light grey it was made for, the wizard's own red stays; on a mid grey it takes
    // what reads there.
    EXPECT_EQ(WarningColour({0xEF, 0xEF, 0xEF}), (TRgb{0xB0, 0, 0}));
    EXPECT_GE(ContrastRatio(WarningColour({0x76, 0x76, 0x76}), {0x76, 0x76, 0x76}),
              ReadableContrast);
}
