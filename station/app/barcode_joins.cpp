#include "station/app/barcode_joins.h"

#include <string>

#include "core/base/runtime/log.h"
#include "data/events/rud_event_log.h"
#include "station/app/station_link_host.h"
#include "station/app/station_services.h"
#include "station/link/link_client.h"
#include "station/link/link_server.h"
#include "station/plugins/plugin_manager.h"

namespace station {

void JoinBarcodeServices(TBarcodeServices& barcodes, TStationServices& services, TRudClient* client,
                         TStationLinkHost* link)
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
    else if (link)
        barcodes.sendToOtherWorkstations = [link](const std::string& code) {
            if (!link->Running())
                return;
            // A client that fails is dropped by the server; the code is
            // lost for it, never for the workstation that read it.
            try {
                link->Server().SendDeviceData(code, 0);
            } catch (const std::exception& e) {
                core::Log("APP", std::string("Штрих-код не передан программам этого компьютера: ") + e.what());
            }
        };
    barcodes.logException = [&services](const std::string& text) { services.EventLog().LogException(text, ""); };
}

}  // namespace station
