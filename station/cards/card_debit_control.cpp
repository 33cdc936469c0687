#include "station/cards/card_debit_control.h"

#include "core/drivers/parameters_string.h"
#include "data/events/application_records.h"
#include "data/events/event_record.h"
#include "data/events/pump_records.h"
#include "data/events/record_type_codes.h"

namespace station {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr std::int32_t kRealFuelling = 1000;  // millilitres
const std::string kCancelledDebitText = "Отмена дебетования карты после заправки по факту";

bool IsCardTermPayment(std::int32_t id) { return id >= terminals::kTermPaymentBase && id <= 0x7FFFFFFE; }

// The terminal whose fuel payment is the id.
const terminals::TCardTermDescriptor* TerminalOfPayment(std::int32_t paymentId, TCardDebitControl::Terminals terms)
{
    if (!terms || !IsCardTermPayment(paymentId)) return nullptr;
    const std::int32_t code = paymentId - terminals::kTermPaymentBase;
    for (std::int32_t i = 0; i < terms->TerminalCount(); ++i) {
        const terminals::TCardTermDescriptor& d = terms->GetTerminal(i);
        if (d.fuelPaymentID == code) return &d;
    }
    return nullptr;
}

const terminals::TCardTermDescriptor* Terminal(std::int32_t termId, TCardDebitControl::Terminals terms)
{
    return terms ? terms->FindTerminal(termId) : nullptr;
}

// The card the record is counted for: the payment's own card, else the
// discount card with its terminal.
bool CardOfRecord(std::int32_t paymentId, const std::string& card, std::int32_t cardTerm,
                  const std::string& secondCard, std::int32_t secondTerm, TCardDebitControl::Terminals terms,
                  std::int32_t& key, std::string& number)
{
    const terminals::TCardTermDescriptor* term =
        paymentId == terminals::kLnrPaymentId ? Terminal(cardTerm, terms) : TerminalOfPayment(paymentId, terms);
    if (term && !card.empty() && TCardDebitControl::KeyOf(paymentId, term, key)) {
        number = card;
        return true;
    }
    const terminals::TCardTermDescriptor* second = Terminal(secondTerm, terms);
    if (second && !secondCard.empty() && second->ControlFuelLnrDebits) {
        key = -1;
        number = secondCard;
        return true;
    }
    return false;
}

}  // namespace

TCardDebitControl::TCardDebitControl(TCardTranCounter& counter, Clock now)
    : counter_(counter), now_(now ? std::move(now) : Clock([] { return rtl::Now(); }))
{
}

void TCardDebitControl::Configure(std::int32_t timeoutSec, std::int32_t maxCount)
{
    timeoutSec_ = timeoutSec;
    maxCount_ = maxCount;
}

bool TCardDebitControl::KeyOf(std::int32_t paymentId, const terminals::TCardTermDescriptor* term, std::int32_t& key)
{
    if (!term) return false;
    if (IsCardTermPayment(paymentId) && term->ControlFuelDebits) {
        key = paymentId - terminals::kTermPaymentBase;
        return true;
    }
    if (paymentId == terminals::kLnrPaymentId && term->ControlFuelLnrDebits) {
        key = -1;
        return true;
    }
    return false;
}

void TCardDebitControl::Register(std::int32_t key, const std::string& card, std::int32_t seconds, rtl::TDateTime time)
{
    const rtl::TDateTime now = now_();
    const rtl::TDateTime expires = time + seconds / kSecondsPerDay;
    std::lock_guard lock(lock_);
    auto& list = lists_[key];
    for (auto it = list.begin(); it != list.end();) {
        if (it->CardNumber == card) {
            it->Expires = expires;
            return;
        }
        if (it->Expires < now)
            it = list.erase(it);
        else
            ++it;
    }
    list.push_back({card, expires});
}

void TCardDebitControl::Remove(std::int32_t key, const std::string& card)
{
    const rtl::TDateTime now = now_();
    std::lock_guard lock(lock_);
    auto found = lists_.find(key);
    if (found == lists_.end()) return;
    std::erase_if(found->second, [&](const TDebitTimeoutRec& r) { return r.CardNumber == card || r.Expires < now; });
}

void TCardDebitControl::ShortenAll()
{
    const rtl::TDateTime now = now_();
    const rtl::TDateTime latest = now + timeoutSec_ / kSecondsPerDay;
    std::lock_guard lock(lock_);
    for (auto& [key, list] : lists_)
        for (auto& r : list)
            if (r.Expires > now && r.Expires > latest) r.Expires = latest;
}

void TCardDebitControl::Clear()
{
    std::lock_guard lock(lock_);
    lists_.clear();
}

std::size_t TCardDebitControl::Count(std::int32_t key)
{
    const rtl::TDateTime now = now_();
    std::lock_guard lock(lock_);
    auto found = lists_.find(key);
    if (found == lists_.end()) return 0;
    std::size_t n = 0;
    for (const auto& r : found->second)
        if (!(r.Expires < now)) ++n;
    return n;
}

std::int32_t TCardDebitControl::CheckCardDebit(std::int32_t key, const std::string& cardNumber)
{
    if (timeoutSec_ > 0) {
        const rtl::TDateTime now = now_();
        std::lock_guard lock(lock_);
        auto found = lists_.find(key);
        if (found != lists_.end()) {
            auto& list = found->second;
            std::erase_if(list, [&](const TDebitTimeoutRec& r) { return r.Expires < now; });
            for (const auto& r : list)
                if (r.CardNumber == cardNumber) return -29;
        }
    }
    if (maxCount_ > 0 && counter_.GetCount(key, cardNumber) >= maxCount_) return -31;
    return 0;
}

void TCardDebitControl::HandleCard(std::int32_t type, std::int32_t key, const std::string& card,
                                   std::int32_t dispensed, rtl::TDateTime time)
{
    using data::RecordType;
    if (type == static_cast<int>(RecordType::PumpStart)) {
        if (timeoutSec_ > 1) Register(key, card, static_cast<std::int32_t>(kSecondsPerDay), time);
        if (maxCount_ > 0) counter_.Increment(key, card, true, time);
        return;
    }
    // The end of a fuelling, or its debit cancelled afterwards.
    if (timeoutSec_ > 0) {
        if (dispensed < kRealFuelling)
            Remove(key, card);
        else
            Register(key, card, timeoutSec_, time);
    }
    if (maxCount_ <= 0) return;
    if (type == static_cast<int>(RecordType::Output))
        counter_.Finish(key, card, kRealFuelling, dispensed, time);
    else if (dispensed < kRealFuelling)
        counter_.Decrement(key, card, time);
}

std::string TCardDebitControl::HandleEvent(const data::TDataRec& record, Terminals terms)
{
    using data::RecordType;
    try {
        const int type = record.RecType();
        std::int32_t key = 0;
        std::string card;
        if (type == static_cast<int>(RecordType::PumpStart)) {
            const auto* r = dynamic_cast<const data::TPumpStartRec*>(&record);
            if (!r) return {};
            if (CardOfRecord(r->paymentType, r->cn, static_cast<std::int32_t>(r->lctid), r->lcn,
                             static_cast<std::int32_t>(r->lctid), terms, key, card))
                HandleCard(type, key, card, 0, record.Time());
        } else if (type == static_cast<int>(RecordType::Output)) {
            const auto* r = dynamic_cast<const data::TOutputRec*>(&record);
            if (!r) return {};
            if (CardOfRecord(r->paymentType, r->cn, static_cast<std::int32_t>(r->lctid), r->lcn,
                             static_cast<std::int32_t>(r->lctid), terms, key, card))
                HandleCard(type, key, card, r->quantity, record.Time());
        } else if (type == static_cast<int>(RecordType::ApplicationInfo)) {
            const auto* r = dynamic_cast<const data::TApplicationInfoRec*>(&record);
            if (!r || r->msg.rfind(kCancelledDebitText, 0) != 0 || r->msg.empty() || r->msg.back() != ')') return {};
            const std::size_t open = r->msg.find('(', kCancelledDebitText.size());
            if (open == std::string::npos) return {};
            const core::TParametersString params(r->msg.substr(open + 1, r->msg.size() - open - 2));
            card = params.GetParam("Карта");
            const std::int32_t termId = params.GetIntParam("Терминал", -1);
            const std::int32_t paymentId = params.GetIntParam("Оплата", 0);
            const std::int32_t dispensed = params.GetIntParam("Отпущено", -1);
            if (card.empty() || dispensed < 0) return {};
            if (KeyOf(paymentId, Terminal(termId, terms), key)) HandleCard(type, key, card, dispensed, record.Time());
        } else if (type == static_cast<int>(RecordType::ProgStart)) {
            ShortenAll();
        }
        return {};
    } catch (const std::exception& e) {
        return std::string("Ошибка при обработке события: ") + e.what();
    }
}

std::string TCardDebitControl::DecodeEvent(const void* data, std::size_t length, Terminals terms)
{
    using data::RecordType;
    if (!data || length == 0) return {};
    // The type byte sits inside the header: a shorter buffer is no record.
    if (length <= 8) return "Ошибка при расшифровке события: запись короче заголовка";
    const int type = data::TDataRec::RecTypeOfBuffer(data);
    if (type != static_cast<int>(RecordType::Output) && type != static_cast<int>(RecordType::PumpStart) &&
        type != static_cast<int>(RecordType::ProgStart) && type != static_cast<int>(RecordType::RelayStart) &&
        type != static_cast<int>(RecordType::ApplicationInfo))
        return {};
    std::unique_ptr<data::TDataRec> record;
    try {
        record = data::TDataRec::EmitCompleteRecordFromMem(data, static_cast<std::int64_t>(length));
    } catch (const std::exception& e) {
        return std::string("Ошибка при расшифровке события: ") + e.what();
    }
    if (!record) return "Ошибка при расшифровке события: запись не прочитана";
    return HandleEvent(*record, terms);
}

}  // namespace station
