/*
 * Resolves stored colours against the current application palette. ToQColor sends a colour through
 * GetColorFromPalette, which hands SystemColor to the general conversion as its lookup for system
 * colours. The palette is read on each call and nothing is cached, so a changed palette shows in
 * the next lookup.
 */
#include "warehouse/shell/ui/palette_colours.h"

#include <QApplication>
#include <QPalette>

namespace warehouse {

namespace {

struct Mapping {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

Mapping MappingOf(int index)
{
    using P = QPalette;
    switch (index) {
    case 0: case 10: case 11: case 15: return {P::Active, P::Button};
    case 1: case 16: return {P::Active, P::Dark};
    case 2: case 13: case 27: case 29: return {P::Active, P::Highlight};
    case 3: case 28: return {P::Inactive, P::Highlight};
    case 4: case 30: return {P::Active, P::Window};
    case 5: return {P::Active, P::Base};
    case 6: case 21: return {P::Active, P::Shadow};
    case 7: return {P::Active, P::WindowText};
    case 8: return {P::Active, P::Text};
    case 9: case 14: return {P::Active, P::HighlightedText};
    case 12: return {P::Active, P::Mid};
    case 17: return {P::Disabled, P::Text};
    case 18: return {P::Active, P::ButtonText};
    case 19: return {P::Inactive, P::HighlightedText};
    case 20: return {P::Active, P::Light};
    case 22: return {P::Active, P::Midlight};
    case 23: return {P::Active, P::ToolTipText};
    case 24: return {P::Active, P::ToolTipBase};
    case 26: return {P::Active, P::Link};
    // Index 25 and anything outside 0 to 30 end here, so every index yields a colour.
    default: return {P::Active, P::Window};
    }
}

}  // namespace

TColor SystemColor(int index)
{
    const Mapping m = MappingOf(index);
    const QColor c = QApplication::palette().color(m.group, m.role);
    return RgbToColor(c.red(), c.green(), c.blue());
}

// The two-argument call picks the overload that takes a lookup function, so this is not a
// recursion.
TColor GetColorFromPalette(TColor color) { return warehouse::GetColorFromPalette(color, SystemColor); }

QColor ToQColor(TColor color)
{
    // Converted first, because a system colour constant holds an index instead of colour channels.
    const TColor plain = GetColorFromPalette(color);
    return QColor(R(plain), G(plain), B(plain));
}

}  // namespace warehouse
