#include "station/ui/touch_controls.h"

#include <cmath>

namespace station::ui {

QColor BgrColor(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

namespace {
QString Style(const char* cls, std::uint32_t background, std::uint32_t font)
{
    return QString("%1 { background: %2; color: %3; }")
        .arg(cls, BgrColor(background).name(), BgrColor(font).name());
}
}  // namespace

TPsPanel::TPsPanel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
}

void TPsPanel::SetColors(std::uint32_t background, std::uint32_t font)
{
    if (background == background_ && font == font_ && !styleSheet().isEmpty()) return;
    background_ = background;
    font_ = font;
    setStyleSheet(Style("QLabel", background, font));
}

TpsGauge::TpsGauge(QWidget* parent) : QProgressBar(parent) { setTextVisible(false); }

void TpsGauge::SetForeColor(std::uint32_t bgr)
{
    setStyleSheet(QString("QProgressBar::chunk { background: %1; }").arg(BgrColor(bgr).name()));
}

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent) { setAlignment(Qt::AlignRight); }

void TNumEdit::SetValue(std::optional<double> value, bool keepTrailingZeros)
{
    if (!value) {
        if (!text().isEmpty()) setText({});
        return;
    }
    QString t = QString::number(*value, 'f', decimals_);
    if (!keepTrailingZeros && t.contains('.')) {
        while (t.endsWith('0')) t.chop(1);
        if (t.endsWith('.')) t.chop(1);
    }
    if (t != text()) setText(t);
}

bool TNumEdit::Value(std::optional<double>& value) const
{
    QString t = text().trimmed();
    t.replace(',', '.');
    if (t.isEmpty()) {
        value.reset();
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

void TNumEdit::SetColors(std::uint32_t background, std::uint32_t font)
{
    // A style sheet restyles the widget: only a change is worth it.
    const std::int64_t both = (std::int64_t(background) << 32) | font;
    if (both == colors_) return;
    colors_ = both;
    setStyleSheet(Style("QLineEdit", background, font));
}

}  // namespace station::ui
