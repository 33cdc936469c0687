// The device dialogs and frames the devices page opens but does not own:
// the card-reader and reader-test dialogs, the driver parameter editors,
// the price display editor, the pylon frame and the tank and valve
// automation form. Each is an entry of TDeviceSetup, absent by default;
// the page leaves a button without its dialog inert (or, for the pylon,
// shows no frame). The program registers what it has at start-up, before
// the main window is made, through SetDeviceSetup (or by filling
// DeviceSetup() in place); tests set and clear their own.
//
// Texts are UTF-8. A dialog's "true" is OK with the new text in out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/app/config_lookups.h"

class QWidget;

namespace configurator {

// The pylon's setup frame, placed on the "Стела" sheet. The page gives it
// the two callbacks before loading it.
class IPylonFrame {
public:
    virtual ~IPylonFrame() = default;
    // The frame's widget, owned by its parent.
    virtual QWidget* Widget() = 0;
    // The pylon port as text: the COM number as digits, or the switch's IP
    // address; the channel number (0 when none).
    std::function<std::string()> PortText;
    std::function<std::int32_t()> Channel;
    virtual void LoadFuels(const std::vector<TLookupRow>& products) = 0;
    virtual void SetParams(const std::string& unitParams, const std::string& controlParams) = 0;
    virtual void GetParams(std::string& unitParams, std::string& controlParams) = 0;
    virtual void StopShowUid() = 0;
};

struct TDeviceSetup {
    // The pump driver's and the level gauge's additional parameters
    // (TPumpAddParamsDialog, TLmAddParamsDialog): the grids' EditButton of
    // DriverParams and LmParams; the driver type of the row with the text.
    std::function<bool(std::int32_t driverType, const std::string& params, std::string& out)> EditPumpParams;
    std::function<bool(std::int32_t driverType, const std::string& params, std::string& out)> EditLmParams;
    // EditPriceDisplayParams: the price displays grid's Params.
    std::function<bool(const std::string& params, std::string& out)> EditPriceDisplayParams;
    // TestMagneticCardReader and TestBarcodeReader: the two "Тест..."
    // buttons; port and channel as the lists show them.
    std::function<void(const std::string& port, const std::string& channel, std::int32_t readerType,
                       const std::string& params)>
        TestMagneticCardReader;
    std::function<void(const std::string& port, const std::string& channel, const std::string& params)>
        TestBarcodeReader;
    // TStellaFrame: made once for the "Стела" sheet.
    std::function<std::unique_ptr<IPylonFrame>(QWidget* parent)> MakePylonFrame;
    // The switching unit's IP address: read from a unit in programming mode
    // through its factory address, and written into a unit, each guiding
    // the user and showing what it did. Read answers true with the address.
    std::function<bool(QWidget* parent, std::string& address)> ReadSwitchIpAddress;
    std::function<void(QWidget* parent, const std::string& address)> WriteSwitchIpAddress;
    // TPAConfigForm ("Промавтоматика: Конфигурация"), shown modally.
    std::function<void()> ShowTankAutomationConfig;
};

// The process's one set; empty entries until registered.
TDeviceSetup& DeviceSetup();
void SetDeviceSetup(TDeviceSetup setup);

// The switching unit's address steps of the set: the unit's programming
// endpoint (the factory address setting, TCP port 3200) over our own
// sockets, with the guidance and the results shown; a connection or
// transfer error, and an address that is not one, raise to the page.
void RegisterSwitchAddressProgramming();

}  // namespace configurator
