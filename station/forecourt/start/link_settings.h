// The station link's settings as this computer has them: the ports file,
// the trace files of the switch NwkLog, discovery's settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/link/discovery.h"
#include "core/link/nw_link_comm.h"
#include "station/link/network_handler_logic.h"

namespace forecourt {

// The network window's lines go to the program log as well: headless
// there is no window to read them in.
void LogWindowLines(station::TNetworkHandlerLogic& window);

// The link's trace files with the switch NwkLog, or when the program logs
// more than "Log" ("FullLog", "ExtraLog"): the requesting side's
// "nwk-r.log" and the answering side's "nwk-a.log" in the logs folder
// (command names and lengths, never payload bytes). Empty otherwise or when
// the file cannot be opened.
core::TLinkTrace LinkTraceFile(const char* name);

// The lines of the ports file "RudPorts.ini" of the station folder, which
// also holds the link server's bind address; none when it is missing or
// too big.
std::vector<std::string> PortsFileLines();
std::vector<std::string> PortsFileLinesOf(const std::string& path);

// Discovery's settings on this computer: the ports of the ports file and
// its broadcast address.
core::TDiscoverySettings DiscoverySettings(std::uint16_t station, std::uint16_t wsid);

}  // namespace forecourt
