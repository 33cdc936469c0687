#include "station/forecourt/start/station_backups.h"

#include <QObject>
#include <QTimer>

#include <string>

#include "core/base/runtime/log.h"
#include "core/base/runtime/transient_message.h"
#include "core/base/system/install_folders.h"
#include "core/base/time/monotime.h"
#include "data/archive/db_backup_maker.h"
#include "data/db/station_db.h"
#include "data/shop/shop_storage.h"
#include "data/firebird/fb_archive.h"
#include "data/ui/wait_message_form.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/app/background_backup.h"
#include "station/data/app_mode.h"
#include "station/data/station_data.h"
#include "station/forecourt/start/afscfg_values.h"
#include "station/forecourt/start/station_start.h"

namespace forecourt {

std::unique_ptr<station::TStationBackup> MakeStationBackups(TStation& st, rtl::UiDispatcher& ui)
{
    const std::string dbPath = data::stationdb::StationDbPath(core::RudDbDir());
    data::TEventLog* eventLog = &st.services->EventLog();
    // The shop's trade database goes into each archive when the
    // installation keeps it on Firebird. No lock of the shop: the backup
    // reads one snapshot, so sales go on while it runs.
    const data::TFirebirdArchiveHook firebirdBackup = data::InstallationFirebirdBackup();
    auto backups = std::make_unique<station::TStationBackup>([&st, dbPath, &ui, eventLog, firebirdBackup](bool atExit) {
        station::TBackupJob job;
        job.dbPath = dbPath;
        job.markerPath = station::BackupMarkerPath(core::RudPath(), atExit);
        job.stationFolder = core::RudPath();
        job.dbFolder = core::RudDbDir();
        job.tempFolder = core::RudTempDir();
        job.atExit = atExit;
        job.relayOrder = st.data->Shift().relayOrder;
        job.firebirdBackup = firebirdBackup;
        job.frontBackup = data::FrontDbFileBackup(core::RudDbDir());
        // The warehouse programs on the trade database hear of the Firebird
        // backup ("FDBLocked", then "FDBUnLocked"). The shop storage is the
        // main thread's: the archiving thread hands each announcement over
        // without waiting for it, in order.
        if (data::TShopStorage::BackupLockAnnouncer(st.services->Shop()))
            job.firebirdLock = [&ui, services = st.services.get()](bool locked) {
                ui.Post([services, locked] {
                    if (const auto announce = data::TShopStorage::BackupLockAnnouncer(services->Shop()))
                        announce(locked);
                });
            };
        // Told on the screen too, the archiving waiting meanwhile: the next
        // archive may lack that table as well.
        job.tableFailed = [](const std::string& table, const std::string& error) {
            const std::string text = "Ошибка архивирования таблицы '" + table + "': " + error;
            core::Log(core::kLogLevelLog, "BKP", text);
            core::ShowTransientMessage(text, 0);
        };
        job.finished = [&ui, eventLog](const std::string& record) {
            ui.Post([eventLog, record] { eventLog->LogInfo(record); });
        };
        return job;
    });
    // An attended workstation sees the backup start (its first letter is
    // the Latin C, as the station has always shown it).
    backups->waitMessage = [handle = std::int32_t(0)](bool shown) mutable {
        if (shown && station::IsAttendedMode())
            station::ui::ShowWaitMessage(handle, "Cохранение БД...");
        else if (!shown && handle != 0)
            station::ui::HideWaitMessage(handle);
    };
    return backups;
}

bool ArmStationBackups(TStation& st, station::TStationBackup& backups)
{
    try {
        return backups.Arm(BackupIntervalMinutes(*st.connection), core::monotime::Millis());
    } catch (const std::exception& e) {
        core::Log("BKP", std::string("Фоновое архивирование не запущено: ") + e.what());
        return false;
    }
}

void TickStationBackups(TStation& st, station::TStationBackup& backups)
{
    try {
        backups.Tick(core::monotime::Millis(), st.data->Notices().Link().ClientWorkstationsLocked());
    } catch (const std::exception& e) {
        core::Log("BKP", std::string("Фоновое архивирование не запущено: ") + e.what());
    }
}

void ArmStationBackups(TStation& st, station::TStationBackup& backups, QTimer& timer)
{
    if (!ArmStationBackups(st, backups))
        return;
    QObject::connect(&timer, &QTimer::timeout, [&st, &backups] { TickStationBackups(st, backups); });
    timer.start(1000);
}

}  // namespace forecourt
