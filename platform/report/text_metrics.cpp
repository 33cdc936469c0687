// Estimated metrics and the word wrap shared by every layout.
#include "platform/report/text_metrics.h"

#include "platform/rtl/text.h"

namespace report {

// Each character gets the same estimated advance, 0.55 of the font size or 0.6 in bold. Five
// characters at 10 pt bold come to 30 points, converted to layout units.
double TEstimatedMetrics::TextWidth(const TFontSpec& font, std::string_view text)
{
    const double advance = font.sizePt * kUnitsPerPoint * (font.bold ? 0.6 : 0.55);
    return advance * static_cast<double>(rtl::text::Length(text));
}

// The line spacing is 1.2 times the font size: a 10 pt font gives 12 points in layout units.
double TEstimatedMetrics::LineHeight(const TFontSpec& font) { return font.sizePt * kUnitsPerPoint * 1.2; }

namespace {

// Appends the word, cut into pieces that fit when it is too wide alone.
void PlaceWord(ITextMetrics& m, const TFontSpec& font, const std::string& word, double width,
               std::vector<std::string>& lines)
{
    // The caller must have added a line already. This reference may dangle once emplace_back below
    // grows the vector, so the later steps go through lines.back().
    std::string& cur = lines.back();
    const std::string joined = cur.empty() ? word : cur + " " + word;
    if (m.TextWidth(font, joined) <= width) {
        cur = joined;
        return;
    }
    // A line that is still empty is reused, so a long first word leaves no blank line above it.
    if (!cur.empty()) lines.emplace_back();
    if (m.TextWidth(font, word) <= width) {
        lines.back() = word;
        return;
    }
    const std::size_t n = rtl::text::Length(word);
    std::string piece;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string ch = rtl::text::Mid(word, i, 1);
        // A piece takes at least one character even if that alone is too wide, otherwise the
        // cutting would make no progress. With room for four characters, "abcdefghij" becomes
        // "abcd", "efgh" and "ij".
        if (!piece.empty() && m.TextWidth(font, piece + ch) > width) {
            lines.back() = piece;
            lines.emplace_back();
            piece.clear();
        }
        piece += ch;
    }
    // The remainder stays the current line, so the next word can still join it.
    lines.back() = piece;
}

}  // namespace

std::vector<std::string> WrapText(ITextMetrics& m, const TFontSpec& font, std::string_view text, double width,
                                  bool wrap)
{
    std::vector<std::string> lines;
    for (const std::string& para : rtl::text::Split(text, '\n')) {
        std::string p = para;
        // Text with CR LF line ends is split at the LF, which leaves the CR here.
        if (!p.empty() && p.back() == '\r') p.pop_back();
        // Added before any word is placed: PlaceWord needs a current line, and an empty paragraph
        // keeps its blank line.
        lines.emplace_back();
        // A width of zero or less means no wrapping. A paragraph that fits is kept as it is, with
        // its repeated spaces.
        if (!wrap || width <= 0 || m.TextWidth(font, p) <= width) {
            lines.back() = p;
            continue;
        }
        for (const std::string& word : rtl::text::Split(p, ' ')) {
            // Repeated spaces split into empty words; skipping them reduces each run to one space
            // in a wrapped paragraph.
            if (word.empty()) continue;
            PlaceWord(m, font, word, width, lines);
        }
    }
    return lines;
}

}  // namespace report
