// Colour helpers of the warehouse windows. A colour is a 32-bit value as the
// windows store it: 0x00BBGGRR for a plain colour, or a system colour
// constant 0xFF0000nn whose low byte indexes the system colours.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace warehouse {

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clInfoLight = 0xE1FFFF;  // the hint window's light yellow
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);

// Each channel above 255 is cut to 255 (and one below 0 taken as 0, so it
// cannot spill into its neighbours); r + g * 256 + b * 65536.
TColor RgbToColor(int r, int g, int b);
// The low, second and third byte.
int R(TColor color);
int G(TColor color);
int B(TColor color);

// Per channel (channel1 + channel2) / (1 + weight), rounded to the nearest
// whole number with halves to the even neighbour, then RgbToColor. A weight
// of -1 or less (no sensible mix) gives 0 in every channel.
TColor Mix(TColor color1, TColor color2, double weight);
// Mix with black: weight 1 halves every channel.
TColor Darker(TColor color, double weight);

// The system colour index of a system colour constant that has a system
// brush (indexes 0 to 30 except 25), else nothing.
std::optional<int> SystemColorIndex(TColor color);
// A system colour constant with a brush becomes the system colour's value
// that systemColor gives for its index; any other value comes back as it
// is. The window layer passes its palette (ui/palette_colours.h).
TColor GetColorFromPalette(TColor color, const std::function<TColor(int index)>& systemColor);

}  // namespace warehouse
