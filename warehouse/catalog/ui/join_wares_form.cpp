/*
 * Drives one join engine in two modes: Check passes true and reports when the window first
 * appears, Join passes false and merges when the button is pressed. mainCode_ picks the scope for
 * both: one ware, or at 0 the whole set of wares that share barcodes. Each run collects its own
 * lines and appends them to the memo, so the check's report stays above the join's.
 */
#include "warehouse/catalog/ui/join_wares_form.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"

namespace warehouse {

TJoinWaresForm::TJoinWaresForm(TWareJoinContext context, std::int32_t mainCode, bool canJoin, QWidget* parent)
    : QDialog(parent), join_(context), mainCode_(mainCode), canJoin_(canJoin)
{
    setObjectName("JoinWares");
    setWindowTitle(mainCode_ != 0 ? QString::fromStdString(join_.Caption(mainCode_))
                                  : QString("Проверка повторяющих штрихкодов"));
    auto* outer = new QVBoxLayout(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    outer->addWidget(memo_, 1);
    auto* buttons = new QHBoxLayout;
    delBtn_ = new QPushButton("Удалить повторяющие товары", this);
    delBtn_->setObjectName("DelBtn");
    delBtn_->setEnabled(canJoin_);
    auto* close = new QPushButton("Закрыть", this);
    buttons->addStretch(1);
    buttons->addWidget(delBtn_);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(delBtn_, &QPushButton::clicked, this, [this] { Join(); });
    resize(640, 420);
}

void TJoinWaresForm::Add(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines)
        memo_->appendPlainText(QString::fromStdString(l));
}

void TJoinWaresForm::Check()
{
    std::vector<std::string> lines;
    try {
        if (mainCode_ != 0)
            join_.JoinWare(mainCode_, true, lines);
        else
            join_.JoinAll(true, lines);
    } catch (const std::exception& e) {
        // The lines gathered before the exception go to the memo first, so the partial report is
        // there when the error box opens.
        Add(lines);
        core::ShowError(e.what(), "Ошибка");
        return;
    }
    Add(lines);
}

void TJoinWaresForm::Join()
{
    // The button is disabled without the right, but Join is public and so repeats the test.
    if (!canJoin_)
        return;
    std::vector<std::string> lines;
    try {
        if (mainCode_ != 0)
            join_.JoinWare(mainCode_, false, lines);
        else
            join_.JoinAll(false, lines);
    } catch (const std::exception& e) {
        // The duplicates joined before the failure stay joined; the failed
        // one is whole again.
        Add(lines);
        core::ShowError(e.what(), "Ошибка");
        return;
    }
    Add(lines);
}

void TJoinWaresForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; neither they nor a second show may repeat the check.
    if (!checked_ && !event->spontaneous()) {
        checked_ = true;
        Check();
    }
}

void ShowJoinWares(TWareJoinContext context, std::int32_t mainCode, bool canJoin, QWidget* parent)
{
    TJoinWaresForm form(std::move(context), mainCode, canJoin, parent);
    form.exec();
}

}  // namespace warehouse
