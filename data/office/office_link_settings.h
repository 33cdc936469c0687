// The office link's settings in the station configuration ("afscfg"): the
// bind address, the office server, the named pipe and the modem, with the
// start-up switches that move a test station's ports. The workstation's
// main computer and the warehouse program's main store start their link
// threads from them.
#pragma once

#include <string>

#include "core/office/office_link_thread.h"

namespace db {
class IDeskConnection;
}

namespace station {

// The link thread's settings from the configuration row and the port table;
// empty serverHost when no office server is named. The session times are
// kept under the program's own registry key.
core::TOfficeLinkSettings ReadOfficeLinkSettings(db::IDeskConnection& connection, const std::string& sessionTimeKey);
// The network link to the office is switched on (over TCP, or the named
// pipe without the TCP option) and an office server is named, or, without
// the network option, the station has a modem of a kind this build drives
// (ModemType 1, 3 or 4).
bool OfficeLinkConfigured(db::IDeskConnection& connection);

}  // namespace station
