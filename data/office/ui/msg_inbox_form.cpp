#include "data/office/ui/msg_inbox_form.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <QUrl>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/base/runtime/message_dialogs.h"
#include "core/office/office_messages.h"
#include "data/report/page_model.h"
#include "data/report/report_output_service.h"

namespace station::ui {

TMsgInboxForm::TMsgInboxForm(std::string messagesDir, bool canDelete, QWidget* parent)
    : QDialog(parent), dir_(std::move(messagesDir)), canDelete_(canDelete)
{
    setWindowTitle(QStringLiteral("Входящие сообщения"));
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    auto button = [this, tools](const char* caption, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setToolTip(QString::fromUtf8(hint));
        b->setAutoDefault(false);
        tools->addWidget(b);
        return b;
    };
    print_ = button("Печать", "Печать сообщения");
    delete_ = button("Удалить", "Удалить сообщение");
    saveAs_ = button("Сохранить как...", "Сохранить файл как...");
    open_ = button("Отрыть файл", "Открыть файл");
    tools->addStretch(1);
    layout->addLayout(tools);
    askSaveName = [this](const std::string& proposed) {
        return QFileDialog::getSaveFileName(this, QString(), QString::fromStdString(proposed),
                                            QStringLiteral("Все файлы(*.*)"))
            .toStdString();
    };
    openFile = [](const std::string& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
    };
    auto* body = new QHBoxLayout;
    list_ = new QTreeWidget(this);
    list_->setHeaderLabels({QStringLiteral("Дата получения"), QStringLiteral("Сообщение")});
    list_->setColumnWidth(0, 120);
    list_->setColumnWidth(1, 240);
    list_->setRootIsDecorated(false);
    body->addWidget(list_, 0);
    auto* right = new QVBoxLayout;
    auto* textGroup = new QGroupBox(QStringLiteral("Текст сообщения"), this);
    textGroup->setObjectName("gbMessageText");
    auto* textLayout = new QVBoxLayout(textGroup);
    text_ = new QPlainTextEdit(textGroup);
    text_->setReadOnly(true);
    textLayout->addWidget(text_);
    auto* filesGroup = new QGroupBox(QStringLiteral("Прикрепленные файлы"), this);
    filesGroup->setObjectName("gbFileList");
    auto* filesLayout = new QVBoxLayout(filesGroup);
    files_ = new QListWidget(filesGroup);
    filesLayout->addWidget(files_);
    right->addWidget(textGroup, 2);
    right->addWidget(filesGroup, 1);
    body->addLayout(right, 1);
    layout->addLayout(body);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { Selected(); });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (core::WarnConfirm("Удалить сообщение?", "Подтвердите", true))
            DeleteSelected();
    });
    connect(print_, &QPushButton::clicked, this, [this] { PrintSelected(); });
    connect(saveAs_, &QPushButton::clicked, this, [this] { SaveSelectedAs(); });
    connect(open_, &QPushButton::clicked, this, [this] { OpenSelected(); });
    connect(files_, &QListWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
    connect(files_, &QListWidget::currentRowChanged, this, [this] {
        const bool file = !SelectedFile().empty();
        saveAs_->setEnabled(file);
        open_->setEnabled(file);
    });
    Scan();
}

bool TMsgInboxForm::CheckForNewMessage(QWidget* owner, const std::string& inboxDir, const std::string& messagesDir,
                                       bool canDelete)
{
    // The check runs on a timer: while its question or the inbox is open
    // the next ticks do nothing.
    static bool running = false;
    if (running || inboxDir.empty()) return false;
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;
    const core::TMessageReceipt receipt = core::ReceiveOfficeMessages(inboxDir, messagesDir);
    if (!receipt.error.empty()) core::ShowError(receipt.error, "Ошибка");
    if (!receipt.received) return false;
    if (core::Confirm("Получено новое сообщение из офиса! Открыть окно сообщений?", "Подтвердите", true)) {
        TMsgInboxForm inbox(messagesDir, canDelete, owner);
        inbox.exec();
    }
    return true;
}

void TMsgInboxForm::Scan()
{
    const int remembered = list_->currentIndex().isValid() ? list_->currentIndex().row() : 0;
    list_->clear();
    const auto damaged = logic_.Scan(dir_);
    if (!damaged.empty())
        core::ShowWarning("Найдены испорченные сообщения. Они будут удалены", "Предупреждение");
    for (const TInboxLine& l : logic_.Lines())
        list_->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(l.date), QString::fromStdString(l.caption)}));
    // The columns as wide as their texts (at least their designed 120 and
    // 240), the list as wide as its columns: no caption cut.
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(1);
    list_->setColumnWidth(0, std::max(list_->columnWidth(0) + 8, 120));
    list_->setColumnWidth(1, std::max(list_->columnWidth(1) + 8, 240));
    list_->setMinimumWidth(std::min(list_->columnWidth(0) + list_->columnWidth(1) + 2 * list_->frameWidth() +
                                        list_->verticalScrollBar()->sizeHint().width(),
                                    800));
    const int row = logic_.SelectAfterScan(remembered);
    if (row >= 0)
        list_->setCurrentItem(list_->topLevelItem(row));
    Selected();
}

int TMsgInboxForm::SelectedRow() const
{
    return list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
}

std::string TMsgInboxForm::SelectedFile() const
{
    const int row = SelectedRow();
    const int file = files_->currentRow();
    if (row < 0 || file < 0)
        return {};
    const TOfficeMessage& m = logic_.Lines()[static_cast<std::size_t>(row)].message;
    return static_cast<std::size_t>(file) < m.files.size() ? m.files[static_cast<std::size_t>(file)] : std::string();
}

void TMsgInboxForm::Selected()
{
    const int row = SelectedRow();
    text_->clear();
    files_->clear();
    if (row >= 0) {
        const TOfficeMessage& m = logic_.Lines()[static_cast<std::size_t>(row)].message;
        text_->setPlainText(QString::fromStdString(m.text));
        for (const std::string& f : m.files)
            files_->addItem(QString::fromStdString(std::filesystem::path(f).filename().string()));
        if (files_->count() > 0)
            files_->setCurrentRow(0);
    }
    delete_->setEnabled(TInboxLogic::CanDelete(row >= 0, !canDelete_, false));
    print_->setEnabled(row >= 0);
    const bool file = !SelectedFile().empty();
    saveAs_->setEnabled(file);
    open_->setEnabled(file);
}

void TMsgInboxForm::PrintSelected()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const TInboxLine& line = logic_.Lines()[static_cast<std::size_t>(row)];
    try {
        const auto prepared = OfficeMessageReport(line.date, line.message);
        report::ReportOutput()->Preview(*prepared, {});
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
}

void TMsgInboxForm::SaveSelectedAs()
{
    const int row = SelectedRow();
    const std::string file = SelectedFile();
    if (file.empty() || !askSaveName)
        return;
    const std::string target = askSaveName(std::filesystem::path(file).filename().string());
    if (target.empty())
        return;
    try {
        SaveAttachmentAs(logic_.Lines()[static_cast<std::size_t>(row)].message, file, target);
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
}

void TMsgInboxForm::OpenSelected()
{
    const std::string file = SelectedFile();
    if (!file.empty() && openFile)
        openFile(file);
}

void TMsgInboxForm::DeleteSelected()
{
    const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    if (row < 0)
        return;
    try {
        const int next = logic_.Delete(row);
        delete list_->takeTopLevelItem(row);
        if (next >= 0)
            list_->setCurrentItem(list_->topLevelItem(next));
    } catch (const EOfficeMessage& e) {
        core::ShowError(e.what(), "Ошибка");
    } catch (const std::exception&) {
        core::ShowError("Ошибка при удалинии сообщения", "Ошибка");
    }
    Selected();
}

}  // namespace station::ui
