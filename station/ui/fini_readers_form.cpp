// The card manager's shutdown wait window (see fini_readers_form.h).
#include "station/ui/fini_readers_form.h"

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

TFiniReadersForm::TFiniReadersForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Завершение работы");
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(this);
    rest_ = new QLabel(this);
    text_->setAlignment(Qt::AlignCenter);
    rest_->setAlignment(Qt::AlignCenter);
    layout->addWidget(text_);
    layout->addWidget(rest_);
}

void TFiniReadersForm::SetText(const std::string& text) { text_->setText(QString::fromStdString(text)); }

void TFiniReadersForm::SetRest(std::int32_t ms)
{
    rest_->setText(ms < 0 ? QString() : QString::fromStdString(RestText(ms)));
}

std::string TFiniReadersForm::RestText(std::int32_t ms)
{
    // Whole seconds rounded up: a countdown never shows 0 while it runs.
    const std::int64_t seconds = std::max<std::int64_t>(1, (static_cast<std::int64_t>(ms) + 999) / 1000);
    const std::int64_t minutes = seconds / 60, rest = seconds % 60;
    std::string text;
    if (minutes > 0) text = std::to_string(minutes) + " минут" + Ending(minutes);
    if (rest > 0) text += (text.empty() ? "" : " ") + std::to_string(rest) + " секунд" + Ending(rest);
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
