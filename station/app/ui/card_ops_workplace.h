// The card-operations terminal workplace (application mode 4): in place of
// the pump main window the program runs "Нирт Терминал карт" over the
// station's card manager. The window, its terminal logic and the station
// around it (TDataCardOpsStation) are made together; every card transaction
// result of the manager is handed to the window, which keeps only its own.
// The card information a terminal gives (a card operation, settled by the
// data module) opens its window over the terminal's screens: its lines are
// printed as the terminal's receipt "Информация по карте", and closing it
// brings the menu back.
#pragma once

#include <memory>

#include "platform/rtl/ui_publisher.h"
#include "station/app/card_ops_station.h"
#include "station/cards/card_ops_receipt.h"

namespace db {
class IDeskConnection;
}
namespace rtl {
class UiDispatcher;
}

namespace station {
class TCardReaderManager;
class TData;
}  // namespace station

namespace station::ui {

class TAppTermMainForm;
class TCardOpsResults;
class TCardInfoForm;

struct TCardOpsWorkplaceParts {
    TData* data = nullptr;
    // The station database the price setting writes.
    db::IDeskConnection* prices = nullptr;
    TCardReaderManager* cards = nullptr;
    // Whose publisher carries the card transaction results.
    rtl::UiDispatcher* dispatcher = nullptr;
    // Absent hooks: closing the main window closes the window, and window
    // messages run while the terminal comes up.
    TCardOpsStationHooks hooks;
    TCardOpsSettings settings;
    ISessionControl* session = nullptr;
};

class TCardOpsWorkplace {
public:
    explicit TCardOpsWorkplace(TCardOpsWorkplaceParts parts);
    ~TCardOpsWorkplace();
    TCardOpsWorkplace(const TCardOpsWorkplace&) = delete;
    TCardOpsWorkplace& operator=(const TCardOpsWorkplace&) = delete;

    // The window shown full screen when asked, else as it is.
    void Show(bool fullScreen);
    // After the window is shown: the terminal found and ready, the timers
    // running (TAppTermMainForm::Start).
    void Start();

    TAppTermMainForm& Form() { return *form_; }
    // The last card information window the terminal's answers opened (tests).
    TCardInfoForm* LastInformation() const;
    TDataCardOpsStation& Station() { return *station_; }

private:
    rtl::UiDispatcher& dispatcher_;
    std::unique_ptr<TDataCardOpsStation> station_;
    std::unique_ptr<TAppTermMainForm> form_;
    rtl::UiPublisher::SubscriptionId results_ = 0;
    // The windows the data module's card operation results open (the card
    // information), while the workplace exists.
    std::unique_ptr<TCardOpsResults> operationResults_;
};

}  // namespace station::ui
