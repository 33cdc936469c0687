// Caption cutting and wrapping, the button's animation and colours, and the
// multi-column list's pages, measured with a font of 10 pixels a character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/touch_layout.h"

namespace {

using namespace ui;
using Lines = std::vector<std::string>;

// Feeds the layout functions a made-up font in which each character is 10 pixels wide, so that
// expected line breaks can be worked out by hand and no real font is needed. The measure counts
// UTF-8 characters, which keeps Cyrillic captions as wide as Latin ones of the same length. The
// caption tests use it for wrapping and cutting; the colour, animation and paging tests need no
// font. Paging is compared as short strings that picture a whole page.
int Chars(std::string_view s)
{
    int n = 0;
    // Continuation bytes have 10 as their top two bits and are skipped, so the two bytes of a
    // Cyrillic letter count once.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
const TTextMeasure kTen = [](std::string_view s) { return 10 * Chars(s); };

TEST(TouchLayout, Wrapping)
{
    // A line must be narrower than the width to stay whole: at 50 that is four characters, and
    // "fives" at exactly 50 is split. The added hyphen needs room as well, hence "ABC-" and not
    // "ABCD-". A remainder that fits, such as "DEFG", is left as it is.
    struct Row {
        const char* name;
        const char* text;
        int width;
        Lines lines;
    } rows[] = {
        {"fits", "four", 50, {"four"}},
        {"as wide as the face is cut", "fives", 50, {"fiv-", "es"}},
        {"a word split inside letters gets a hyphen", "ABCDEFGH", 50, {"ABC-", "DEF-", "GH"}},
        {"a split at a blank gets none", "AB CD EF", 50, {"AB", "CD", "EF"}},
        {"a split after a comma gets none", "AB,CDEFG", 50, {"AB,", "CDE-", "FG"}},
        {"after a hyphen none", "AB-CDEFG", 50, {"AB-", "CDE-", "FG"}},
        {"after a full stop none", "AB.CDEFG", 50, {"AB.", "CDE-", "FG"}},
        {"Cyrillic letters are word characters", "ЖЖЖЖЖЖ", 50, {"ЖЖЖ-", "ЖЖЖ"}},
        {"Ё is no word character (1251 code 168)", "ЁЁЁЁЁЁ", 50, {"ЁЁЁЁЁ-", "Ё"}},
        {"blank source lines dropped", "A\r\n   \r\nB", 50, {"A", "B"}},
        {"source lines each wrapped", "ABCDEFG\r\nXY", 50, {"ABC-", "DEFG", "XY"}},
        {"mixed", "Бензин АИ-95", 50, {"Бен-", "зин", "АИ-", "95"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(WrapText(r.text, r.width, kTen), r.lines);
    }
}

TEST(TouchLayout, CutsAndLineLimits)
{
    // Three characters take 30 of the 35 pixels, a fourth would need 40.
    EXPECT_EQ(FitCaption("ABCDEFG", 35, kTen), "ABC");
    // Here an equal width fits, unlike in WrapText, which splits such a line.
    EXPECT_EQ(FitCaption("ABC", 30, kTen), "ABC") << "as wide as the face stays";
    EXPECT_EQ(FitCaption("AB", 5, kTen), "") << "nothing drawn";

    // When lines are dropped, the last one kept loses characters until it fits with the three
    // dots. "DEF-" at width 50 becomes "DE...", exactly 50 wide; at 40 one letter more has to go.
    // If no line is dropped, the text is not touched.
    struct Row {
        const char* name;
        Lines lines;
        int maxLines, width;
        Lines kept;
    } rows[] = {
        {"all fit", {"AB", "CD"}, 2, 50, {"AB", "CD"}},
        {"last kept line ends in ...", {"ABC-", "DEF-", "GH"}, 2, 50, {"ABC-", "DE..."}},
        {"and still fits", {"ABC-", "DEF-", "GH"}, 2, 40, {"ABC-", "D..."}},
        {"no room", {"AB"}, 0, 50, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(LimitLines(r.lines, r.maxLines, r.width, kTen), r.kept);
    }
    // Three lines of 10 leave 14 of the face's 44 pixels, so the first starts at 8 + 7 = 15.
    EXPECT_EQ(WrappedLineTops(8, 44, 10, 3, 60), (std::vector<int>{15, 25, 35}));
    // 44 / 10 gives four whole lines; the other two get no top, and the block of 40 is centred as
    // 8 + 2 = 10.
    EXPECT_EQ(WrappedLineTops(8, 44, 10, 6, 60), (std::vector<int>{10, 20, 30, 40})) << "the face holds four";
}

TEST(TouchLayout, ButtonColoursAndAnimation)
{
    const TButtonColours normal{0x00FF00, kNoColourValue, 0x000000};
    const TButtonColours disabled{0xC0C0C0, kNoColourValue, 0x808080};
    // An outline of kNoColourValue is replaced by the face colour of the same set, the first
    // value.
    EXPECT_EQ(ButtonColours(true, normal, disabled), (TButtonColours{0x00FF00, 0x00FF00, 0x000000}));
    EXPECT_EQ(ButtonColours(false, normal, disabled), (TButtonColours{0xC0C0C0, 0xC0C0C0, 0x808080}))
        << "a disabled outline of no colour takes the disabled face";
    // An outline with a colour of its own is kept, and the disabled set plays no part while the
    // button is enabled.
    EXPECT_EQ(ButtonColours(true, {1, 2, 3}, disabled), (TButtonColours{1, 2, 3}));

    TButtonAnimation a;
    EXPECT_EQ(a.Inset(), 0);
    EXPECT_TRUE(a.Press());
    EXPECT_FALSE(a.Press()) << "a press while it runs only beeps";
    // Press itself makes the first step, so the inset is already 2 before any tick; the lists
    // start with that state.
    std::vector<int> insets{a.Inset()};
    std::vector<bool> hooks{a.CallsBeforeDraw()};
    // Tick still returns true on the step that brings the inset back to 0, so that this last state
    // gets drawn. The following tick returns false and ends the run.
    while (a.Tick(true, true)) {
        insets.push_back(a.Inset());
        hooks.push_back(a.CallsBeforeDraw());
    }
    EXPECT_EQ(insets, (std::vector<int>{2, 4, 6, 8, 6, 4, 2, 0}));
    // The hook is due on the final step alone, when the face is back at full size.
    EXPECT_EQ(hooks, (std::vector<bool>{false, false, false, false, false, false, false, true}));
    EXPECT_FALSE(a.Running());
    EXPECT_TRUE(a.Press());
    // The inset drops from 2 straight to 0 without the steps back, so a disabled button is not
    // left shrunk.
    EXPECT_FALSE(a.Tick(false, true)) << "a disabled button stops";
    EXPECT_EQ(a.Inset(), 0);
}

// The page as text: "<" and ">" arrows, item numbers, "." empty.
std::string Page(const TMultiColLayout& l, int top, int count)
{
    std::string s;
    // Cell kinds come from KindAt and item numbers from AtPosition, so a page reads right just
    // when the two agree.
    for (int k = 0; k < l.PerPage(); ++k) {
        switch (l.KindAt(k, top, count)) {
            case TMultiColLayout::CellKind::Previous:
                s += "<";
                break;
            case TMultiColLayout::CellKind::Next:
                s += ">";
                break;
            case TMultiColLayout::CellKind::Empty:
                s += ".";
                break;
            case TMultiColLayout::CellKind::Item:
                s += std::to_string(l.AtPosition(k, top, count).index);
                break;
        }
        s += ' ';
    }
    return s;
}

TEST(TouchLayout, FaceImage)
{
    // A list with an index of 0 or more wins over the picture. The function is told whether there
    // is a list, not how long it is, so an index past its end also gives ListImage.
    struct Row {
        const char* name;
        int index;
        bool images, picture;
        TFaceImage shown;
    } rows[] = {
        {"an index into a list", 0, true, true, TFaceImage::ListImage},
        {"the list's image before the picture", 3, true, true, TFaceImage::ListImage},
        {"no index: the picture", -1, true, true, TFaceImage::Picture},
        {"an index without a list: the picture", 2, false, true, TFaceImage::Picture},
        {"nothing to draw", -1, false, false, TFaceImage::None},
        {"a list but no index and no picture", -1, true, false, TFaceImage::None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(FaceImage(r.index, r.images, r.picture), r.shown);
    }
}

TEST(TouchLayout, ListPages)
{
    const TMultiColLayout l(150, 64, 50, 32);  // 3 columns, 2 rows
    ASSERT_EQ(l.PerPage(), 6);
    struct Row {
        const char* name;
        int count;
        std::vector<std::string> pages;  // walking forward, then back
        // Arrows take cells from the items: the first of several pages holds five, a middle one
        // four between two arrows. With 10 items the second page has five cells after its back
        // arrow and five items left, so item 9 stands where a next arrow would be.
        std::vector<int> tops;
    } rows[] = {
        {"12 items",
         12,
         {"0 1 2 3 4 > ", "< 5 6 7 8 > ", "< 9 10 11 . . ", "< 5 6 7 8 > ", "0 1 2 3 4 > "},
         {0, 5, 9, 5, 0}},
        {"10 items: the one left is shown, not an arrow",
         10,
         {"0 1 2 3 4 > ", "< 5 6 7 8 9 ", "0 1 2 3 4 > "},
         {0, 5, 0}},
        {"a page's worth", 6, {"0 1 2 3 4 5 "}, {0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int top = 0;
        // The pages read the same both ways, so the forward half includes the middle one: five
        // entries give 3, which means two turns forward and then two back.
        const std::size_t forward = (r.pages.size() + 1) / 2;
        for (std::size_t i = 0; i < r.pages.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(top, r.tops[i]);
            EXPECT_EQ(Page(l, top, r.count), r.pages[i]);
            // No turn follows the final page, as there is no entry to compare it with.
            if (i + 1 == r.pages.size()) break;
            top = i + 1 < forward ? l.NextPage(top, r.count) : l.PreviousPage(top, r.count);
        }
    }

    // Points: outside the whole cells, the arrows and an item.
    EXPECT_EQ(l.AtPoint(155, 10, 0, 12).index, -1) << "beyond the whole columns";
    // 70 / 32 is row 2, and the layout has rows 0 and 1.
    EXPECT_EQ(l.AtPoint(10, 70, 0, 12).index, -1) << "beyond the whole rows";
    // Column 2, row 1 is the last cell, where the first page of 12 items has its next arrow.
    EXPECT_TRUE(l.AtPoint(120, 40, 0, 12).next);
    EXPECT_TRUE(l.AtPoint(10, 10, 5, 12).previous);
    // Cell 1 of the page starting at 5; the back arrow in cell 0 moves item 5 there.
    EXPECT_EQ(l.AtPoint(60, 10, 5, 12).index, 5);
    // Regression: the empty last cell of the last page is no next arrow.
    const TMultiColLayout::Hit empty = l.AtPoint(120, 40, 9, 12);
    // The page starting at 9 has the arrow and items 9 to 11 in cells 0 to 3, which leaves cells 4
    // and 5 empty.
    EXPECT_FALSE(empty.next);
    EXPECT_EQ(empty.index, -1);
    // Regression: a page grown since the last turn never goes before the
    // first item.
    EXPECT_EQ(l.PreviousPage(3, 12), 0);
}

}  // namespace
