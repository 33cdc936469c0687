// Text widths from the real fonts. The painter draws with ReportFont and
// the layouts measure with it, so a line broken to fit its cell fits it when
// painted. Qt renders and measures fonts in any thread once the application
// object exists, so layouts made off the main thread may use it too. Line
// heights stay the layout's own, as the painter places lines by them.
#pragma once

#include <QFont>

#include "data/report/text_metrics.h"

namespace report::qt {

// The font a text item is painted in, at 0.01 mm per pixel.
QFont ReportFont(const TFontSpec& spec);

class TQtTextMetrics : public ITextMetrics {
public:
    double TextWidth(const TFontSpec& font, std::string_view text) override;
    double LineHeight(const TFontSpec& font) override { return estimated_.LineHeight(font); }

private:
    TEstimatedMetrics estimated_;
};

// Makes the real fonts' measure the shared one (SharedTextMetrics); a
// start-up call of the window programs, after their application object.
void InstallQtTextMetrics();

}  // namespace report::qt
