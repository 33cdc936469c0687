// The message dialog window (see message_dialog.h): measuring, the pure
// layout, and the widget built from it.
#include "platform/ui/message_dialog.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

constexpr int kIconSize = 32;
constexpr int kFirstButtonResult = 100;
constexpr int kCancelResult = 99;
// Its top byte is 0x1F, so IsSystemColor does not catch it and callers test for it separately.
constexpr std::int32_t kNoColor = 0x1FFFFFFF;

// The cast keeps the comparison unsigned, since a system colour such as 0xFF00000F is stored as a
// negative number.
bool IsSystemColor(std::int32_t color) { return (static_cast<std::uint32_t>(color) & 0xFF000000u) == 0xFF000000u; }

QColor FromTColor(std::int32_t color)
{
    // Red is in the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    const auto c = static_cast<std::uint32_t>(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QFont MakeFont(const MessageFont& f)
{
    QFont font(QString::fromStdString(f.name), f.pointSize);
    // The style is a set of bits, so 5 means bold and underlined.
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    return font;
}

QStyle::StandardPixmap IconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning: return QStyle::SP_MessageBoxWarning;
    case MessageKind::Error: return QStyle::SP_MessageBoxCritical;
    case MessageKind::Information: return QStyle::SP_MessageBoxInformation;
    // Confirmation ends here. None would too, but the form asks for no icon in that case.
    default: return QStyle::SP_MessageBoxQuestion;
    }
}

// The screen of the active window, else the first screen.
QRect ReferenceRect()
{
    if (QWidget* active = QApplication::activeWindow())
        if (QScreen* screen = active->screen())
            return screen->geometry();
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() ? QRect(0, 0, 1024, 768) : screens.first()->geometry();
}

// The text's lines as they fit the width: broken at blanks where the line
// has one, else where the width ends. Line ends of the text stay.
QString BreakLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (QString paragraph : text.split(QLatin1Char('\n'))) {
        // Text with CR LF line ends leaves a CR on each piece after the split.
        paragraph.remove(QLatin1Char('\r'));
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // A word is cut only when no word boundary fits the width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's start and length are read and before the
            // next createLine, which continues where this line ended.
            line.setLineWidth(width);
            // The blank a line was broken at is not shown at its end.
            const QString part = paragraph.mid(line.textStart(), line.textLength());
            qsizetype end = part.size();
            while (end > 0 && part.at(end - 1) == QLatin1Char(' '))
                --end;
            lines << part.left(end);
        }
        layout.endLayout();
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, so two large int factors do not overflow before the
    // division.
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    // Integer division cuts toward zero, so half the divisor is added to the magnitude and the
    // sign put back last: 7 * 3 / 2 gives (21 + 1) / 2 = 11, and -7 * 3 / 2 gives -11.
    const long long magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

MessageLayout LayoutMessageDialog(const MessageLayoutInput& in)
{
    MessageLayout l;
    const int cx = in.avgCharWidth;
    const int cy = in.charHeight;
    // Sizes are in dialog units, quarters of the average character width and eighths of its
    // height. With cx 7 and cy 16 the margins are 14 and 16, and a button is 88 (87.5 rounded) by
    // 28 before captions are looked at.
    l.horzMargin = MulDiv(8, cx, 4);
    l.vertMargin = MulDiv(8, cy, 8);
    l.horzSpacing = MulDiv(10, cx, 4);
    l.vertSpacing = MulDiv(10, cy, 8);
    l.buttonWidth = MulDiv(50, cx, 4);
    l.buttonHeight = MulDiv(14, cy, 8);
    l.buttonSpacing = MulDiv(4, cx, 4);
    // The widest caption sets the width of every button: one of 100 pixels makes them all 108.
    for (int w : in.captionWidths)
        l.buttonWidth = std::max(l.buttonWidth, w + 8);

    int blockWidth = in.textSize.width();
    int blockHeight = in.textSize.height();
    if (in.hasIcon) {
        blockWidth += l.horzSpacing + kIconSize;
        blockHeight = std::max(blockHeight, kIconSize);
    }
    const int count = static_cast<int>(in.captionWidths.size());
    // Three buttons of 88 with gaps of 7 take 3 * 88 + 2 * 7 = 278; the max keeps an empty row
    // from counting a gap of -1.
    const int rowWidth = count * l.buttonWidth + std::max(count - 1, 0) * l.buttonSpacing;
    l.clientSize = QSize(std::max(blockWidth, rowWidth) + 2 * l.horzMargin,
                         blockHeight + l.buttonHeight + l.vertSpacing + 2 * l.vertMargin);

    // Centred on the reference screen, then pulled inside the work area:
    // right, left, bottom, top, in this order, 2 pixels inside.
    const int w = l.clientSize.width();
    const int h = l.clientSize.height();
    int left = in.reference.left() + (in.reference.width() - w) / 2;
    int top = in.reference.top() + (in.reference.height() - h) / 2;
    // Computed from the width because QRect::right() is one less than left plus width.
    const int workRight = in.workArea.left() + in.workArea.width();
    const int workBottom = in.workArea.top() + in.workArea.height();
    if (left + w > workRight)
        left = workRight - w - 2;
    // Checked after the right edge, so it wins when the dialog is too wide: 1100 pixels in a work
    // area from 0 to 1024 give -78 first, then 2, and the left side stays in view.
    if (left < in.workArea.left())
        left = in.workArea.left() + 2;
    if (top + h > workBottom)
        top = workBottom - h - 2;
    if (top < in.workArea.top())
        top = in.workArea.top() + 2;
    l.formPos = QPoint(left, top);

    if (in.hasIcon)
        l.iconRect = QRect(l.horzMargin, l.vertMargin, kIconSize, kIconSize);
    int textLeft = l.horzMargin + (in.hasIcon ? kIconSize + l.horzSpacing : 0);
    if (in.rightToLeft)
        textLeft = w - textLeft - in.textSize.width();
    l.textRect = QRect(textLeft, l.vertMargin, in.textSize.width(), in.textSize.height());

    // blockHeight is the taller of icon and text, so the buttons clear both, and exactly
    // vertMargin is left below them.
    const int buttonTop = blockHeight + l.vertMargin + l.vertSpacing;
    int x = (w - rowWidth) / 2;
    for (int i = 0; i < count; ++i) {
        l.buttonRects.emplace_back(x, buttonTop, l.buttonWidth, l.buttonHeight);
        x += l.buttonWidth + l.buttonSpacing;
    }
    return l;
}

QRect DialogWorkArea()
{
    // The first call fixes the area for the life of the program, the fallback included, so the
    // application object has to exist before it.
    static const QRect area = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    }();
    return area;
}

TMessageForm::TMessageForm(const MessageDialogSpec& spec, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      noCancel_(!spec.hasCancel), closeAllowed_(spec.closeAllowed)
{
    setObjectName("TMessageForm");
    setWindowTitle(QString::fromStdString(spec.caption));
    setModal(true);
    // Must come before the metrics below, or the text and captions would be measured in another
    // font than they are drawn in.
    setFont(MakeFont(spec.font));
    if (spec.color != kNoColor && !IsSystemColor(spec.color)) {
        QPalette p = palette();
        p.setColor(QPalette::Window, FromTColor(spec.color));
        setPalette(p);
        setAutoFillBackground(true);
    }

    const QFontMetrics fm(font());
    MessageLayoutInput in;
    in.avgCharWidth = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
    in.charHeight = fm.height();
    for (const std::string& caption : spec.buttons)
        in.captionWidths.push_back(fm.horizontalAdvance(QString::fromStdString(caption)));
    in.workArea = DialogWorkArea();
    in.reference = ReferenceRect();
    const int wrapWidth = in.workArea.width() / 2;
    QString text = QString::fromStdString(spec.message);
    QRect measured = fm.boundingRect(QRect(0, 0, wrapWidth, 0), Qt::TextWordWrap | Qt::TextExpandTabs, text);
    // A word wider than the wrap (a long path, a device's reply without
    // blanks) is broken where it reaches the edge: word wrap alone made the
    // box as wide as the word, its buttons off the screen.
    const bool broken = measured.width() > wrapWidth;
    if (broken) {
        text = BreakLines(text, font(), wrapWidth);
        // No word wrap this time: the lines are already broken, and a second wrap could break them
        // again.
        measured = fm.boundingRect(QRect(0, 0, wrapWidth, 0), Qt::TextExpandTabs, text);
    }
    in.textSize = measured.size();
    // A text taller than the screen leaves room for the buttons and
    // scrolls.
    const int heightLimit = std::max(in.workArea.height() - 8 * fm.height(), 4 * fm.height());
    const bool scrolled = in.textSize.height() > heightLimit;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (scrolled)
        in.textSize = QSize(in.textSize.width() + scrollBar, heightLimit);
    in.hasIcon = spec.kind != MessageKind::None;
    in.rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    layout_ = LayoutMessageDialog(in);

    setFixedSize(layout_.clientSize);
    move(layout_.formPos);

    if (in.hasIcon) {
        auto* image = new QLabel(this);
        image->setObjectName("Image");
        image->setGeometry(layout_.iconRect);
        image->setPixmap(style()->standardIcon(IconOf(spec.kind)).pixmap(32, 32));
    }
    auto* label = new QLabel(this);
    label->setObjectName("Message");
    label->setTextFormat(Qt::PlainText);
    // Text from BreakLines carries its own line ends, and wrapping it again could make it taller
    // than measured.
    label->setWordWrap(!broken);
    label->setText(text);
    if (scrolled) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName("MessageScroll");
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setBackgroundRole(QPalette::Window);
        scroll->setGeometry(layout_.textRect);
        // The label keeps its full height inside the lower scroll area, which is what makes it
        // scroll.
        label->setFixedSize(measured.size());
        // The scroll area takes over ownership of the label here.
        scroll->setWidget(label);
        scroll->viewport()->setAutoFillBackground(false);
    } else {
        label->setGeometry(layout_.textRect);
    }
    if (!IsSystemColor(spec.font.color) && spec.font.color != kNoColor) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, FromTColor(spec.font.color));
        label->setPalette(p);
    }

    const int count = static_cast<int>(spec.buttons.size());
    const int last = count - 1;
    QPushButton* focus = nullptr;
    for (int i = 0; i < count; ++i) {
        auto* button = new QPushButton(QString::fromStdString(spec.buttons[i]), this);
        button->setObjectName(QString("btn%1").arg(i));
        // There is one rectangle per button because a caption width was added for each of them
        // above.
        button->setGeometry(layout_.buttonRects[i]);
        // Enter presses whichever button has the focus, not just the default one.
        button->setAutoDefault(true);
        int result = kFirstButtonResult + i;
        // Tested before the cancel case, so a last button that is also the default keeps its 100 +
        // i and cancelIndex_ stays -1. With three buttons, default 0 and a cancel button, the
        // results are 100, 101 and 99.
        if (i == spec.defaultIndex) {
            button->setDefault(true);
            focus = button;
        } else if (spec.hasCancel && i == last) {
            cancelIndex_ = i;
            result = kCancelResult;
        }
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        buttons_.push_back(button);
    }
    // A defaultIndex outside the row leaves no default, and the first button takes the focus.
    if (!focus && !buttons_.empty())
        focus = buttons_.front();
    if (focus)
        focus->setFocus();
}

int TMessageForm::Answer() const
{
    const int r = result();
    // 100 becomes 1 and 102 becomes 3; 99 and the 0 of QDialog::reject both become 0.
    return r >= kFirstButtonResult ? r - (kFirstButtonResult - 1) : 0;
}

QPushButton* TMessageForm::Button(int index) const
{
    return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

void TMessageForm::reject()
{
    // Escape and the close command end here. Without a Cancel button the
    // question must be answered by a button.
    if (noCancel_ && !(closeAllowed_ && closeAllowed_()))
        return;
    QDialog::reject();
}

int ShowMessageDialog(const MessageDialogSpec& spec)
{
    TMessageForm form(spec);
    form.exec();
    return form.Answer();
}

TMessageForm* FindMessageForm()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TMessageForm*>(w))
            return form;
    return nullptr;
}

}  // namespace ui
