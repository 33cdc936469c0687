// The main computer's database backups as the program's windowed runs make
// them, the operator workstation's and the self-service terminal's alike:
// periodic in the background on the station configuration's
// BackupIntervalMinutes, at once after a start that finds no archive of
// the periodic backups, and each summary an information record of the
// station's event log.
#pragma once

#include <memory>

class QTimer;

namespace rtl {
class UiDispatcher;
}
namespace station {
class TStationBackup;
}

namespace forecourt {

struct TStation;

// The backups of the station's database, its shop database on Firebird and
// its front database. A backup not at exit shows "Cохранение БД..." while
// the workstation is attended.
std::unique_ptr<station::TStationBackup> MakeStationBackups(TStation& st, rtl::UiDispatcher& ui);

// Arms the periodic backups (a first one at once when none was made) and
// ticks them each second on the timer; what keeps them from starting is
// logged, and the program goes on without them.
void ArmStationBackups(TStation& st, station::TStationBackup& backups, QTimer& timer);
// The same without a timer (the run without windows ticks it itself): true
// when the periodic backups are on.
bool ArmStationBackups(TStation& st, station::TStationBackup& backups);
// The one-second tick: a due backup waits while the client workstations are
// held (the manual backup's "Архивирование базы данных") or a configuration
// is installed.
void TickStationBackups(TStation& st, station::TStationBackup& backups);

}  // namespace forecourt
