/*
 * Two widgets paint themselves from stored fields and a handful of layout helpers that are called
 * afresh in each paint. The button's timer advances its animation, whose inset shrinks the face
 * rectangle, and the face, images and wrapped caption follow from that rectangle. In the list,
 * painting and hit testing both go through a layout built from the current size and cell size, so
 * a tap lands on the cell that was drawn there. Owner hooks may recolour a paint or hold back a
 * page turn. Setters mostly request a later paint, while press and enabled changes repaint at
 * once.
 */
#include "platform/ui/touch_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

#include "platform/ui/touch_controls.h"

namespace ui {

namespace {

// Windows colour values, system colours (0xFF0000nn) from the palette.
QColor Colour(std::uint32_t c)
{
    // A top byte of 0xFF marks a system colour, and the low byte picks the palette role. The
    // default backColor_ 0xFF00000F gives 0x0F, which has no case of its own and so becomes the
    // Button role. Other values go to BgrColor as plain blue-green-red.
    if ((c & 0xFF000000u) == 0xFF000000u) {
        const QPalette pal = QApplication::palette();
        switch (c & 0xFF) {
            case 0x05:
                return pal.color(QPalette::Base);
            case 0x06:
                return pal.color(QPalette::Shadow);
            case 0x08:
                return pal.color(QPalette::Text);
            default:
                return pal.color(QPalette::Button);
        }
    }
    return BgrColor(c);
}

TTextMeasure MeasureWith(const QFont& font)
{
    // The metrics are captured by value, so the returned function does not depend on the font
    // reference after this call. The view's size counts UTF-8 bytes, not characters.
    return [m = QFontMetrics(font)](std::string_view s) {
        return m.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    };
}

}  // namespace

// ---- TNRTouchButton ----

TNRTouchButton::TNRTouchButton(QWidget* parent) : QWidget(parent)
{
    // An owner may replace this, or assign an empty function to silence the beep, as
    // mousePressEvent tests it before calling.
    OnBusyBeep = [] { QApplication::beep(); };
}

void TNRTouchButton::RequestRepaint()
{
    // Later, from the event loop, as a posted invalidate would.
    if (!NoLookNeedRefresh) update();
}

void TNRTouchButton::SetCaption(const std::string& caption)
{
    caption_ = caption;
    RequestRepaint();
}

void TNRTouchButton::SetOutlineWidth(int w)
{
    if (w < 1) return;
    outlineWidth_ = w;
    RequestRepaint();
}

void TNRTouchButton::SetBackgroundBitmap(const QPixmap* bitmap)
{
    // The pixmap is copied, so the caller's may go away afterwards. This update does not ask
    // NoLookNeedRefresh.
    background_.reset();
    if (bitmap) background_ = *bitmap;
    update();
}

void TNRTouchButton::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // PaintColours depends on the enabled state, so the new look is painted at once, even with
    // NoLookNeedRefresh set.
    if (e->type() == QEvent::EnabledChange) repaint();
}

TButtonColours TNRTouchButton::PaintColours() const
{
    return ButtonColours(isEnabled(), {foreColor_, outlineColor_, fontColor_},
                         {Disabled.ForeColor, Disabled.OutlineColor, Disabled.FontColor});
}

QRect TNRTouchButton::FaceRect() const
{
    // A 100x60 button with border 8 has an 84x44 face at rest; an animation inset of 2 makes it
    // 80x40.
    const int inset = borderSize_ + animation_.Inset();
    return rect().adjusted(inset, inset, -inset, -inset);
}

std::vector<std::string> TNRTouchButton::CaptionLines() const
{
    if (caption_.empty()) return {};
    const TTextMeasure measure = MeasureWith(font());
    // The single line is cut to the width at rest, without the animation inset, so the cut stays
    // the same while the face shrinks. Wrapped lines below use the current face width instead.
    if (!WordWrap) {
        const std::string fit = FitCaption(caption_, width() - 2 * borderSize_, measure);
        return fit.empty() ? std::vector<std::string>{} : std::vector<std::string>{fit};
    }
    const QRect face = FaceRect();
    const int lineHeight = QFontMetrics(font()).height();
    const std::vector<std::string> lines = WrapText(caption_, face.width(), measure);
    // The line limit also uses the resting height: 60 high with border 8 and 16-pixel lines gives
    // (60 - 16 - 4) / 16 = 2 lines. The max keeps a zero line height from dividing by zero.
    return LimitLines(lines, (height() - 2 * borderSize_ - 4) / std::max(1, lineHeight), face.width(), measure);
}

void TNRTouchButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    // pressed_ is already set here, so a press during the animation beeps but its release can
    // still click.
    if (animation_.Running()) {
        if (OnBusyBeep) OnBusyBeep();
        return;
    }
    if (Animated && animation_.Press()) {
        // The timer is made on the first animated press and then reused; as a child of the button
        // it is destroyed with it.
        if (!timer_) {
            timer_ = new QTimer(this);
            timer_->setInterval(20);
            connect(timer_, &QTimer::timeout, this, [this] { AnimationStep(); });
        }
        timer_->start();
    }
}

void TNRTouchButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    // Letting go outside the button cancels the click, and so does being disabled between press
    // and release. pressed_ is cleared first, so a slot that runs here finds the press finished.
    if (rect().contains(e->position().toPoint()) && isEnabled()) emit clicked();
}

void TNRTouchButton::AnimationStep()
{
    if (animation_.Tick(isEnabled(), isVisible())) {
        RequestRepaint();
        return;
    }
    // Tick returned false, so the animation is over; the last repaint shows the face in its final
    // place.
    timer_->stop();
    RequestRepaint();
}

void TNRTouchButton::paintEvent(QPaintEvent*)
{
    TButtonColours c = PaintColours();
    // The hook gets references into the local copy, so its colours last for this paint only and
    // the stored ones stay as set.
    if (OnBeforeDraw && animation_.CallsBeforeDraw()) OnBeforeDraw(*this, c.face, c.outline, c.text);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (background_)
        p.drawPixmap(rect(), *background_);
    else
        p.fillRect(rect(), Colour(backColor_));
    const QRect face = FaceRect();
    QPen pen(Colour(c.outline));
    // The width setting counts only once the button has an outline colour of its own. The test
    // reads outlineColor_, not c.outline, so a colour from OnBeforeDraw does not bring the width
    // with it.
    pen.setWidth(outlineColor_ == kNoColourValue ? 1 : outlineWidth_);
    p.setPen(pen);
    p.setBrush(QBrush(Colour(c.face), fillStyle_));
    p.drawRoundedRect(face, cornerRadius_ / 2.0, cornerRadius_ / 2.0);

    p.setPen(Colour(c.text));
    const int textHeight = QFontMetrics(font()).height();
    // The title starts in the border strip above the face: with border 8 and no inset, face.top()
    // is 8 and the text begins at 0.
    if (!title_.empty())
        p.drawText(QRect(face.left(), face.top() - borderSize_, face.width(), textHeight), Qt::AlignHCenter,
                   QString::fromStdString(title_));
    if (!bottomText_.empty())
        p.drawText(QRect(face.left(), face.bottom(), face.width(), textHeight), Qt::AlignHCenter,
                   QString::fromStdString(bottomText_));
    auto centred = [&](const QPixmap& image) {
        if (!image.isNull()) p.drawPixmap(face.center() - QPoint(image.width() / 2, image.height() / 2), image);
    };
    switch (FaceImage(imageIndex_, images_ != nullptr, !picture_.isNull())) {
        case TFaceImage::ListImage:
            centred(images_->Image(imageIndex_));
            break;
        case TFaceImage::Picture:
            centred(picture_);
            break;
        case TFaceImage::None:
            break;
    }

    const std::vector<std::string> lines = CaptionLines();
    if (lines.empty()) return;
    if (!WordWrap) {
        p.drawText(face, Qt::AlignCenter | Qt::TextDontClip, QString::fromStdString(lines.front()));
        return;
    }
    const std::vector<int> tops =
        WrappedLineTops(face.top(), face.height(), textHeight, static_cast<int>(lines.size()), height());
    // The loop is bounded by tops and indexes lines, so WrappedLineTops must not return more
    // entries than there are lines.
    for (std::size_t i = 0; i < tops.size(); ++i)
        p.drawText(QRect(face.left(), tops[i], face.width(), textHeight), Qt::AlignHCenter | Qt::TextDontClip,
                   QString::fromStdString(lines[i]));
}

// ---- TNRMultiColList ----

TNRMultiColList::TNRMultiColList(QWidget* parent) : QWidget(parent) { resize(100, 100); }

void TNRMultiColList::Changed()
{
    if (updates_ == 0 && !NoLookNeedRefresh) update();
}

void TNRMultiColList::EndUpdate()
{
    // A call without a matching BeginUpdate is ignored. The outermost one paints whether or not
    // something changed, and regardless of NoLookNeedRefresh.
    if (updates_ > 0 && --updates_ == 0) update();
}

void TNRMultiColList::SetItems(const std::vector<std::string>& items)
{
    items_ = items;
    // The old top index may lie past the end of a shorter list.
    topIndex_ = 0;
    Changed();
}

void TNRMultiColList::SetCellSize(int width, int height)
{
    cellWidth_ = width;
    cellHeight_ = height;
    Changed();
}

void TNRMultiColList::SetColors(std::uint32_t color, std::uint32_t grid, std::uint32_t cell, std::uint32_t pressedCell,
                                std::uint32_t font)
{
    color_ = color;
    grid_ = grid;
    cell_ = cell;
    pressedCell_ = pressedCell;
    font_ = font;
    Changed();
}

TMultiColLayout TNRMultiColList::Layout() const { return {width(), height(), cellWidth_, cellHeight_}; }

void TNRMultiColList::TapAt(const QPoint& p)
{
    const TMultiColLayout layout = Layout();
    const int count = static_cast<int>(items_.size());
    const TMultiColLayout::Hit h = layout.AtPoint(p.x(), p.y(), topIndex_, count);
    if (h.index < 0) return;
    if (h.previous || h.next) {
        // Without a hook the page turns freely. Arrow cells end here and never reach OnCellClick.
        if (OnCanScroll && !OnCanScroll(*this)) return;
        topIndex_ = h.previous ? layout.PreviousPage(topIndex_, count) : layout.NextPage(topIndex_, count);
        Changed();
        return;
    }
    if (OnCellClick) OnCellClick(*this, h.index);
}

void TNRMultiColList::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    pressedIndex_ = Layout()
                        .AtPoint(e->position().toPoint().x(), e->position().toPoint().y(), topIndex_,
                                 static_cast<int>(items_.size()))
                        .index;
    repaint();
}

void TNRMultiColList::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    pressedIndex_ = -1;
    // The highlight is removed with an immediate repaint before the tap is handled, so it does not
    // linger while an owner's handler runs.
    repaint();
    if (rect().contains(e->position().toPoint())) TapAt(e->position().toPoint());
}

void TNRMultiColList::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second tap of a double tap is a tap too.
    if (e->button() == Qt::LeftButton) TapAt(e->position().toPoint());
}

void TNRMultiColList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Colour(color_));
    const TMultiColLayout layout = Layout();
    const int count = static_cast<int>(items_.size());
    const TTextMeasure measure = MeasureWith(font());
    const int textHeight = QFontMetrics(font()).height();
    for (int k = 0; k < layout.PerPage(); ++k) {
        // Position k runs row by row: with 3 columns of 50x32 cells, k = 4 is column 1, row 1, at
        // (50, 32).
        const QRect cell((k % layout.Columns()) * cellWidth_, (k / layout.Columns()) * cellHeight_, cellWidth_,
                         cellHeight_);
        if (!event->rect().intersects(cell)) continue;
        p.setPen(Colour(grid_));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        // An empty list still shows its grid.
        if (items_.empty()) continue;
        const TMultiColLayout::CellKind kind = layout.KindAt(k, topIndex_, count);
        if (kind == TMultiColLayout::CellKind::Empty) continue;
        const int index = layout.AtPosition(k, topIndex_, count).index;
        const bool pressed = pressedIndex_ != -1 && index == pressedIndex_;
        std::uint32_t brush = pressed ? pressedCell_ : cell_;
        const QColor pressedFace = Colour(pressedCell_);
        // Text on a pressed cell is black or white by the green part of the cell colour. The
        // default 0xFF0000 is blue with green 0, so the text is white.
        std::uint32_t text = pressed ? (pressedFace.green() >= 160 ? 0x000000 : 0xFFFFFF) : font_;
        // The hook sees neither arrow cells nor the pressed one. Text is passed by reference and
        // taken as left, while the cell colour replaces the brush only when the hook sets it.
        if (kind == TMultiColLayout::CellKind::Item && !pressed && OnBeforeDrawCell) {
            std::uint32_t cellColour = kNoColourValue;
            OnBeforeDrawCell(*this, index, cellColour, text);
            if (cellColour != kNoColourValue) brush = cellColour;
        }
        QRect face = cell.adjusted(cellSpacing_ + 1, cellSpacing_ + 1, -(cellSpacing_ + 1), -(cellSpacing_ + 1));
        p.setPen(Colour(brush));
        p.setBrush(Colour(brush));
        p.drawRoundedRect(face, cornerRadius_ / 2.0, cornerRadius_ / 2.0);
        if (kind != TMultiColLayout::CellKind::Item) {
            const QPoint c = face.center();
            const int r = cornerRadius_;
            QPainterPath tri;
            // With a corner radius of 8 the triangle is 16 wide and 8 high; it points up for the
            // previous page and down for the next.
            if (kind == TMultiColLayout::CellKind::Previous) {
                tri.moveTo(c.x() - r, c.y() + r / 2);
                tri.lineTo(c.x() + r, c.y() + r / 2);
                tri.lineTo(c.x(), c.y() - r / 2);
            } else {
                tri.moveTo(c.x() - r, c.y() - r / 2);
                tri.lineTo(c.x() + r, c.y() - r / 2);
                tri.lineTo(c.x(), c.y() + r / 2);
            }
            tri.closeSubpath();
            p.fillPath(tri, Colour(text));
            continue;
        }
        std::string item = items_[static_cast<std::size_t>(index)];
        const auto first = item.find_first_not_of(' '), last = item.find_last_not_of(' ');
        item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
        if (item.empty()) continue;
        face.adjust(cornerRadius_, 0, -cornerRadius_, 0);
        p.setPen(Colour(text));
        std::vector<std::string> lines{item};
        // An item exactly as wide as the face is wrapped too. For the default 32-high cell with
        // spacing 4 and 16-pixel text, (32 - 8 - 4) / 16 leaves one line.
        if (measure(item) >= face.width()) {
            lines = LimitLines(WrapText(item, face.width(), measure, true),
                               (cellHeight_ - 2 * cellSpacing_ - 4) / std::max(1, textHeight), face.width(), measure);
        }
        const std::vector<int> tops =
            WrappedLineTops(face.top(), face.height(), textHeight, static_cast<int>(lines.size()), height());
        for (std::size_t i = 0; i < tops.size(); ++i)
            p.drawText(QRect(face.left(), tops[i], face.width(), textHeight), Qt::AlignHCenter | Qt::TextDontClip,
                       QString::fromStdString(lines[i]));
    }
}

}  // namespace ui
