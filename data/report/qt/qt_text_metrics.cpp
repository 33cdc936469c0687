// Font-measured text widths.
#include "data/report/qt/qt_text_metrics.h"

#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace report::qt {

QFont ReportFont(const TFontSpec& spec)
{
    QFont f(QString::fromStdString(spec.family));
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(spec.sizePt * kUnitsPerPoint * 10))));
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

double TQtTextMetrics::TextWidth(const TFontSpec& spec, std::string_view text)
{
    // A layout measures every word in a handful of fonts: the metrics of
    // the last one are kept per thread.
    thread_local std::optional<TFontSpec> lastSpec;
    thread_local std::optional<QFontMetricsF> lastMetrics;
    if (!lastSpec || !(*lastSpec == spec)) {
        lastMetrics.emplace(ReportFont(spec));
        lastSpec = spec;
    }
    return lastMetrics->horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size()))) / 10.0;
}

void InstallQtTextMetrics() { SetSharedTextMetrics(std::make_shared<TQtTextMetrics>()); }

}  // namespace report::qt
