/*
 * Opens the station's event log for a single audit line, with settings taken from the given place,
 * and turns a standard exception into a false result plus a note in the program's log.
 */
#include "configurator/app/station_event_note.h"

#include "core/base/runtime/log.h"
#include "data/events/rud_event_log.h"

namespace configurator {

bool NoteStationEvent(const TStationEventPlace& place, const std::string& text)
{
    try {
        data::TRudEventLogSettings settings;
        settings.wsid = place.wsid;
        settings.isMainComputer = place.isMainComputer;
        settings.dataDir = place.dataDir;
        settings.dbDir = place.dbDir;
        // No link, plug-ins or modules: the configurator only adds the line.
        data::TRudEventLog log(settings);
        // Thrown so that a failed open takes the same path as a failed write.
        if (!log.Open()) throw std::runtime_error("журнал событий станции не открыт");
        log.LogAuditInfo(text);
        return true;
    } catch (const std::exception& e) {
        core::Log("CFG", "Не удалось записать в журнал событий \"" + text + "\": " + e.what());
        return false;
    }
}

}  // namespace configurator
