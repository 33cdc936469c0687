// What the main window lends the card terminals: the colour of their
// messages by style.
#include <gtest/gtest.h>

#include <cstdint>

#include "data/ui/wait_stack.h"
#include "station/forecourt/start/main_window_joins.h"

namespace {

TEST(MainWindowJoins, CardTerminalMessageColourByItsStyle)
{
    struct ColourCase {
        std::int32_t style;
        std::uint32_t colour;
    };
    const ColourCase cases[] = {
        {1, station::kButtonFace},  // information
        {2, 0x0000FFFFu},           // warning: yellow
        {0, 0x000000FFu},           // anything else: red
        {3, 0x000000FFu},
        {7, 0x000000FFu},
        // Only the low three bits are the style.
        {0x09, station::kButtonFace},
        {0x12, 0x0000FFFFu},
        {-1, 0x000000FFu},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(forecourt::CardHostMessageColour(c.style), c.colour);
    }
}

}  // namespace
