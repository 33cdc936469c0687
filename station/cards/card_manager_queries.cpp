// What a terminal can do: the descriptor's support bits and options, the
// entries its driver filled, and the card payment types built from them.
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "station/cards/card_reader_manager.h"

namespace station {

namespace {

std::string Format(const char* format, const std::string& name)
{
    std::string out = format;
    const auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, name);
    return out;
}

std::string FormatWithCode(const char* format, const std::string& name, std::int32_t code)
{
    std::string out = Format(format, name);
    const auto at = out.find("%d");
    if (at != std::string::npos) out.replace(at, 2, std::to_string(code));
    return out;
}

constexpr std::int32_t kKinds[] = {terminals::kTermFuelCard,    terminals::kTermFuelLnrCard,
                                   terminals::kTermMoneyCard,   terminals::kTermMoneyLnrCard,
                                   terminals::kTermCashCard,    terminals::kTermCashCardDsc};

TCardPayment PaymentOf(const terminals::TCardTermDescriptor& d, std::int32_t kind)
{
    TCardPayment p;
    p.TermId = d.termID;
    p.TermName = d.userTermName;
    p.Kind = kind;
    p.CardType = -1;
    switch (kind) {
        case terminals::kTermFuelCard:
            p.PaymentName = d.fuelPaymentName;
            p.PaymentId = d.fuelPaymentID + terminals::kTermPaymentBase;
            break;
        case terminals::kTermFuelLnrCard:
            p.PaymentName = d.fuelLnrPaymentName;
            p.PaymentId = terminals::kLnrPaymentId;
            p.CardType = d.fuelLnrCardTypeID;
            break;
        case terminals::kTermMoneyCard:
            p.PaymentName = d.moneyPaymentName;
            p.PaymentId = d.moneyPaymentID + terminals::kTermPaymentBase;
            break;
        case terminals::kTermMoneyLnrCard:
            p.PaymentName = d.moneyLnrPaymentName;
            p.PaymentId = terminals::kLnrPaymentId;
            p.CardType = d.moneyLnrCardTypeID;
            break;
        case terminals::kTermCashCard:
            p.PaymentName = d.cashCardPaymentName;
            p.PaymentId = d.cashCardPaymentID + terminals::kTermPaymentBase;
            break;
        default:
            p.PaymentName = d.cashCardDscPaymentName;
            p.PaymentId = d.cashCardDscPaymentID + terminals::kTermPaymentBase;
            break;
    }
    return p;
}

}  // namespace

terminals::TCardTermDescriptor& TCardReaderManager::DescriptorOrRaise(std::int32_t termId)
{
    terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (!d) throw rtl::Exception("Отсутствует описатель терминала для идентификатора " + std::to_string(termId));
    return *d;
}

bool TCardReaderManager::Usable(const terminals::TCardTermDescriptor& d)
{
    if (d.wsID != wsId_ || (TermFlags(d.termID) & (terminals::kTermOutdoor | terminals::kTermFlag400))) return false;
    TCardReaderWrapper* w = FindWrapper(d.termID);
    return w && !w->Initialising() && !w->Stopped();
}

void TCardReaderManager::GetCardPayments(std::int32_t flags, std::int32_t excludeTermId, TCardPayments& list,
                                         bool onlyUsable)
{
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    if (!m) return;
    for (std::int32_t i = 0; i < m->TerminalCount(); ++i) {
        const terminals::TCardTermDescriptor& d = m->GetTerminal(i);
        if (d.termID == excludeTermId || !d.turnedOn) continue;
        if (onlyUsable && !Usable(d)) continue;
        for (std::int32_t kind : kKinds)
            if ((flags & kind) && (d.flags & kind)) list.push_back(PaymentOf(d, kind));
    }
}

const TCardPayments& TCardReaderManager::GetCardPaymentsForList(std::int32_t& version)
{
    TCardPayments fresh;
    std::vector<std::int32_t> stopped;
    {
        std::lock_guard lock(wrapperLock_);
        for (auto& [termId, w] : wrappers_) {
            if (w->Initialising() || w->Stopped()) {
                if (w->Stopped()) stopped.push_back(termId);
                continue;
            }
            const terminals::TCardTermDescriptor* d = Descriptor(termId);
            if (!d || (TermFlags(termId) & (terminals::kTermOutdoor | terminals::kTermFlag400))) continue;
            for (std::int32_t kind : {terminals::kTermFuelCard, terminals::kTermFuelLnrCard, terminals::kTermCashCard,
                                      terminals::kTermCashCardDsc})
                if (d->flags & kind) {
                    TCardPayment p = PaymentOf(*d, kind);
                    p.DoseQuantum = -1;
                    fresh.push_back(std::move(p));
                }
        }
    }
    if (!stopped.empty()) PurgeStoppedWrappers(stopped);
    bool changed = fresh.size() != cardPayments_.size();
    for (std::size_t i = 0; !changed && i < fresh.size(); ++i) changed = fresh[i].TermId != cardPayments_[i].TermId;
    if (changed) {
        cardPayments_ = std::move(fresh);
        ++cardPaymentsVersion_;
    }
    version = cardPaymentsVersion_;
    return cardPayments_;
}

std::string TCardReaderManager::GetFuelPaymentName(std::int32_t termId, std::int32_t paymentId)
{
    const terminals::TCardTermDescriptor& d = DescriptorOrRaise(termId);
    const std::string name = d.userTermName;
    if (paymentId == terminals::kLnrPaymentId) {
        if (d.flags & terminals::kTermFuelLnrCard) return d.fuelLnrPaymentName;
        throw rtl::Exception(Format("Терминал %s не позволяет использовать топливные скидочные карты", name));
    }
    const std::int32_t code = paymentId - terminals::kTermPaymentBase;
    if (IsCardTermPaymentId(paymentId) && code == d.fuelPaymentID) {
        if (d.flags & terminals::kTermFuelCard) return d.fuelPaymentName;
        throw rtl::Exception(Format("Терминал %s не позволяет использовать топливные карты", name));
    }
    if (IsCardTermPaymentId(paymentId) && code == d.cashCardPaymentID) {
        if (d.flags & terminals::kTermCashCard) return d.cashCardPaymentName;
        throw rtl::Exception(Format("Терминал %s не позволяет использовать платёжные карты", name));
    }
    if (IsCardTermPaymentId(paymentId) && code == d.cashCardDscPaymentID) return d.cashCardDscPaymentName;
    throw rtl::Exception(FormatWithCode("Неверный тип оплаты для топливных карт терминала %s: %d", name, code));
}

std::string TCardReaderManager::GetMoneyPaymentName(std::int32_t termId, std::int32_t paymentId)
{
    const terminals::TCardTermDescriptor& d = DescriptorOrRaise(termId);
    const std::string name = d.userTermName;
    if (paymentId == terminals::kLnrPaymentId) {
        if (d.flags & terminals::kTermMoneyLnrCard) return d.moneyLnrPaymentName;
        throw rtl::Exception(Format("Терминал %s не позволяет использовать денежные скидочные карты", name));
    }
    const std::int32_t code = paymentId - terminals::kTermPaymentBase;
    if (IsCardTermPaymentId(paymentId) && code == d.moneyPaymentID) {
        if (d.flags & terminals::kTermMoneyCard) return d.moneyPaymentName;
        throw rtl::Exception(Format("Терминал %s не позволяет использовать денежные карты", name));
    }
    if (IsCardTermPaymentId(paymentId) && code == d.cashCardPaymentID) {
        if (d.flags & terminals::kTermCashCard) return d.cashCardPaymentName;
        throw rtl::Exception(Format("Терминал %s не позволяет использовать платёжные карты", name));
    }
    if (IsCardTermPaymentId(paymentId) && code == d.cashCardDscPaymentID) return d.cashCardDscPaymentName;
    throw rtl::Exception(FormatWithCode("Неверный тип оплаты для денежных карт терминала %s: %d", name, code));
}

bool TCardReaderManager::IsCashCardPaymentType(std::int32_t termId, std::int32_t paymentId)
{
    if (!IsCardTermPaymentId(paymentId)) return false;
    const std::int32_t code = paymentId - terminals::kTermPaymentBase;
    auto matches = [&](const terminals::TCardTermDescriptor& d) {
        return code == d.cashCardPaymentID || code == d.cashCardDscPaymentID;
    };
    if (termId != -1) {
        const terminals::TCardTermDescriptor* d = Descriptor(termId);
        return d && matches(*d);
    }
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    for (std::int32_t i = 0; m && i < m->TerminalCount(); ++i)
        if (matches(m->GetTerminal(i))) return true;
    return false;
}

bool TCardReaderManager::IsCashCardDscPaymentType(std::int32_t termId, std::int32_t paymentId)
{
    if (!IsCardTermPaymentId(paymentId)) return false;
    const std::int32_t code = paymentId - terminals::kTermPaymentBase;
    if (termId != -1) {
        const terminals::TCardTermDescriptor* d = Descriptor(termId);
        return d && code == d->cashCardDscPaymentID;
    }
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    for (std::int32_t i = 0; m && i < m->TerminalCount(); ++i)
        if (code == m->GetTerminal(i).cashCardDscPaymentID) return true;
    return false;
}

std::int32_t TCardReaderManager::GetPaymentEcrSection(std::int32_t termId, std::int32_t paymentId)
{
    const std::int32_t code = paymentId - terminals::kTermPaymentBase;
    auto matches = [&](const terminals::TCardTermDescriptor& d) {
        return code == d.moneyPaymentID || code == d.fuelPaymentID || code == d.cashCardPaymentID ||
               code == d.cashCardDscPaymentID;
    };
    if (termId != -1) {
        const terminals::TCardTermDescriptor* d = Descriptor(termId);
        return d && matches(*d) ? d->ecrSection : -1;
    }
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    for (std::int32_t i = 0; m && i < m->TerminalCount(); ++i)
        if (matches(m->GetTerminal(i))) return m->GetTerminal(i).ecrSection;
    return -1;
}

std::int32_t TCardReaderManager::GetFuelLnrCardType(std::int32_t termId)
{
    const terminals::TCardTermDescriptor* d = Descriptor(termId);
    return d ? d->fuelLnrCardTypeID : -1;
}

std::int32_t TCardReaderManager::GetMoneyLnrCardType(std::int32_t termId)
{
    const terminals::TCardTermDescriptor* d = Descriptor(termId);
    return d ? d->moneyLnrCardTypeID : -1;
}

bool TCardReaderManager::IsBonusPaymentAllowed(std::int32_t termId, std::int32_t paymentId)
{
    return TPaymentDesc::IsLnrOrCardKind(paymentId) && TermSupportsBonusCards(termId);
}

#define NR_DESCRIPTOR_FLAG(Name, test)                                   \
    bool TCardReaderManager::Name(std::int32_t termId)                   \
    {                                                                    \
        const terminals::TCardTermDescriptor* d = Descriptor(termId);    \
        return d && (test);                                              \
    }
NR_DESCRIPTOR_FLAG(TermSupportsBonusCards, TermFlags(termId) & terminals::kTermBonusCards)
NR_DESCRIPTOR_FLAG(TermSupportsMoneyLnrCards, d->flags & terminals::kTermMoneyLnrCard)
NR_DESCRIPTOR_FLAG(TermSupportsFuelLnrCards, d->flags & terminals::kTermFuelLnrCard)
NR_DESCRIPTOR_FLAG(TermHasFlag8, TermFlags(termId) & terminals::kTermFlag100)
NR_DESCRIPTOR_FLAG(TermAutoRetryCashCardTran, d->AutoRetryCashCardTran)
NR_DESCRIPTOR_FLAG(TermKeepsCashCardTran, d->DontClearCashCardTran)
NR_DESCRIPTOR_FLAG(TermAllowsPartialMoneyRefund, d->AllowPartialRefundOnMoneyCard)
#undef NR_DESCRIPTOR_FLAG

bool TCardReaderManager::TermReadsCardUID(std::int32_t termId)
{
    return FindWrapper(termId) && (TermFlags(termId) & terminals::kTermReadsCardUid);
}

bool TCardReaderManager::TermNeedsCheckCopy(std::int32_t termId, std::int32_t paymentId)
{
    const terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (!d) return false;
    return paymentId == terminals::kLnrPaymentId ? d->lnrCheckCopyNeeded : d->checkCopyNeeded;
}

bool TCardReaderManager::TermPostDebitEnabled(std::int32_t termId)
{
    const NrCardInterface& ri = *GetWrapper(termId).ReaderInterface();
    const terminals::TCardTermDescriptor* d = Descriptor(termId);
    return d && (ri.PreDebitFuelByQty || ri.PreDebitFuelByMoney) && d->PostDebitFuelEnabled;
}

bool TCardReaderManager::TermPostDebitLnrEnabled(std::int32_t termId)
{
    const NrCardInterface& ri = *GetWrapper(termId).ReaderInterface();
    const terminals::TCardTermDescriptor* d = Descriptor(termId);
    return d && (ri.PreDebitFuelLnrByQty || ri.PreDebitFuelLnrByMoney) && d->PostDebitFuelLnrEnabled;
}

bool TCardReaderManager::TermAllowsPostDebit(std::int32_t termId, std::int32_t paymentId)
{
    return paymentId == terminals::kLnrPaymentId ? TermPostDebitLnrEnabled(termId) : TermPostDebitEnabled(termId);
}

bool TCardReaderManager::TermMakesRefundsBeforeDebit(std::int32_t termId, std::int32_t paymentId)
{
    if (termId <= 0) return false;
    const terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (!d) return false;
    return paymentId == terminals::kLnrPaymentId ? d->MakeFuelLnrRefundsBeforeDebit : d->MakeFuelRefundsBeforeDebit;
}

bool TCardReaderManager::TermRefundsUnclosedTran(std::int32_t termId, std::int32_t tranFlags)
{
    const terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (!d) return false;
    return (tranFlags & kPurseDiscountCard) ? d->RefundUnclosedFuelLnrTran : d->RefundUnclosedFuelTran;
}

bool TCardReaderManager::FindNirtCardTerm(std::int32_t& termId)
{
    std::lock_guard lock(wrapperLock_);
    for (auto& [id, w] : wrappers_) {
        const std::int32_t flags = TermFlags(id);
        if ((flags & terminals::kTermBonusCards) && !(flags & terminals::kTermOutdoor)) {
            termId = id;
            return true;
        }
    }
    return false;
}

bool TCardReaderManager::Supports(std::int32_t termId, const std::function<bool(const NrCardInterface&)>& entry)
{
    return entry(*GetWrapper(termId).ReaderInterface());
}

bool TCardReaderManager::SupportsRefundWithoutCard(std::int32_t termId, std::int32_t paymentId)
{
    const NrCardInterface& ri = *GetWrapper(termId).ReaderInterface();
    return paymentId == terminals::kLnrPaymentId ? ri.RefundFuelLnrWithoutCard != nullptr
                                                 : ri.RefundFuelWithoutCard != nullptr;
}

bool TCardReaderManager::TermAllowsOp(std::int32_t termId, std::int32_t kind, std::int32_t flags)
{
    TCardReaderWrapper* w = FindWrapper(termId);
    if (!w || !w->ReaderInterface()->DoCashCardTransaction) return false;
    return w->CheckCashCardOperation(kind, flags);
}

bool TCardReaderManager::DriverCheck1(std::int32_t termId, std::int32_t value, std::int32_t& first,
                                      std::int32_t& second)
{
    TCardReaderWrapper* w = FindWrapper(termId);
    NrCardInterface* ri = w ? w->ReaderInterface() : nullptr;
    if (!ri || !ri->QueryTranPair) return false;
    try {
        return ri->QueryTranPair(ri, value, &first, &second) == 0;
    } catch (...) {
        return false;
    }
}

bool TCardReaderManager::DriverCheck2(std::int32_t termId, std::int32_t first, std::int32_t second)
{
    TCardReaderWrapper* w = FindWrapper(termId);
    NrCardInterface* ri = w ? w->ReaderInterface() : nullptr;
    if (!ri || !ri->ReturnTranPair) return false;
    try {
        return ri->ReturnTranPair(ri, first, second) == 0;
    } catch (...) {
        return false;
    }
}

bool TCardReaderManager::QueryProductDiscount(std::int32_t termId, std::int32_t productCode, std::uint8_t& kind,
                                              double& value)
{
    kind = 0;
    value = 0;
    TCardReaderWrapper* w = FindWrapper(termId);
    NrCardInterface* ri = w ? w->ReaderInterface() : nullptr;
    if (!ri || !ri->QueryProductDiscount) return false;
    try {
        return ri->QueryProductDiscount(ri, productCode, &kind, &value) == 0;
    } catch (...) {
        return false;
    }
}

const std::vector<TCardReaderManager::TNamedCardReader>& TCardReaderManager::GetNamedCardReaders(std::int32_t& version)
{
    std::vector<TNamedCardReader> fresh;
    std::vector<std::int32_t> stopped;
    {
        std::lock_guard lock(wrapperLock_);
        for (auto& [termId, w] : wrappers_) {
            if (w->Stopped()) stopped.push_back(termId);
            if (w->Initialising() || w->Stopped()) continue;
            const terminals::TCardTermDescriptor* d = Descriptor(termId);
            fresh.push_back({termId, d ? d->userTermName : std::string()});
        }
    }
    if (!stopped.empty()) PurgeStoppedWrappers(stopped);
    bool changed = fresh.size() != namedReaders_.size();
    for (std::size_t i = 0; !changed && i < fresh.size(); ++i) changed = fresh[i].TermId != namedReaders_[i].TermId;
    if (changed) {
        namedReaders_ = std::move(fresh);
        ++namedReadersVersion_;
    }
    version = namedReadersVersion_;
    return namedReaders_;
}

std::int32_t TCardReaderManager::CheckCardDebitControl(std::int32_t termId, std::int32_t cardKind,
                                                       const std::string& cardNumber)
{
    const terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (!d) return 0;
    if (cardKind == 2 && d->ControlFuelLnrDebits) return CheckCardDebit(-1, cardNumber);
    if (cardKind == 1 && d->ControlFuelDebits) return CheckCardDebit(d->fuelPaymentID, cardNumber);
    return 0;
}

std::int32_t TCardReaderManager::GetCardDebitCount(std::int32_t key, const std::string& cardNumber)
{
    return CardTranCounter().GetCount(key, cardNumber);
}

bool TCardReaderManager::DriverCapability(std::int32_t terminal, int bit)
{
    return Descriptor(terminal) && bit >= 0 && bit < 31 && (TermFlags(terminal) & (1 << bit)) != 0;
}

std::int32_t TCardReaderManager::TermFlags(std::int32_t termId)
{
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    const terminals::TCardTermDescriptor* d = m ? m->FindTerminal(termId) : nullptr;
    const terminals::TCardDriverDescriptor* driver = m ? m->DriverOfTerminal(termId) : nullptr;
    return (d ? d->flags : 0) | (driver ? driver->flags : 0);
}

std::int32_t TCardReaderManager::FirstTermWithDriverFlags(std::int32_t set, std::int32_t clear)
{
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    if (!m) return -1;
    for (std::int32_t termId : termIds_) {
        const terminals::TCardDriverDescriptor* driver = m->DriverOfTerminal(termId);
        const std::int32_t flags = driver ? driver->flags : 0;
        if ((flags & set) == set && (flags & clear) == 0) return termId;
    }
    return -1;
}

bool TCardReaderManager::CardPresent(std::int32_t terminal, std::int32_t paymentKind)
{
    // The pump reads the card first (a pre-debit) only where the terminal
    // can: its driver has a pre-debit entry and its options allow it.
    if (!FindWrapper(terminal) || !Descriptor(terminal)) return false;
    return TermAllowsPostDebit(terminal, paymentKind);
}

}  // namespace station
