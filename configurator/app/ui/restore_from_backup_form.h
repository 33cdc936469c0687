// The restore-from-archive window of the configurator's start-up, before
// any data module exists: the archive folders and their archives, the
// restore of the chosen or the last archive with its log (data/archive's
// TDBRestorer does the work and takes the station lock), and the retry
// after a failure. It cannot be closed while a restore runs.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "data/archive/db_restore.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace configurator {

struct TRestoreFolders {
    std::string stationFolder;
    std::string dbFolder;
    std::string tempFolder;
    std::string lockFolder;  // empty: the user's runtime folder
};

class TRestoreFromBackupForm : public QDialog {
    Q_OBJECT
public:
    TRestoreFromBackupForm(data::TArchivingParams params, TRestoreFolders folders,
                           data::TRestoreHooks hooks = {}, QWidget* parent = nullptr);

    // Selection mode (folders and archives) or log mode (the restore's log).
    void SelectionMode();
    void LogMode();
    // Restores the archive; false (the retry button shown) on failure.
    bool RestoreArchive(const std::string& archive);
    // The folder picked by hand ("Добавить каталог..."); false when refused.
    bool AddFolder(const std::string& folder);
    // "Восстановить": the current archive row after the question.
    void RestoreCurrent();
    void SetLastArchive(std::string path) { last_ = std::move(path); }
    // Restores the last archive once the window shows.
    void SetStartWithLast(bool on) { startWithLast_ = on; }
    bool Busy() const { return busy_; }

    QTableWidget* FolderGrid() const { return folders_; }
    QTableWidget* ArchiveGrid() const { return archives_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QPushButton* RetryButton() const { return retry_; }
    QPushButton* RestoreButton() const { return restore_; }
    QPushButton* LastArchiveButton() const { return lastArc_; }
    QLabel* Status() const { return status_; }
    const std::vector<data::TArchiveFile>& Archives() const { return archiveRows_; }
    void SetPackerRun(data::TPackerRun run) { packerRun_ = std::move(run); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FillFolders();
    void FillArchives();
    void ShowStatus(const std::string& text, const std::string& second = {});
    void RestoreLast();

    data::TArchivingParams params_;
    TRestoreFolders paths_;
    data::TRestoreHooks hooks_;
    data::TPackerRun packerRun_;
    std::vector<data::TArchiveFolder> folderRows_;
    std::vector<data::TArchiveFile> archiveRows_;
    std::string last_;
    bool startWithLast_ = false;
    bool busy_ = false;
    QLabel* label2_;
    QPushButton* addDir_;
    QTableWidget* folders_;
    QTableWidget* archives_;
    QPlainTextEdit* memo_;
    QLabel* status_;
    QLabel* status2_;
    QPushButton* restore_;
    QPushButton* lastArc_;
    QPushButton* retry_;
    QPushButton* close_;
    QTimer* timer_;
};

// The start-up's entry: the last archive offered first ("Восстановить
// последнюю сохраненную базу?"), then the window, modal.
void RestoreFromBackup(const data::TArchivingParams& params, const TRestoreFolders& folders,
                       const data::TRestoreHooks& hooks = {});

}  // namespace configurator
