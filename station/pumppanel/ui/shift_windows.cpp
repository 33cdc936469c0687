/*
 * Runs modal windows over one station data object and turns each outcome into the boolean or
 * output values its caller receives. The opening and closing windows follow the same order: build
 * the form, Prepare it, then exec, with acceptance as the one outcome that answers true. The free
 * receipt needs a fiscal service of the worker's type first and writes its amount after
 * acceptance.
 */
#include "station/pumppanel/ui/shift_windows.h"

#include "core/base/runtime/message_dialogs.h"
#include "core/ui/entry_forms.h"
#include "data/events/shop_event_log.h"
#include "devices/pumps/product_state.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/station/fiscal/ui/print_check_form.h"
#include "station/data/station_data.h"
#include "station/pumppanel/ui/end_relay_form.h"
#include "station/pumppanel/ui/new_relay_form.h"

namespace station::ui {

void TShiftWindows::EditComputerClock()
{
    IComputerClock& clock = data_.ShiftServices().Clock();
    core::ui::TClockSetting c;
    c.now = [&clock] { return clock.Now(); };
    c.set = [&clock](rtl::TDateTime local) { clock.Set(local); };
    if (data::TShopEventLog* log = eventLog)
        c.recordChange = [log](rtl::TDateTime newTime, rtl::TDateTime oldTime) {
            log->LogTimeChange(newTime, oldTime, "изменено вручную");
        };
    c.broadcastPumpCaptures = broadcastPumpCaptures;
    try {
        core::ui::DateTimeForm().SetSystemTime(c);
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
}

bool TShiftWindows::NewShift()
{
    TNewRelayForm form(data_, {adminMode}, parent_);
    form.Prepare();
    return form.exec() == QDialog::Accepted;
}

bool TShiftWindows::CloseShift()
{
    pumppanel::TEndRelayLogic logic(data_);
    TEndRelayForm form(logic, parent_);
    form.Prepare();
    return form.exec() == QDialog::Accepted;
}

bool TShiftWindows::EcrFreeReceipt(Currency initial, Currency soFar, std::int64_t maxCorrection,
                                   std::int64_t maxNegativeCorrection, Currency& amount, std::int32_t& section)
{
    // The cast gives null both when no fiscal service is set and when it is of another type, and
    // amount is then left untouched.
    auto* ecr = dynamic_cast<devices::TEcr*>(data_.Forecourt().services.fiscal);
    if (!ecr)
        return false;
    std::vector<devices::TCorrectionProduct> products;
    // A product without VAT goes in with rate 0, whatever its VAT field holds.
    for (pumps::TProductState* p : data_.Forecourt().products.Items())
        // A product chosen in the window brings its VAT with its price.
        products.push_back({p->Code32(), p->ProductName, p->GetPrice(), p->HaveVAT ? p->VAT : 0});
    std::int64_t printed = 0;
    double vat = 0;
    std::uint8_t paymentKind = 0;
    // Money crosses this call as raw integers both ways, so the printed sum is restored with
    // FromRaw. vat and paymentKind are received here but not passed on to the caller.
    if (devices::ShowPrintCheckForm(*ecr, printed, section, vat, paymentKind, initial.Raw(), maxCorrection,
                                    maxNegativeCorrection, soFar.Raw(), std::move(products)) != QDialog::Accepted)
        return false;
    amount = Currency::FromRaw(printed);
    return true;
}

}  // namespace station::ui
