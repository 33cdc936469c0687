// The card-operations terminal workplace (see card_ops_workplace.h).
#include "station/app/ui/card_ops_workplace.h"

#include <QApplication>
#include <any>

#include "platform/rtl/ui_dispatcher.h"
#include "station/cards/card_reader_wrapper.h"
#include "station/cards/ui/card_ops_forms.h"

namespace station::ui {

TCardOpsWorkplace::TCardOpsWorkplace(TCardOpsWorkplaceParts parts) : dispatcher_(*parts.dispatcher)
{
    TCardOpsStationHooks hooks = std::move(parts.hooks);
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
}

TCardOpsWorkplace::~TCardOpsWorkplace()
{
    if (results_ != 0)
        dispatcher_.Publisher().Unsubscribe(results_);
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
