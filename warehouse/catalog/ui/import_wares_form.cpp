/*
 * Runs a dictionary import from inside its own window and shows the log there. The first show
 * starts a timer, the timer calls DoImport, and the import holds the GUI thread while it writes to
 * the memo through context_.log. Succeeded() has a meaning only once Finished() is true.
 */
#include "warehouse/catalog/ui/import_wares_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace warehouse {

TImportWaresForm::TImportWaresForm(TWareImportContext context, std::string fileName, QWidget* parent)
    : TBasicForm(parent), context_(std::move(context)), fileName_(std::move(fileName))
{
    setObjectName("ImportWaresForm");
    setWindowTitle(QString::fromUtf8(kWareImportCaption));
    file_ = new QLineEdit(this);
    file_->setReadOnly(true);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("memoLog");
    memo_->setReadOnly(true);
    close_ = new QPushButton("Закрыть", this);
    close_->setVisible(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { DoImport(); });

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Файл-справочник", this));
    top->addWidget(file_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close_);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(memo_, 1);
    box->addLayout(bottom);
    resize(720, 480);

    context_.log = [this](const std::string& line) { memo_->appendPlainText(QString::fromStdString(line)); };
    // The import holds the GUI thread, so this call is what lets the memo paint meanwhile; clicks
    // and keys wait in the queue.
    context_.repaint = [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
}

void TImportWaresForm::showEvent(QShowEvent* event)
{
    TBasicForm::showEvent(event);
    file_->setText(QString::fromStdString(fileName_));
    // A window can be shown again after a hide; started_ keeps that from starting a second import.
    if (!started_) {
        started_ = true;
        timer_->start();
    }
}

void TImportWaresForm::DoImport()
{
    // DoImport is public: a direct call while the 100 ms are running also cancels the pending
    // timer, so the import does not run twice.
    timer_->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        succeeded_ = ImportWareDictFile(context_, fileName_);
    } catch (...) {
        succeeded_ = false;
    }
    QApplication::restoreOverrideCursor();
    finished_ = true;
    close_->setVisible(true);
}

}  // namespace warehouse
