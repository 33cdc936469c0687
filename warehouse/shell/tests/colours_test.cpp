#include <gtest/gtest.h>

#include <map>

#include "warehouse/shell/colours.h"

namespace warehouse {
namespace {

TEST(Colours, ChannelsAndRgb)
{
    struct Case {
        const char* name;
        int r, g, b;
        TColor expected;
    };
    const Case cases[] = {
        {"pure red from 300, 0, 0", 300, 0, 0, 0x0000FF},
        {"all channels", 0x12, 0x34, 0x56, 0x563412},
        {"each channel cut", 256, 1000, 255, 0xFFFFFF},
        {"a negative channel does not spill", -1, 0x10, 0, 0x001000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RgbToColor(c.r, c.g, c.b), c.expected) << c.name;
    EXPECT_EQ(R(0x563412), 0x12);
    EXPECT_EQ(G(0x563412), 0x34);
    EXPECT_EQ(B(0x563412), 0x56);
    EXPECT_EQ(B(clBtnFace), 0x00) << "the high byte is not a channel";
}

TEST(Colours, MixAndDarkerRoundHalvesToEven)
{
    struct Case {
        const char* name;
        TColor c1, c2;
        double weight;
        TColor expected;
    };
    const Case cases[] = {
        {"Darker 1 halves: 200 -> 100, 3 -> 2 (1.5 to even), 1 -> 0 (0.5 to even)", RgbToColor(200, 3, 1), clBlack,
         1, RgbToColor(100, 2, 0)},
        {"5 -> 2 (2.5 to even), 7 -> 4 (3.5 to even)", RgbToColor(5, 7, 0), clBlack, 1, RgbToColor(2, 4, 0)},
        {"the journal's odd rows: 254 / 1.01", RgbToColor(254, 244, 235), clBlack, 0.01, RgbToColor(251, 242, 233)},
        {"two colours, weight 1: the average", RgbToColor(10, 20, 30), RgbToColor(30, 40, 51), 1,
         RgbToColor(20, 30, 40)},
        {"weight 0 adds, cut at 255", RgbToColor(200, 100, 0), RgbToColor(100, 100, 0), 0, RgbToColor(255, 200, 0)},
        {"weight -1: no mix, black", clWhite, clWhite, -1, clBlack},
        {"weight below -1: black", clWhite, clBlack, -3, clBlack},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mix(c.c1, c.c2, c.weight), c.expected) << c.name;
    EXPECT_EQ(Darker(RgbToColor(200, 3, 1), 1), RgbToColor(100, 2, 0));
}

TEST(Colours, SystemColoursWithABrushComeFromThePalette)
{
    const std::map<int, TColor> palette = {{5, 0xFFFFFF}, {15, 0xF0F0F0}, {24, 0xE1FFFF}, {30, 0xF0F0F0}};
    const auto lookup = [&](int index) { return palette.count(index) ? palette.at(index) : 0x123456; };
    struct Case {
        const char* name;
        TColor color;
        TColor expected;
    };
    const Case cases[] = {
        {"button face", clBtnFace, 0xF0F0F0},
        {"window", static_cast<TColor>(0xFF000005u), 0xFFFFFF},
        {"info background", static_cast<TColor>(0xFF000018u), 0xE1FFFF},
        {"the menu bar, the last with a brush", static_cast<TColor>(0xFF00001Eu), 0xF0F0F0},
        {"index 25 has no brush: unchanged", static_cast<TColor>(0xFF000019u), static_cast<TColor>(0xFF000019u)},
        {"index 31: unchanged", static_cast<TColor>(0xFF00001Fu), static_cast<TColor>(0xFF00001Fu)},
        {"a plain colour: unchanged", 0x00FF00, 0x00FF00},
        {"no colour: unchanged", 0x1FFFFFFF, 0x1FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetColorFromPalette(c.color, lookup), c.expected) << c.name;
    EXPECT_EQ(GetColorFromPalette(clBtnFace, {}), clBtnFace) << "without a palette nothing is replaced";
}

}  // namespace
}  // namespace warehouse
