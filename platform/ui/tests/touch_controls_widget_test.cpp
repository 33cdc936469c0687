// The touch display controls on the offscreen platform: keys typed into the
// numeric edit go through its rules, the owner's texts are kept, and the
// panel and gauge paint what their geometry gives.
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/touch_controls.h"

namespace {

using namespace ui;

TEST(TouchControlsWidget, NumEditTakesKeysThroughItsRules)
{
    TNumEdit edit;
    edit.SetDecimalSeparator(',');
    edit.SetDecimals(2);
    edit.show();
    edit.setFocus();
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    QTest::keyClicks(&edit, "012.345x");
    EXPECT_EQ(edit.text(), QString("12,34"));
    EXPECT_EQ(edited.count(), 6) << "one per accepted key (3 and 4 of the fraction, not the 5 or x)";
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QString("12,3"));
    QTest::keyClick(&edit, Qt::Key_Minus);
    EXPECT_EQ(edit.text(), QString("-12,30"));
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_TRUE(edit.text().isEmpty());

    // A text its owner set is where typing goes on from.
    edit.setText("7");
    QTest::keyClicks(&edit, "5");
    EXPECT_EQ(edit.text(), QString("75"));
    edit.SetValue(2.5, false);
    EXPECT_EQ(edit.text(), QString("2,5"));
    edit.SetValue(std::nullopt);
    EXPECT_TRUE(edit.text().isEmpty());

    edit.setReadOnly(true);
    QTest::keyClicks(&edit, "9");
    EXPECT_TRUE(edit.text().isEmpty()) << "read-only";

    // A refused digit leaves the field and does not reach the event loop.
    TNumEdit limited;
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
    QRegion painted;

protected:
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
    QCoreApplication::processEvents();
    panel.painted = QRegion();
    panel.SetBorderColor(0x00FF00);
    QCoreApplication::processEvents();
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
    const QImage p = panel.grab().toImage();
    EXPECT_EQ(p.pixelColor(0, 10), QColor(0, 255, 0)) << "border";
    EXPECT_EQ(p.pixelColor(20, 3), QColor(0, 255, 0)) << "border inner edge";
    EXPECT_EQ(p.pixelColor(20, 4), QColor(255, 0, 0)) << "body";

    TpsGauge gauge;
    gauge.resize(102, 12);
    gauge.setTextVisible(false);
    gauge.SetForeColor(0xFF0000 /* blue */);
    gauge.SetBackColor(0xFFFFFF);
    gauge.setValue(50);
    EXPECT_EQ(gauge.Logic().PercentDone(), 50);
    const QImage g = gauge.grab().toImage();
    EXPECT_EQ(g.pixelColor(0, 5), QColor(Qt::black)) << "the frame";
    EXPECT_EQ(g.pixelColor(10, 5), QColor(0, 0, 255)) << "filled";
    EXPECT_EQ(g.pixelColor(90, 5), QColor(Qt::white)) << "unfilled";
    gauge.setOrientation(Qt::Vertical);
    EXPECT_EQ(gauge.Logic().Kind, TpsGaugeKind::pgkVerticalBar);
    gauge.SetKind(TpsGaugeKind::pgkPie);
    EXPECT_EQ(gauge.Logic().Kind, TpsGaugeKind::pgkPie);
}

}  // namespace
