// The touch button and the multi-column list on the offscreen platform:
// taps become clicks, a tap during the press animation only beeps, and the
// list's arrow cells turn its pages unless the owner refuses; the face
// shows the image list's image by index, or the picture.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "platform/ui/image_list.h"
#include "platform/ui/touch_button.h"

namespace {

using namespace ui;

// Drives real widgets with synthetic mouse clicks and reads the result back through their getters,
// their callbacks and pixels grabbed from them. The button test follows one button from press to
// rest, then through disabled colours and caption fitting. The list test walks one list forward
// and back, so each click depends on the page the previous one left. The image test puts solid
// colours in the list and the picture, so that one pixel tells which of them was drawn.
TEST(TouchButtonWidget, TapsAndAnimation)
{
    TNRTouchButton button;
    button.resize(120, 60);
    button.SetCaption("Пуск");
    button.show();
    int beeps = 0;
    button.OnBusyBeep = [&] { ++beeps; };
    QSignalSpy clicks(&button, &TNRTouchButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(button.Animation().Running());
    // The face keeps 8 pixels from each edge, and the press adds an inset of 2: 120 - 2 * 10 = 100
    // wide and 60 - 2 * 10 = 40 high. This must be read before events are processed, as the
    // animation then moves on.
    EXPECT_EQ(button.FaceRect(), QRect(8 + 2, 8 + 2, 120 - 20, 60 - 20)) << "the face shrinks on the press";
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(beeps, 1) << "a tap during the animation beeps";
    EXPECT_EQ(clicks.count(), 2) << "its click still comes";
    // qWaitFor runs the event loop, which the animation needs to advance; 5000 ms is the limit,
    // not the expected time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button.Animation().Running(); }, 5000));
    // At rest the margin of 8 is left: 120 - 16 = 104 and 60 - 16 = 44.
    EXPECT_EQ(button.FaceRect(), QRect(8, 8, 104, 44));

    button.SetForeColor(0x00FF00);
    button.Disabled.ForeColor = 0xC0C0C0;
    button.Disabled.OutlineColor = kNoColourValue;
    button.setEnabled(false);
    EXPECT_EQ(button.PaintColours().outline, 0xC0C0C0u) << "the disabled face colour";
    EXPECT_FALSE(button.grab().isNull());

    button.SetCaption("Очень длинная надпись");
    button.setEnabled(true);
    EXPECT_EQ(button.CaptionLines().size(), 1u);
    // Both sizes are counts of UTF-8 bytes, not characters; the check needs just that something
    // was cut off.
    EXPECT_LT(button.CaptionLines().front().size(), std::string("Очень длинная надпись").size()) << "cut to the face";
    button.WordWrap = true;
    EXPECT_GE(button.CaptionLines().size(), 2u);
}

TEST(TouchButtonWidget, ListPagesAndCells)
{
    TNRMultiColList list;
    list.resize(150, 64);
    // Cells of 50 by 32 in 150 by 64 make three columns and two rows. With 12 items the first page
    // holds items 0 to 4, and its sixth cell is the next-page arrow.
    list.SetCellSize(50, 32);
    std::vector<std::string> items;
    for (int i = 0; i < 12; ++i) items.push_back(std::to_string(i * 10) + " Лит.");
    list.SetItems(items);
    list.show();
    std::vector<int> clicked;
    list.OnCellClick = [&](TNRMultiColList&, int index) { clicked.push_back(index); };

    // x 60 is in the second column and y 10 in the first row, so this is cell 1, which shows item
    // 1 on the first page.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(clicked, std::vector<int>{1});
    // Column 2, row 1: the last cell of the page. The new top is 5, not 6, because the arrow took
    // one cell.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(120, 40));
    EXPECT_EQ(list.TopIndex(), 5) << "the next-page arrow";
    // The same point now gives item 5: the previous-page arrow holds cell 0 and pushes the items
    // one cell on.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(clicked.back(), 5);

    bool allow = false;
    list.OnCanScroll = [&](TNRMultiColList&) { return allow; };
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(list.TopIndex(), 5) << "refused";
    allow = true;
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(list.TopIndex(), 0);

    // Leaves the first page again, as otherwise the reset to 0 below would prove nothing.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(120, 40));
    list.SetItems(items);
    EXPECT_EQ(list.TopIndex(), 0) << "assigning the items returns to the first page";
    EXPECT_EQ(list.PressedIndex(), -1);
    EXPECT_FALSE(list.grab().isNull());
}

QPixmap Filled(int w, int h, QColor c)
{
    QPixmap p(w, h);
    p.fill(c);
    return p;
}

TEST(TouchButtonWidget, FaceShowsTheListImageOrThePicture)
{
    const QColor red(255, 0, 0), lime(0, 255, 0), blue(0, 0, 255), face(255, 255, 255);
    auto images = std::make_unique<TImageList>(10, 10);
    EXPECT_EQ(images->Add(Filled(10, 10, red)), 0);
    EXPECT_EQ(images->Add(Filled(30, 4, lime)), 1) << "brought to the list's size";
    EXPECT_EQ(images->Count(), 2);
    EXPECT_EQ(images->Image(1).size(), QSize(10, 10));
    EXPECT_TRUE(images->Image(2).isNull());
    EXPECT_TRUE(images->Image(-1).isNull());

    TNRTouchButton button;
    button.resize(80, 60);
    button.SetForeColor(0xFFFFFF);
    button.SetOutlineColor(0xFFFFFF);
    button.SetPicture(Filled(6, 6, blue));
    // Taken once, which holds because the button is never pressed here and its face stays at rest.
    const QPoint centre = button.FaceRect().center();
    // Each call renders the button anew, so a probe sees the state set just before it.
    auto at = [&](QPoint p) { return button.grab().toImage().pixelColor(p); };
    struct Row {
        const char* name;
        int index;
        bool list;
        QColor centre, edge;  // the face's centre and 4 pixels off it
    } rows[] = {
        {"no index: the picture", -1, true, blue, face},
        {"the first image", 0, true, red, red},
        {"the second image, the picture not drawn", 1, true, lime, lime},
        {"an index past the list: nothing", 2, true, face, face},
        {"an index without a list: the picture", 1, false, blue, face},
    };
    // The rows share one button, and each sets both the list and the index, so nothing carries
    // over from the row before.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        button.SetImages(r.list ? images.get() : nullptr);
        button.SetImageIndex(r.index);
        EXPECT_EQ(at(centre), r.centre);
        // A 10 by 10 image reaches 4 pixels off the centre, the 6 by 6
        // picture does not.
        EXPECT_EQ(at(centre + QPoint(4, 4)), r.edge);
    }
    button.SetImages(images.get());
    button.SetImageIndex(0);
    EXPECT_EQ(at(centre), red);
    // The list goes: the button drops it and shows its picture again.
    images.reset();
    // The index is still 0, so this is the case of an index without a list.
    EXPECT_EQ(button.Images(), nullptr);
    EXPECT_EQ(at(centre), blue);
}

}  // namespace
