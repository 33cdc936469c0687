// Where a basic form may lie: the rules that keep a window inside its
// allowed area after it is shown, and the centred place of a dialog. Pure
// rectangle arithmetic; the widget (ui/basic_form.h) reads its frame and the
// screen's work area and applies the answer.
//
// A rectangle is as the windows keep it: left and top inclusive, right and
// bottom one past the last pixel, so width = right - left.
#pragma once

namespace warehouse {

struct TFormRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const TFormRect&) const = default;
};

TFormRect RectOf(int left, int top, int width, int height);

// Fits the rectangle into the area, its size kept, these steps in order:
//   1. area.right < rect.right + 2   -> left = area.right - width - 3
//   2. area.bottom < rect.bottom + 2 -> top = area.bottom - height - 3
//   3. left < area.left              -> left = area.left + 1
//   4. top < area.top                -> top = area.top + 1
// A window larger than the area thus ends with its left and top edges
// inside. An empty area leaves the rectangle as it is.
TFormRect AdjustBoundsRect(const TFormRect& area, const TFormRect& rect);

// The rectangle of the form centred on the work area: left and top are
// (area size - form size) / 2, no less than 0, counted from 0 (not from
// the area's own corner), then fitted by AdjustBoundsRect.
TFormRect PlaceAtCenter(const TFormRect& workArea, const TFormRect& form);

}  // namespace warehouse
