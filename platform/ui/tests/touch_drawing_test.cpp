// The drawing decisions of the touch display controls: border outlines,
// caption blocks, the shapes' figures and text place, and the progress
// gauge's limits, percentage and fills.
#include <gtest/gtest.h>

#include <climits>

#include "platform/ui/touch_drawing.h"

namespace {

using namespace ui;

// Checks the pure geometry and gauge arithmetic behind the touch controls, with no widget
// involved. Most tests run a table of named rows through one function and compare exact integers,
// as the rounding of odd sizes is what matters here. Rectangles are half-open: right and bottom
// lie one past the last pixel. The gauge limits test is instead one sequence on a single object,
// where each expectation builds on the limits and progress set before it.
TEST(TouchDrawing, BorderOutlines)
{
    struct Row {
        const char* name;
        int width, height, border;
        TRectI outline;
    } rows[] = {
        {"pen 1", 100, 40, 1, {0, 0, 100, 40}},
        {"pen 3", 100, 40, 3, {1, 1, 99, 39}},
        {"pen 4: far corner one further", 100, 40, 4, {2, 2, 99, 39}},
        {"pen 2", 50, 20, 2, {1, 1, 50, 20}},
    };
    // In these rows the near corner is border / 2 and the far one size - (border - 1) / 2, in
    // whole numbers. For pen 4 and width 100 that gives 2 and 100 - 1 = 99; for pen 3 it gives 1
    // and 99.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(BorderOutline(r.width, r.height, r.border), r.outline);
    }
}

TEST(TouchDrawing, BorderRingLeavesTheCaptionAlone)
{
    // The top and bottom bands take the full width; the side bands run from row 3 to row 37, so no
    // corner is covered twice.
    const std::vector<TRectI> ring = BorderRing(100, 40, 3);
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_EQ(ring[0], (TRectI{0, 0, 100, 3}));
    EXPECT_EQ(ring[1], (TRectI{0, 37, 100, 40}));
    EXPECT_EQ(ring[2], (TRectI{0, 3, 3, 37}));
    EXPECT_EQ(ring[3], (TRectI{97, 3, 100, 37}));
    // The area inside the border, where the caption is, meets no band.
    const TRectI inside{3, 3, 97, 37};
    // Two half-open rectangles overlap when all four comparisons hold. Bands that merely touch the
    // inside, such as bottom 3 against top 3, do not count.
    for (const TRectI& r : ring)
        EXPECT_FALSE(r.left < inside.right && inside.left < r.right && r.top < inside.bottom && inside.top < r.bottom);
    EXPECT_TRUE(BorderRing(100, 40, 0).empty()) << "no border, nothing to repaint";
}

TEST(TouchDrawing, CaptionBlockIsCentred)
{
    // A CR LF pair is one break, so two pairs in a row give one blank line between A and C. A lone
    // LF or CR breaks as well.
    EXPECT_EQ(CaptionLines("A\r\n\r\nC"), (std::vector<std::string>{"A", "", "C"})) << "blank lines count";
    EXPECT_EQ(CaptionLines("one"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(CaptionLines("a\nb\rc"), (std::vector<std::string>{"a", "b", "c"}));
    // Three lines of 20 in 100 leave 40 spare, half of it above: the first top is 20. In the next
    // case (101 - 20) / 2 rounds down to 40.
    EXPECT_EQ(CaptionLineTops(0, 100, 3, 20), (std::vector<int>{20, 40, 60}));
    EXPECT_EQ(CaptionLineTops(0, 101, 1, 20), (std::vector<int>{40}));
    // The block is 40 high in a panel of 10, so it starts at (10 - 40) / 2 = -15. The negative top
    // is kept, which leaves the block centred.
    EXPECT_EQ(CaptionLineTops(0, 10, 2, 20), (std::vector<int>{-15, 5})) << "taller than the panel";
}

TEST(TouchDrawing, ShapeOutlines)
{
    using F = TShapeOutline::Figure;
    // The figure starts at pen / 2 and spans size - pen + 1, with pen 0 taken as 1. Square kinds
    // use the shorter span and centre it. For the round square, 40 by 100 with pen 2: the spans
    // are 39 and 99, the side is 39, the top 1 + (99 - 39) / 2 = 31, the corner 39 / 4 = 9. A span
    // below zero becomes an empty figure.
    struct Row {
        const char* name;
        TShapeType shape;
        int width, height, pen;
        TShapeOutline outline;
    } rows[] = {
        {"rectangle, pen 1: the whole control", TShapeType::stRectangle, 65, 65, 1, {F::Rectangle, {0, 0, 65, 65}, 0}},
        {"rectangle, pen 0: as pen 1", TShapeType::stRectangle, 65, 65, 0, {F::Rectangle, {0, 0, 65, 65}, 0}},
        {"rectangle, pen 3: inset by half the pen",
         TShapeType::stRectangle,
         100,
         40,
         3,
         {F::Rectangle, {1, 1, 99, 39}, 0}},
        {"square in a wide control: centred across",
         TShapeType::stSquare,
         100,
         40,
         1,
         {F::Rectangle, {30, 0, 70, 40}, 0}},
        {"rounded rectangle: corner a quarter of the shorter side",
         TShapeType::stRoundRect,
         100,
         40,
         1,
         {F::RoundRect, {0, 0, 100, 40}, 10}},
        {"round square in a tall control, pen 2",
         TShapeType::stRoundSquare,
         40,
         100,
         2,
         {F::RoundRect, {1, 31, 40, 70}, 9}},
        {"ellipse fills the control", TShapeType::stEllipse, 80, 50, 1, {F::Ellipse, {0, 0, 80, 50}, 0}},
        {"circle, pen 4", TShapeType::stCircle, 80, 50, 4, {F::Ellipse, {17, 2, 64, 49}, 0}},
        {"circle, odd spare width rounds toward the left",
         TShapeType::stCircle,
         81,
         50,
         1,
         {F::Ellipse, {15, 0, 65, 50}, 0}},
        {"control narrower than its pen: nothing", TShapeType::stRoundSquare, 2, 2, 5, {F::RoundRect, {2, 2, 2, 2}, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TShapeOutline o = ShapeOutline(r.shape, r.width, r.height, r.pen);
        // Compared field by field, so a failure names the part that is wrong.
        EXPECT_EQ(o.figure, r.outline.figure);
        EXPECT_EQ(o.bounds, r.outline.bounds);
        EXPECT_EQ(o.corner, r.outline.corner);
    }
}

TEST(TouchDrawing, ShapeTextIsCentred)
{
    // Each coordinate is half the spare space, rounded toward zero. For the wide text (65 - 80) /
    // 2 is -7, where rounding down would give -8.
    struct Row {
        const char* name;
        int width, height, textWidth, textHeight;
        TPointI origin;
    } rows[] = {
        {"even spare", 36, 40, 10, 16, {13, 12}},
        {"odd spare rounds toward the top left", 37, 41, 10, 16, {13, 12}},
        {"text wider than the shape starts before its edge", 65, 65, 80, 20, {-7, 22}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(CentredTextOrigin(r.width, r.height, r.textWidth, r.textHeight), r.origin);
    }
}

TEST(TouchDrawing, GaugeLimitsAndProgress)
{
    TGaugeLogic g;
    EXPECT_EQ(g.PercentDone(), 0);
    // The setters return whether the gauge has to be repainted. A new gauge runs from 0 to 100, so
    // 150 is held to 100.
    EXPECT_TRUE(g.SetProgress(150));
    EXPECT_EQ(g.Progress(), 100) << "beyond the upper limit";
    EXPECT_FALSE(g.SetProgress(100));
    // Progress stays at 100 while the range grows tenfold, so the share falls from 100 to 10
    // percent.
    EXPECT_TRUE(g.SetMaxValue(1000));
    EXPECT_EQ(g.PercentDone(), 10);
    // 105 of 1000 is still 10 whole percent. The value is stored all the same, and 110 then
    // reaches 11 percent.
    EXPECT_FALSE(g.SetProgress(105)) << "the whole percent did not change: no repaint";
    EXPECT_EQ(g.Progress(), 105);
    EXPECT_TRUE(g.SetProgress(110));

    try {
        // The upper limit may not go below the lower one. The message is built from the current
        // lower limit: 0 + 1 up to the largest int.
        g.SetMaxValue(-5);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Значение должно быть между 1 и 2147483647");
    }
    try {
        // The mirror case: with an upper limit of 1000 the message ends at 999.
        g.SetMinValue(2000);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Значение должно быть между -2147483647 и 999");
    }
    // A refused limit leaves the old one in place.
    EXPECT_EQ(g.MaxValue(), 1000);
    EXPECT_TRUE(g.SetMinValue(200));
    EXPECT_EQ(g.Progress(), 200) << "raised to the new lower limit";
    // 150 is below the lower limit of 200 and would throw without the true.
    EXPECT_TRUE(g.SetMaxValue(150, true)) << "loading skips the check";

    TGaugeLogic same;
    // Equal limits do not throw, so the percentage has to cope with a range of zero without
    // dividing by it.
    same.SetMaxValue(0);
    EXPECT_EQ(same.PercentDone(), 0) << "an empty range shows 0 %";
    EXPECT_EQ(same.DisplayText(), "0%");
}

TEST(TouchDrawing, GaugeTexts)
{
    struct Row {
        const char* name;
        TpsGaugeTextType type;
        int min, max, progress;
        const char* text;
    } rows[] = {
        {"percent", TpsGaugeTextType::pgtPercent, 0, 200, 50, "25%"},
        {"value", TpsGaugeTextType::pgtValue, 0, 100, 30, "30"},
        {"remaining value", TpsGaugeTextType::pgtRemainValue, 0, 100, 30, "70"},
        {"free text", TpsGaugeTextType::pgtText, 0, 100, 30, "Заправка"},
        {"percent from a raised lower limit", TpsGaugeTextType::pgtPercent, 50, 150, 75, "25%"},
    };
    // Limits go in before the progress, because SetProgress holds the value to the limits in
    // force. The last row counts from the lower limit: (75 - 50) / (150 - 50) is 25 %, and the
    // remaining value is max - progress, 100 - 30 = 70.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TGaugeLogic g;
        g.TextType = r.type;
        g.Text = "Заправка";
        g.SetMaxValue(r.max);
        g.SetMinValue(r.min);
        g.SetProgress(r.progress);
        EXPECT_EQ(g.DisplayText(), r.text);
    }
}

TEST(TouchDrawing, GaugeFills)
{
    struct Row {
        const char* name;
        int size, percent, horizontal, vertical;
    } rows[] = {
        {"none", 98, 0, 0, 0},
        {"half", 98, 50, 49, 49},
        {"whole bar across and one short of the top", 98, 100, 99, 98},
        {"a third", 9, 33, 3, 3},
    };
    // The two directions differ at 100 percent: size 98 gives 99 across but 98 upward. 33 percent
    // of 9 is 2.97 and gives 3, so the fraction is not simply cut off.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TGaugeLogic::HorizontalFill(r.size, r.percent), r.horizontal);
        EXPECT_EQ(TGaugeLogic::VerticalFill(r.size, r.percent), r.vertical);
    }
    // The pie's angle starts at the top and goes clockwise, 25 percent being a quarter turn.
    EXPECT_EQ(TGaugeLogic::PieStart(100, 100, 0), (TPointI{50, 0})) << "at the top";
    EXPECT_EQ(TGaugeLogic::PieStart(100, 100, 25), (TPointI{100, 50})) << "a quarter on, at the right";
    // The needle sweeps a half circle about the middle of the bottom row, y 50 of a height of 51,
    // so 50 percent points straight up.
    EXPECT_EQ(TGaugeLogic::NeedleTip(100, 51, 0), (TPointI{0, 50})) << "resting left";
    EXPECT_EQ(TGaugeLogic::NeedleTip(100, 51, 50), (TPointI{50, 0})) << "upright";
    EXPECT_EQ(TGaugeLogic::NeedleTip(100, 51, 100), (TPointI{100, 50})) << "right";
}

}  // namespace
