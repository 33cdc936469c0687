/*
 * Mirrors the handler's log and wait text in widgets. The handler calls its Changed hook, and
 * Refresh appends the new lines and then opens, updates or closes the modal wait dialog according
 * to whether the wait text is empty. The handler is held by reference, and the destructor takes
 * the hook back.
 */
#include "warehouse/exchange/ui/network_handler_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace warehouse {

TNetworkHandlerForm::TNetworkHandlerForm(TNetworkHandler& handler, QWidget* parent)
    : QWidget(parent), handler_(handler)
{
    setObjectName("TNetworkHandler");
    setWindowTitle("Сеть");
    auto* box = new QVBoxLayout(this);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName("LogMemo");
    log_->setReadOnly(true);
    clients_ = new QLabel(this);
    clients_->setObjectName("clientCountPane");
    box->addWidget(log_);
    box->addWidget(clients_);
    handler_.Changed = [this] { Refresh(); };
    // Picks up lines logged before the window was attached.
    Refresh();
}

TNetworkHandlerForm::~TNetworkHandlerForm() { handler_.Changed = nullptr; }

void TNetworkHandlerForm::Refresh()
{
    const auto& lines = handler_.LogLines();
    for (; shownLines_ < lines.size(); ++shownLines_)
        log_->appendPlainText(QString::fromStdString(lines[shownLines_]));
    const std::string& text = handler_.WaitText();
    if (text.empty()) {
        if (wait_) {
            wait_->close();
            wait_->deleteLater();
            wait_ = nullptr;
            // The label is a child of the dialog and is deleted with it, so both pointers are
            // cleared together.
            waitText_ = nullptr;
        }
        return;
    }
    if (!wait_) {
        // Modal over the program's windows, in the button-face colour; the
        // answer thread's unlock message closes it.
        wait_ = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        wait_->setObjectName("TWaitMessageForm");
        wait_->setWindowModality(Qt::ApplicationModal);
        wait_->setBackgroundRole(QPalette::Button);
        wait_->setAutoFillBackground(true);
        auto* box = new QVBoxLayout(wait_);
        waitText_ = new QLabel(wait_);
        waitText_->setWordWrap(true);
        box->addWidget(waitText_);
    }
    waitText_->setText(QString::fromStdString(text));
    // show() returns at once, unlike exec(), so a later Refresh can close the dialog.
    wait_->show();
}

void TNetworkHandlerForm::closeEvent(QCloseEvent* event)
{
    if (QCoreApplication::closingDown()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    hide();
}

}  // namespace warehouse
