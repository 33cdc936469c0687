#include "station/ui/card_menu_station.h"

#include "core/base/runtime/message_dialogs.h"
#include "devices/pumps/product_state.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/station_data.h"
#include "station/ui/card_info_form.h"
#include "station/ui/credit_entry_form.h"

namespace station::ui {

bool TQtCardMenuStation::AskAmount(const std::string& caption, const std::string& prompt, rtl::Currency& amount)
{
    double value = 0;
    if (!TQtCreditEntryDialogs(parent_).AskNumber(caption, prompt, 4, value))
        return false;
    amount = rtl::Currency::FromDouble(value);
    return true;
}

void TQtCardMenuStation::ShowInformation(std::int32_t termId, const std::string& termName, bool withCard,
                                         const terminals::TFormattedInfo& info)
{
    TCardInfoHooks hooks;
    hooks.showError = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    last_ = withCard ? ShowCardInfoFromTerminal(termId, termName, info, std::move(hooks))
                     : ShowCardInfoFromTerminalNoCard(termId, termName, info, std::move(hooks));
}

TCardInfoForm* TQtCardMenuStation::LastInformation() const { return last_; }

std::vector<TCardProductPrice> TQtCardMenuStation::ProductPrices()
{
    std::vector<TCardProductPrice> prices;
    for (pumps::TProductState* p : data_.Forecourt().products.Items())
        prices.push_back({p->Code32(), p->ProductName, p->Price()});
    return prices;
}

}  // namespace station::ui
