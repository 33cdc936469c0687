/*
 * Tables for fitting a window rectangle into a work area and for centring it. Centring computes a
 * position from the area's size and then goes through the same fitting, so the margins of the
 * first table show up in the second. RectOf takes left, top, width and height.
 */
#include <gtest/gtest.h>

#include "warehouse/shell/form_bounds.h"

namespace warehouse {
namespace {

const TFormRect kWorkArea = RectOf(0, 0, 1280, 1000);  // a task bar below

TEST(FormBounds, AdjustBoundsRectStepsInOrder)
{
    struct Case {
        const char* name;
        TFormRect area;
        TFormRect rect;
        TFormRect expected;
    };
    // The right and bottom edges are handled first, the left and top last, so the latter win. With
    // 879 + 400 = 1279 the form moves to 1280 - 400 - 3 = 877, while 1278 may stay. A width of
    // 1400 first gives -123, then 1.
    const Case cases[] = {
        {"well inside: unchanged", kWorkArea, RectOf(100, 100, 400, 300), RectOf(100, 100, 400, 300)},
        {"right edge 1 px inside the area's: moved to right - width - 3", kWorkArea, RectOf(879, 50, 400, 300),
         RectOf(877, 50, 400, 300)},
        {"right edge 2 px inside: unchanged", kWorkArea, RectOf(878, 50, 400, 300), RectOf(878, 50, 400, 300)},
        {"bottom edge past the area: moved up", kWorkArea, RectOf(10, 900, 400, 300), RectOf(10, 697, 400, 300)},
        {"both edges past", kWorkArea, RectOf(1200, 990, 400, 300), RectOf(877, 697, 400, 300)},
        {"left of the area: area left + 1", RectOf(100, 100, 800, 600), RectOf(50, 200, 200, 100),
         RectOf(101, 200, 200, 100)},
        {"above the area: area top + 1", RectOf(100, 100, 800, 600), RectOf(200, 20, 200, 100),
         RectOf(200, 101, 200, 100)},
        {"wider than the area: the left edge wins", kWorkArea, RectOf(0, 10, 1400, 300), RectOf(1, 10, 1400, 300)},
        {"higher than the area: the top edge wins", kWorkArea, RectOf(10, 0, 300, 1100), RectOf(10, 1, 300, 1100)},
        {"an empty area leaves it alone", TFormRect{}, RectOf(5000, -40, 300, 200), RectOf(5000, -40, 300, 200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustBoundsRect(c.area, c.rect), c.expected) << c.name;
}

TEST(FormBounds, PlaceAtCenterCountsFromZero)
{
    struct Case {
        const char* name;
        TFormRect area;
        TFormRect form;
        TFormRect expected;
    };
    // (1280 - 401) / 2 gives 439. For the area starting at 200, (1080 - 1000) / 2 = 40 ignores the
    // offset, and fitting then moves it to 201.
    const Case cases[] = {
        {"centred, integer division", kWorkArea, RectOf(3, 4, 401, 301), RectOf(439, 349, 401, 301)},
        {"larger than the area: 0, then fitted", kWorkArea, RectOf(0, 0, 1400, 1100), RectOf(1, 1, 1400, 1100)},
        {"an area off the origin: still from 0, then fitted into it", RectOf(200, 0, 1080, 1000),
         RectOf(0, 0, 1000, 200), RectOf(201, 400, 1000, 200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceAtCenter(c.area, c.form), c.expected) << c.name;
}

}  // namespace
}  // namespace warehouse
