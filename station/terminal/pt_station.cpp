#include "station/terminal/pt_station.h"

#include "core/base/runtime/log.h"
#include "devices/pumps/forecourt.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/terminals/shared/card_transaction.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/station_data.h"

namespace station::terminal {

// ---- register ----

bool TPtEcrPort::IsPresent() { return ecr_ && ecr_->IsPresent(); }
bool TPtEcrPort::IsReady() { return ecr_ && ecr_->IsReady(); }
bool TPtEcrPort::HasZReportBuffer() { return ecr_ && (ecr_->GetCapabilities() & 0x100000) != 0; }
void TPtEcrPort::PrintZReportsFromBuffer()
{
    if (ecr_) ecr_->PrintZReportsFromBuffer();
}

// ---- cards ----

TPtCardsPort::~TPtCardsPort() = default;

bool TPtCardsPort::InitPending() { return !cards_.AllTermsInitialised(); }

std::int32_t TPtCardsPort::LoyaltyTerminal() { return cards_.FirstTermWithDriverFlags(0x1000, 0x20); }

std::vector<TPtCardPayment> TPtCardsPort::PaymentsAll()
{
    TCardPayments list;
    cards_.GetCardPayments(83, -1, list, false);
    std::vector<TPtCardPayment> out;
    for (const TCardPayment& p : list) out.push_back({p.Kind, p.TermId, p.PaymentId});
    return out;
}

bool TPtCardsPort::TermSupportsBonusCards(std::int32_t terminal) { return cards_.TermSupportsBonusCards(terminal); }

std::int32_t TPtCardsPort::QueryMaxBonusDose(std::int32_t terminal, std::int32_t productCode, double price)
{
    auto record = std::make_unique<terminals::TOpData>();
    record->ProductCode = productCode;
    record->Price = price;
    const std::int32_t id = cards_.QueryMaxDebitFuelLnr(terminal, *record);
    queries_[id] = std::move(record);
    return id;
}

std::int32_t TPtCardsPort::MaxBonusDoseOf(std::int32_t tranId)
{
    auto it = queries_.find(tranId);
    if (it == queries_.end()) return 0;
    const std::int32_t ml = it->second->MaxDebitQty;
    queries_.erase(it);
    return ml;
}

void TPtCardsPort::ProductDiscount(std::int32_t terminal, std::int32_t productCode, std::uint8_t& kind, double& value)
{
    kind = 0;
    value = 0;
    if (!cards_.QueryProductDiscount(terminal, productCode, kind, value)) {
        kind = 0;
        value = 0;
    }
}

// ---- station ----

TPtStation ReadPtStation(TData& data, std::int32_t advanceCouponCode)
{
    TPtStation s;
    TData* d = &data;
    s.relayState = [d] { return d->GetRelayState(); };
    s.doseRoundType = static_cast<std::uint8_t>(data.GetDozeRoundType());
    s.bonusParams = data.Forecourt().config.bonusParams;
    try {
        const db::TDeskRows cfg = data.Connection().Query("SELECT \"MaxDozeDigits\" FROM \"afscfg\" LIMIT 1");
        if (!cfg.Rows.empty() && !cfg.Rows[0].empty() && !cfg.Rows[0][0].IsNull())
            s.maxDoseMl = static_cast<std::int32_t>(rtl::VarToDouble(cfg.Rows[0][0]) * 1000);
    } catch (const std::exception& e) {
        core::Log("PT", std::string("Не прочитан MaxDozeDigits: ") + e.what());
    }
    try {
        s.advanceCouponExists =
            !data.Connection()
                 .Query("SELECT 1 FROM \"Coupons\" WHERE \"ID\" = ? LIMIT 1", {rtl::Variant(advanceCouponCode)})
                 .Rows.empty();
    } catch (const std::exception& e) {
        core::Log("PT", std::string("Талоны не прочитаны: ") + e.what());
    }
    return s;
}

void TPtCardResults::SelfService(const TTranResult& r, bool& messageShown)
{
    bool handled = false;
    app_.HandleBonusTranResult(r.id, r.result, r.errorText, handled);
    if (handled) messageShown = true;
}

}  // namespace station::terminal
