// Colours on the widgets: a stored colour (0x00BBGGRR or a system colour
// constant) as a QColor, the system colours taken from the application's
// palette.
//
// The system colours with a brush map to these palette colours (active
// group unless said):
//   0 scroll bar, 10 active border, 11 inactive border, 15 button face: Button
//   1 desktop: Dark              2 active caption, 27 its gradient: Highlight
//   3 inactive caption, 28 its gradient: Highlight (inactive group)
//   4 menu, 30 menu bar: Window  5 window: Base        6 window frame: Shadow
//   7 menu text: WindowText      8 window text: Text   9 caption text: HighlightedText
//   12 application work space: Mid                     13 highlight: Highlight
//   14 highlight text: HighlightedText                 16 button shadow: Dark
//   17 grey text: Text (disabled group)                18 button text: ButtonText
//   19 inactive caption text: HighlightedText (inactive group)
//   20 button highlight: Light   21 3D dark shadow: Shadow   22 3D light: Midlight
//   23 info text: ToolTipText    24 info background: ToolTipBase
//   26 hot light: Link           29 menu highlight: Highlight
#pragma once

#include <QColor>

#include "warehouse/shell/colours.h"

namespace warehouse {

// The system colour of an index, as a plain colour.
TColor SystemColor(int index);
// GetColorFromPalette over the application's palette.
TColor GetColorFromPalette(TColor color);
// A plain colour, or a system colour through the palette.
QColor ToQColor(TColor color);

}  // namespace warehouse
