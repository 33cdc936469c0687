/*
 * Shows a modal-style log window while a database backup runs on the same thread. Run picks the
 * station connection, hands the archiver callbacks that write to the shared log, and each callback
 * redraws the view through Show. Since the work blocks the message loop, Show pumps events itself,
 * and the running flag keeps the window from being dismissed meanwhile. The window accepts itself
 * only when neither the log nor the archiver counted an error; otherwise it stays open for
 * reading.
 */
#include "data/archive/ui/backup_db_form.h"

#include <memory>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "core/base/runtime/log.h"
#include "data/db/station_db.h"
#include "platform/db/sqlite_desk_connection.h"

namespace station::ui {

TBackupDBForm::TBackupDBForm(db::IDeskConnection& connection, std::int32_t relayOrder, QWidget* parent)
    : QDialog(parent), connection_(connection), relayOrder_(relayOrder)
{
    setWindowTitle("Архивирование базы данных");
    view_ = new QPlainTextEdit;
    view_->setReadOnly(true);
    close_ = new QPushButton("Закрыть");
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("  Процесс архивирования:"));
    layout->addWidget(view_);
    layout->addWidget(close_, 0, Qt::AlignRight);
    log_.programLog = [](const std::string& text) { core::Log("BACKUP", text); };
    resize(560, 400);
}

void TBackupDBForm::reject()
{
    // Escape and the title bar wait for the backup like the button.
    if (!running_) QDialog::reject();
}

void TBackupDBForm::Show()
{
    QStringList lines;
    for (const std::string& line : log_.Lines()) lines << QString::fromStdString(line);
    view_->setPlainText(lines.join('\n'));
    // Lets the view repaint during the backup but holds back clicks and keys, so the user cannot
    // start anything in the middle of it.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TBackupDBForm::Run()
{
    running_ = true;
    close_->hide();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor, flag and button on every way out, including the rethrow below.
    struct TEnd {
        TBackupDBForm& form;
        ~TEnd()
        {
            QApplication::restoreOverrideCursor();
            form.running_ = false;
            form.close_->show();
        }
    } end{*this};
    int archiveErrors = 0;
    try {
        data::TBackupSources src = sources;
        // Declared before the archiver so that a connection opened here outlives it; src.station
        // is just a raw pointer.
        std::unique_ptr<db::TSqliteDeskConnection> own;
        if (!src.station) {
            src.station = dynamic_cast<db::TSqliteDeskConnection*>(&connection_);
            if (!src.station && !src.dbFolder.empty()) {
                own = std::make_unique<db::TSqliteDeskConnection>(data::stationdb::StationDbPath(src.dbFolder), false);
                src.station = own.get();
            }
        }
        data::TDBBackupMaker maker(
            relayOrder_,
            [this](const std::string& table) {
                log_.TableStarted(table);
                Show();
            },
            [this](const std::string& table, bool ok, const std::string& error, int) {
                log_.TableEnded(table, ok, error);
                Show();
            },
            [this](const std::string& text, int kind) {
                log_.Told(text, kind);
                Show();
            },
            false, src);
        if (params) maker.SetParams(params());
        maker.Execute();
        archiveErrors = maker.ErrorCount();
        log_.Result(maker.Result());
    } catch (const std::exception& e) {
        log_.Failed(e.what());
        // The summary is recorded before the rethrow, so a failed backup leaves a record too.
        if (record) record(log_.Record());
        throw;
    }
    if (record) record(log_.Record());
    Show();
    // accept does not go through the reject override, so it works although running_ is still true
    // here.
    if (log_.Errors() == 0 && archiveErrors == 0) accept();
}

}  // namespace station::ui
