/*
 * Shows small frameless notes, one for each owner widget, found through the map in Hints().
 * ShowForComponent takes the owner's note or makes one and hands the new contents to ShowWithData,
 * which sizes and places the window and starts or stops its timer. Tick deletes the note when its
 * life runs out, while HideForComponent only hides it and leaves it to be used again.
 */
#include "warehouse/shell/ui/hint_form.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <map>

namespace warehouse {

namespace {

// Owner -> its note. Main thread only.
std::map<const QWidget*, THintForm*>& Hints()
{
    static std::map<const QWidget*, THintForm*> hints;
    return hints;
}

}  // namespace

THintForm* THintForm::ShowForComponent(QWidget* owner, const std::string& text, int x, int y, bool selfClosing,
                                       Action action)
{
    THintForm* hint = HintOf(owner);
    if (!hint) {
        hint = new THintForm(owner);
        Hints()[owner] = hint;
    }
    hint->ShowWithData(text, x, y, selfClosing, std::move(action));
    return hint;
}

void THintForm::HideForComponent(QWidget* owner)
{
    if (THintForm* hint = HintOf(owner))
        hint->hide();
}

THintForm* THintForm::HintOf(const QWidget* owner)
{
    const auto it = Hints().find(owner);
    return it == Hints().end() ? nullptr : it->second;
}

void THintForm::DestroyingHint(THintForm* hint)
{
    for (auto it = Hints().begin(); it != Hints().end(); ++it)
        if (it->second == hint) {
            // Erasing invalidates the iterator, so the search must end here.
            Hints().erase(it);
            return;
        }
}

THintForm::THintForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      owner_(owner)
{
    setObjectName(QStringLiteral("HintForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    setPalette(pal);
    label_ = new QLabel(this);
    // Sized to its widest line, the label never needs to wrap; Qt's wrapping
    // could break a line a pixel too wide for its own measure.
    label_->setWordWrap(false);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    label_->setFont(f);
    label_->move(kHintFrame / 2, kHintFrame / 2);
    label_->installEventFilter(this);
    timer_.setInterval(kHintTimerMs);
    connect(&timer_, &QTimer::timeout, this, &THintForm::Tick);
}

// Qt also deletes a note together with its owner. Removing the entry here covers every way of
// destruction; a stale one would make HintOf return a dangling pointer.
THintForm::~THintForm() { DestroyingHint(this); }

void THintForm::ShowWithData(const std::string& text, int x, int y, bool selfClosing, Action action)
{
    const QFontMetrics fm(label_->font());
    QStringList lines;
    std::vector<int> widths, heights;
    // Both vectors get one entry for each line in the same order, so equal positions describe the
    // same line.
    for (const std::string& line : SplitTextLines(text)) {
        lines << QString::fromStdString(line);
        widths.push_back(fm.horizontalAdvance(lines.back()));
        heights.push_back(fm.height());
    }
    const THintLayout layout = HintLayout(widths, heights);
    label_->resize(layout.label.width, layout.label.height);
    resize(layout.window.width, layout.window.height);
    life_.Shown();
    label_->setText(lines.join(QLatin1Char('\n')));
    move(x, y);
    action_ = std::move(action);
    show();
    // A note used again may still have its timer running from an earlier self-closing show.
    // Stopping it keeps this one open, and starting it begins a fresh interval.
    if (selfClosing)
        timer_.start();
    else
        timer_.stop();
}

bool THintForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label_ && event->type() == QEvent::MouseButtonDblClick && action_) {
        // The action may free the note: keep a copy to run.
        const Action action = action_;
        action(*this);
        // No member is touched after the action, since the note may be gone by now.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void THintForm::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setPen(Qt::black);
    // A one-pixel outline reaches one pixel beyond the rectangle's size: in a 100 by 40 window the
    // shrunk 99 by 39 one puts the right edge at x = 99 and the bottom at y = 39, both still
    // visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void THintForm::Tick()
{
    if (life_.Tick()) {
        timer_.stop();
        // Deferred, because this runs inside a signal of timer_, a member that an immediate delete
        // would destroy.
        deleteLater();
    }
}

}  // namespace warehouse
