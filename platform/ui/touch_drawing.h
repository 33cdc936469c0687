// The drawing decisions of the small touch display controls, without a
// window: where a panel's or an entry's border goes, where the lines of a
// caption sit, which figure a shape draws and where its text goes, and
// everything the progress gauge decides (its limits, the percentage, what
// its text says, how far each kind of drawing is filled).
// The widgets in touch_controls paint exactly what these give, so the tests
// check the geometry here rather than pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace ui {

NR_DECLARE_EXCEPTION(EInvalidOperation, rtl::Exception);

struct TRectI {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TRectI&) const = default;
};
struct TPointI {
    int x = 0, y = 0;
    bool operator==(const TPointI&) const = default;
};

// The outline of a drawn border of the given pen width: h = width div 2,
// from (h, h) to (width - h, height - h), the far corner one further for an
// even pen (the pen is centred on the line).
TRectI BorderOutline(int width, int height, int borderWidth);

// The ring a border occupies: the client rectangle less the rectangle inset
// by the border width, as four bands (top, bottom, left, right); none for
// width 0. A change of the border colour repaints only these.
std::vector<TRectI> BorderRing(int width, int height, int borderWidth);

// The caption split at its line breaks (CR LF, LF or CR); blank lines count.
std::vector<std::string> CaptionLines(const std::string& caption);
// The top of each of n lines of the given height, the block centred between
// top and bottom.
std::vector<int> CaptionLineTops(int top, int bottom, int lines, int lineHeight);

// ---- the shape with a text ----
// The class library's shape kinds. The square ones (square, round square,
// circle) take the shorter side and sit centred in the control.
enum class TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

struct TShapeOutline {
    enum class Figure { Rectangle, RoundRect, Ellipse };
    Figure figure = Figure::Rectangle;
    // Right and bottom exclusive, as BorderOutline's.
    TRectI bounds;
    // The corner ellipse of a rounded figure (its width and height, not a
    // radius); 0 for the others.
    int corner = 0;
    bool operator==(const TShapeOutline&) const = default;
};

// What a shape of the given kind draws in a control of width by height with
// a pen of penWidth: the pen is centred on the outline, so the figure is
// inset by half the pen; a pen of 0 draws as a pen of 1.
TShapeOutline ShapeOutline(TShapeType shape, int width, int height, int penWidth);

// The top left of a text of the given size centred in the control; a text
// larger than the control starts before its edge.
TPointI CentredTextOrigin(int width, int height, int textWidth, int textHeight);

// ---- the progress gauge ----
enum class TpsGaugeKind { pgkText, pgkHorizontalBar, pgkVerticalBar, pgkPie, pgkNeedle };
enum class TpsGaugeTextType { pgtPercent, pgtValue, pgtRemainValue, pgtText };

class TGaugeLogic {
public:
    TpsGaugeKind Kind = TpsGaugeKind::pgkHorizontalBar;
    TpsGaugeTextType TextType = TpsGaugeTextType::pgtPercent;
    bool ShowText = true;
    std::string Text;

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Progress() const { return progress_; }
    // Whole percent of the way from MinValue to MaxValue; 0 for an empty range.
    int PercentDone() const;

    // Each answers whether the gauge must be repainted. A lower limit above
    // the upper one (or the reverse) raises "Значение должно быть между %d и
    // %d", except while the gauge is being loaded.
    bool SetMinValue(int value, bool loading = false);
    bool SetMaxValue(int value, bool loading = false);
    // Kept within the limits; repainted only when the whole percent changed.
    bool SetProgress(int value);

    // What the text shows: "30%", "30", "70" or Text.
    std::string DisplayText() const;

    // The filled part of the bars inside a paint rectangle of w by h pixels:
    // the width from the left, the height from the bottom; 0 = none.
    static int HorizontalFill(int w, int percent);
    static int VerticalFill(int h, int percent);
    // Where the pie's filled sector starts on its ellipse (w2 by h2), and the
    // needle's tip for a control of the given width whose dial stands on
    // the line y = bottom.
    static TPointI PieStart(int w2, int h2, int percent);
    static TPointI NeedleTip(int width, int bottom, int percent);

private:
    int min_ = 0, max_ = 100, progress_ = 0;
};

}  // namespace ui
