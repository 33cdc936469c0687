// The sales a workstation left unsettled when it ended (killed, or the
// power went): at start the event log tells which jobs of this workstation
// were ordered and never booked, and each pump takes its last one back to
// settle it from the dispenser's last sale (TPump::AdoptUnsettledJob).
//
// Per pump only its latest order counts: a pump takes a new order only
// after its previous job ended. A job is booked once its output record is
// written, by whichever workstation wrote it: the main workstation books a
// secondary's job whose link went while the fuel ran, under the job's own
// group, so the secondary back again finds it booked and never books it a
// second time. Its receipts are the register's operation records in its
// group (a printed sale, a printed return).
//
// The main workstation reads every workstation's orders: a pump whose
// latest job is a secondary's prepaid one that nobody booked (both ended
// while it ran) is settled here for that workstation, as it would have been
// had the main workstation stayed up when the secondary went.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/pumps/pump.h"

namespace data {
class TEventStreamEnumeration;
}

namespace station {

// The latest job of every pump among this workstation's orders, with what
// its records say of it (any workstation's output record in its group books
// it); booked jobs too (a dispenser may still show their sale).
std::vector<pumps::TUnsettledJob> FindLatestJobs(data::TEventStreamEnumeration& records, std::uint8_t wsid);

// The latest job of every pump among every workstation's orders; a job
// another workstation than ownWsid ordered carries that workstation's
// number (TUnsettledJob::wsid).
std::vector<pumps::TUnsettledJob> FindLatestJobsOfAll(data::TEventStreamEnumeration& records, std::uint8_t ownWsid);

// Hands each pump its latest job (on the main workstation every
// workstation's, else this workstation's own); returns how many were not
// booked.
int AdoptUnsettledJobs(pumps::TForecourt& forecourt, data::TEventStreamEnumeration& records, std::uint8_t wsid,
                       bool mainComputer = false);

// On the main workstation, when the link to a workstation went: each pump
// that workstation holds with a sale under way takes its latest job, when
// that is the workstation's and not booked, to close it for that
// workstation (before the pump is released). Returns how many were taken.
int AdoptJobsOfGoneWorkstation(pumps::TForecourt& forecourt, data::TEventStreamEnumeration& records,
                               std::uint8_t ownWsid, std::uint8_t gone);

}  // namespace station
