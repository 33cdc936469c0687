// The small display and entry controls of the touch windows: a panel that
// draws its own border and multi-line caption, a shape with a centred text
// (the pump number badge), a progress gauge and the numeric touch edit.
// Colours are Windows colour values (0x00BBGGRR), as the windows' logic and
// the stored settings give them; kNoColour leaves a colour to the default.
//
// What these controls decide lives in num_edit_logic and touch_drawing; the
// widgets only paint it and pass keys on.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <cstdint>
#include <optional>

#include "platform/ui/num_edit_logic.h"
#include "platform/ui/touch_drawing.h"

namespace ui {

inline constexpr std::uint32_t kNoColour = 0x1FFFFFFF;
QColor BgrColor(std::uint32_t bgr);

class TPsPanel : public QLabel {
    Q_OBJECT
public:
    explicit TPsPanel(QWidget* parent = nullptr);
    void SetColors(std::uint32_t background, std::uint32_t font);
    std::uint32_t Background() const { return background_; }
    std::uint32_t FontColor() const { return font_; }

    // Width 0: no border. The border colour starts as the font colour.
    void SetBorderWidth(int width);
    void SetBorderColor(std::uint32_t bgr);
    void SetBorder(int width, std::uint32_t bgr);
    int BorderWidth() const { return borderWidth_; }
    std::uint32_t BorderColor() const { return borderColour_; }
    // Left and right inset of the caption lines.
    void SetMargin(int margin);
    int Margin() const { return margin_; }
    // Stretched over the panel under the border and caption; null drops it.
    void SetBackgroundBitmap(const QPixmap* bitmap);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The ring between the outline and the area inside the border.
    void InvalidateRing(int width);

    std::uint32_t background_ = 0, font_ = 0xFFFFFF;
    std::uint32_t borderColour_;
    int borderWidth_ = 0, margin_ = 0;
    std::optional<QPixmap> backgroundBitmap_;
};

// A figure of the class library's shape kinds, filled with the brush and
// outlined with the pen, with a text centred over it. Outside the figure the
// parent shows through. Defaults as the class library's: a rectangle, a
// black pen of 1 and a white brush.
class TPsShapeWithText : public QWidget {
    Q_OBJECT
public:
    explicit TPsShapeWithText(QWidget* parent = nullptr);

    void SetShape(TShapeType shape);
    TShapeType Shape() const { return shape_; }
    // Width 0 still draws one pixel.
    void SetPen(std::uint32_t bgr, int width);
    std::uint32_t PenColor() const { return penColour_; }
    int PenWidth() const { return penWidth_; }
    void SetBrushColor(std::uint32_t bgr);
    std::uint32_t BrushColor() const { return brushColour_; }
    void SetFontColor(std::uint32_t bgr);
    std::uint32_t FontColor() const { return fontColour_; }
    // Repaints only when the text differs.
    void SetText(const QString& text);
    const QString& Text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TShapeType shape_ = TShapeType::stRectangle;
    std::uint32_t penColour_ = 0, brushColour_ = 0xFFFFFF, fontColour_ = 0;
    int penWidth_ = 1;
    QString text_;
};

// A gauge on the progress bar's range and value: the bar's orientation picks
// the horizontal or the vertical bar unless a kind is set.
class TpsGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit TpsGauge(QWidget* parent = nullptr);
    void SetForeColor(std::uint32_t bgr);
    std::uint32_t ForeColor() const { return fore_; }
    void SetBackColor(std::uint32_t bgr);
    std::uint32_t BackColor() const { return back_; }
    void SetKind(TpsGaugeKind kind);
    void SetTextType(TpsGaugeTextType type);
    void SetText(const std::string& text);
    // The logic as the bar's range and value leave it.
    const TGaugeLogic& Logic() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    mutable TGaugeLogic logic_;
    std::optional<TpsGaugeKind> kind_;
    std::uint32_t fore_ = 0, back_ = 0xFFFFFF;
};

// The numeric touch edit: no caret and no selection; the number is built
// key by key. Texts set by the owner (or pasted) are taken as they stand.
class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);
    void SetDecimals(int decimals) { logic_.FractionDigits = decimals; }
    int Decimals() const { return logic_.FractionDigits; }
    // Shows the value (trailing zeros dropped unless kept); nullopt empties.
    void SetValue(std::optional<double> value, bool keepTrailingZeros = true);
    // The typed value; false when the text is not a number.
    bool Value(std::optional<double>& value) const;
    void SetColors(std::uint32_t background, std::uint32_t font);

    TNumEditLogic& Logic() { return logic_; }
    void SetDecimalSeparator(char separator) { logic_.SetSeparator(separator); }
    void SetBorderWidth(int width);
    void SetBorderColors(std::uint32_t normal, std::uint32_t focused);
    // Background while focused; kNoColour keeps the normal one.
    void SetActiveColor(std::uint32_t bgr);
    void SetMargin(int margin);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ShowLogicText();

    TNumEditLogic logic_;
    std::int64_t colors_ = -1;  // both colours last set; -1 none
    std::uint32_t background_ = 0xFFFFFF, font_ = 0;
    std::uint32_t borderColour_ = 0, activeBorderColour_ = 0, activeColour_ = kNoColour;
    int borderWidth_ = 1, margin_ = 0;
};

}  // namespace ui
