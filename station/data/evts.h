// The event hub of the workstation program: one change model per kind of
// news that windows and modules follow (a fuel transaction started, the
// shift state changed, shutdown began, ...). Created first at start-up and
// destroyed last; Evts() is null before and after, and a caller that
// signals checks it, since module code also runs in tools and tests
// without a hub.
#pragma once

#include <string>

#include "core/drivers/observable_model.h"

namespace station {

class TEvts {
public:
    // Registers itself as the hub; one at a time.
    TEvts();
    ~TEvts();
    TEvts(const TEvts&) = delete;
    TEvts& operator=(const TEvts&) = delete;

    core::TModel FuelTransactionStarted;   // signalled with the pump
    core::TModel FuelTransactionComplete;  // signalled with the pump
    core::TModel AccessModeChanged;
    core::TModel AppModeChanged;
    core::TModel RelayStateChanged;
    core::TModel MainRelayStateChanged;
    core::TModel ShutdownInitiated;
    core::TModel ShutdownComplete;
    core::TModel PumpViewsChanged;
    core::TModel MustRefreshMainInfoPane;
    core::TModel AppActivated;
    core::TModel AppDeactivated;
    core::TModel CardReaderListChanged;
    core::TModel PowerStateUpdated;
    core::TModel TemperatureStateUpdated;
    core::TModel FuelingPointsChanged;
    core::TModel WarePricesExternallyChanged;
    core::TModel PrintReceiptsStateChanged;
    core::TModel FuelSellJournalChanged;
    core::TModel OfdQueueStatusUpdated;
    core::TModel AccountTransactionsChanged;
    core::TModel ProductPricesChanged;
    // The shop's wares changed (the storage's change listeners), and a
    // configuration package was installed: the sale journals reload.
    core::TModel WareTableChanged;
    core::TModel ConfigInstalled;
    // Carries the start-up activity text to the splash window.
    core::TVariantHolder ActivityInfoHolder;
    // Whether the money figures and information windows are shown (true at
    // start; "Toggele info menu" negates it).
    core::TVariantHolder ShowingInfoFlag;
};

TEvts* Evts();

// The start-up activity text: into the hub's ActivityInfoHolder (its
// observers, such as the splash window, show it), then the main thread's
// pending calls run once. Nothing without the hub.
void ShowActivityInfo(const std::string& text);

}  // namespace station
