// Text widths from the real fonts, for layouts run on the main thread (the
// fonts of a QApplication are not for other threads). Line heights stay
// the layout's own, as the painter places lines by them.
#pragma once

#include <QFont>
#include <map>
#include <mutex>

#include "data/report/text_metrics.h"

namespace report::qt {

class TQtTextMetrics : public ITextMetrics {
public:
    double TextWidth(const TFontSpec& font, std::string_view text) override;
    double LineHeight(const TFontSpec& font) override { return estimated_.LineHeight(font); }

private:
    TEstimatedMetrics estimated_;
};

}  // namespace report::qt
