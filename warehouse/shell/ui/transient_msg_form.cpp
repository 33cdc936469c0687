/*
 * Shows a brief message in one reused window that a timer closes. ShowTransientMessage fetches the
 * window, lets Setup fix its font, text, width and colours, and runs it modally unless it is
 * already up. Being shown starts the timer, and its timeout accepts the dialog, which ends the
 * modal loop. Calls from the base layers take the same path through a small adapter registered at
 * start-up.
 */
#include "warehouse/shell/ui/transient_msg_form.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/runtime/transient_message.h"
#include "warehouse/shell/base_forms.h"
#include "warehouse/shell/ui/palette_colours.h"

namespace warehouse {

namespace {

// Read at each Setup, so a new size takes effect with the next message, not on the one already
// showing.
int g_fontSize = 0;
// The panel's colour shows round the label.
constexpr int kPanelMargin = 6;

// Writes a colour as a style sheet wants it: red 255, green 128, blue 0 becomes "rgb(255, 128,
// 0)".
QString Rgb(TColor c)
{
    const QColor q = ToQColor(c);
    return QStringLiteral("rgb(%1, %2, %3)").arg(q.red()).arg(q.green()).arg(q.blue());
}

class Registered final : public core::ITransientMessage {
public:
    // The namespace qualifier is needed: the bare name would find this method first and call
    // itself without end.
    void ShowTransientMessage(const std::string& text, int scheme) override { warehouse::ShowTransientMessage(text, scheme); }
};

}  // namespace

TTransientMsgForm::TTransientMsgForm(QWidget* parent)
    : TBasicForm(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TransientMsgForm"));
    setWindowTitle(QString::fromUtf8(kTransientCaption));
    resize(360, 90);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("Panel"));
    outer->addWidget(panel_);
    auto* inner = new QVBoxLayout(panel_);
    inner->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    label_ = new QLabel(panel_);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    QFont f = label_->font();
    f.setBold(true);
    f.setPointSize(12);
    label_->setFont(f);
    inner->addWidget(label_);
    timer_.setSingleShot(true);
    timer_.setInterval(kTransientMessageMs);
    connect(&timer_, &QTimer::timeout, this, [this] { accept(); });
}

void TTransientMsgForm::Setup(const std::string& text, int kind)
{
    // The font is set before anything is measured, since the widths below depend on it.
    if (g_fontSize > 0) {
        QFont f = label_->font();
        f.setPointSize(g_fontSize);
        label_->setFont(f);
    }
    const QString t = QString::fromStdString(text);
    label_->setText(t);
    const QFontMetrics fm(label_->font());
    int textWidth = 0;
    // The pair \r\n stands first in the pattern so that it counts as one break and not two.
    for (const QString& line : t.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    // At the designed width of 360 this gives 360 - 2 * 6 = 348.
    const int labelWidth = width() - 2 * kPanelMargin;
    const int clientWidth = TransientClientWidth(width(), labelWidth, textWidth, fm.horizontalAdvance(QLatin1Char(' ')),
                                                 WorkArea().Width());
    if (clientWidth != width())
        resize(clientWidth, height());
    const TTransientColours c = TransientColours(kind);
    // The object name keeps the rule to the panel; QLabel derives from QFrame, so a plain QFrame
    // rule would match the label too.
    panel_->setStyleSheet(QStringLiteral("QFrame#Panel { background: %1; }").arg(Rgb(c.panel)));
    label_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }").arg(Rgb(c.label), Rgb(c.text)));
}

void TTransientMsgForm::showEvent(QShowEvent* event)
{
    TBasicForm::showEvent(event);
    PlaceAtCenter();
    // The time runs from the showing, not from Setup, so a message that replaces the text of a
    // visible window does not prolong it.
    timer_.start();
}

void SetTransientFontSize(int pointSize) { g_fontSize = pointSize; }

TTransientMsgForm& TransientMsgForm()
{
    // Kept for the process's life; the pointer keeps it reachable.
    static QPointer<TTransientMsgForm> form;
    // Should the window ever be deleted, the QPointer turns null and the next call makes a new
    // one.
    if (!form)
        form = new TTransientMsgForm;
    return *form;
}

void ShowTransientMessage(const std::string& text, int kind)
{
    TTransientMsgForm& form = TransientMsgForm();
    form.Setup(text, kind);
    // Only the call that opens the window blocks until it closes; one that finds it visible
    // returns at once and starts no second modal loop.
    if (!form.isVisible())
        form.exec();
}

void InstallTransientMessage()
{
    // Static because its address is handed over and must stay valid after this function returns.
    static Registered registered;
    core::SetTransientMessage(&registered);
}

}  // namespace warehouse
