/*
 * Four widgets paint themselves while helpers from outside the widget classes work out outlines,
 * line positions, gauge fill and number editing. Their setters store a value and ask for a
 * repaint, often only when it differs from the old one. The gauge copies its QProgressBar state
 * into its logic object before painting. The number edit works the other way round as well: the
 * logic adopts the field's text, handles the key or value, and its text is then written back to
 * the field.
 */
#include "platform/ui/touch_controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace ui {

// The lowest byte is red: 0xFF0000 gives red 0, green 0, blue 255. The top byte is ignored.
QColor BgrColor(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

namespace {

QString Style(const char* cls, std::uint32_t background, std::uint32_t font)
{
    // name() yields the #rrggbb form that style sheets read, so the byte order is already turned
    // round here.
    return QString("%1 { background: %2; color: %3; }").arg(cls, BgrColor(background).name(), BgrColor(font).name());
}

// The outline of a border as a Qt rectangle for a pen of that width; Qt's
// right and bottom are inclusive where the outline's are not.
QRect OutlineRect(const QWidget& w, int borderWidth)
{
    // An exclusive right edge of 100 becomes the inclusive 99.
    const TRectI r = BorderOutline(w.width(), w.height(), borderWidth);
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

void DrawBorder(QPainter& p, const QWidget& w, int borderWidth, std::uint32_t colour)
{
    // Qt draws a pen of width 0 as a one-pixel line, so no border has to mean no drawing at all.
    // The miter join below keeps the corners square, where the default join would cut them off.
    if (borderWidth <= 0) return;
    QPen pen(BgrColor(colour));
    pen.setWidth(borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(OutlineRect(w, borderWidth));
}

}  // namespace

// ---- TPsPanel ----

TPsPanel::TPsPanel(QWidget* parent) : QLabel(parent), borderColour_(font_)
{
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
}

void TPsPanel::SetColors(std::uint32_t background, std::uint32_t font)
{
    // The empty style sheet test lets the first call through even when the colours equal the
    // initial ones.
    if (background == background_ && font == font_ && !styleSheet().isEmpty()) return;
    background_ = background;
    font_ = font;
    setStyleSheet(Style("QLabel", background, font));
}

void TPsPanel::InvalidateRing(int width)
{
    // Only the border's own strips are invalidated, so a border change leaves the rest of the
    // panel out of the update region.
    QRegion ring;
    for (const TRectI& r : BorderRing(this->width(), height(), width))
        ring += QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    if (!ring.isEmpty()) update(ring);
}

void TPsPanel::SetBorderWidth(int width)
{
    // A shrinking border must invalidate its old ring while the old width is still known: going
    // from 10 to 4 uncovers 6 pixels that the new ring does not reach. A growing border's new ring
    // covers the old one.
    if (width < borderWidth_) InvalidateRing(borderWidth_);
    borderWidth_ = width;
    InvalidateRing(width);
}

void TPsPanel::SetBorderColor(std::uint32_t bgr)
{
    borderColour_ = bgr;
    InvalidateRing(borderWidth_);
}

void TPsPanel::SetBorder(int width, std::uint32_t bgr)
{
    // The colour is stored before the width, whose invalidation then covers both changes.
    borderColour_ = bgr;
    SetBorderWidth(width);
}

void TPsPanel::SetMargin(int margin)
{
    margin_ = margin;
    update();
}

void TPsPanel::SetBackgroundBitmap(const QPixmap* bitmap)
{
    // Clearing a bitmap that is not there costs no repaint. A given one is copied, so the caller
    // need not keep it.
    if (!bitmap && !backgroundBitmap_) return;
    backgroundBitmap_.reset();
    if (bitmap) backgroundBitmap_ = *bitmap;
    update();
}

void TPsPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (backgroundBitmap_) p.drawPixmap(rect(), *backgroundBitmap_);
    if (borderWidth_ > 0) {
        if (!backgroundBitmap_) {
            const int w = borderWidth_;
            // The fill reaches half-way under the border, which is drawn over it afterwards: a
            // width of 5 leaves out 2 pixels on each side.
            p.fillRect(rect().adjusted(w / 2, w / 2, -(w / 2), -(w / 2)), BgrColor(background_));
        }
        DrawBorder(p, *this, borderWidth_, borderColour_);
    } else if (!backgroundBitmap_) {
        p.fillRect(rect(), BgrColor(background_));
    }
    // A pixmap takes the place of the text. Its device independent size is used so that a
    // high-density image is aligned by the size it is shown at.
    if (!pixmap().isNull()) {
        p.drawPixmap(
            QStyle::alignedRect(layoutDirection(), alignment(), pixmap().deviceIndependentSize().toSize(), rect()),
            pixmap());
        return;
    }
    p.setPen(BgrColor(font_));
    p.setFont(font());
    const int lineHeight = fontMetrics().height();
    const std::vector<std::string> lines = CaptionLines(text().toStdString());
    const std::vector<int> tops = CaptionLineTops(0, height(), static_cast<int>(lines.size()), lineHeight);
    // Only the horizontal part of the label's alignment counts; vertically the text is centred in
    // its own line, and CaptionLineTops places the lines. It must return a top for each line, as
    // the loop indexes both.
    const int flags = (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextExpandTabs;
    for (std::size_t i = 0; i < lines.size(); ++i)
        p.drawText(QRect(margin_, tops[i], width() - 2 * margin_, lineHeight), flags,
                   QString::fromStdString(lines[i]).trimmed());
}

// ---- TPsShapeWithText ----

TPsShapeWithText::TPsShapeWithText(QWidget* parent) : QWidget(parent) { resize(65, 65); }

void TPsShapeWithText::SetShape(TShapeType shape)
{
    if (shape == shape_) return;
    shape_ = shape;
    update();
}

void TPsShapeWithText::SetPen(std::uint32_t bgr, int width)
{
    if (bgr == penColour_ && width == penWidth_) return;
    penColour_ = bgr;
    penWidth_ = std::max(width, 0);
    update();
}

void TPsShapeWithText::SetBrushColor(std::uint32_t bgr)
{
    if (bgr == brushColour_) return;
    brushColour_ = bgr;
    update();
}

void TPsShapeWithText::SetFontColor(std::uint32_t bgr)
{
    if (bgr == fontColour_) return;
    fontColour_ = bgr;
    update();
}

void TPsShapeWithText::SetText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    update();
}

void TPsShapeWithText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The pen width goes into the outline, so the figure's rectangle depends on it as well as on
    // the widget's size.
    const TShapeOutline o = ShapeOutline(shape_, width(), height(), penWidth_);
    // A stroked Qt figure reaches one pixel past its rectangle's far edges;
    // the outline's far edges are exclusive.
    const QRect r(o.bounds.left, o.bounds.top, o.bounds.right - o.bounds.left - 1, o.bounds.bottom - o.bounds.top - 1);
    QPen pen(BgrColor(penColour_));
    pen.setWidth(penWidth_);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(BgrColor(brushColour_));
    // A widget too small for its pen can leave a negative size; the figure is then skipped but the
    // text is still drawn.
    if (r.width() >= 0 && r.height() >= 0) {
        switch (o.figure) {
            case TShapeOutline::Figure::Rectangle:
                p.drawRect(r);
                break;
            case TShapeOutline::Figure::RoundRect:
                p.drawRoundedRect(r, o.corner / 2.0, o.corner / 2.0, Qt::AbsoluteSize);
                break;
            case TShapeOutline::Figure::Ellipse:
                p.drawEllipse(r);
                break;
        }
    }
    if (text_.isEmpty()) return;
    p.setFont(font());
    p.setPen(BgrColor(fontColour_));
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(text_), th = fm.height();
    const TPointI at = CentredTextOrigin(width(), height(), tw, th);
    p.drawText(QRect(at.x, at.y, tw, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text_);
}

// ---- TpsGauge ----

TpsGauge::TpsGauge(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(true);
    setRange(0, 100);
    // A new QProgressBar has a value below its minimum, meaning no progress yet; this starts it at
    // a real 0.
    setValue(0);
}

void TpsGauge::SetForeColor(std::uint32_t bgr)
{
    fore_ = bgr;
    // Kept for the look of a style that paints the bar itself.
    setStyleSheet(QString("QProgressBar::chunk { background: %1; }").arg(BgrColor(bgr).name()));
    repaint();
}

void TpsGauge::SetBackColor(std::uint32_t bgr)
{
    if (bgr == back_) return;
    back_ = bgr;
    repaint();
}

void TpsGauge::SetKind(TpsGaugeKind kind)
{
    // Once a kind is set it takes precedence over the bar's orientation in Logic().
    kind_ = kind;
    repaint();
}

void TpsGauge::SetTextType(TpsGaugeTextType type)
{
    logic_.TextType = type;
    repaint();
}

void TpsGauge::SetText(const std::string& text)
{
    logic_.Text = text;
    repaint();
}

// The logic is refreshed from the progress bar on each call, so range and value have one owner.
// The returned reference points into the widget and its contents change with the next call.
const TGaugeLogic& TpsGauge::Logic() const
{
    // The bar keeps minimum <= maximum itself: the order of the two setters
    // only has to avoid crossing the old limits.
    if (minimum() > logic_.MaxValue()) {
        // Going from 0..100 to 200..300, the new minimum 200 is above the old maximum 100, so the
        // maximum must move first. Going back to 0..100, the minimum moves first.
        logic_.SetMaxValue(maximum());
        logic_.SetMinValue(minimum());
    } else {
        logic_.SetMinValue(minimum());
        logic_.SetMaxValue(maximum());
    }
    // A bar that was reset has a value below its minimum and counts as being at the minimum.
    logic_.SetProgress(value() < minimum() ? minimum() : value());
    logic_.Kind = kind_                           ? *kind_
                  : orientation() == Qt::Vertical ? TpsGaugeKind::pgkVerticalBar
                                                  : TpsGaugeKind::pgkHorizontalBar;
    logic_.ShowText = isTextVisible();
    return logic_;
}

void TpsGauge::paintEvent(QPaintEvent*)
{
    const TGaugeLogic& g = Logic();
    // The gauge is composed off screen and copied in one go. The black fill remains visible as the
    // one-pixel frame around area.
    QImage work(size(), QImage::Format_RGB32);
    work.fill(Qt::black);
    const QRect area = rect().adjusted(1, 1, -1, -1);  // the single frame
    const int w = area.width(), h = area.height(), pct = g.PercentDone();
    {
        // The inner block ends this painter before the finished image is drawn on the widget.
        QPainter p(&work);
        p.setPen(Qt::NoPen);
        const QColor fore = BgrColor(fore_), back = BgrColor(back_);
        switch (g.Kind) {
            case TpsGaugeKind::pgkText:
                p.fillRect(area, back);
                break;
            case TpsGaugeKind::pgkHorizontalBar: {
                p.fillRect(area, back);
                const int fill = TGaugeLogic::HorizontalFill(w, pct);
                if (fill >= 1) p.fillRect(QRect(area.left(), area.top(), std::min(fill, w), h), fore);
                break;
            }
            case TpsGaugeKind::pgkVerticalBar: {
                p.fillRect(area, back);
                const int fill = std::min(TGaugeLogic::VerticalFill(h, pct), h);
                // The bar grows upwards from an inclusive bottom edge: with area.bottom() 50 and
                // fill 20 it covers rows 31 to 50, hence the + 1.
                if (fill >= 1) p.fillRect(QRect(area.left(), area.bottom() + 1 - fill, w, fill), fore);
                break;
            }
            case TpsGaugeKind::pgkPie: {
                p.fillRect(area, palette().window());
                p.setPen(fore);
                p.setBrush(back);
                p.drawEllipse(area);
                if (pct > 0) {
                    p.setBrush(fore);
                    // Qt counts angles in sixteenths of a degree, anticlockwise from three
                    // o'clock. The pie starts at twelve and the negative span runs clockwise: 25
                    // percent gives -1440, a quarter turn.
                    p.drawPie(area, 90 * 16, -pct * 360 * 16 / 100);
                }
                break;
            }
            case TpsGaugeKind::pgkNeedle: {
                p.fillRect(area, palette().window());
                p.setPen(fore);
                p.setBrush(back);
                // The ellipse is nearly twice as high as the area, so its upper half fills the
                // area as the dial: a height of 40 gives an ellipse 79 high.
                p.drawChord(QRect(area.left(), area.top(), w, 2 * h - 1), 0, 180 * 16);
                p.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
                if (pct > 0) {
                    const TPointI tip = TGaugeLogic::NeedleTip(width(), area.bottom(), pct);
                    p.drawLine(width() / 2, area.bottom() - 1, tip.x, tip.y);
                }
                break;
            }
        }
        if (g.ShowText) {
            // Drawn by inverting what is under it, so it reads on both parts.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(Qt::white);
            p.setFont(font());
            // The clip keeps a long text from inverting the frame.
            p.setClipRect(area);
            p.drawText(area, Qt::AlignCenter, QString::fromStdString(g.DisplayText()));
        }
    }
    QPainter(this).drawImage(0, 0, work);
}

// ---- TNumEdit ----

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight);
    logic_.OnBeep = [] { QApplication::beep(); };
}

void TNumEdit::ShowLogicText()
{
    const QString t = QString::fromStdString(logic_.Text());
    if (t == text()) return;
    setText(t);
    // setText does not emit textEdited, so it is emitted here for listeners that follow the user's
    // typing. Unchanged text returns earlier and stays silent.
    emit textEdited(t);
}

void TNumEdit::keyPressEvent(QKeyEvent* e)
{
    logic_.ReadOnly = isReadOnly();
    // The field's text can change without the logic, for instance through setText, so the logic
    // takes it over before handling a key.
    logic_.Adopt(text().toStdString());
    const bool shift = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    try {
        if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) {
            // With a modifier held, or in a read-only field, Backspace and Delete do nothing, yet
            // the event is accepted and does not reach QLineEdit.
            if (!shift && !isReadOnly()) {
                logic_.KeyDown(
                    e->key() == Qt::Key_Backspace ? TNumEditLogic::Key::Backspace : TNumEditLogic::Key::Delete, false);
                ShowLogicText();
            }
            e->accept();
            return;
        }
        const QString typed = e->text();
        if (typed.size() == 1 && typed[0].unicode() >= 0x20 && typed[0].unicode() < 0x7F &&
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Printable keys are the edit's or nobody's: no letters in a number.
            if (!isReadOnly() && logic_.KeyPress(static_cast<char>(typed[0].unicode()))) ShowLogicText();
            e->accept();
            return;
        }
    } catch (const std::exception&) {
        // A validator refused the digit: the field stays as it was. An event
        // handler is no place to let the exception go on.
        if (logic_.OnBeep) logic_.OnBeep();
        e->accept();
        return;
    }
    // Keys that type no printable ASCII character, such as the arrows, and Ctrl or Alt
    // combinations keep QLineEdit's behaviour.
    QLineEdit::keyPressEvent(e);
}

void TNumEdit::SetValue(std::optional<double> value, bool keepTrailingZeros)
{
    logic_.Adopt(text().toStdString());
    if (!value) {
        logic_.Clear();
    } else {
        logic_.TruncateTrailingZeros = !keepTrailingZeros;
        logic_.SetValue(*value);
    }
    const QString t = QString::fromStdString(logic_.Text());
    // No textEdited here, as the value comes from the program. Setting equal text is avoided
    // because setText would move the cursor.
    if (t != text()) setText(t);
}

bool TNumEdit::Value(std::optional<double>& value) const
{
    QString t = text().trimmed();
    // Both separators are read: "1,5" gives 1.5. An empty field succeeds with no value, while a
    // lone "-" returns false and leaves the caller's value untouched.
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
    // Both colours are compared as one number, with the background in the upper 32 bits and the
    // font colour in the lower.
    if (both == colors_) return;
    colors_ = both;
    background_ = background;
    font_ = font;
    setStyleSheet(Style("QLineEdit", background, font));
    update();
}

void TNumEdit::SetBorderWidth(int width)
{
    borderWidth_ = width;
    update();
}

void TNumEdit::SetBorderColors(std::uint32_t normal, std::uint32_t focused)
{
    borderColour_ = normal;
    activeBorderColour_ = focused;
    update();
}

void TNumEdit::SetActiveColor(std::uint32_t bgr)
{
    if (bgr == activeColour_) return;
    activeColour_ = bgr;
    // The active colour shows only with focus; otherwise the next focusInEvent paints it.
    if (hasFocus()) update();
}

void TNumEdit::SetMargin(int margin)
{
    margin_ = margin;
    update();
}

void TNumEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    update();
}

void TNumEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    update();
}

void TNumEdit::paintEvent(QPaintEvent*)
{
    // QLineEdit's own painting is not called, so what appears is the body, text and border drawn
    // here.
    QPainter p(this);
    const bool focused = hasFocus();
    const int bw = borderWidth_;
    const std::uint32_t body = focused && activeColour_ != kNoColour ? activeColour_ : background_;
    p.fillRect(rect().adjusted(bw, bw, -bw, -bw), BgrColor(body));
    p.setPen(BgrColor(font_));
    p.setFont(font());
    // With border 2 and margin 4, a field 100 wide leaves 88 for the text.
    const QRect textArea = rect().adjusted(bw + margin_, bw, -(bw + margin_), -bw);
    p.drawText(textArea, (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextDontClip, text());
    // The border comes last because the text is not clipped and may run over it.
    DrawBorder(p, *this, bw, focused ? activeBorderColour_ : borderColour_);
}

}  // namespace ui
