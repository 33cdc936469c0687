// Font-measured text widths.
#include "data/report/qt/qt_text_metrics.h"

#include <QFontMetricsF>
#include <QString>
#include <cmath>

namespace report::qt {

double TQtTextMetrics::TextWidth(const TFontSpec& spec, std::string_view text)
{
    // Measured at 0.01 mm per pixel, as the painter draws.
    QFont f(QString::fromStdString(spec.family));
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(spec.sizePt * kUnitsPerPoint * 10))));
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    const QFontMetricsF m(f);
    return m.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size()))) / 10.0;
}

}  // namespace report::qt
