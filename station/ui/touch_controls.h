// The least forms of the touch control kit the operator panels are built
// of: a coloured panel with a line of text, a numeric entry with a fixed
// number of decimals, a gauge and a coloured shape with text. Colours are
// Windows colour values (0x00BBGGRR), as the panels' logic and the stored
// settings give them.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <cstdint>
#include <optional>

namespace station::ui {

QColor BgrColor(std::uint32_t bgr);

class TPsPanel : public QLabel {
    Q_OBJECT
public:
    explicit TPsPanel(QWidget* parent = nullptr);
    void SetColors(std::uint32_t background, std::uint32_t font);
    std::uint32_t Background() const { return background_; }
    std::uint32_t FontColor() const { return font_; }

private:
    std::uint32_t background_ = 0, font_ = 0xFFFFFF;
};

class TPsShapeWithText : public TPsPanel {
    Q_OBJECT
public:
    using TPsPanel::TPsPanel;
};

class TpsGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit TpsGauge(QWidget* parent = nullptr);
    void SetForeColor(std::uint32_t bgr);
};

// A number with `decimals` digits after the point ("," typed is taken as
// the point); empty is no value.
class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);
    void SetDecimals(int decimals) { decimals_ = decimals; }
    int Decimals() const { return decimals_; }
    // Shows the value (trailing zeros dropped unless kept); nullopt empties.
    void SetValue(std::optional<double> value, bool keepTrailingZeros = true);
    // The typed value; false when the text is not a number.
    bool Value(std::optional<double>& value) const;
    void SetColors(std::uint32_t background, std::uint32_t font);

private:
    int decimals_ = 2;
    std::int64_t colors_ = -1;  // both colours last set; -1 none
};

}  // namespace station::ui
