// The one table of the station's bill acceptor drivers. Kind codes are
// stored in the station settings (BillAcceptorType): keep them stable.
#include "devices/station/cash/bill_acceptor.h"
#include "devices/station/cash/ccnet_driver.h"

namespace devices {

void RegisterStationBillAcceptorDrivers()
{
    static const TBillAcceptorDriverRegRec kDrivers[] = {
        {1, &TCCNETBillAcceptorDriver::Make, "CCNET Bill Acceptor"},
        {2, nullptr, "<Эмуляция>"},
    };
    for (const auto& rec : kDrivers) RegisterBillAcceptorDriver(rec);
}

}  // namespace devices
