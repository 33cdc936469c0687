// The station behind the main window's pump views: the data module's
// settings (TDataViewStation) with the workstation's lottery and the
// buyer's data for an electronic receipt.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "station/app/lottery_tickets.h"
#include "station/app/small_windows.h"
#include "station/pumppanel/pump_view_station.h"

namespace station::ui {

class TMainViewStation final : public pumppanel::TDataViewStation {
public:
    // Reads the lottery settings once, as the configuration row's others.
    TMainViewStation(TData& data, QWidget* dialogParent);

    std::int32_t IssueLotteryTicket(std::int32_t productCode, std::int32_t paymentType, std::int64_t cost,
                                    std::int32_t ml) override;
    bool AsksBuyerData() override { return BuyerDataWanted(); }
    // The station's record that goes with every sale: nobody named, sent
    // from the organisation's e-mail of the configuration row when that
    // is an e-mail.
    void CurrentBuyer(pumps::TBuyer& buyer) override;
    // The buyer's dialog; false when the operator cancels it. The name and
    // tax number go on the receipt, the e-mail (else the phone) is where
    // it is sent, from the organisation's e-mail; an organisation's e-mail
    // that is not one is asked for (cancelled: false) and, still wrong,
    // left out with an error box.
    bool EnterBuyerData(pumps::TBuyer& buyer) override;

    // The dialog "Ввод данных покупателя" (TBuyerInfoForm); nullopt when
    // cancelled. Tests answer it themselves.
    std::function<std::optional<TBuyerInfo>()> askBuyer;
    // The input box "Отправка электронного чека" for the organisation's
    // e-mail; nullopt when cancelled.
    std::function<std::optional<std::string>()> askSender;

private:
    std::string OrganisationEmail();

    TData& data_;
    TLotterySettings lottery_;
    QPointer<QWidget> parent_;
};

}  // namespace station::ui
