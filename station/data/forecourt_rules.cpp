// What the forecourt model asks the data module about a job's payment,
// receipts and coupons: the station's payment type rules, the register
// sections of card payments, the rounding payment type, the receipt texts,
// the coupon kinds' rules and the bonus card's client; and the sides whose
// receipt was given up.
//
// The payment type rules need two answers only the card reader manager and
// the client accounts have (does a terminal claim the id, does an account's
// client get credit receipts). TStationPaymentSources gives them from the
// manager the forecourt uses and from the account book, so the rules of the
// running workstation see its terminals; a test may put its own sources in
// TData::paymentSources.
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "devices/terminals/card_driver_manager.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"

namespace station {

namespace {

// The card terminal's payment types by the support bit that offers each.
bool TermTakesPaymentId(const terminals::TCardTermDescriptor& d, std::int32_t id)
{
    const std::int32_t code = id - terminals::kTermPaymentBase;
    return ((d.flags & terminals::kTermFuelCard) && code == d.fuelPaymentID) ||
           ((d.flags & terminals::kTermMoneyCard) && code == d.moneyPaymentID) ||
           ((d.flags & terminals::kTermCashCard) && code == d.cashCardPaymentID) ||
           ((d.flags & terminals::kTermCashCardDsc) && code == d.cashCardDscPaymentID);
}

}  // namespace

class TStationPaymentSources final : public IPaymentTypeSources {
public:
    explicit TStationPaymentSources(TData& data) : data_(data) {}

    bool IsTermPaymentType(std::int32_t terminal, std::int32_t id) override
    {
        if (!terminals::IsCardTermPaymentId(id))
            return false;
        terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
        if (!m)
            return false;
        if (terminal != -1) {
            const terminals::TCardTermDescriptor* d = m->FindTerminal(terminal);
            return d && TermTakesPaymentId(*d, id);
        }
        for (std::int32_t i = 0; i < m->TerminalCount(); ++i)
            if (TermTakesPaymentId(m->GetTerminal(i), id))
                return true;
        return false;
    }

    bool AccountUsesCreditReceipts(std::int32_t id) override
    {
        const std::shared_ptr<TAccount> account = data_.FindListAccount(id);
        if (!account || account->GetClientCode() < 0)
            return false;
        const std::shared_ptr<TClient> client = data_.Accounts().GetClient(account->GetClientCode());
        return client && client->useCreditRpt;
    }

    int CountCardPaymentsAll(std::int32_t flag) override
    {
        TCardReaderManager* cards = data_.CardManager();
        if (!cards)
            return 0;
        TCardPayments list;
        cards->GetCardPayments(flag, -1, list, false);
        return static_cast<int>(list.size());
    }

    std::string CardPaymentName(std::int32_t id) override
    {
        TCardReaderManager* cards = data_.CardManager();
        if (!cards)
            return {};
        TCardPayments list;
        cards->GetCardPayments(terminals::kTermSupportBits, -1, list, false);
        for (const TCardPayment& p : list)
            if (p.PaymentId == id)
                return p.PaymentName;
        return {};
    }

private:
    TData& data_;
};

std::unique_ptr<IPaymentTypeSources> MakeStationPaymentSources(TData& data)
{
    return std::make_unique<TStationPaymentSources>(data);
}

// ---- payments ----

std::int32_t TData::CardEcrSection(std::int32_t paymentKind, std::int32_t terminal)
{
    TCardReaderManager* cards = CardManager();
    return cards ? cards->GetPaymentEcrSection(terminal, paymentKind) : -1;
}

std::int32_t TData::RoundingPaymentType() { return GetRoundingPaymentType(); }

std::int32_t TData::CountCardPaymentTypes() { return paymentRules_.CountCardPaymentTypes(); }

bool TData::IsFiscalPaymentType(std::int32_t paymentKind)
{
    // Capability 0x10: the register prints receipts of non-cash payments.
    const bool nonCashReceipts = pumps::FiscalOf(forecourt_->services).Capability(4);
    return paymentRules_.IsFiscalPaymentType(paymentKind, -1, nonCashReceipts);
}

bool TData::IsNonFiscalPaymentType(std::int32_t paymentKind)
{
    return paymentRules_.IsNonFiscalPaymentType(paymentKind, -1);
}

std::optional<pumps::TBuyer> TData::Client(std::int32_t clientId)
{
    if (clientId <= 0)
        return std::nullopt;
    const std::shared_ptr<TClient> client = accounts_.GetClient(clientId);
    if (!client)
        return std::nullopt;
    return pumps::TBuyer{client->name, client->inn, {}, {}};
}

// ---- receipt texts and coupons ----

std::string TData::ReceiptAdvertisingText() { return forecourtSettings_.checkAdvertising; }

std::string TData::CouponReceiptText(std::int32_t couponKind)
{
    const terminals::TCouponRec* kind = paymentRules_.CouponKind(couponKind);
    return kind ? kind->AdvText : std::string();
}

std::string TData::CouponNominalName(std::int32_t couponKind, std::uint32_t tag)
{
    // A numbered coupon keeps its series in the tag; the receipt names the
    // series by its letters.
    const terminals::TCouponRec* kind = paymentRules_.CouponKind(couponKind);
    return kind && tag <= 0xFFFF ? kind->GetSeriesName(static_cast<std::uint16_t>(tag)) : std::string();
}

const pumps::TCouponKindRules* TData::FindCouponKind(std::int32_t kind)
{
    const auto it = couponRules_.find(kind);
    return it == couponRules_.end() ? nullptr : &it->second;
}

void TData::RebuildCouponRules()
{
    couponRules_.clear();
    for (const auto& [id, kind] : couponKinds_) {
        pumps::TCouponKindRules r;
        // The face values the output is rounded to and the return is
        // proposed in; a kind without any leaves the output as it is.
        r.nominals.assign(kind->Nominals.begin(), kind->Nominals.begin() + std::max(0, kind->NominalCount));
        r.hasNominalRules = !r.nominals.empty();
        r.nominalRounding = r.hasNominalRules;
        r.wholeCoupon = false;
        r.inLitres = kind->InLiters;
        r.ecrSection = kind->EcrSection;
        r.numbered = kind->InputByMask;
        couponRules_.emplace(id, std::move(r));
    }
}

// ---- sides blocked for the shift ----

void TData::BlockSide(std::int32_t fpNo)
{
    blockedSides_.insert(fpNo);
    std::string text;
    for (std::int32_t side : blockedSides_)
        text += (text.empty() ? "" : ",") + std::to_string(side);
    connection_.Exec("UPDATE \"Relay\" SET \"BlockedSides\" = ? WHERE \"WSID\" = ?",
                     {rtl::Variant(text), rtl::Variant(Wsid())});
}

void TData::LoadBlockedSides(const std::string& text)
{
    blockedSides_.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        try {
            if (!item.empty())
                blockedSides_.insert(std::stoi(item));
        } catch (const std::exception&) {
            // A side that is no number blocks nothing.
        }
}

}  // namespace station
