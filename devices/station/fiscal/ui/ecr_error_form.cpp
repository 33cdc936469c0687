// The register's error window (see ecr_error_form.h).
#include "devices/station/fiscal/ui/ecr_error_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace devices {

namespace {

// 0x00BBGGRR as the stored colours are.
QColor FromTColor(core::TColor c)
{
    // Red sits in the lowest byte, so 0x000000FF gives QColor(255, 0, 0) and 0x0000FFFF gives
    // yellow. The top byte is ignored.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

TEcrErrorForm::TEcrErrorForm(const std::string& message, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(TEcrErrorDialogLook::kCaption);
    const core::TDlgFont& look = TEcrErrorDialogLook::Font();
    // A copy of the current palette, so that roles other than the two set here keep their colours.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, FromTColor(TEcrErrorDialogLook::kBackColor));
    palette.setColor(QPalette::WindowText, FromTColor(look.color));
    setPalette(palette);
    setAutoFillBackground(true);
    message_ = new QLabel(QString::fromStdString(message), this);
    QFont font(QString::fromStdString(look.name), look.size);
    font.setBold((look.style & core::kFontBold) != 0);
    message_->setFont(font);
    message_->setPalette(palette);
    message_->setWordWrap(true);
    retry_ = new QPushButton(TEcrErrorDialogLook::kRetry, this);
    cancel_ = new QPushButton(TEcrErrorDialogLook::kCancel, this);
    // Enter answers with a retry.
    retry_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retry_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addLayout(buttons);
    connect(retry_, &QPushButton::clicked, this, &QDialog::accept);
    // Escape and the window's close button also end in reject, so anything but the retry button
    // counts as cancel.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Read anew on each call, so a change of the mode takes effect without installing the dialogs
// again.
bool TQtEcrOperatorDialogs::AnswersThemselves() const { return core::CustomDlgAutoMode.load(); }

// Blocks in a nested event loop until the operator answers; it has to run on the thread that owns
// the widgets.
bool TQtEcrOperatorDialogs::AskRetry(const std::string& message)
{
    TEcrErrorForm form(message);
    return form.exec() == QDialog::Accepted;
}

}  // namespace devices
