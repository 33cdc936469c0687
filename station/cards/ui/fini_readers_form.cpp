// The card manager's shutdown wait window (see fini_readers_form.h).
#include "station/cards/ui/fini_readers_form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace station::ui {

namespace {

// The Russian ending of a count: 1, 21 … "а"; 2–4, 22–24 … "ы"; else none
// (11–14 included).
std::string Ending(std::int64_t n)
{
    const std::int64_t tens = n % 100, units = n % 10;
    if (tens >= 11 && tens <= 14) return "";
    if (units == 1) return "а";
    if (units >= 2 && units <= 4) return "ы";
    return "";
}

}  // namespace

TFiniReadersForm::TFiniReadersForm(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint)
{
    setObjectName("FiniReadersForm");
    setFixedSize(423, 85);
    QFont font("Arial");
    font.setPixelSize(16);
    font.setBold(true);
    setFont(font);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAutoFillBackground(true);
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    panel->setPalette(colours);
    outer->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    text_ = new QLabel(panel);
    text_->setObjectName("Label1");
    text_->setAlignment(Qt::AlignCenter);
    layout->addWidget(text_);
    auto* restLine = new QHBoxLayout;
    restLine->addStretch();
    restCaption_ = new QLabel("Осталось: ", panel);
    restCaption_->setObjectName("Label2");
    rest_ = new QLabel(panel);
    rest_->setObjectName("lblRest");
    restLine->addWidget(restCaption_);
    restLine->addWidget(rest_);
    restLine->addStretch();
    layout->addLayout(restLine);
}

void TFiniReadersForm::SetText(const std::string& text) { text_->setText(QString::fromStdString(text)); }

void TFiniReadersForm::SetRest(std::int32_t ms)
{
    restCaption_->setVisible(ms >= 0);
    rest_->setText(ms < 0 ? QString() : QString::fromStdString(RestText(ms)));
}

std::string TFiniReadersForm::RestText(std::int32_t ms)
{
    // Whole seconds, at least one: a wait that is about to end still says
    // a second is left rather than nothing.
    const std::int64_t seconds = std::max<std::int64_t>(1, static_cast<std::int64_t>(ms) / 1000);
    const std::int64_t minutes = seconds / 60, rest = seconds % 60;
    std::string text;
    if (minutes > 0) text = std::to_string(minutes) + " минут" + Ending(minutes) + " ";
    if (rest > 0) text += std::to_string(rest) + " секунд" + Ending(rest);
    return text;
}

TCardShutdownWindow::TCardShutdownWindow(QWidget* parent) : parent_(parent) { SetCardShutdownWait(this); }

TCardShutdownWindow::~TCardShutdownWindow()
{
    if (&CardShutdownWait() == this) SetCardShutdownWait(nullptr);
}

void TCardShutdownWindow::Show(const std::string& text, std::int32_t remainingMs)
{
    if (!form_) {
        form_ = std::make_unique<TFiniReadersForm>(parent_);
        form_->setModal(true);
    }
    form_->SetText(text);
    form_->SetRest(remainingMs);
    // The manager's wait between slices runs the event loop, which paints it.
    if (!form_->isVisible()) form_->show();
}

void TCardShutdownWindow::Close() { form_.reset(); }

}  // namespace station::ui
