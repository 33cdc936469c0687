#include "station/link/ui/network_handler_form.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace station::ui {

TNetworkHandler::TNetworkHandler(TNetworkHandlerLogic& logic, QWidget* parent)
    : QWidget(parent), logic_(logic), logMemo_(new QPlainTextEdit(this)), clientCountPane_(new QLabel(this))
{
    setObjectName("NetworkHandler");
    setWindowTitle(QString::fromUtf8("Сеть"));
    logMemo_->setObjectName("LogMemo");
    logMemo_->setReadOnly(true);
    clientCountPane_->setObjectName("clientCountPane");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logMemo_);
    layout->addWidget(clientCountPane_);
    // Whoever followed the logic before (the program log) goes on to.
    previousChanged_ = std::move(logic_.Changed);
    logic_.Changed = [this] {
        if (previousChanged_)
            previousChanged_();
        Refresh();
    };
    Refresh();
}

TNetworkHandler::~TNetworkHandler() { logic_.Changed = std::move(previousChanged_); }

void TNetworkHandler::Refresh()
{
    const auto& lines = logic_.LogLines();
    // The memo only grows: add the lines it does not have yet.
    for (int i = logMemo_->blockCount() - (logMemo_->toPlainText().isEmpty() ? 1 : 0);
         i < static_cast<int>(lines.size()); ++i)
        logMemo_->appendPlainText(QString::fromStdString(lines[static_cast<std::size_t>(i)]));
    clientCountPane_->setText(QString::fromStdString(logic_.ClientCountText()));
}

void TNetworkHandler::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // The window exists hidden; its first show only creates it.
    QTimer::singleShot(0, this, [this] { hide(); });
}

}  // namespace station::ui
