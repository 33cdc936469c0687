// Geometry of the touch display controls (see touch_drawing.h).
#include "platform/ui/touch_drawing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace ui {

// Right and bottom are exclusive, so the line runs on the pixel before them. In a width of 100 a
// pen of 3 gives 1 to 99 and a pen of 4 gives 2 to 99.
TRectI BorderOutline(int width, int height, int borderWidth)
{
    const int h = borderWidth / 2;
    const int even = borderWidth % 2 == 0 ? 1 : 0;
    return {h, h, width - h + even, height - h + even};
}

std::vector<TRectI> BorderRing(int width, int height, int borderWidth)
{
    if (borderWidth <= 0 || width <= 0 || height <= 0) return {};
    // Capping at half of each side, rounded up, keeps a thick border inside the control: 50 in a
    // control of 100 by 40 becomes 20, so the top and bottom bands meet and the side bands between
    // them are empty.
    const int b = std::min({borderWidth, (width + 1) / 2, (height + 1) / 2});
    return {{0, 0, width, b}, {0, height - b, width, height}, {0, b, b, height - b}, {width - b, b, width, height - b}};
}

std::vector<std::string> CaptionLines(const std::string& caption)
{
    // Starting with one line gives an empty caption one blank line; a break at the end likewise
    // leaves a blank last line.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < caption.size() && caption[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

std::vector<int> CaptionLineTops(int top, int bottom, int lines, int lineHeight)
{
    std::vector<int> tops;
    // Delphi's div truncates toward zero; a block taller than the space
    // starts above it.
    int y = (top + bottom - lines * lineHeight) / 2;
    for (int i = 0; i < lines; ++i, y += lineHeight) tops.push_back(y);
    return tops;
}

TShapeOutline ShapeOutline(TShapeType shape, int width, int height, int penWidth)
{
    int x = penWidth / 2, y = x;
    // The 1 is there because right and bottom are exclusive: 40 by 30 with a pen of 3 gives the
    // bounds 1, 1, 39, 29.
    int w = width - penWidth + 1, h = height - penWidth + 1;
    // A pen of 0 still draws one pixel wide: the figure is that of a pen of 1.
    if (penWidth == 0) {
        --w;
        --h;
    }
    // A control narrower than its pen has nothing to draw.
    w = std::max(w, 0);
    h = std::max(h, 0);
    const int s = std::min(w, h);
    const bool square =
        shape == TShapeType::stSquare || shape == TShapeType::stRoundSquare || shape == TShapeType::stCircle;
    if (square) {
        // A circle in 40 by 30 with a pen of 1 has s = 30 and spans 5 to 35 across. An odd pixel
        // left over goes to the right or bottom.
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = h = s;
    }
    TShapeOutline o;
    o.bounds = {x, y, x + w, y + h};
    switch (shape) {
        case TShapeType::stRectangle:
        case TShapeType::stSquare:
            o.figure = TShapeOutline::Figure::Rectangle;
            break;
        case TShapeType::stRoundRect:
        case TShapeType::stRoundSquare:
            o.figure = TShapeOutline::Figure::RoundRect;
            o.corner = s / 4;
            break;
        case TShapeType::stEllipse:
        case TShapeType::stCircle:
            o.figure = TShapeOutline::Figure::Ellipse;
            break;
    }
    return o;
}

TPointI CentredTextOrigin(int width, int height, int textWidth, int textHeight)
{
    return {(width - textWidth) / 2, (height - textHeight) / 2};
}

int TGaugeLogic::PercentDone() const
{
    if (max_ == min_) return 0;
    // The span of two ints can exceed an int, so this is done in 64 bits. Multiplying before the
    // truncating division keeps the fraction: 199 of 200 gives 99, not 100.
    const long long span = static_cast<long long>(max_) - min_;
    return static_cast<int>((static_cast<long long>(progress_) - min_) * 100 / span);
}

bool TGaugeLogic::SetMinValue(int value, bool loading)
{
    if (value == min_) return false;
    // The check comes before any change, so a throw leaves the gauge as it was. A value equal to
    // the upper limit passes and makes an empty range.
    if (value > max_ && !loading)
        throw EInvalidOperation(rtl::Format("Значение должно быть между %d и %d", {-INT_MAX, max_ - 1}));
    min_ = value;
    if (progress_ < value) progress_ = value;
    return true;
}

bool TGaugeLogic::SetMaxValue(int value, bool loading)
{
    if (value == max_) return false;
    if (value < min_ && !loading)
        throw EInvalidOperation(rtl::Format("Значение должно быть между %d и %d", {min_ + 1, INT_MAX}));
    max_ = value;
    // The progress follows a lowered limit: 80 becomes 50 when the maximum drops to 50.
    if (progress_ > value) progress_ = value;
    return true;
}

bool TGaugeLogic::SetProgress(int value)
{
    // After a load that left the limits crossed, the lower one wins.
    const int v = std::max(std::min(value, max_), min_);
    if (v == progress_) return false;
    // The old percentage must be read before the assignment. From 0 to 1000, a step from 500 to
    // 505 is stored but answers false, as both are 50%.
    const int before = PercentDone();
    progress_ = v;
    return PercentDone() != before;
}

std::string TGaugeLogic::DisplayText() const
{
    switch (TextType) {
        case TpsGaugeTextType::pgtPercent:
            return rtl::Format("%d%%", {PercentDone()});
        case TpsGaugeTextType::pgtValue:
            return rtl::Format("%d", {progress_});
        case TpsGaugeTextType::pgtRemainValue:
            return rtl::Format("%d", {static_cast<int>(static_cast<long long>(max_) - progress_)});
        case TpsGaugeTextType::pgtText:
            return Text;
    }
    return {};
}

int TGaugeLogic::HorizontalFill(int w, int percent)
{
    const int wide = w + 1;
    return std::min(static_cast<int>(std::trunc(wide * percent * 0.01)), wide);
}

int TGaugeLogic::VerticalFill(int h, int percent)
{
    const int high = h + 1;
    // Unlike the horizontal bar, a full one stops at h: for 100 pixels, 100% gives 100 here and
    // 101 there.
    return std::min(static_cast<int>(std::trunc(high * percent * 0.01)), high - 1);
}

TPointI TGaugeLogic::PieStart(int w2, int h2, int percent)
{
    // The half turns the start to the top, and the angle then runs clockwise: in 100 by 100, 0%
    // gives (50, 0) and 25% gives (100, 50).
    const double a = std::numbers::pi * (percent / 50.0 + 0.5);
    return {rtl::RoundToInt32(((w2 / 2) * (1 - std::cos(a))), rtl::Rounding::HalfEven),
            rtl::RoundToInt32(((h2 / 2) * (1 - std::sin(a))), rtl::Rounding::HalfEven)};
}

TPointI TGaugeLogic::NeedleTip(int width, int bottom, int percent)
{
    // The needle sweeps a half circle from left to right: with width 100 and bottom 50, 0% is (0,
    // 49), 50% is (50, 0) and 100% is (100, 49).
    const double a = std::numbers::pi * percent / 100.0;
    return {rtl::RoundToInt32(((width / 2) * (1 - std::cos(a))), rtl::Rounding::HalfEven),
            rtl::RoundToInt32(((bottom - 1) * (1 - std::sin(a))), rtl::Rounding::HalfEven)};
}

}  // namespace ui
