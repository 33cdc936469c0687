// Payment-card operations list (see payment_card_ops.h).
#include "station/cards/payment_card_ops.h"

namespace station {

// Keeps a list of card operations keyed by transaction id and decides, for the current row,
// whether the operation may be repeated with or without the card. AddTransaction, SetStatus and
// UpdateAmounts change rows inside a BeginUpdate/EndUpdate pair, and the outermost EndUpdate
// refreshes the pending count that OkEnabled reads. Make starts with CanMake, fetches the stored
// record through one hook and passes a copy with adjusted flags to another.
std::string CashCardOperationName(std::int32_t tranType)
{
    switch (tranType) {
    case 1: return "Оплата";
    case 2: return "Отмена заказа";
    case 4: return "Возврат";
    case 5: return "Отмена оплаты";
    default: return "";
    }
}

// An absent status counts as 0 and gets the default look: no text, no styling. The colours put
// blue in the high byte, so 0x800000 is dark blue and 0x000080 dark red.
TCashCardStatusLook CashCardStatusLook(std::optional<std::int32_t> status)
{
    switch (status.value_or(0)) {
    case 1: return {"Ожидание...", true, 0x808080};
    case 2: return {"Выполняется", true, 0x800000};
    case 3: return {"OK", true, 0x008000};
    case 4: return {"Ошибка", true, 0x000080};
    default: return {};
    }
}

// The number is the bit sum AddTransaction builds: 1 means only without the card, 2 only with it,
// 3 either way. 0 or no value gives an empty text.
std::string CardPresenceText(std::optional<std::int32_t> presence)
{
    switch (presence.value_or(0)) {
    case 1: return "Нет";
    case 2: return "Да";
    case 3: return "Не обязательно";
    default: return "";
    }
}

int TCashCardTranList::Find(std::int32_t tranId) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].TranID == tranId) return static_cast<int>(i);
    return -1;
}

// The row is remembered by its transaction id, not its index, so EndUpdate can find it again
// wherever it then stands. An index out of range is remembered as nothing.
void TCashCardTranList::BeginUpdate()
{
    if (updates_++ == 0)
        remembered_ = current_ >= 0 && current_ < static_cast<int>(rows_.size())
                          ? std::optional<std::int32_t>(rows_[current_].TranID)
                          : std::nullopt;
}

void TCashCardTranList::EndUpdate()
{
    // The zero test comes first, so an EndUpdate without a matching BeginUpdate returns and the
    // counter never goes negative.
    if (updates_ == 0 || --updates_ > 0) return;
    Recount();
    if (remembered_) {
        const int row = Find(*remembered_);
        if (row >= 0) current_ = row;
    }
    remembered_.reset();
}

void TCashCardTranList::Recount()
{
    pending_ = 0;
    // A row without a status equals neither 1 nor 2, so it does not hold the window open.
    for (const auto& r : rows_)
        if (r.TranStatus == 1 || r.TranStatus == 2) ++pending_;
}

// A known tranId overwrites its row instead of adding a second one, which keeps the ids unique for
// Find.
void TCashCardTranList::AddTransaction(std::int32_t termId, std::int32_t tranId, std::int32_t tranType,
                                       std::int32_t tranFlags, const std::string& cardNumber, rtl::Currency price,
                                       std::int32_t qtyThousandths, rtl::Currency sum,
                                       std::optional<std::int32_t> status)
{
    BeginUpdate();
    int row = Find(tranId);
    if (row < 0) {
        rows_.emplace_back();
        row = static_cast<int>(rows_.size()) - 1;
    }
    // The reference is taken only after emplace_back, which may move the rows to new storage.
    TCashCardTranRow& r = rows_[row];
    r.TermID = termId;
    r.TermName = hooks_.termName ? hooks_.termName(termId) : std::string();
    r.TranID = tranId;
    r.TranType = tranType;
    r.TranFlags = tranFlags;
    // Asking with flags 0 yields bit 2 (with the card), with flags 2 bit 1 (without it); both
    // allowed gives 3. Without the hook the value is a present 0, which makes CanMake refuse both
    // ways.
    std::int32_t presence = 0;
    if (hooks_.termAllowsOp) {
        if (hooks_.termAllowsOp(termId, tranType, 0)) presence += 2;
        if (hooks_.termAllowsOp(termId, tranType, 2)) presence += 1;
    }
    r.CardPresence = presence;
    r.CardNumber = cardNumber;
    r.Price = price;
    r.Qty = qtyThousandths / 1000.0;
    r.Sum = sum;
    r.TranStatus = status;
    if (current_ < 0) current_ = row;
    EndUpdate();
}

void TCashCardTranList::SetStatus(std::int32_t tranId, std::int32_t status)
{
    const int row = Find(tranId);
    if (row < 0) return;
    BeginUpdate();
    rows_[row].TranStatus = status;
    EndUpdate();
}

void TCashCardTranList::UpdateAmounts(std::int32_t tranId, std::int32_t qtyThousandths, std::int32_t status,
                                      rtl::Currency sum, rtl::Currency price)
{
    const int row = Find(tranId);
    if (row < 0) return;
    BeginUpdate();
    TCashCardTranRow& r = rows_[row];
    r.Price = price;
    r.Qty = qtyThousandths / 1000.0;
    r.Sum = sum;
    r.TranStatus = status;
    EndUpdate();
}

bool TCashCardTranList::CanMake(std::int32_t bit) const
{
    if (!choice_ || current_ < 0 || current_ >= static_cast<int>(rows_.size())) return false;
    const TCashCardTranRow& r = rows_[current_];
    if (r.TermID == 0 || r.TranID == 0) return false;
    const std::int32_t status = r.TranStatus.value_or(0);
    if (status != 0 && status != 4) return false;
    // An absent CardPresence allows both ways; a present 0 allows neither.
    return !r.CardPresence || (*r.CardPresence & bit) != 0;
}

bool TCashCardTranList::Make(bool withCard)
{
    if (!CanMake(withCard ? 2 : 1)) return false;
    const TCashCardTranRow& r = rows_[current_];
    TCashCardTranData data;
    if (!hooks_.findRecord || !hooks_.findRecord(r.TranID, data)) return false;
    pumps::TCashCardTranRecord record;
    record.tranNo = data.TranID;
    record.cardNumber = data.CardNumber;
    record.flags = static_cast<std::uint32_t>(data.LastFailedFlags);
    // Bit 4 of the flags marks a repeat without the card, and the other bits stay as recorded:
    // flags 5 become 1 with the card, flags 1 become 5 without it.
    if (withCard)
        record.flags &= ~4u;
    else
        record.flags |= 4u;
    record.amount = data.Sum.Raw();
    record.quantity = data.Quantity;
    record.price = data.Price.ToDouble();
    record.failedOp = data.LastFailedOp;
    return hooks_.registerTransaction && hooks_.registerTransaction(r.TermID, record);
}

bool TCashCardTranList::IsEmpty()
{
    Recount();
    return pending_ == 0;
}

}  // namespace station
