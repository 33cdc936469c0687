// The workstation's crash-trace hook: each exception trace the trace writer
// has saved (crash_trace.h) also goes, its lines joined, into the station
// event log as an application exception record, and to the plug-ins (their
// OnAppException) once they are loaded.
//
// Rules a reader must know:
//  1. The hook runs on the thread whose exception is traced, under the trace
//     writer's lock. It never waits for the event log: a log that another
//     thread holds (building a record, perhaps raising while it does) gets
//     the record later from the main thread's dispatcher, so the two locks
//     are never taken in the opposite order.
//  2. One process-wide flag keeps a trace that comes while the hook writes
//     from being passed on; whatever the hook meets is swallowed.
//  3. Without an event log (before the station services start, after they
//     stop) only the plug-ins hear of the trace. The plug-ins are called on
//     the main thread only: another thread's trace reaches them through the
//     dispatcher.
#pragma once

#include <string>
#include <vector>

namespace data {
class TEventLog;
}

namespace station {

// Sets the hook: a start-up step of the workstation program.
void InstallTraceToEventLog();
// The event log the hook writes into; null when there is none. Waits for a
// hook that is writing into the previous one.
void SetTraceEventLog(data::TEventLog* log);
// Clears the hook's event log when it is this one (its owner ends).
void DropTraceEventLog(const data::TEventLog* log);
// The hook itself.
void TraceToEventLog(const std::vector<std::string>& lines);

}  // namespace station
