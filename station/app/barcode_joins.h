// What the station's scanned codes and read strips ask of the rest of the
// workstation: the plug-ins' transforms and their word on a code that comes
// while another program has the foreground, the main workstation that then
// takes the code, and the event log's record of a reader's error.
#pragma once

#include "station/data/barcode_input.h"

namespace station {

class TRudClient;
class TStationLinkHost;
class TStationServices;

// Fills the members of barcodes that the services and the link give;
// client is a secondary workstation's link to the main one (null on the
// main workstation), link the main workstation's station link (null
// elsewhere, or without one): a code this workstation does not take while
// another program is in front goes to the main workstation from a
// secondary, and to the link's clients on this computer (the warehouse
// program) from the main one. The services, the client and the link
// outlive the input.
void JoinBarcodeServices(TBarcodeServices& barcodes, TStationServices& services, TRudClient* client,
                         TStationLinkHost* link);

}  // namespace station
