// The devices the workstation drives itself ("front devices"), brought up
// at start and taken down at stop in a fixed order, and the process-wide
// objects the rest of the program reaches them through.
//
// Start (each device group that fails is reported and the start goes on,
// except the fiscal register, the channel controllers, the tank automation
// and the QR display, whose errors reach the caller):
//   devices row of this workstation ("select * from devices where wsid=N")
//   barcode reader, level meters        (not in card-terminal mode 4)
//   fiscal register
//   bill acceptor                        (self-service mode 3 only)
//   card readers
//   channel controllers, restart channels (not in mode 4)
//   price displays, price sign           (main computer, not in mode 4)
//   tank automation                      (main computer, TECSType 1)
//   QR display
// Stop: customer display, bill acceptor, price sign, channel controllers,
// barcode reader, level meter thread, level meter drivers, tank
// automation, fiscal register, price displays, QR display.
//
// The devices that other parts of the program own (fiscal register, bill
// acceptor, barcode reader, level meters, card readers, tank automation)
// come in as steps of the application; the price displays, the price sign,
// the channel controllers, the restart channels and the QR display are
// made here from the station database.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/station/channels/ccd.h"
#include "devices/station/channels/restart_channel.h"
#include "devices/station/prices/price_display_driver.h"
#include "devices/station/prices/price_distribution.h"
#include "devices/station/prices/stella.h"

namespace db {
class IDeskConnection;
}

namespace devices {

// The application's wait form while devices stop; plain by default (no
// text shown, the main thread's queue served so that a device thread
// waiting for it can end).
class IStopWaitForm {
public:
    virtual ~IStopWaitForm() = default;
    virtual void SetMessageText(const std::string& /*text*/) {}
    // Keeps the windows answering between waits.
    virtual void ProcessMessages();
};

// A device thread as the stop waits for it.
class IDeviceThread {
public:
    virtual ~IDeviceThread() = default;
    virtual void RequestStop() = 0;
    // True when the thread ended within ms.
    virtual bool WaitFor(std::int32_t ms) = 0;
};

// Terminates the thread and waits: after 30 s a note in the log ("APP")
// and on the wait form, once; after 60 s the thread is let go unfreed (it
// keeps what it uses). True when the thread ended and was freed.
template <class T>
bool WaitAndFreeDeviceThread(std::unique_ptr<T>& thread, const std::string& name, IStopWaitForm& form,
                             const std::function<std::int64_t()>& clockMs = {});

struct TFrontDeviceContext {
    db::IDeskConnection* db = nullptr;
    std::int32_t wsid = 0;
    bool mainComputer = true;
    std::int32_t appMode = 0;
    // The data module's activity line ("" clears it).
    std::function<void(const std::string& text)> activity;
    // Error box (caption "Ошибка"); the event log's exception and
    // information records.
    ErrorReporter showError = DefaultErrorReporter;
    std::function<void(const std::string& text)> exceptionRecord;
    InfoRecordSink infoRecord;
    // The products with their prices, the forecourt's price push, the
    // channels of the tanks, the pumps' lights.
    std::function<std::vector<TProductPrice>()> products;
    std::function<void()> syncPumpPrices;
    std::function<std::vector<std::int32_t>()> tankChannels;
    // The card manager (Init at start, prices later); none: no card
    // terminals.
    ICardPriceManager* cards = nullptr;

    // Steps of devices the application owns; empty steps are skipped.
    std::function<void()> startBarcodeReader;
    std::function<void()> startLevelMeters;
    std::function<void()> startFiscalRegister;
    std::function<void()> startBillAcceptor;
    std::function<void()> loadCardDrivers;
    std::function<void()> startTankAutomation;
    std::function<void(IStopWaitForm&)> stopBillAcceptor;
    std::function<void(IStopWaitForm&)> stopBarcodeReader;
    std::function<void(IStopWaitForm&)> stopLevelMeters;
    std::function<void(IStopWaitForm&)> stopTankAutomation;
    std::function<void(IStopWaitForm&)> stopFiscalRegister;

    // Tests: the clock of the stop's waits, and the longest wait for price
    // display updaters.
    std::function<std::int64_t()> clockMs;
    std::int32_t updaterWaitMs = 60000;
};

// The process-wide front devices.
struct TFrontDevices {
    TPriceDisplays priceDisplays;
    std::unique_ptr<TStellaThread> stella;
    std::map<std::int32_t, std::shared_ptr<TCCD>> controllers;
    std::vector<std::unique_ptr<TRestartDeviceChannel>> restartChannels;
    std::shared_ptr<TCCD> forecourtController;
    std::int32_t lightSwitchChannel = 0;
    std::int32_t fireAlarm90Channel = 0;
    std::int32_t fireAlarm95Channel = 0;
    std::unique_ptr<TQrDisplayDriver> qrDisplay;
    TStellaTiming stellaTiming;  // tests
};
TFrontDevices& FrontDevices();

// What happened at start and stop, step by step (tests and the log).
std::vector<std::string> FrontDeviceTrace();

void StartFrontDevices(const TFrontDeviceContext& context);
void StopFrontDevices(const TFrontDeviceContext& context, IStopWaitForm* form);

// Shows "<text>: <message>" (caption "Ошибка") and records it as an
// exception record; a failing record is swallowed.
void ReportDeviceInitError(const TFrontDeviceContext& context, const std::string& text, const std::exception& e);

// The fiscal register worker's error callback: the text as an exception
// record of the event log.
void LogEcrMessage(const TFrontDeviceContext& context, const std::string& text);

// The price targets of the started devices.
TPriceTargets FrontPriceTargets(const TFrontDeviceContext& context);

}  // namespace devices

#include "devices/station/front/front_devices_wait.h"
