// Estimated metrics and the word wrap shared by every layout.
#include "data/report/text_metrics.h"

#include <mutex>
#include <utility>

#include "platform/rtl/text.h"

namespace report {

namespace {

// Guards the pointer that Shared() hands out by reference; hold it for every read or assignment of
// that pointer.
std::mutex sharedMutex;
std::shared_ptr<ITextMetrics>& Shared()
{
    static std::shared_ptr<ITextMetrics> shared = std::make_shared<TEstimatedMetrics>();
    return shared;
}

}  // namespace

// Returns a copy taken under the lock, so a caller in the middle of a layout keeps its measure
// alive even if another one is installed meanwhile.
std::shared_ptr<ITextMetrics> SharedTextMetrics()
{
    const std::lock_guard lock(sharedMutex);
    return Shared();
}

void SetSharedTextMetrics(std::shared_ptr<ITextMetrics> metrics)
{
    const std::lock_guard lock(sharedMutex);
    Shared() = metrics ? std::move(metrics) : std::make_shared<TEstimatedMetrics>();
}

double TEstimatedMetrics::TextWidth(const TFontSpec& font, std::string_view text)
{
    // A regular 10 pt font gives 5.5 points per character, so four characters take 22 points, then
    // scaled by kUnitsPerPoint.
    const double advance = font.sizePt * kUnitsPerPoint * (font.bold ? 0.6 : 0.55);
    return advance * static_cast<double>(rtl::text::Length(text));
}

double TEstimatedMetrics::LineHeight(const TFontSpec& font) { return font.sizePt * kUnitsPerPoint * 1.2; }

namespace {

// Lines being built, with the width of the last one kept as it grows, so
// that wrapping costs one measurement per word and per character of a cut
// word, whatever the line's length.
struct TLines {
    // Measure and font are references, so both must outlive this object.
    ITextMetrics& m;
    const TFontSpec& font;
    double width;
    std::vector<std::string> lines;
    double lastWidth = 0;

    void NewLine()
    {
        lines.emplace_back();
        lastWidth = 0;
    }

    // Needs a line started by NewLine, since it works on lines.back(). A word goes on the current
    // line if the sum fits exactly or with room: at width 100, 60 + 10 for the space + 30 stays,
    // 31 moves on.
    void PlaceWord(const std::string& word)
    {
        const double wordWidth = m.TextWidth(font, word);
        std::string& cur = lines.back();
        const double joined = cur.empty() ? wordWidth : lastWidth + m.TextWidth(font, " ") + wordWidth;
        if (joined <= width) {
            if (!cur.empty()) cur += ' ';
            cur += word;
            lastWidth = joined;
            return;
        }
        // NewLine may reallocate the vector and leave cur dangling, so the code below goes through
        // lines.back() instead.
        if (!cur.empty()) NewLine();
        if (wordWidth <= width) {
            lines.back() = word;
            lastWidth = wordWidth;
            return;
        }
        // Too wide alone: cut character by character.
        for (std::size_t i = 0; i < word.size();) {
            // The lead byte gives the length of a UTF-8 character, so a cut never falls inside
            // one. If the text ends early, substr clips the piece and the loop ends.
            std::size_t len = 1;
            const unsigned char lead = static_cast<unsigned char>(word[i]);
            if (lead >= 0xF0) len = 4;
            else if (lead >= 0xE0) len = 3;
            else if (lead >= 0xC0) len = 2;
            const std::string_view ch = std::string_view(word).substr(i, len);
            const double w = m.TextWidth(font, ch);
            // The check for an empty line lets a character wider than the cell stand alone instead
            // of leaving a blank line before it.
            if (!lines.back().empty() && lastWidth + w > width) NewLine();
            lines.back() += ch;
            lastWidth += w;
            i += len;
        }
    }
};

}  // namespace

std::vector<std::string> WrapText(ITextMetrics& m, const TFontSpec& font, std::string_view text, double width,
                                  bool wrap)
{
    TLines out{m, font, width, {}};
    for (const std::string& para : rtl::text::Split(text, '\n')) {
        std::string p = para;
        if (!p.empty() && p.back() == '\r') p.pop_back();
        out.NewLine();
        if (!wrap || width <= 0 || m.TextWidth(font, p) <= width) {
            out.lines.back() = p;
            continue;
        }
        // Empty pieces come from repeated spaces and are skipped, so a wrapped paragraph collapses
        // them, while one that fits keeps them.
        for (const std::string& word : rtl::text::Split(p, ' ')) {
            if (!word.empty()) out.PlaceWord(word);
        }
    }
    return out.lines;
}

}  // namespace report
