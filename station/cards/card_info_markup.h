// The small markup language card terminals write their card information
// in: b, i, u, br, font (face, size, color) and body (text, bgcolor) tags
// around plain text. Parsing gives text runs with resolved attributes that
// the card information window inserts into its rich-text box; the widget
// only paints them.
//
// Rules a reader must know:
//  1. Text between tags goes in unchanged: line breaks, tabs, no entities.
//  2. Tag names match exactly and in lower case; any other tag is ignored.
//  3. The first error ends the parse: the runs before it stay, the error
//     text is kept to be shown once.
//  4. A closing tag removes the innermost open element of its name (nothing
//     when none is open); a self-closing tag has only its immediate effect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace station {

class EMarkupError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

struct TMarkupColor {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const TMarkupColor&) const = default;
};

// Attributes not set here come from the box's default font.
struct TMarkupAttrs {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<std::string> face;
    std::optional<std::int32_t> size;
    std::optional<TMarkupColor> color;
    bool operator==(const TMarkupAttrs&) const = default;
};

struct TMarkupRun {
    std::string text;
    TMarkupAttrs attrs;
};

struct TMarkupDocument {
    std::vector<TMarkupRun> runs;
    std::optional<TMarkupColor> background;   // the whole box, from body bgcolor
    std::optional<TMarkupColor> defaultText;  // the box's default text colour, from body text
    std::string error;                        // "" when the whole text was read
};

// A colour value of the markup: a name of the table or "#RRGGBB".
TMarkupColor ParseMarkupColor(const std::string& value);

TMarkupDocument ParseCardInfoMarkup(const std::string& text);

}  // namespace station
