#include "station/app/barcode_joins.h"

#include <string>

#include "data/events/rud_event_log.h"
#include "station/app/station_services.h"
#include "station/link/link_client.h"
#include "station/plugins/plugin_manager.h"

namespace station {

void JoinBarcodeServices(TBarcodeServices& barcodes, TStationServices& services, TRudClient* client)
{
    // The manager with no plug-in loaded leaves codes and strips as they
    // are and answers 0 for a code in the background.
    barcodes.transformBarcode = [](const std::string& code) { return PluginManager().TransformBarcode(code); };
    barcodes.inactiveAnswer = [](const std::string& code) {
        return static_cast<int>(PluginManager().HandleBarcodeWhenInactive(code));
    };
    barcodes.transformStrip = [](const std::string& strip, std::string& asBarcode) {
        return PluginManager().TransformMagneticStrip(strip, asBarcode);
    };
    // A code this workstation does not take while it is in the background
    // is the main workstation's device data.
    if (client)
        barcodes.sendToOtherWorkstations = [client](const std::string& code) { client->SendDeviceData(code); };
    barcodes.logException = [&services](const std::string& text) { services.EventLog().LogException(text, ""); };
}

}  // namespace station
