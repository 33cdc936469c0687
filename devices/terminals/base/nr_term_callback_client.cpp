// Services of the maker's card terminal and its store mode; see the header.
#include "devices/terminals/base/nr_term_callback_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "devices/terminals/shared/card_purse.h"
#include "devices/terminals/shared/client_card.h"
#include "platform/rtl/codec.h"

namespace terminals {

namespace {

// Sizes of the buffers lent to the host for one call. The text capacities include the terminating
// zero.
constexpr std::int32_t kMaxDelayed = 64;
constexpr std::int32_t kMaxOverrides = 16;
constexpr std::int32_t kBonusTextCapacity = 1024;
constexpr std::int32_t kNameCapacity = 256;

// Texts are UTF-8 on this side and in the host's encoding across the callback table; ToUtf8 brings
// back those the host fills in.
std::string To1251(const std::string& utf8) { return rtl::codec::FromUtf8(utf8); }

// Stamps a copy, so the caller's record keeps its header. The size and level tell the host which
// form of the record it is given.
template <class T>
T WithHeader(T r, std::uint32_t level)
{
    r.header.size = sizeof(T);
    r.header.level = level;
    return r;
}

// Converts before cutting, so the capacity counts bytes of the host's encoding. With capacity 8, a
// 10-byte text leaves 7 bytes and the zero. The capacity must be at least 1, since 0 - 1 would
// wrap to a huge size.
void CopyText(char* dst, std::size_t capacity, const std::string& utf8)
{
    const std::string host = To1251(utf8);
    const std::size_t n = std::min(host.size(), capacity - 1);
    std::memcpy(dst, host.data(), n);
    dst[n] = 0;
}

// A recorded call whose arguments are plain values.
template <auto Method, class... Args>
class TStoredCallOf : public TStoredOperation {
public:
    // The arguments are kept by value, because the caller's records may be gone by the time of the
    // replay.
    explicit TStoredCallOf(Args... args) : Args_(std::move(args)...) {}
    std::int32_t Execute(TRudNrTermCallbackClient& client) override
    {
        // Goes through the client's method again, not straight to the host slot, so the table and
        // its level are checked anew at the replay. StoreOperations has to be off by then, or the
        // method would store the call once more.
        return std::apply([&](auto&... a) { return (client.*Method)(a...); }, Args_);
    }

private:
    std::tuple<Args...> Args_;
};

}  // namespace

// The recorded calls, one class each.
class TStoredRecordNrCardRecharge final
    : public TStoredCallOf<&TRudNrTermCallbackClient::RecordNrCardRecharge, std::string, std::int32_t, std::int32_t,
                           std::int32_t, double, double> {
    using TStoredCallOf::TStoredCallOf;
};
class TStoredRecordNrCardDebit final
    : public TStoredCallOf<&TRudNrTermCallbackClient::RecordNrCardDebit, std::string, std::int32_t, std::int32_t,
                           std::int32_t, double, double> {
    using TStoredCallOf::TStoredCallOf;
};
class TStoredRecordNrCardCredit final
    : public TStoredCallOf<&TRudNrTermCallbackClient::RecordNrCardCredit, std::string, std::int32_t, std::int32_t,
                           std::int32_t, double, double> {
    using TStoredCallOf::TStoredCallOf;
};
using TCardOpMethod = std::int32_t (TRudNrTermCallbackClient::*)(const NrCardIdent&, const NrCardOperation&);
// The cast picks the overload that takes a card record; the name is also overloaded for
// TClientCard, and an auto template parameter cannot choose between them. The recharge below has
// one form and needs no cast.
class TStoredRecordNrCardDebit2 final
    : public TStoredCallOf<static_cast<TCardOpMethod>(&TRudNrTermCallbackClient::RecordNrCardDebit2), NrCardIdent,
                           NrCardOperation> {
    using TStoredCallOf::TStoredCallOf;
};
class TStoredRecordNrCardCredit2 final
    : public TStoredCallOf<static_cast<TCardOpMethod>(&TRudNrTermCallbackClient::RecordNrCardCredit2), NrCardIdent,
                           NrCardOperation> {
    using TStoredCallOf::TStoredCallOf;
};
class TStoredRecordNrCardRecharge2 final
    : public TStoredCallOf<&TRudNrTermCallbackClient::RecordNrCardRecharge2, NrCardIdent, NrCardOperation> {
    using TStoredCallOf::TStoredCallOf;
};
class TStoredLogVestedDiscount final
    : public TStoredCallOf<&TRudNrTermCallbackClient::LogVestedDiscount, NrBonusEvent> {
    using TStoredCallOf::TStoredCallOf;
};
// One class serves both the newer and the older host slot, since LogCardBonusCharge chooses the
// slot itself when it is replayed.
class TStoredLogCardBonusCharge final
    : public TStoredCallOf<&TRudNrTermCallbackClient::LogCardBonusCharge, NrBonusEvent> {
    using TStoredCallOf::TStoredCallOf;
};
class TStoredLogAndDelDelayedBonusAdd final
    : public TStoredCallOf<&TRudNrTermCallbackClient::LogAndDelDelayedBonusAdd, std::int32_t, std::int32_t,
                           std::int32_t> {
    using TStoredCallOf::TStoredCallOf;
};

// Keeps the whole operation record, its texts copied.
class TStoredRecordNrBonusCardOperation final : public TStoredOperation {
public:
    // The two texts are pointers into the caller's memory, so they are copied. The flags keep a
    // null text apart from an empty one, which a std::string alone cannot do.
    explicit TStoredRecordNrBonusCardOperation(const NrBonusCardOperation& op)
        : Op_(op), Card_(op.cardNumber ? op.cardNumber : ""), Text_(op.text ? op.text : ""),
          HasCard_(op.cardNumber != nullptr), HasText_(op.text != nullptr)
    {
    }
    std::int32_t Execute(TRudNrTermCallbackClient& client) override
    {
        // Op_ still holds the caller's old pointers, so they are replaced in a copy before the
        // host sees it. The new ones point into this object, which lives until the replay loop has
        // ended.
        NrBonusCardOperation op = Op_;
        op.cardNumber = HasCard_ ? Card_.c_str() : nullptr;
        op.text = HasText_ ? Text_.c_str() : nullptr;
        return client.RecordNrBonusCardOperation(op);
    }

private:
    NrBonusCardOperation Op_;
    std::string Card_, Text_;
    bool HasCard_, HasText_;
};

// Keeps its own copies of both host records, texts and data block included;
// a missing record stays missing. The result record goes back at level 3 at
// most, as the refund journal of the host reads it.
class TStoredRefundPerformed final : public TStoredOperation {
public:
    TStoredRefundPerformed(const NrRefundRecord* refund, const NrRefundResult* result, std::int32_t c, std::int32_t d)
        : C_(c), D_(d)
    {
        if (refund) {
            HasRefund_ = true;
            Refund_ = *refund;
            // A null Text1_ stands for a null text1 and an empty string for an empty one; Text2_
            // and Lines_ follow the same rule.
            if (refund->text1) Text1_ = std::make_unique<std::string>(refund->text1);
            if (refund->text2) Text2_ = std::make_unique<std::string>(refund->text2);
        }
        if (result) {
            HasResult_ = true;
            Result_ = *result;
            // Lower levels are kept: 2 stays 2, while 5 becomes 3.
            Result_.header.level = std::min<std::uint32_t>(Result_.header.level, 3);
            if (result->checkLines) Lines_ = std::make_unique<std::string>(result->checkLines);
            // The length has to be positive as well as the pointer set, since a negative one would
            // put the end of the range before its start.
            if (result->data && result->dataLength > 0) {
                const auto* bytes = static_cast<const std::uint8_t*>(result->data);
                Data_.assign(bytes, bytes + result->dataLength);
            }
        }
    }
    std::int32_t Execute(TRudNrTermCallbackClient& client) override
    {
        NrRefundRecord refund = Refund_;
        refund.text1 = Text1_ ? Text1_->c_str() : nullptr;
        refund.text2 = Text2_ ? Text2_->c_str() : nullptr;
        NrRefundResult result = Result_;
        result.checkLines = Lines_ ? Lines_->c_str() : nullptr;
        // A block of length 0 was not copied, so it comes back as a null pointer with length 0,
        // the same as a missing one.
        result.data = Data_.empty() ? nullptr : Data_.data();
        result.dataLength = static_cast<std::int32_t>(Data_.size());
        // A record that was missing goes out as null again, not as the zeroed member that stands
        // in its place.
        return client.RefundPerformed(HasRefund_ ? &refund : nullptr, HasResult_ ? &result : nullptr, C_, D_);
    }

private:
    bool HasRefund_ = false, HasResult_ = false;
    NrRefundRecord Refund_{};
    NrRefundResult Result_{};
    std::unique_ptr<std::string> Text1_, Text2_, Lines_;
    std::vector<std::uint8_t> Data_;
    std::int32_t C_, D_;
};

// Assigning a new value resets the nozzle entries along with the counters, so nothing of an
// earlier fueling point remains when the host gives no answer.
void ClearFuelingPointInfo(TFuelingPointInfo& info) { info = TFuelingPointInfo{}; }

// Pads to 4 and 6 digits: issuer 12 and number 345 give "0012-000345". The precision is a minimum,
// so longer numbers are printed whole. Two 32-bit values with signs and the dash take at most 23
// characters, which fits the buffer.
std::string LegacyCardText(std::int32_t issuerCode, std::int32_t number)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4d-%.6d", issuerCode, number);
    return buf;
}

// Starts from a zeroed record, so a field that is not set here reaches the host as zero. The texts
// are copied into the record's own arrays and cut to fit, which lets a stored operation keep the
// record after the card object is gone.
NrCardIdent MakeCardIdent(const TClientCard& card)
{
    NrCardIdent id = WithHeader(NrCardIdent{}, 1);
    id.issuerCode = static_cast<std::int32_t>(card.GetEmitentCode());
    CopyText(id.cardId, sizeof id.cardId, card.GetCardID());
    id.cardVersion = card.GetCardVersion();
    id.printedNumber = static_cast<std::int32_t>(card.DisplayNumber());
    id.clientCode = card.GetClientCode();
    id.accountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    CopyText(id.chipSerial, sizeof id.chipSerial, card.GetFactorySerialNumber());
    return id;
}

// Gives the host's table, or null when it is not available at minLevel. Callers still test the
// slot they need, as a table of sufficient level may leave it empty. Methods that choose between
// slots by level ask with 0 and read header.level themselves.
const NrHostCallbacks* TRudNrTermCallbackClient::Table(std::int32_t minLevel) const
{
    const NrHostCallbacks* t = nullptr;
    return GetRudTermCallback(t, minLevel) ? t : nullptr;
}

// Replays the stored calls in the order they were made. Their return codes are dropped, because
// the callers were already given 0 when the calls were stored.
void TRudNrTermCallbackClient::ApplyStoredOperations()
{
    // Has to come first: each replay runs the public method, which with the flag still set would
    // store the call again and send nothing. The flag stays off afterwards.
    StoreOperations = false;
    auto pending = std::move(StoredOperations);
    StoredOperations.clear();
    // The list is gone before the first replay, so an exception that passes
    // on leaves nothing to be sent twice.
    for (auto& op : pending) op->Execute(*this);
}

// In store mode this queues the call and returns 0 from the method around it; otherwise control
// falls through to the sending line after it. It stands behind the slot checks, so a call the host
// cannot take at that moment is not queued. The do-while makes it a single statement that takes a
// semicolon.
#define NR_STORE_OR_SEND(StoredClass, ...)                                            \
    do {                                                                              \
        if (StoreOperations) {                                                        \
            StoredOperations.push_back(std::make_unique<StoredClass>(__VA_ARGS__));   \
            return 0;                                                                 \
        }                                                                             \
    } while (0)

std::int32_t TRudNrTermCallbackClient::RefundPerformed(const NrRefundRecord* refund, const NrRefundResult* result,
                                                       std::int32_t c, std::int32_t d)
{
    const NrHostCallbacks* t = Table(7);
    // Both slots are required: a host that can record a refund but not be queried about one is not
    // told of it. The 0 returned here is the same as for a stored call.
    if (!t || !t->QueryCardRefund || !t->RefundPerformed) return 0;
    NR_STORE_OR_SEND(TStoredRefundPerformed, refund, result, c, d);
    // The qualified name reaches the base class, which does the sending; an unqualified call would
    // recurse into this method.
    return TRudTermCallbackClient::RefundPerformed(refund, result, c, d);
}

// Method names both the C++ method and the host slot, so the two must be spelled alike. The text
// is stored in UTF-8 and converted at the send, so a replay does not convert it twice. The
// converted temporary lives until the host call returns, which keeps its c_str() valid.
#define NR_LEGACY_RECORD(Method, StoredClass)                                                                   \
    std::int32_t TRudNrTermCallbackClient::Method(const std::string& cardText, std::int32_t tranId,              \
                                                  std::int32_t product, std::int32_t quantity, double price,      \
                                                  double amount)                                                  \
    {                                                                                                            \
        const NrHostCallbacks* t = Table(2);                                                                     \
        if (!t || !t->Method) return 0;                                                                          \
        NR_STORE_OR_SEND(StoredClass, cardText, tranId, product, quantity, price, amount);                       \
        return t->Method(Pci, To1251(cardText).c_str(), tranId, product, quantity, price, amount);               \
    }

NR_LEGACY_RECORD(RecordNrCardRecharge, TStoredRecordNrCardRecharge)
NR_LEGACY_RECORD(RecordNrCardDebit, TStoredRecordNrCardDebit)
NR_LEGACY_RECORD(RecordNrCardCredit, TStoredRecordNrCardCredit)
#undef NR_LEGACY_RECORD

std::int32_t TRudNrTermCallbackClient::QueryNrCardStatus(const NrCardIdent& card, std::int32_t kind)
{
    const NrHostCallbacks* t = Table(0);
    if (!t) return 0;
    // Hosts below level 3, or without this slot, get the older query with a text made of the
    // issuer and the printed number. The debit and credit fallbacks below use the account number
    // there instead.
    if (t->header.level >= 3 && t->QueryNrCardStatus) return t->QueryNrCardStatus(Pci, &card, kind);
    return QueryCardStatus(kind, LegacyCardText(card.issuerCode, card.printedNumber));
}

std::int32_t TRudNrTermCallbackClient::GetNrCardPurseOverrides(const NrCardIdent& card,
                                                               std::vector<NrPurseOverrides>& overrides)
{
    // The caller's purses (level 2) are the question; without them the host
    // fills what it knows into empty entries.
    std::vector<NrPurseOverrides> buffer = overrides;
    // Cleared after the copy is taken and before the first return, so a failed call leaves an
    // empty list and not the caller's own question.
    overrides.clear();
    const NrHostCallbacks* t = Table(3);
    if (!t || !t->GetNrCardPurseOverrides) return NR_CT_NOT_SUPPORTED;
    // Without purses to ask about, the host gets 16 empty entries stamped with level 1; otherwise
    // it may fill just as many as the caller passed.
    if (buffer.empty()) buffer.assign(kMaxOverrides, WithHeader(NrPurseOverrides{}, 1));
    const auto capacity = static_cast<std::int32_t>(buffer.size());
    std::int32_t count = capacity;
    const std::int32_t r = t->GetNrCardPurseOverrides(Pci, &card, buffer.data(), &count);
    // The host writes the count, so it is clamped before use: with capacity 16, a count of 20
    // copies 16 entries and -1 copies none.
    if (r == 0) overrides.assign(buffer.begin(), buffer.begin() + std::clamp(count, 0, capacity));
    return r;
}

// A host of at least MinLevel with the slot set gets the record itself; otherwise Legacy runs. For
// debit and credit Legacy returns the older method's answer, and that method has its own store
// step, so a call is queued once. For the recharge Legacy does nothing, and the final return 0 is
// reached.
#define NR_CARD_RECORD(Method, StoredClass, MinLevel, Legacy)                                     \
    std::int32_t TRudNrTermCallbackClient::Method(const NrCardIdent& card, const NrCardOperation& op) \
    {                                                                                             \
        const NrHostCallbacks* t = Table(0);                                                      \
        if (!t) return 0;                                                                         \
        if (t->header.level >= (MinLevel) && t->Method) {                                         \
            NR_STORE_OR_SEND(StoredClass, card, op);                                              \
            return t->Method(Pci, &card, &op);                                                    \
        }                                                                                         \
        Legacy;                                                                                   \
        return 0;                                                                                 \
    }

// Older hosts journal a card by its issuer and account number, with the
// values their form knows.
NR_CARD_RECORD(RecordNrCardDebit2, TStoredRecordNrCardDebit2, 3,
               return RecordNrCardDebit(LegacyCardText(card.issuerCode, card.accountNumber), op.tranId,
                                        op.productCode, op.quantity, op.price, op.amount))
NR_CARD_RECORD(RecordNrCardCredit2, TStoredRecordNrCardCredit2, 3,
               return RecordNrCardCredit(LegacyCardText(card.issuerCode, card.accountNumber), op.tranId,
                                         op.productCode, op.quantity, op.price, op.amount))
NR_CARD_RECORD(RecordNrCardRecharge2, TStoredRecordNrCardRecharge2, 4, (void)0)
#undef NR_CARD_RECORD

std::int32_t TRudNrTermCallbackClient::QueryOverdraftPossibility(const NrOverdraftQuery& query)
{
    const NrHostCallbacks* t = Table(3);
    // A host that cannot be asked gives -5 and not 0, so a missing slot does not read as a zero
    // answer.
    if (!t || !t->QueryOverdraftPossibility) return -5;
    return t->QueryOverdraftPossibility(Pci, &query);
}

namespace {

// Shared by the delayed-addition queries, which differ in the slot they pass. The 64 entries are
// stamped before the call, and count goes in as the room available and comes back as the number
// filled. Items are assigned on result 0 alone, so callers clear the list first.
std::int32_t QueryDelayed(NrHostQueryDelayed slot, NrCardInterface* pci, const NrCardIdent& card,
                          std::int32_t lastAppliedId, std::vector<NrDelayedAddition>& items)
{
    std::vector<NrDelayedAddition> buffer(kMaxDelayed, WithHeader(NrDelayedAddition{}, 1));
    std::int32_t count = kMaxDelayed;
    const std::int32_t r = slot(pci, &card, lastAppliedId, buffer.data(), &count);
    if (r == 0) items.assign(buffer.begin(), buffer.begin() + std::clamp(count, 0, kMaxDelayed));
    return r;
}

}  // namespace

std::int32_t TRudNrTermCallbackClient::QueryDelayedCardAdditions(const NrCardIdent& card, std::int32_t lastAppliedId,
                                                                 std::vector<NrDelayedAddition>& items)
{
    items.clear();
    const NrHostCallbacks* t = Table(4);
    // A host without the slot looks like one with nothing pending: result 0 and an empty list.
    if (!t || !t->QueryDelayedCardAdditions) return 0;
    return QueryDelayed(t->QueryDelayedCardAdditions, Pci, card, lastAppliedId, items);
}

std::int32_t TRudNrTermCallbackClient::QueryDelayedCardAdditions2(const NrCardIdent& card,
                                                                  std::int32_t lastAppliedId,
                                                                  std::vector<NrDelayedAddition>& items)
{
    items.clear();
    // The second form comes with the first: the host's test is on the first slot.
    const NrHostCallbacks* t = Table(5);
    if (!t || !t->QueryDelayedCardAdditions || !t->QueryDelayedCardAdditions2) return 0;
    return QueryDelayed(t->QueryDelayedCardAdditions2, Pci, card, lastAppliedId, items);
}

std::int32_t TRudNrTermCallbackClient::CalculateBonuses(NrBonusCalculation& request, std::string& text)
{
    text.clear();
    const NrHostCallbacks* t = Table(0);
    if (!t) return -1;
    const std::int32_t level = static_cast<std::int32_t>(t->header.level);
    request.header.size = sizeof request;
    request.term = Pci;
    request.hostVersion = NR_HOST_CALLBACKS_VERSION;
    request.result = 0;
    // The level decides the form. At 16 and above the request goes as level 2 with a text buffer,
    // at 15 as level 1 without one. Levels 6 to 14, and higher ones whose newer slot is empty, use
    // the older slot if it is set; otherwise the answer is -1.
    if (level >= 15 && t->CalculateBonuses) {
        std::vector<char> buffer(kBonusTextCapacity, 0);
        request.header.level = level >= 16 ? 2 : 1;
        request.text = level >= 16 ? buffer.data() : nullptr;
        request.textCapacity = level >= 16 ? kBonusTextCapacity : 0;
        const std::int32_t r = t->CalculateBonuses(Pci, &request);
        if (level >= 16) {
            // A host may fill the buffer to its end, so the last byte is forced to zero before the
            // text is read up to its terminator.
            buffer.back() = 0;
            text = rtl::codec::ToUtf8(buffer.data());
        }
        // The buffer is freed on leaving this block, while the request belongs to the caller and
        // must not keep a pointer into it.
        request.text = nullptr;
        request.textCapacity = 0;
        return r;
    }
    if (level >= 6 && t->CalculateBonusesOld) {
        request.header.level = 1;
        request.text = nullptr;
        request.textCapacity = 0;
        const std::int32_t r = t->CalculateBonusesOld(Pci, &request);
        // Cleared again after the call, so nothing the older slot leaves in this field reaches the
        // caller.
        request.result = 0;
        return r;
    }
    return -1;
}

std::int32_t TRudNrTermCallbackClient::CalculateFuelDiscountForVimo(NrFuelDiscountRequest& request)
{
    const NrHostCallbacks* t = Table(6);
    if (!t || !t->CalculateFuelDiscountForVimo) return NR_CT_NOT_SUPPORTED;
    request.header.size = sizeof request;
    request.header.level = 1;
    // The caller's own record is passed, not a copy, so what the host writes into it is visible to
    // the caller.
    return t->CalculateFuelDiscountForVimo(Pci, &request);
}

std::int32_t TRudNrTermCallbackClient::LogVestedDiscount(const NrBonusEvent& event)
{
    const NrHostCallbacks* t = Table(6);
    if (!t || !t->LogVestedDiscount) return -1;
    NR_STORE_OR_SEND(TStoredLogVestedDiscount, event);
    // The event goes out with the header its caller gave it, whereas LogCardBonusCharge stamps its
    // own.
    return t->LogVestedDiscount(Pci, &event);
}

std::int32_t TRudNrTermCallbackClient::LogCardBonusCharge(const NrBonusEvent& event)
{
    const NrHostCallbacks* t = Table(0);
    if (!t) return 0;
    const std::int32_t level = static_cast<std::int32_t>(t->header.level);
    if (level >= 13 && t->LogCardBonusCharge) {
        NR_STORE_OR_SEND(TStoredLogCardBonusCharge, event);
        // The event is const, so a copy gets the header. A stored event is kept unstamped and
        // receives its header here when it is replayed.
        NrBonusEvent e = WithHeader(event, 1);
        return t->LogCardBonusCharge(Pci, &e);
    }
    // Also reached at level 13 and above when the newer slot is empty. The older slot takes five
    // plain values, so other fields of the event are not sent.
    if (level >= 6 && t->LogCardBonusChargeOld) {
        NR_STORE_OR_SEND(TStoredLogCardBonusCharge, event);
        return t->LogCardBonusChargeOld(Pci, event.tranId, event.clientCode, event.accountNumber, event.points,
                                        event.amount);
    }
    return 0;
}

std::int32_t TRudNrTermCallbackClient::QueryDelayedBonusAdditions(const NrCardIdent& card, std::int32_t lastAppliedId,
                                                                  std::vector<NrDelayedAddition>& items)
{
    items.clear();
    const NrHostCallbacks* t = Table(6);
    if (!t || !t->QueryDelayedBonusAdditions) return 0;
    // Bonus additions use the same entry record as card additions, so the same helper applies,
    // with its limit of 64 entries.
    return QueryDelayed(t->QueryDelayedBonusAdditions, Pci, card, lastAppliedId, items);
}

std::int32_t TRudNrTermCallbackClient::LogAndDelDelayedBonusAdd(std::int32_t id, std::int32_t points,
                                                                std::int32_t accountNumber)
{
    const NrHostCallbacks* t = Table(6);
    if (!t || !t->LogAndDelDelayedBonusAdd) return 0;
    // In store mode the host learns of this, and can drop the addition, no sooner than at the
    // replay.
    NR_STORE_OR_SEND(TStoredLogAndDelDelayedBonusAdd, id, points, accountNumber);
    return t->LogAndDelDelayedBonusAdd(Pci, id, points, accountNumber);
}

std::int32_t TRudNrTermCallbackClient::GetClientInfo(std::int32_t clientCode, std::int32_t accountNumber,
                                                     std::string& clientName, std::string& accountName)
{
    const NrHostCallbacks* t = Table(9);
    if (!t || !t->GetClientInfo) return NR_CT_NOT_SUPPORTED;
    char client[kNameCapacity] = {}, account[kNameCapacity] = {};
    const std::int32_t r = t->GetClientInfo(Pci, clientCode, accountNumber, client, kNameCapacity, account,
                                            kNameCapacity);
    // Either name may fill its 256 bytes completely, so both are terminated by force before they
    // are converted.
    client[kNameCapacity - 1] = account[kNameCapacity - 1] = 0;
    // On an error the caller's strings keep what they held before, unlike the list queries, which
    // clear their output first.
    if (r == 0) {
        clientName = rtl::codec::ToUtf8(client);
        accountName = rtl::codec::ToUtf8(account);
    }
    return r;
}

std::int32_t TRudNrTermCallbackClient::GetClientDiscount(const NrCardIdent& card, std::int32_t& discountType,
                                                         double& discountValue)
{
    const NrHostCallbacks* t = Table(10);
    if (!t || !t->GetClientDiscount) return NR_CT_NOT_SUPPORTED;
    // The host writes straight into the caller's variables. They are not reset here, so without
    // the slot they keep their old values and the result has to be checked.
    return t->GetClientDiscount(Pci, &card, &discountType, &discountValue);
}

std::int32_t TRudNrTermCallbackClient::GetFuelingPointInfo(std::int32_t fuelingPoint, TFuelingPointInfo& info)
{
    ClearFuelingPointInfo(info);
    const NrHostCallbacks* t = Table(12);
    if (!t || !t->GetFuelingPointInfo) return NR_CT_NOT_SUPPORTED;
    auto buffer = std::make_unique<NrFuelingPointInfo>();
    *buffer = WithHeader(NrFuelingPointInfo{}, 1);
    buffer->fuelingPoint = fuelingPoint;
    const std::int32_t r = t->GetFuelingPointInfo(Pci, buffer.get());
    // The fields are copied whatever the result is, so after an error info may hold what the host
    // had filled in, and callers must look at the returned code.
    info.FuelingPoint = buffer->fuelingPoint;
    info.Value2 = buffer->value2;
    // The count indexes fixed arrays in both records, so a larger one from the host would run past
    // their ends.
    info.NozzleCount = std::min<std::uint8_t>(buffer->nozzleCount, NR_FP_NOZZLES);
    for (int i = 0; i < info.NozzleCount; ++i) {
        auto& n = info.Nozzles[i];
        n.ProductCode = buffer->productCodes[i];
        // Each name is terminated in the host's buffer before the conversion, as a name of full
        // length may lack its zero.
        buffer->productNames[i][NR_FP_NAME_CAPACITY - 1] = 0;
        n.ProductName = rtl::codec::ToUtf8(buffer->productNames[i]);
        n.Price = buffer->prices[i];
        n.MinVolume = buffer->minVolumes[i];
        n.Value3 = buffer->values3[i];
    }
    return r;
}

std::int32_t TRudNrTermCallbackClient::RecordNrBonusCardOperation(const NrBonusCardOperation& op)
{
    const NrHostCallbacks* t = Table(0);
    if (!t) return 0;
    const std::int32_t level = static_cast<std::int32_t>(t->header.level);
    // Level 18 with the newer slot set uses that slot; level 16, or 18 with it empty, uses the
    // older one, which may itself be null; level 12 gives null and the call ends with 0. Both
    // slots take the same record, so one pointer type covers them.
    NrHostBonusCardOperation slot = level >= 18 && t->RecordNrBonusCardOperation ? t->RecordNrBonusCardOperation
                                    : level >= 14 ? t->RecordNrBonusCardOperationOld
                                                  : nullptr;
    if (!slot) return 0;
    // The choice of slot is not stored: a replay comes back through this method and chooses again.
    NR_STORE_OR_SEND(TStoredRecordNrBonusCardOperation, op);
    return slot(Pci, &op);
}

#undef NR_STORE_OR_SEND

std::int32_t TRudNrTermCallbackClient::CheckClientForProduct(std::int32_t clientCode, std::int32_t data,
                                                             std::int32_t a, std::int32_t b, std::int32_t c)
{
    const NrHostCallbacks* t = Table(19);
    if (!t || !t->CheckClientForProduct) return NR_CT_NOT_SUPPORTED;
    NrClientProductCheck check = WithHeader(NrClientProductCheck{}, 1);
    check.clientCode = clientCode;
    check.data = data;
    check.a = a;
    check.b = b;
    check.c = c;
    return t->CheckClientForProduct(Pci, &check);
}

double TRudNrTermCallbackClient::GetClientBalance(std::int32_t a, std::int32_t b, std::int32_t& flag)
{
    // Reset before the first return, so the caller reads a defined flag even when the host is not
    // asked. The balance is then the largest signed 32-bit number, so a host without this slot
    // does not look like an empty account.
    flag = 0;
    const NrHostCallbacks* t = Table(20);
    if (!t || !t->GetClientBalance) return 2147483647.0;
    return t->GetClientBalance(Pci, a, b, &flag);
}

std::int32_t TRudNrTermCallbackClient::QueryNrCardStatus(const TClientCard& card, std::int32_t kind)
{
    // The overloads for card objects just build the record and call the ones above, so the choice
    // by host level is made in one place.
    return QueryNrCardStatus(MakeCardIdent(card), kind);
}

std::int32_t TRudNrTermCallbackClient::RecordNrCardDebit2(const TClientCard& card, NrCardOperation op)
{
    // The operation is stamped before the call, because store mode keeps the record exactly as it
    // arrives. It was taken by value, so the caller's copy does not change.
    return RecordNrCardDebit2(MakeCardIdent(card), WithHeader(op, 1));
}

std::int32_t TRudNrTermCallbackClient::RecordNrCardCredit2(const TClientCard& card, const TCardPurse& purse,
                                                           NrCardOperation op)
{
    // The purse decides these two fields, whatever the caller had put there. The debit form gets
    // no purse, so there the caller's values go out as they are.
    op.purseType = purse.GetPurseType();
    op.goodsCode = purse.GetGoodsCode();
    return RecordNrCardCredit2(MakeCardIdent(card), WithHeader(op, 1));
}

std::int32_t TRudNrTermCallbackClient::QueryOverdraftPossibility(const TClientCard& card, const TCardPurse& purse,
                                                                 double amount, std::int32_t tranId)
{
    NrOverdraftQuery q = WithHeader(NrOverdraftQuery{}, 1);
    q.card = MakeCardIdent(card);
    q.purseType = purse.GetPurseType();
    q.goodsCode = purse.GetGoodsCode();
    const double daily = purse.HasDailyLimit() ? purse.DailyLimitBalance() : 0;
    const double monthly = purse.HasMonthlyLimit() ? purse.MonthlyLimitBalance() : 0;
    // A limit overrun shows as a negative balance and is passed on as a positive amount: -150.5
    // gives 150.5, while 20 gives 0. A purse without the limit counts as balance 0 and so reports
    // no overdraft.
    q.dailyOverdraft = daily < 0 ? -daily : 0;
    q.monthlyOverdraft = monthly < 0 ? -monthly : 0;
    q.amount = amount;
    q.tranId = tranId;
    return QueryOverdraftPossibility(q);
}

std::int32_t TRudNrTermCallbackClient::QueryDelayedCardAdditions2(const TClientCard& card,
                                                                  std::vector<NrDelayedAddition>& items)
{
    // The last applied id is read from the card itself, so the question to the host matches what
    // this card already holds.
    return QueryDelayedCardAdditions2(MakeCardIdent(card), card.GetLastDelayedAddID(), items);
}

}  // namespace terminals
