// What the station's scanned codes and read strips ask of the rest of the
// workstation: the plug-ins' transforms and their word on a code that comes
// while another program has the foreground, the main workstation that then
// takes the code, and the event log's record of a reader's error.
#pragma once

#include "station/data/barcode_input.h"

namespace station {

class TRudClient;
class TStationServices;

// Fills the members of barcodes that the services and the link give;
// client is a secondary workstation's link to the main one (null on the
// main workstation). The services and the client outlive the input.
void JoinBarcodeServices(TBarcodeServices& barcodes, TStationServices& services, TRudClient* client);

}  // namespace station
