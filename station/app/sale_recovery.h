// The sales a workstation left unsettled when it ended (killed, or the
// power went): at start the event log tells which jobs of this workstation
// were ordered and never booked, and each pump takes its last one back to
// settle it from the dispenser's last sale (TPump::AdoptUnsettledJob).
//
// Per pump only its latest order counts: a pump takes a new order only
// after its previous job ended. A job is booked once its output record is
// written; its receipts are the register's operation records in its group
// (a printed sale, a printed return).
#pragma once

#include <cstdint>
#include <vector>

#include "devices/pumps/pump.h"

namespace data {
class TEventStreamEnumeration;
}

namespace station {

// The latest job of every pump among this workstation's records, with what
// its records say of it; booked jobs too (a dispenser may still show their
// sale).
std::vector<pumps::TUnsettledJob> FindLatestJobs(data::TEventStreamEnumeration& records, std::uint8_t wsid);

// Hands each pump its latest job; returns how many were not booked.
int AdoptUnsettledJobs(pumps::TForecourt& forecourt, data::TEventStreamEnumeration& records, std::uint8_t wsid);

}  // namespace station
