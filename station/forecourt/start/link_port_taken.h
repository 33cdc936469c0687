// The station link's port held by another program.
#pragma once

#include "station/app/station_link_host.h"

namespace forecourt {

// It ends the start with its one message, logged and on stderr, and the
// exit code returned here; the station was already taken down in order.
// No box: one would hold the program (and whatever started it) until
// somebody came to read it.
int EndOnTakenLinkPort(const station::ELinkPortTaken& e);

}  // namespace forecourt
