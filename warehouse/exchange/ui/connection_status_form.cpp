/*
 * Shows a connection attempt while that attempt occupies the main thread. The status calls its
 * Changed hook, which the constructor points at Refresh; Refresh redraws the lines and the bar and
 * then runs pending events, so a click on the button can reach status_.Cancel() in mid-attempt.
 * The status is held by reference and must outlive the form.
 */
#include "warehouse/exchange/ui/connection_status_form.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace warehouse {

TNetworkConnectionStatusForm::TNetworkConnectionStatusForm(TConnectionStatus& status, QWidget* parent)
    : QDialog(parent), status_(status)
{
    setObjectName("TNetworkConnectionStatusForm");
    setWindowTitle("Соединение с главным компьютером...");
    auto* box = new QVBoxLayout(this);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName("Log");
    log_->setReadOnly(true);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("waitBar");
    bar_->setTextVisible(false);
    cancel_ = new QPushButton("Отмена", this);
    cancel_->setObjectName("BitBtn1");
    box->addWidget(log_);
    box->addWidget(bar_);
    box->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, [this] { status_.Cancel(); });
    status_.Changed = [this] { Refresh(); };
}

// The hook captures this form, so it is cleared before the form is gone.
TNetworkConnectionStatusForm::~TNetworkConnectionStatusForm() { status_.Changed = nullptr; }

void TNetworkConnectionStatusForm::Refresh()
{
    if (!status_.Shown()) {
        hide();
        return;
    }
    // The bar counts the attempt's milliseconds from its start.
    bar_->setRange(0, static_cast<int>(status_.RangeEnd() - status_.RangeStart()));
    bar_->setValue(static_cast<int>(status_.Position() - status_.RangeStart()));
    QStringList lines;
    for (const std::string& line : status_.Lines())
        lines << QString::fromStdString(line);
    log_->setPlainText(lines.join('\n'));
    show();
    // The attempt holds the main thread: the window and its button get
    // their events here.
    QCoreApplication::processEvents();
}

}  // namespace warehouse
