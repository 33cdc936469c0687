#include "configurator/app/ui/restore_from_backup_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/os/last_error.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string TimeText(std::time_t t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString("dd.MM.yyyy - HH:mm").toStdString();
}

std::time_t SavedAt(const std::string& path)
{
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(path, ec);
    if (ec) return 0;
    return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(t));
}

// The restore questions end with the save time: asked as they stand, with
// no full stop closing the sentence after the minutes.
bool AskRestore(const std::string& question)
{
    return core::CustomDlg(core::TMsgDlgKind::Confirmation, question, "Подтвердите",
                           {std::string(core::kCaptionYes), std::string(core::kCaptionNo)}, 0) == 1;
}

QTableWidget* Grid(const QStringList& titles, QWidget* parent)
{
    auto* grid = new QTableWidget(0, titles.size(), parent);
    grid->setHorizontalHeaderLabels(titles);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    return grid;
}

}  // namespace

TRestoreFromBackupForm::TRestoreFromBackupForm(data::TArchivingParams params, TRestoreFolders folders,
                                               data::TRestoreHooks hooks, QWidget* parent)
    : QDialog(parent), params_(std::move(params)), paths_(std::move(folders)), hooks_(std::move(hooks))
{
    setWindowTitle("Нирт АЗС Конфигуратор - Восстановление БД из архива");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Восстановление БД из архива", this));
    label2_ = new QLabel("Выберите архив:", this);
    layout->addWidget(label2_);
    addDir_ = new QPushButton("Добавить каталог...", this);
    layout->addWidget(addDir_);
    folders_ = Grid({"Каталог"}, this);
    archives_ = Grid({"Имя архива", "Дата/время создания"}, this);
    layout->addWidget(folders_);
    layout->addWidget(archives_);
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    layout->addWidget(memo_);
    auto* statusRow = new QHBoxLayout;
    // The status line takes the window's width and wraps a long text
    // (an archive's full path) instead of cutting it off.
    status_ = new QLabel(this);
    status_->setObjectName("Status");
    status_->setMinimumWidth(300);
    status_->setWordWrap(true);
    status_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    status2_ = new QLabel(this);
    status2_->setObjectName("Status2");
    status2_->setMinimumWidth(50);
    status2_->setWordWrap(true);
    statusRow->addWidget(status_, 3);
    statusRow->addWidget(status2_, 1);
    auto* buttons = new QHBoxLayout;
    restore_ = new QPushButton("Восстановить", this);
    lastArc_ = new QPushButton("Восстановить из последнего архива", this);
    retry_ = new QPushButton("Выбрать другой архив", this);
    close_ = new QPushButton("Закрыть", this);
    retry_->hide();
    for (QPushButton* b : {restore_, lastArc_, retry_, close_}) buttons->addWidget(b);
    layout->addLayout(buttons);
    layout->addLayout(statusRow);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(100);

    connect(folders_, &QTableWidget::currentCellChanged, this, [this] { FillArchives(); });
    connect(addDir_, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, "Выбор каталога");
        if (!folder.isEmpty()) AddFolder(folder.toStdString());
    });
    connect(restore_, &QPushButton::clicked, this, [this] { RestoreCurrent(); });
    connect(lastArc_, &QPushButton::clicked, this, [this] {
        if (last_.empty()) {
            core::ShowInfo("Не найден файл с последней сохраненной базой.", "Информация");
            return;
        }
        if (AskRestore("Восстановить БД из архива \r\n" + last_ + "?\r\nВремя сохранения: " + TimeText(SavedAt(last_))))
            timer_->start();
    });
    connect(retry_, &QPushButton::clicked, this, [this] {
        retry_->hide();
        SelectionMode();
    });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
    connect(timer_, &QTimer::timeout, this, [this] { RestoreLast(); });
    SelectionMode();
}

void TRestoreFromBackupForm::SelectionMode()
{
    for (QWidget* w : {static_cast<QWidget*>(addDir_), static_cast<QWidget*>(restore_),
                       static_cast<QWidget*>(lastArc_), static_cast<QWidget*>(folders_),
                       static_cast<QWidget*>(archives_)})
        w->show();
    memo_->hide();
    label2_->setText("Выберите архив:");
    FillFolders();
}

void TRestoreFromBackupForm::LogMode()
{
    for (QWidget* w : {static_cast<QWidget*>(addDir_), static_cast<QWidget*>(restore_),
                       static_cast<QWidget*>(lastArc_), static_cast<QWidget*>(folders_),
                       static_cast<QWidget*>(archives_)})
        w->hide();
    memo_->clear();
    memo_->show();
}

void TRestoreFromBackupForm::FillFolders()
{
    folderRows_ = data::ArchiveFolders(params_, paths_.stationFolder);
    folders_->blockSignals(true);
    folders_->setRowCount(static_cast<int>(folderRows_.size()));
    for (std::size_t i = 0; i < folderRows_.size(); ++i)
        folders_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(Q(folderRows_[i].display)));
    folders_->blockSignals(false);
    if (!folderRows_.empty()) folders_->setCurrentCell(0, 0);
    FillArchives();
}

void TRestoreFromBackupForm::FillArchives()
{
    if (folderRows_.empty()) return;
    archiveRows_.clear();
    const int row = folders_->currentRow();
    if (row >= 0 && row < static_cast<int>(folderRows_.size()))
        archiveRows_ = data::ArchivesIn(folderRows_[static_cast<std::size_t>(row)]);
    archives_->setRowCount(static_cast<int>(archiveRows_.size()));
    for (std::size_t i = 0; i < archiveRows_.size(); ++i) {
        archives_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(Q(archiveRows_[i].display)));
        archives_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(Q(TimeText(archiveRows_[i].created))));
    }
    if (!archiveRows_.empty()) archives_->setCurrentCell(0, 0);
}

bool TRestoreFromBackupForm::AddFolder(const std::string& folder)
{
    const std::string refused = data::RefusedArchiveFolder(folder);
    if (!refused.empty()) {
        core::ShowError(refused, "Ошибка");
        return false;
    }
    folderRows_.push_back({folder, folder});
    const int row = folders_->rowCount();
    folders_->setRowCount(row + 1);
    folders_->setItem(row, 0, new QTableWidgetItem(Q(folder)));
    folders_->setCurrentCell(row, 0);
    FillArchives();
    return true;
}

void TRestoreFromBackupForm::RestoreCurrent()
{
    const int row = archives_->currentRow();
    if (row < 0 || row >= static_cast<int>(archiveRows_.size())) return;
    const data::TArchiveFile& f = archiveRows_[static_cast<std::size_t>(row)];
    if (AskRestore("Восстановить БД из архива \r\n" + f.display + "?\r\nВремя сохранения: " + TimeText(f.created)))
        RestoreArchive(f.path);
}

void TRestoreFromBackupForm::ShowStatus(const std::string& text, const std::string& second)
{
    status_->setText(Q(text));
    status2_->setText(Q(second));
    memo_->appendPlainText(Q(second.empty() ? text : text + " " + second));
    QApplication::processEvents();
}

bool TRestoreFromBackupForm::RestoreArchive(const std::string& archive)
{
    LogMode();
    label2_->setText(Q(archive));
    busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    data::TRestoreHooks hooks = hooks_;
    hooks.status = [this](const std::string& text) {
        ShowStatus(text);
        core::Log("BACKUP", text);
    };
    if (!hooks.abortRestore)
        hooks.abortRestore = [](const std::string& q) { return core::WarnConfirm(q, "Подтвердите"); };
    if (!hooks.info) hooks.info = [](const std::string& text) { core::ShowInfo(text, "Информация"); };
    try {
        data::TDBRestorer restorer(params_, paths_.stationFolder, paths_.dbFolder, paths_.tempFolder,
                                   paths_.lockFolder, hooks);
        if (packerRun_) restorer.SetPackerRun(packerRun_);
        restorer.RestoreArchive(archive);
    } catch (const rtl::EAbort& e) {
        QApplication::restoreOverrideCursor();
        busy_ = false;
        retry_->show();
        ShowStatus("Восстановление прервано", "При архивировании текущей БД возникли ошибки");
        core::ShowInfo(e.what(), "Информация");
        return false;
    } catch (const rtl::EOSError& e) {
        QApplication::restoreOverrideCursor();
        busy_ = false;
        retry_->show();
        core::Log("BACKUP", e.what());
        core::Log("BACKUP", "Ошибка Win32: " + os::SysErrorMessage(e.Code()));
        ShowStatus("Ошибка восстановления", e.what());
        return false;
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        busy_ = false;
        retry_->show();
        core::Log("BACKUP", e.what());
        ShowStatus("Ошибка восстановления", e.what());
        return false;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        busy_ = false;
        retry_->show();
        core::Log("BACKUP", "Неизвестная ошибка");
        ShowStatus("Ошибка восстановления", "Неизвестная ошибка");
        return false;
    }
    QApplication::restoreOverrideCursor();
    busy_ = false;
    ShowStatus("Восстановление успешно завершено", "Восстановление завершено");
    core::ShowInfo("Восстановление успешно завершено", "Информация");
    return true;
}

void TRestoreFromBackupForm::RestoreLast()
{
    if (last_.empty()) return;
    if (!RestoreArchive(last_) && core::Confirm("Попытаться восстановить из другого места?", "Подтвердите")) {
        retry_->hide();
        SelectionMode();
    }
}

void TRestoreFromBackupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (startWithLast_) {
        startWithLast_ = false;
        LogMode();
        timer_->start();
    }
}

void TRestoreFromBackupForm::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TRestoreFromBackupForm::reject()
{
    if (!busy_) QDialog::reject();
}

void RestoreFromBackup(const data::TArchivingParams& params, const TRestoreFolders& folders,
                       const data::TRestoreHooks& hooks)
{
    TRestoreFromBackupForm form(params, folders, hooks);
    const std::string last = data::LastArchive(folders.stationFolder);
    form.SetLastArchive(last);
    if (!last.empty() &&
        AskRestore("Восстановить последнюю сохраненную базу?\r\nВремя сохранения: " + TimeText(SavedAt(last))))
        form.SetStartWithLast(true);
    form.exec();
}

}  // namespace configurator
