/*
 * Paints a tank and a valve as fixed-size widgets, each owning the logic object that holds its
 * state. When that state changes, the logic's callback sets the cursor and requests a repaint, and
 * paintEvent then reads everything afresh, so the widgets keep no copy that could go stale. A left
 * click travels the other way, into the logic.
 */
#include "devices/station/tanks/ui/pa_view_forms.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace devices {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The palette matters for WindowText alone; the other colours are fixed whatever the desktop
// theme.
QColor PAColour(TPAColour colour, const QPalette& palette)
{
    switch (colour) {
    case TPAColour::Grey:
        return QColor(128, 128, 128);
    case TPAColour::Silver:
        return QColor(192, 192, 192);
    case TPAColour::Red:
        return Qt::red;
    case TPAColour::Maroon:
        return QColor(128, 0, 0);
    case TPAColour::Black:
        return Qt::black;
    case TPAColour::White:
        return Qt::white;
    case TPAColour::Olive:
        return QColor(128, 128, 0);
    case TPAColour::WindowText:
        return palette.color(QPalette::WindowText);
    case TPAColour::Water:
        return QColor(0, 162, 232);
    case TPAColour::Yellow:
        return QColor(255, 242, 0);
    case TPAColour::AlarmRed:
        return QColor(237, 28, 36);
    case TPAColour::Orange:
        return QColor(255, 128, 0);
    case TPAColour::Green:
        return QColor(34, 177, 76);
    // None ends up here. The tank's paintEvent converts its liquid colour before asking whether
    // liquid is drawn, so None needs some valid result too.
    default:
        return QColor(192, 192, 192);
    }
}

// ---- tank ----

TPATankViewForm::TPATankViewForm(std::int32_t number, const std::string& name, QWidget* parent)
    : QWidget(parent), view_(number, name)
{
    setFixedSize(kWidth, kHeight);
    // The callback captures this widget, which is sound because view_ is its member and cannot
    // outlive it.
    view_.changed = [this] { Update(); };
}

void TPATankViewForm::Update()
{
    setCursor(view_.AwaitsAcknowledgement() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // update() only schedules a paint, so several state changes in a row can merge into one.
    update();
}

void TPATankViewForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        view_.Click();
}

void TPATankViewForm::paintEvent(QPaintEvent*)
{
    // QWidget paints into its own back buffer: no flicker.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TPATankLook look = view_.Look();
    const QColor outline = PAColour(look.outline, palette()), empty = PAColour(look.empty, palette());
    const QColor liquid = PAColour(look.liquid, palette());

    // The hatch box on top.
    p.setPen(outline);
    p.setBrush(empty);
    // The box spans 4 to 18 vertically, two pixels above the cylinder's top at 20.
    p.drawRect(QRect(kWidth / 2 - 15, 4, 30, kCylinderTop - 6));

    // The cylinder: rounded ends a fifth of the view wide.
    const QRectF body(2, kCylinderTop, kCylinderWidth - 1, kCylinderHeight);
    // The horizontal radius is 160 * 0.2 / 2 = 16 and the vertical one half the height, 40, so
    // each end is a half ellipse.
    const qreal radius = kWidth * 0.2 / 2;
    QPainterPath shape;
    shape.addRoundedRect(body, radius, kCylinderHeight / 2.0);
    // A fill of 0.3 gives lround(0.7 * 80) + 20 = 76; y grows downwards, so a fuller tank has a
    // smaller surface value.
    const int surface = static_cast<int>(std::lround((1.0 - view_.Fill()) * kCylinderHeight)) + kCylinderTop;
    const int bottom = kCylinderTop + kCylinderHeight;
    p.setPen(Qt::NoPen);
    // A surface at 98 or lower down is painted as empty, and one at 21 or higher up as full, which
    // avoids slivers and a surface line lying on the outline.
    if (!view_.DrawsLiquid() || surface >= bottom - 2) {
        p.fillPath(shape, empty);
    } else if (surface <= kCylinderTop + 1) {
        p.fillPath(shape, liquid);
    } else {
        p.fillPath(shape, empty);
        p.save();
        // The same rounded shape is filled again, clipped to the part below the surface, so the
        // liquid follows the curved ends. Without the restore, the clip would also cut the outline
        // and labels drawn later.
        p.setClipRect(QRectF(0, surface, kWidth, bottom - surface + 1));
        p.fillPath(shape, liquid);
        p.restore();
        p.setPen(outline);
        p.drawLine(QPointF(body.left() + 2, surface), QPointF(body.right() - 2, surface));
    }
    p.setPen(QPen(outline, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    const QFontMetrics fm(font());
    const int labelHeight = fm.height();
    if (const auto density = view_.DensityText()) {
        p.setPen(Qt::black);
        // Density starts at x = 96, just right of the hatch box, and temperature ends at 64, just
        // left of it, so the two share the top line without touching the box.
        p.drawText(QRect(kWidth / 2 + 16, 2, kWidth / 2 - 18, labelHeight), Qt::AlignRight, Q(*density));
    }
    if (const auto temperature = view_.TemperatureText()) {
        p.setPen(view_.TemperatureFault() ? QColor(128, 0, 0) : QColor(Qt::black));
        p.drawText(QRect(0, 2, kWidth / 2 - 16, labelHeight), Qt::AlignLeft, Q(*temperature));
    }
    // The font's height goes in, so both level labels stay inside the cylinder as they follow the
    // surface.
    const TPALabelTops tops = LevelLabelTops(view_.Fill(), kCylinderTop, kCylinderHeight, labelHeight);
    if (const auto level = view_.LevelText()) {
        p.setPen(Qt::black);
        p.drawText(QRect(0, tops.first, kCylinderWidth, labelHeight), Qt::AlignHCenter, Q(*level));
    }
    if (const auto second = view_.SecondLevelText()) {
        p.setPen(view_.SecondLevelFault() ? QColor(128, 0, 0) : QColor(128, 128, 128));
        p.drawText(QRect(0, tops.second, kCylinderWidth, labelHeight), Qt::AlignHCenter, Q(*second));
    }
    if (view_.NameVisible()) {
        p.setPen(PAColour(look.name, palette()));
        // The area below the cylinder is 145 - 100 - 2 = 43 pixels high because the name may carry
        // a second line with the state's text.
        p.drawText(QRect(0, bottom + 2, kWidth, kHeight - bottom - 2), Qt::AlignHCenter | Qt::AlignTop,
                   Q(view_.NameText()));
    }
}

// ---- valve ----

TPAValveViewForm::TPAValveViewForm(std::int32_t number, const std::string& name, QWidget* parent)
    : QWidget(parent), view_(number, name)
{
    setFixedSize(kWidth, kHeight);
    view_.changed = [this] { Update(); };
}

void TPAValveViewForm::Update()
{
    setCursor(view_.AwaitsAcknowledgement() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void TPAValveViewForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        view_.Click();
}

void TPAValveViewForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const TPAValveLook look = ValveLook(view_.State());
    const QColor outline = PAColour(look.outline, palette());
    const QColor left = PAColour(look.left, palette()), right = PAColour(look.right, palette());
    const int symbolHeight = 60, half = symbolHeight / 2;
    // The body's lower half, its left and right halves filled apart.
    const QRect body(4, half, kWidth - 8, symbolHeight - half);
    p.fillRect(QRect(body.left(), body.top(), body.width() / 2, body.height()), left);
    // The right half takes what the integer division leaves over, so an odd width would not open a
    // gap; now both are 54 wide.
    p.fillRect(QRect(body.left() + body.width() / 2, body.top(), body.width() - body.width() / 2, body.height()),
               right);
    p.setPen(QPen(outline, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(body);
    // The actuator box on top and its stem down to three quarters.
    const int boxWidth = kWidth * 40 / 100;
    // The box is 116 * 40 / 100 = 46 wide, starts at x = 35 and is 15 high.
    const QRect box((kWidth - boxWidth) / 2, 2, boxWidth, half / 2);
    // The actuator takes the left half's colour, so in state 6 it is yellow like the closed side.
    p.setBrush(left);
    p.drawRect(box);
    // The stem is drawn after the body because it runs into it, down to y = 45, the middle of the
    // body's 30 to 60.
    p.drawLine(kWidth / 2, box.bottom(), kWidth / 2, symbolHeight * 3 / 4);
    if (view_.NameVisible()) {
        p.setPen(PAColour(look.name, palette()));
        p.drawText(QRect(0, symbolHeight + 2, kWidth, kHeight - symbolHeight - 2), Qt::AlignHCenter | Qt::AlignTop,
                   Q(view_.NameText()));
    }
}

}  // namespace devices
