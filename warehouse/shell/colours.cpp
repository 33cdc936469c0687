#include "warehouse/shell/colours.h"

#include <algorithm>

#include "platform/rtl/rounding.h"

namespace warehouse {

namespace {

constexpr int kLastSystemColor = 30;      // the menu bar
constexpr int kSystemColorWithoutBrush = 25;  // an index the system leaves unused

int CutChannel(int value) { return std::clamp(value, 0, 255); }

int MixChannel(int a, int b, double weight)
{
    const long double divisor = 1.0L + weight;
    if (!(divisor > 0))
        return 0;
    const long double q = std::min<long double>((a + b) / divisor, 255.0L);
    return rtl::RoundToInt32(q, rtl::Rounding::HalfEven);
}

}  // namespace

TColor RgbToColor(int r, int g, int b) { return CutChannel(r) + CutChannel(g) * 256 + CutChannel(b) * 65536; }

int R(TColor color) { return static_cast<std::uint32_t>(color) & 0xFF; }
int G(TColor color) { return (static_cast<std::uint32_t>(color) >> 8) & 0xFF; }
int B(TColor color) { return (static_cast<std::uint32_t>(color) >> 16) & 0xFF; }

TColor Mix(TColor color1, TColor color2, double weight)
{
    return RgbToColor(MixChannel(R(color1), R(color2), weight), MixChannel(G(color1), G(color2), weight),
                      MixChannel(B(color1), B(color2), weight));
}

TColor Darker(TColor color, double weight) { return Mix(color, clBlack, weight); }

std::optional<int> SystemColorIndex(TColor color)
{
    const auto value = static_cast<std::uint32_t>(color);
    if ((value & 0xFF000000u) != 0xFF000000u)
        return std::nullopt;
    const auto index = static_cast<int>(value & 0x00FFFFFFu);
    if (index > kLastSystemColor || index == kSystemColorWithoutBrush)
        return std::nullopt;
    return index;
}

TColor GetColorFromPalette(TColor color, const std::function<TColor(int index)>& systemColor)
{
    const std::optional<int> index = SystemColorIndex(color);
    return index && systemColor ? systemColor(*index) : color;
}

}  // namespace warehouse
