// The station behind the main window's pump views (see main_view_station.h).
#include "station/ui/main_view_station.h"

#include "devices/pumps/forecourt_services.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_counters.h"
#include "station/data/station_data.h"
#include "station/ui/shell_dialogs.h"

namespace station::ui {

// The lottery settings are read once here, so later changes to them need a new object. The default
// dialogs are set as replaceable callbacks.
TMainViewStation::TMainViewStation(TData& data, QWidget* dialogParent)
    : TDataViewStation(data), data_(data), lottery_(ReadLotterySettings(data.Connection())), parent_(dialogParent)
{
    // The parent is a guarded pointer: if that widget is already gone, the form opens without a
    // parent.
    askBuyer = [this]() -> std::optional<TBuyerInfo> {
        TBuyerInfoForm form(parent_);
        if (form.exec() != QDialog::Accepted) return std::nullopt;
        return form.Info();
    };
    askSender = []() -> std::optional<std::string> {
        std::string value;
        if (!core::DialogService().InputQuery("Отправка электронного чека",
                              "Не распознан e-mail организации!\r\n\r\nВведите e-mail отправителя в виде "
                                              "name@example.ru",
                                              value, false))
            return std::nullopt;
        return value;
    };
}

std::string TMainViewStation::OrganisationEmail()
{
    // Queried at each call, so an edited address counts from the next sale. No row or a null value
    // gives an empty string.
    const db::TDeskRows cfg = data_.Connection().Query("SELECT \"OrganisationEmail\" FROM \"afscfg\"");
    if (cfg.Rows.empty() || cfg.Rows[0].empty() || cfg.Rows[0][0].IsNull()) return {};
    return rtl::VarToStr(cfg.Rows[0][0]);
}

void TMainViewStation::CurrentBuyer(pumps::TBuyer& buyer)
{
    // Clears whatever an earlier sale left in the record, so no previous buyer's name or contact
    // is carried over.
    buyer = {};
    // The asker answers nullopt at once, so no input box can open from here; only the resulting
    // sender is used.
    const TSenderEmail sender = SenderEmail(OrganisationEmail(), [] { return std::optional<std::string>(); });
    buyer.senderEmail = sender.sender;
}

std::int32_t TMainViewStation::IssueLotteryTicket(std::int32_t productCode, std::int32_t paymentType,
                                                  std::int64_t cost, std::int32_t ml)
{
    // The qualification is needed: the unqualified name would find this member function instead of
    // the free one.
    return station::IssueLotteryTicket(data_, lottery_, productCode, paymentType, cost, ml);
}

bool TMainViewStation::EnterBuyerData(pumps::TBuyer& buyer)
{
    // An unset callback counts as a cancelled dialog.
    const std::optional<TBuyerInfo> info = askBuyer ? askBuyer() : std::nullopt;
    if (!info) return false;
    // The sender is settled before any field of buyer is written, so both cancel paths leave the
    // caller's record as it was.
    const TSenderEmail sender = SenderEmail(OrganisationEmail(), [this] {
        return askSender ? askSender() : std::optional<std::string>();
    });
    if (sender.abandon) return false;
    // The error is only reported; the buyer's data is still filled in and the result is true.
    if (!sender.error.empty()) core::ShowError(sender.error, "Ошибка");
    buyer.name = info->name;
    buyer.taxNumber = info->taxNumber;
    // With an empty e-mail and the phone 555, the contact becomes 555.
    buyer.contact = info->email.empty() ? info->phone : info->email;
    buyer.senderEmail = sender.sender;
    return true;
}

}  // namespace station::ui
