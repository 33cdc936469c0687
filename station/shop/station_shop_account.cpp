/*
 * Finds the statement account behind a payment code and wraps it so that a shop sale can check and
 * debit it. StationShopAccount turns away codes and accounts that are not list accounts; the
 * wrapper then forwards to the shared account and asks the station data for the client's name, so
 * that data must outlive it.
 */
#include "station/shop/station_shop_account.h"

#include "data/events/account_records.h"
#include "data/events/payment_types.h"
#include "platform/rtl/datetime.h"
#include "station/data/accounts.h"
#include "station/data/station_data.h"

namespace station {

namespace {

class TStationShopAccount final : public IShopAccount {
public:
    TStationShopAccount(TData& data, std::shared_ptr<TListAccount> account)
        : data_(data), account_(std::move(account))
    {
    }
    bool CanDebitWares(const std::vector<data::TWareRecord>&, rtl::Currency sum) override
    {
        bool clientChecked = false;
        return account_->CheckWareDebit(clientChecked, sum);
    }
    void DebitWares(const std::vector<data::TWareRecord>& lines, const std::string& waybill,
                    rtl::Currency sum) override
    {
        data::TAccountWares wares;
        // The amounts take the sign of the sum while the prices stay as they are: with a sum of
        // -100 a line of amount 2 is booked as -2. A zero sum counts as positive.
        const double sign = sum.Raw() < 0 ? -1.0 : 1.0;
        for (const data::TWareRecord& l : lines)
            wares.Add(l.Code, l.Name, l.Price.ToDouble(), sign * l.Amount, 0, 0, 0, 0);
        account_->DebitWares(wares, waybill, sum, rtl::Now());
    }
    rtl::Currency AvailableSum() override { return rtl::Currency::FromDouble(account_->GetRemainder()); }
    std::string ClientName() const override
    {
        return data_.GetListAccountClientName(account_->GetPaymentId());
    }
    std::int32_t Number() const override { return account_->GetAccountNumber(); }
    std::string Name() const override { return account_->GetAccountName(); }
    std::string CarNumber() const override { return account_->GetCarNumber(); }

private:
    TData& data_;
    std::shared_ptr<TListAccount> account_;
};

}  // namespace

std::unique_ptr<IShopAccount> StationShopAccount(TData& data, std::int32_t paymentType)
{
    if (!data::IsListPaymentType(paymentType)) return nullptr;
    // The cast gives null for an account of another type as well as for a null result, so one
    // check covers both.
    auto account = std::dynamic_pointer_cast<TListAccount>(data.FindListAccount(paymentType));
    if (!account) return nullptr;
    return std::make_unique<TStationShopAccount>(data, std::move(account));
}

}  // namespace station
