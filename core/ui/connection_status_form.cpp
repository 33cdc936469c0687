#include "core/ui/connection_status_form.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace core::ui {

TNetworkConnectionStatusForm::TNetworkConnectionStatusForm(core::TConnectionStatus& status, QWidget* parent)
    // Above the program's splash, which stays up while the start waits.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      status_(status)
{
    setObjectName("TNetworkConnectionStatusForm");
    setWindowTitle(QString::fromUtf8("Соединение с главным компьютером..."));
    auto* box = new QVBoxLayout(this);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName("Log");
    log_->setReadOnly(true);
    log_->setMinimumSize(520, 200);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("waitBar");
    bar_->setTextVisible(false);
    cancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
    cancel_->setObjectName("BitBtn1");
    box->addWidget(log_);
    box->addWidget(bar_);
    box->addWidget(cancel_, 0, Qt::AlignHCenter);
    connect(cancel_, &QPushButton::clicked, this, [this] { status_.Cancel(); });
    status_.Changed = [this] { Refresh(); };
}

TNetworkConnectionStatusForm::~TNetworkConnectionStatusForm() { status_.Changed = nullptr; }

void TNetworkConnectionStatusForm::reject() { status_.Cancel(); }

void TNetworkConnectionStatusForm::closeEvent(QCloseEvent* event)
{
    // The window goes when the connection is made or given up, not before.
    event->ignore();
    status_.Cancel();
}

void TNetworkConnectionStatusForm::Refresh()
{
    if (!status_.Shown()) {
        hide();
        log_->clear();
        linesShown_ = 0;
        return;
    }
    // The bar counts the current wait's milliseconds from its start; it
    // stands at its end between waits.
    const auto span = status_.RangeEnd() - status_.RangeStart();
    bar_->setRange(0, static_cast<int>(span > 0 ? span : 1));
    bar_->setValue(static_cast<int>(span > 0 ? status_.Position() - status_.RangeStart() : 1));
    const std::vector<std::string>& lines = status_.Lines();
    if (lines.size() < linesShown_) {
        log_->clear();
        linesShown_ = 0;
    }
    for (; linesShown_ < lines.size(); ++linesShown_) log_->appendPlainText(QString::fromStdString(lines[linesShown_]));
    if (!isVisible()) show();
}

}  // namespace core::ui
