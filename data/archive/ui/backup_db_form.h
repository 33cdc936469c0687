// "Архивирование базы данных": the database backup window of the programs
// that archive (the workstation's menu, the warehouse program's backup at
// exit) over the archiver of data/archive and the log of backup_log.h.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "data/archive/backup_log.h"
#include "data/archive/db_backup_maker.h"

class QPlainTextEdit;
class QPushButton;

namespace db {
class IDeskConnection;
}

namespace station::ui {

// The database backup window: the archiver runs at the next turn of the
// message loop; the window cannot close while it runs and closes itself
// when no table failed.
class TBackupDBForm : public QDialog {
    Q_OBJECT
public:
    TBackupDBForm(db::IDeskConnection& connection, std::int32_t relayOrder, QWidget* parent = nullptr);
    // Runs the backup (the window's own start calls it).
    void Run();
    const TBackupLog& Log() const { return log_; }
    QPlainTextEdit* LogView() const { return view_; }
    QPushButton* CloseButton() const { return close_; }
    // The archiving parameters (backup.cfg, else the registry, by default)
    // and what is archived besides the station tables: the folders, the
    // Firebird and front database hooks. Without a station connection the
    // window's own connection is used when it is a local one.
    std::function<data::TArchivingParams()> params;
    data::TBackupSources sources;
    // The summary record's sink (the event log).
    std::function<void(const std::string&)> record;

protected:
    void reject() override;

private:
    void Show();
    db::IDeskConnection& connection_;
    std::int32_t relayOrder_;
    TBackupLog log_;
    bool running_ = false;
    QPlainTextEdit* view_;
    QPushButton* close_;
};

}  // namespace station::ui
