/*
 * Turns a statement payment id into an account that a shop sale may debit, or into the reason why
 * it may not. ChooseStatementAccount looks the account up, condenses it into a plain state struct
 * and lets StatementAccountRefusal judge that struct without touching station data. Without a
 * refusal it reads the client's discount and wraps the account in TShopListAccount, which shares
 * ownership of the account but holds a bare reference to the station data, so that data must
 * outlive the wrapper. CanDebitWares has to run before CreditExceeded tells anything about a sale.
 */
#include "station/shop/shop_statement_account.h"

#include "data/events/account_records.h"
#include "data/events/payment_types.h"
#include "platform/rtl/datetime.h"
#include "core/base/runtime/log.h"
#include "data/events/event_values.h"
#include "data/db/client_discounts.h"
#include "station/data/accounts.h"
#include "station/data/station_data.h"

namespace station {

std::string StatementPaymentInfo(std::int32_t number, const std::string& name, const std::string& car,
                                 const std::string& waybill)
{
    std::string info = "Счёт № " + std::to_string(number);
    if (!name.empty()) info += ", " + name;
    if (!car.empty()) info += ", " + car;
    if (!waybill.empty()) info += ", № Путевого листа: " + waybill;
    return info;
}

std::optional<TStatementRefusal> StatementAccountRefusal(const TStatementAccountState& s)
{
    // Judged first, because for an unknown account the other flags keep their defaults
    // (canPayWares true, outOfService false) and would let it pay.
    if (!s.found)
        return s.cardArrested ? TStatementRefusal{"Карта должна быть изъята", "Внимание", true}
                              : TStatementRefusal{"Карта не найдена в базе", "Ошибка", true};
    if (!s.canPayWares) return TStatementRefusal{"По этому счету продавать товары нельзя", "Ошибка", false};
    // mustWithdrawCard matters only for a blocked account; with outOfService false it is not
    // looked at.
    if (s.outOfService)
        return s.mustWithdrawCard ? TStatementRefusal{"Карта должна быть изъята", "Внимание", true}
                                  : TStatementRefusal{"Счёт временно не обслуживается", "Ошибка", false};
    return std::nullopt;
}

TShopListAccount::TShopListAccount(TData& data, std::shared_ptr<TAccount> account)
    : data_(data), account_(std::move(account))
{
}

namespace {

data::TAccountWares WaresOf(const std::vector<data::TWareRecord>& lines)
{
    data::TAccountWares wares;
    for (const data::TWareRecord& l : lines)
        wares.Add(l.Code, l.Name, l.Price.ToDouble(), l.Amount, l.IsService ? 1 : 0, 0, 0, 0);
    return wares;
}

}  // namespace

bool TShopListAccount::CanDebitWares(const std::vector<data::TWareRecord>&, rtl::Currency sum)
{
    bool clientChecked = false;
    const bool allowed = account_->CheckWareDebit(clientChecked, sum);
    // Refused after the client's credit was asked: the credit is what ran out.
    creditExceeded_ = !allowed && clientChecked;
    return allowed;
}

void TShopListAccount::DebitWares(const std::vector<data::TWareRecord>& lines, const std::string& waybill,
                                  rtl::Currency sum)
{
    account_->DebitWares(WaresOf(lines), waybill, sum, rtl::Now());
}

rtl::Currency TShopListAccount::AvailableSum() { return rtl::Currency::FromDouble(account_->GetRemainder()); }

std::string TShopListAccount::ClientName() const
{
    // The id is rebuilt by setting 0x20000000 over the account number, so account 12 is asked for
    // as 0x2000000C.
    return data_.GetListAccountClientName(0x20000000 | account_->GetAccountNumber());
}

std::string TShopListAccount::ClientInn() const
{
    const auto* list = dynamic_cast<const TListAccount*>(account_.get());
    // Empty both for an account that is not a TListAccount and for one without a client.
    return list && list->GetClient() ? list->GetClient()->inn : std::string();
}

std::int32_t TShopListAccount::Number() const { return account_->GetAccountNumber(); }

std::string TShopListAccount::Name() const
{
    const auto* list = dynamic_cast<const TListAccount*>(account_.get());
    return list ? list->GetAccountName() : std::string();
}

std::string TShopListAccount::CarNumber() const
{
    return data_.GetListAccountCarNumber(0x20000000 | account_->GetAccountNumber());
}

rtl::Currency ReceiptDiscountedTotal(std::int32_t kind, double value, rtl::Currency total)
{
    if (kind != data::kDiscountSumPercent) return total;
    // For example, 10 percent off a total of 250 leaves 250 - 25 = 225.
    return RoundMoney(total.ToDouble() - total.ToDouble() * value / 100);
}

TStatementAccountChoice ChooseStatementAccount(TData& data, std::int32_t paymentId)
{
    TStatementAccountChoice choice;
    std::shared_ptr<TAccount> account = data.FindListAccount(paymentId);
    TStatementAccountState state;
    state.found = account != nullptr;
    if (account) {
        state.canPayWares = account->CanPayForWares();
        state.outOfService = account->IsBlocked();
        state.mustWithdrawCard = account->MustBeArrested();
    } else {
        // The mask drops the top four bits, so payment id 0x2000000C is looked up on the stop list
        // as 12.
        state.cardArrested = data.IsCardArrested(paymentId & 0x0FFFFFFF);
    }
    choice.refusal = StatementAccountRefusal(state);
    if (choice.refusal) return choice;
    // The account cannot be null from here on, since a null one has been refused above.
    try {
        TClientDiscountList discounts;
        discounts.Load(data.Connection(), account->GetClientCode());
        // A discount of zero counts as none, although discountKind and discountValue are still the
        // ones passed to Find; hasClientDiscount decides whether they apply.
        choice.hasClientDiscount = discounts.Find(0, rtl::Now(), choice.discountKind, choice.discountValue) &&
                                   !data::IsZeroDiscount(static_cast<std::uint8_t>(choice.discountKind),
                                                         choice.discountValue);
    } catch (const std::exception& e) {
        // A station without the discounts table sells without them.
        core::Log(core::kLogLevelLog, "SHOP", std::string("Скидка клиента не прочитана: ") + e.what());
        choice.hasClientDiscount = false;
    }
    // Ownership moves into the wrapper here, so the local account must not be used after this
    // line.
    choice.account = std::make_unique<TShopListAccount>(data, std::move(account));
    return choice;
}

}  // namespace station
