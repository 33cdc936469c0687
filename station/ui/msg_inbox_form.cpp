/*
 * Shows the office messages of one folder in a list, with the text and attached files of the
 * current one beside it, and lets the operator delete them. The inbox logic reads and deletes the
 * messages; the dialog mirrors its lines in the tree. Tree row and line index must stay equal,
 * because the selected row is used directly as an index into the lines.
 */
#include "station/ui/msg_inbox_form.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/base/runtime/message_dialogs.h"

namespace station::ui {

TMsgInboxForm::TMsgInboxForm(std::string messagesDir, bool canDelete, QWidget* parent)
    : QDialog(parent), dir_(std::move(messagesDir)), canDelete_(canDelete)
{
    setWindowTitle(QStringLiteral("Входящие сообщения"));
    auto* layout = new QVBoxLayout(this);
    delete_ = new QPushButton(QStringLiteral("Удалить"), this);
    delete_->setToolTip(QStringLiteral("Удалить сообщение"));
    layout->addWidget(delete_, 0, Qt::AlignLeft);
    auto* body = new QHBoxLayout;
    list_ = new QTreeWidget(this);
    list_->setHeaderLabels({QStringLiteral("Дата получения"), QStringLiteral("Сообщение")});
    list_->setColumnWidth(0, 120);
    list_->setColumnWidth(1, 240);
    list_->setRootIsDecorated(false);
    body->addWidget(list_);
    auto* right = new QVBoxLayout;
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    files_ = new QListWidget(this);
    right->addWidget(text_);
    right->addWidget(files_);
    body->addLayout(right);
    layout->addLayout(body);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { Selected(); });
    // The question is asked here only; DeleteSelected itself deletes without confirmation.
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (core::WarnConfirm("Удалить сообщение?", "Подтвердите", true))
            DeleteSelected();
    });
    // Comes last because it fills the list, the text, the files and the button state, which must
    // all exist by then.
    Scan();
}

void TMsgInboxForm::Scan()
{
    // Read before clear() drops the current row; with no current row, 0 is passed on.
    const int remembered = list_->currentIndex().isValid() ? list_->currentIndex().row() : 0;
    list_->clear();
    const auto damaged = logic_.Scan(dir_);
    if (!damaged.empty())
        core::ShowWarning("Найдены испорченные сообщения. Они будут удалены", "Предупреждение");
    for (const TInboxLine& l : logic_.Lines())
        list_->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(l.date), QString::fromStdString(l.caption)}));
    const int row = logic_.SelectAfterScan(remembered);
    if (row >= 0)
        list_->setCurrentItem(list_->topLevelItem(row));
    // Needed for an empty inbox as well, where no row gets selected and the right side must be
    // emptied and the button updated.
    Selected();
}

void TMsgInboxForm::Selected()
{
    // Without a current item the row is -1, and both panes just stay empty.
    const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    text_->clear();
    files_->clear();
    if (row >= 0) {
        const TOfficeMessage& m = logic_.Lines()[static_cast<std::size_t>(row)].message;
        text_->setPlainText(QString::fromStdString(m.text));
        // Only the last path component is shown: in/7/price.txt appears as price.txt.
        for (const std::string& f : m.files)
            files_->addItem(QString::fromStdString(std::filesystem::path(f).filename().string()));
        if (files_->count() > 0)
            files_->setCurrentRow(0);
    }
    delete_->setEnabled(TInboxLogic::CanDelete(row >= 0, !canDelete_, false));
}

void TMsgInboxForm::DeleteSelected()
{
    const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    if (row < 0)
        return;
    try {
        // If this throws, the lines below are skipped and the row stays in the tree.
        const int next = logic_.Delete(row);
        delete list_->takeTopLevelItem(row);
        if (next >= 0)
            list_->setCurrentItem(list_->topLevelItem(next));
    } catch (const EOfficeMessage& e) {
        // An office message error brings its own text; other standard exceptions get the general
        // one.
        core::ShowError(e.what(), "Ошибка");
    } catch (const std::exception&) {
        core::ShowError("Ошибка при удалинии сообщения", "Ошибка");
    }
    // Runs after success and failure alike, so the panes and the button match the row that is
    // current now.
    Selected();
}

}  // namespace station::ui
