// The large rounded touch button and the multi-column list of touch cells.
// What they decide (caption cuts and wrapping, the press animation, colours,
// pages and arrow cells) is in touch_layout; these widgets paint it and turn
// presses into clicks. Colours are Windows colour values (0x00BBGGRR).
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/image_list.h"
#include "platform/ui/touch_layout.h"

class QTimer;

namespace ui {

// The colours a button takes while disabled.
struct TButtonDisabled {
    std::uint32_t ForeColor = 0xFF000005;  // the system window colour
    std::uint32_t FontColor = 0x000000;
    std::uint32_t OutlineColor = 0x000000;
};

class TNRTouchButton : public QWidget {
    Q_OBJECT
public:
    explicit TNRTouchButton(QWidget* parent = nullptr);

    // Property writers repaint unless NoLookNeedRefresh is set.
    bool Animated = true;
    int AnimatePeriod = 500;  // kept for the owner; the steps are 20 ms
    bool NoLookNeedRefresh = false;
    bool WordWrap = false;
    TButtonDisabled Disabled;

    void SetCaption(const std::string& caption);
    std::string Caption() const { return caption_; }
    void SetBackColor(std::uint32_t c)
    {
        backColor_ = c;
        RequestRepaint();
    }
    void SetForeColor(std::uint32_t c)
    {
        foreColor_ = c;
        RequestRepaint();
    }
    std::uint32_t ForeColor() const { return foreColor_; }
    void SetFontColor(std::uint32_t c)
    {
        fontColor_ = c;
        RequestRepaint();
    }
    void SetOutlineColor(std::uint32_t c)
    {
        outlineColor_ = c;
        RequestRepaint();
    }
    // Below 1 is ignored.
    void SetOutlineWidth(int w);
    int OutlineWidth() const { return outlineWidth_; }
    void SetBorderSize(int s)
    {
        borderSize_ = s;
        RequestRepaint();
    }
    int BorderSize() const { return borderSize_; }
    void SetCornerRadius(int r)
    {
        cornerRadius_ = r;
        RequestRepaint();
    }
    void SetTitle(const std::string& t)
    {
        title_ = t;
        RequestRepaint();
    }
    void SetBottomText(const std::string& t)
    {
        bottomText_ = t;
        RequestRepaint();
    }
    void SetPicture(const QPixmap& p)
    {
        picture_ = p;
        RequestRepaint();
    }
    // The image list whose image ImageIndex draws on the face (instead of
    // the picture); -1 none. A list that is destroyed is dropped.
    void SetImages(TImageList* images)
    {
        images_ = images;
        RequestRepaint();
    }
    TImageList* Images() const { return images_.data(); }
    void SetImageIndex(int index)
    {
        imageIndex_ = index;
        RequestRepaint();
    }
    int ImageIndex() const { return imageIndex_; }
    // The brush style of the face (solid, hatched ...).
    void SetFillStyle(Qt::BrushStyle style)
    {
        fillStyle_ = style;
        RequestRepaint();
    }
    Qt::BrushStyle FillStyle() const { return fillStyle_; }
    int Tag = 0;
    // Stretched over the whole button instead of BackColor; null drops it.
    void SetBackgroundBitmap(const QPixmap* bitmap);
    // Lets the owner change face, outline and text colours before a paint.
    std::function<void(TNRTouchButton&, std::uint32_t& face, std::uint32_t& outline, std::uint32_t& font)> OnBeforeDraw;
    // The system's error beep by default; a press during the animation.
    std::function<void()> OnBusyBeep;

    const TButtonAnimation& Animation() const { return animation_; }
    // The colours the next paint uses.
    TButtonColours PaintColours() const;
    // The caption as painted: the lines and their tops.
    std::vector<std::string> CaptionLines() const;
    QRect FaceRect() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void RequestRepaint();
    void AnimationStep();

    std::string caption_, title_, bottomText_;
    std::uint32_t backColor_ = 0xFF00000F, foreColor_ = 0xFF00000F, fontColor_ = 0x000000;
    std::uint32_t outlineColor_ = kNoColourValue;
    int outlineWidth_ = 1, borderSize_ = 8, cornerRadius_ = 5;
    QPixmap picture_;
    QPointer<TImageList> images_;
    int imageIndex_ = -1;
    Qt::BrushStyle fillStyle_ = Qt::SolidPattern;
    std::optional<QPixmap> background_;
    TButtonAnimation animation_;
    QTimer* timer_ = nullptr;
    bool pressed_ = false;
};

class TNRMultiColList : public QWidget {
    Q_OBJECT
public:
    explicit TNRMultiColList(QWidget* parent = nullptr);

    // Assigning the items goes back to the first page.
    void SetItems(const std::vector<std::string>& items);
    const std::vector<std::string>& Items() const { return items_; }
    void SetCellSize(int width, int height);
    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    void SetCellSpacing(int spacing)
    {
        cellSpacing_ = spacing;
        Changed();
    }
    void SetCornerRadius(int r)
    {
        cornerRadius_ = r;
        Changed();
    }
    void SetColors(std::uint32_t color, std::uint32_t grid, std::uint32_t cell, std::uint32_t pressedCell,
                   std::uint32_t font);
    bool NoLookNeedRefresh = false;
    void BeginUpdate() { ++updates_; }
    void EndUpdate();

    int TopIndex() const { return topIndex_; }
    int PressedIndex() const { return pressedIndex_; }
    TMultiColLayout Layout() const;

    // A tap on an item cell.
    std::function<void(TNRMultiColList&, int itemIndex)> OnCellClick;
    // Asked before an arrow turns the page; false keeps it.
    std::function<bool(TNRMultiColList&)> OnCanScroll;
    // The owner's colour for an item cell (kNoColourValue: the cell brush).
    std::function<void(TNRMultiColList&, int itemIndex, std::uint32_t& cell, std::uint32_t& font)> OnBeforeDrawCell;

    // What a tap at the point does (the click handler's work).
    void TapAt(const QPoint& p);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void Changed();

    std::vector<std::string> items_;
    int cellWidth_ = 50, cellHeight_ = 32, cellSpacing_ = 4, cornerRadius_ = 8;
    std::uint32_t color_ = 0xFFFFFF, grid_ = 0x646464, cell_ = 0xFF0000, pressedCell_ = 0xFF0000, font_ = 0;
    int topIndex_ = 0, pressedIndex_ = -1, updates_ = 0;
};

}  // namespace ui
