// The touch display controls on the offscreen platform: keys typed into the
// numeric edit go through its rules, the owner's texts are kept, and the
// panel, shape and gauge paint what their geometry gives.
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/touch_controls.h"

namespace {

using namespace ui;

// Checks the touch controls from the outside: typed keys against the resulting text and signals,
// and grabbed images against single pixels. The numeric edit is taken through one long sequence in
// which each key acts on the text left by the last. The paint tests choose probe points just
// inside and just outside an edge, so a border or figure off by one pixel shows. Colours are given
// to the controls with red in the low byte, while QColor takes red first, hence 0x0000FF against
// QColor(255, 0, 0).
TEST(TouchControlsWidget, NumEditTakesKeysThroughItsRules)
{
    TNumEdit edit;
    edit.SetDecimalSeparator(',');
    edit.SetDecimals(2);
    edit.show();
    edit.setFocus();
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    // Eight keys, of which 0, 1, 2, the point, 3 and 4 are accepted. The leading zero does not
    // survive into the text, the point comes out as the comma set above, and the 5 would be a
    // third decimal.
    QTest::keyClicks(&edit, "012.345x");
    EXPECT_EQ(edit.text(), QString("12,34"));
    EXPECT_EQ(edited.count(), 6) << "one per accepted key (3 and 4 of the fraction, not the 5 or x)";
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QString("12,3"));
    // The sign goes to the front although typing was at the end, and the fraction is filled up to
    // the two decimals: 12,3 becomes -12,30.
    QTest::keyClick(&edit, Qt::Key_Minus);
    EXPECT_EQ(edit.text(), QString("-12,30"));
    // Delete empties the whole field, not one character.
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_TRUE(edit.text().isEmpty());

    // A text its owner set is where typing goes on from.
    edit.setText("7");
    QTest::keyClicks(&edit, "5");
    EXPECT_EQ(edit.text(), QString("75"));
    // With false the value is not padded to two decimals, unlike after the minus key.
    edit.SetValue(2.5, false);
    EXPECT_EQ(edit.text(), QString("2,5"));
    edit.SetValue(std::nullopt);
    EXPECT_TRUE(edit.text().isEmpty());

    edit.setReadOnly(true);
    QTest::keyClicks(&edit, "9");
    EXPECT_TRUE(edit.text().isEmpty()) << "read-only";

    // A refused digit leaves the field and does not reach the event loop.
    TNumEdit limited;
    // The validator refuses by throwing. It sees the value the key would make: 1 passes, 12 is
    // above 10, so the 2 is dropped with one beep.
    limited.Logic().OnValueValidate = [](long double v) {
        if (v > 10) throw std::runtime_error("too much");
    };
    int beeps = 0;
    limited.Logic().OnBeep = [&] { ++beeps; };
    limited.show();
    QTest::keyClicks(&limited, "12");
    EXPECT_EQ(limited.text(), QString("1"));
    EXPECT_EQ(beeps, 1);
}

// Keeps the region of each paint.
class RecordingPanel : public TPsPanel {
public:
    using TPsPanel::TPsPanel;
    // The union of the regions since the test last cleared it.
    QRegion painted;

protected:
    // Notes the region and then lets the panel paint as usual, so recording does not change what
    // is drawn.
    void paintEvent(QPaintEvent* e) override
    {
        painted += e->region();
        TPsPanel::paintEvent(e);
    }
};

TEST(TouchControlsWidget, BorderColourRepaintsOnlyTheRing)
{
    RecordingPanel panel;
    panel.resize(100, 40);
    panel.setText("Доза");
    panel.SetBorder(3, 0x0000FF);
    panel.show();
    // Lets the first full paint happen now; left pending, it would merge with the repaint under
    // test.
    QCoreApplication::processEvents();
    // Forgets the full paint, which covered the caption area too.
    panel.painted = QRegion();
    panel.SetBorderColor(0x00FF00);
    QCoreApplication::processEvents();
    // An empty region would pass the caption check below without any repaint having happened.
    ASSERT_FALSE(panel.painted.isEmpty());
    EXPECT_TRUE(panel.painted.contains(QPoint(1, 1)));
    EXPECT_FALSE(panel.painted.contains(QPoint(50, 20))) << "the caption area is left alone";
}

TEST(TouchControlsWidget, PanelAndGaugePaint)
{
    TPsPanel panel;
    panel.resize(40, 20);
    panel.SetColors(0x0000FF /* red */, 0xFFFFFF);
    panel.SetBorder(4, 0x00FF00 /* lime */);
    EXPECT_EQ(panel.BorderWidth(), 4);
    // A border of 4 covers rows 0 to 3, so y 3 is its last row and y 4 the first of the body.
    const QImage p = panel.grab().toImage();
    EXPECT_EQ(p.pixelColor(0, 10), QColor(0, 255, 0)) << "border";
    EXPECT_EQ(p.pixelColor(20, 3), QColor(0, 255, 0)) << "border inner edge";
    EXPECT_EQ(p.pixelColor(20, 4), QColor(255, 0, 0)) << "body";

    TpsGauge gauge;
    gauge.resize(102, 12);
    // Without text there are no glyph pixels for the probes to hit.
    gauge.setTextVisible(false);
    gauge.SetForeColor(0xFF0000 /* blue */);
    gauge.SetBackColor(0xFFFFFF);
    gauge.setValue(50);
    EXPECT_EQ(gauge.Logic().PercentDone(), 50);
    // Half of 102 pixels ends near x 51, so x 10 and x 90 lie well to either side, however the
    // fill is rounded.
    const QImage g = gauge.grab().toImage();
    EXPECT_EQ(g.pixelColor(0, 5), QColor(Qt::black)) << "the frame";
    EXPECT_EQ(g.pixelColor(10, 5), QColor(0, 0, 255)) << "filled";
    EXPECT_EQ(g.pixelColor(90, 5), QColor(Qt::white)) << "unfilled";
    // Qt's own orientation property has to reach the gauge's kind as well, not just SetKind.
    gauge.setOrientation(Qt::Vertical);
    EXPECT_EQ(gauge.Logic().Kind, TpsGaugeKind::pgkVerticalBar);
    gauge.SetKind(TpsGaugeKind::pgkPie);
    EXPECT_EQ(gauge.Logic().Kind, TpsGaugeKind::pgkPie);
}

TEST(TouchControlsWidget, ShapePaintsItsFigureAndCentredText)
{
    const QColor behind(0, 0, 255), red(255, 0, 0), black(0, 0, 0), white(255, 255, 255);
    struct Probe {
        int x, y;
        QColor colour;
    };
    // The probes sit on both sides of each edge. The square in 100 by 40 has a side of 40 and
    // starts at (100 - 40) / 2 = 30, so its outline is at x 30 and x 69, and x 29 and x 70 show
    // the background.
    struct Row {
        const char* name;
        TShapeType shape;
        int width, height;
        std::vector<Probe> probes;
    } rows[] = {
        {"rectangle: outline at the edge, filled to the corner",
         TShapeType::stRectangle,
         40,
         40,
         {{0, 0, black}, {39, 39, black}, {1, 1, red}, {20, 20, red}}},
        {"circle: the corners show what is behind",
         TShapeType::stCircle,
         40,
         40,
         {{1, 1, behind}, {38, 38, behind}, {20, 20, red}, {0, 20, black}, {39, 20, black}, {20, 39, black}}},
        {"square in a wide control: the sides show what is behind",
         TShapeType::stSquare,
         100,
         40,
         {{10, 20, behind}, {29, 20, behind}, {30, 20, black}, {50, 20, red}, {69, 20, black}, {70, 20, behind}}},
        {"rounded rectangle: the very corner is cut",
         TShapeType::stRoundRect,
         100,
         40,
         {{0, 0, behind}, {99, 39, behind}, {50, 0, black}, {99, 20, black}, {50, 20, red}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TPsShapeWithText shape;
        QPalette palette = shape.palette();
        // Blue differs from the red fill and the black outline, so a pixel the figure does not
        // cover is recognised.
        palette.setColor(QPalette::Window, behind);
        shape.setPalette(palette);
        shape.resize(r.width, r.height);
        shape.SetShape(r.shape);
        shape.SetBrushColor(0x0000FF);
        const QImage image = shape.grab().toImage();
        for (const Probe& p : r.probes) EXPECT_EQ(image.pixelColor(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }

    // The text: every pixel of the font colour lies in the rectangle the
    // drawing logic centres, and there are some.
    TPsShapeWithText shape;
    shape.resize(60, 44);
    shape.SetBrushColor(0x0000FF);
    shape.SetFontColor(0xFFFFFF);
    shape.SetText("12");
    EXPECT_EQ(shape.Text(), QString("12"));
    const QFontMetrics fm(shape.font());
    // The area is worked out from the metrics of the shape's own font, so the test does not depend
    // on which font the machine has.
    const TPointI at = CentredTextOrigin(60, 44, fm.horizontalAdvance("12"), fm.height());
    const QRect textArea(at.x, at.y, fm.horizontalAdvance("12"), fm.height());
    const QImage image = shape.grab().toImage();
    int inside = 0, outside = 0;
    // Just exact white counts; a glyph edge blended with the red fill is neither inside nor
    // outside.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == white) ++(textArea.contains(x, y) ? inside : outside);
    // Without this check a shape that drew no text would pass.
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

}  // namespace
