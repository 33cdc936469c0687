/*
 * Moves a window's rectangle into an area without resizing it; centring computes a place first and
 * then passes it through the same fitting.
 */
#include "warehouse/shell/form_bounds.h"

#include <algorithm>

namespace warehouse {

TFormRect RectOf(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

TFormRect AdjustBoundsRect(const TFormRect& area, const TFormRect& rect)
{
    if (area.Empty())
        return rect;
    const int width = rect.Width();
    const int height = rect.Height();
    int left = rect.left;
    int top = rect.top;
    // Example: area 0 to 800, left 700, width 200. As 800 < 902, left becomes 597 and the right
    // edge 797.
    if (area.right < left + width + 2)
        left = area.right - width - 3;
    if (area.bottom < top + height + 2)
        top = area.bottom - height - 3;
    // Must follow the right-edge step: width 900 in that area gives left -103, corrected here to
    // 1.
    if (left < area.left)
        left = area.left + 1;
    if (top < area.top)
        top = area.top + 1;
    return RectOf(left, top, width, height);
}

TFormRect PlaceAtCenter(const TFormRect& workArea, const TFormRect& form)
{
    const int left = std::max(0, (workArea.Width() - form.Width()) / 2);
    const int top = std::max(0, (workArea.Height() - form.Height()) / 2);
    return AdjustBoundsRect(workArea, RectOf(left, top, form.Width(), form.Height()));
}

}  // namespace warehouse
