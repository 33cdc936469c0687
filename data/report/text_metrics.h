// How wide a text is and how tall its lines are, for the layout engine's
// word wrapping and stretching and for the painter's clipping. The engine is
// Qt-free, so it measures through this interface: the default estimates from
// the font size (what tests and programs without fonts use); a window
// program installs the real font's measure at start-up, so a line the
// layout broke to fit its cell is painted as wide as it was measured.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/report/report_model.h"

namespace report {

class ITextMetrics {
public:
    virtual ~ITextMetrics() = default;
    // In 0.1 mm.
    virtual double TextWidth(const TFontSpec& font, std::string_view text) = 0;
    virtual double LineHeight(const TFontSpec& font) = 0;
};

// Every character 0.55 of the size wide (0.6 when bold); lines 1.2 of it.
class TEstimatedMetrics : public ITextMetrics {
public:
    double TextWidth(const TFontSpec& font, std::string_view text) override;
    double LineHeight(const TFontSpec& font) override;
};

// The measure layouts are made by and pages painted by: the estimate until
// a program installs its own (nullptr puts the estimate back). Safe from
// any thread; the measure installed must be too.
std::shared_ptr<ITextMetrics> SharedTextMetrics();
void SetSharedTextMetrics(std::shared_ptr<ITextMetrics> metrics);

// Breaks text into lines no wider than width: at line feeds always, and,
// with wrap, between words (inside a word that alone is too wide).
std::vector<std::string> WrapText(ITextMetrics& metrics, const TFontSpec& font, std::string_view text, double width,
                                  bool wrap);

}  // namespace report
