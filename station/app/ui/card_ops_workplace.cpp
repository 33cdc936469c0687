// The card-operations terminal workplace (see card_ops_workplace.h).
#include "station/app/ui/card_ops_workplace.h"

#include <QApplication>
#include <any>

#include <QPointer>

#include "platform/rtl/ui_dispatcher.h"
#include "station/app/ui/card_menu_station.h"
#include "station/cards/card_operation.h"
#include "station/cards/card_reader_wrapper.h"
#include "station/cards/ui/card_info_form.h"
#include "station/cards/ui/card_ops_forms.h"
#include "station/data/device_results.h"
#include "station/data/station_data.h"

namespace station::ui {

// The card-operations terminal's windows of card operation results.
class TCardOpsResults final : public TStationCardResults {
public:
    // Takes the place of the data module's current result taker and remembers it, so that the
    // destructor can put it back.
    TCardOpsResults(TData& data, TAppTermMainForm& form)
        : TStationCardResults(data), form_(form), previous_(data.cardResultTakers)
    {
        data_.cardResultTakers = this;
    }
    ~TCardOpsResults() override
    {
        // Put back only if this object is still the one set; a taker installed later is not
        // overwritten.
        if (data_.cardResultTakers == this)
            data_.cardResultTakers = previous_;
    }
    void ShowCardInfo(const TCardOperation& op, const std::string& termName, bool withCard) override
    {
        // Starts from the station's own hooks, so asking the terminal for check lines works as
        // there. Only the printing is replaced, going to the terminal's receipt and not to the
        // register.
        TCardInfoHooks hooks = StationCardInfoHooks(data_);
        hooks.cardTerminalAppMode = true;
        TAppTermMainForm* form = &form_;
        hooks.print = [form](const std::string& title, const std::vector<std::string>& lines) {
            form->Terminal().AddReceipt(title, lines);
        };
        hooks.closed = [form] { form->Terminal().ShowMenuAgain(); };
        last_ = withCard ? ShowCardInfoFromTerminal(op.TermID(), termName, op.FormattedInfo(), std::move(hooks))
                         : ShowCardInfoFromTerminalNoCard(op.TermID(), termName, op.FormattedInfo(), std::move(hooks));
    }
    void CheckLinesResult(const TCardOperation& op, const TTranResult& r) override
    {
        RouteCheckLinesResult(op, r);
    }
    TCardInfoForm* LastInformation() const { return last_; }

private:
    TAppTermMainForm& form_;
    ICardResultTakers* previous_;
    QPointer<TCardInfoForm> last_;
};

// The data, cards, prices and dispatcher parts are dereferenced here and must be set; the session
// is passed on as a pointer. The station is made before the window that refers to it, and the
// result handlers come last because they use the window.
TCardOpsWorkplace::TCardOpsWorkplace(TCardOpsWorkplaceParts parts) : dispatcher_(*parts.dispatcher)
{
    TCardOpsStationHooks hooks = std::move(parts.hooks);
    // The hook is made before the window and can be called while there is none, so it checks form_
    // at each call.
    if (!hooks.closeMainWindow)
        hooks.closeMainWindow = [this] {
            if (form_)
                form_->close();
        };
    if (!hooks.processMessages)
        hooks.processMessages = [] { QApplication::processEvents(); };
    station_ = std::make_unique<TDataCardOpsStation>(*parts.data, std::move(hooks), parts.session);
    form_ = std::make_unique<TAppTermMainForm>(*parts.cards, *station_, *parts.prices, std::move(parts.settings));
    // Every result: the terminal takes only the transaction it waits for.
    results_ = dispatcher_.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
        if (const auto* result = std::any_cast<TCardTranResultEvent>(&m.data))
            form_->HandleTranResult(*result);
    });
    operationResults_ = std::make_unique<TCardOpsResults>(*parts.data, *form_);
}

// Null before the first window and again once that window is deleted.
TCardInfoForm* TCardOpsWorkplace::LastInformation() const { return operationResults_->LastInformation(); }

TCardOpsWorkplace::~TCardOpsWorkplace()
{
    // Unsubscribed first, so that no result reaches a window being destroyed; 0 means no
    // subscription was made.
    if (results_ != 0)
        dispatcher_.Publisher().Unsubscribe(results_);
    // The result taker refers to the window, so it goes first and gives the data module its former
    // taker back. The station, which the window uses, is left to the member destructors and goes
    // after both.
    operationResults_.reset();
    form_.reset();
}

void TCardOpsWorkplace::Show(bool fullScreen)
{
    if (fullScreen)
        form_->showFullScreen();
    else
        form_->show();
}

void TCardOpsWorkplace::Start() { form_->Start(); }

}  // namespace station::ui
