// The station behind the main window's pump views (see main_view_station.h).
#include "station/ui/main_view_station.h"

#include "devices/pumps/forecourt_services.h"
#include "station/data/station_data.h"
#include "station/ui/shell_dialogs.h"

namespace station::ui {

TMainViewStation::TMainViewStation(TData& data, QWidget* dialogParent)
    : TDataViewStation(data), data_(data), lottery_(ReadLotterySettings(data.Connection())), parent_(dialogParent)
{
    askBuyer = [this]() -> std::optional<TBuyerInfo> {
        TBuyerInfoForm form(parent_);
        if (form.exec() != QDialog::Accepted) return std::nullopt;
        return form.Info();
    };
}

std::int32_t TMainViewStation::IssueLotteryTicket(std::int32_t productCode, std::int32_t paymentType,
                                                  std::int64_t cost, std::int32_t ml)
{
    return station::IssueLotteryTicket(data_, lottery_, productCode, paymentType, cost, ml);
}

bool TMainViewStation::EnterBuyerData(pumps::TBuyer& buyer)
{
    const std::optional<TBuyerInfo> info = askBuyer ? askBuyer() : std::nullopt;
    if (!info) return false;
    buyer.name = info->name;
    buyer.taxNumber = info->taxNumber;
    buyer.contact = info->email.empty() ? info->phone : info->email;
    return true;
}

}  // namespace station::ui
