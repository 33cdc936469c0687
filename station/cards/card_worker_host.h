// What a card terminal worker needs of the card transaction manager that
// owns it: transaction ids, the hang-up watch, the registered debits and a
// few pieces of bookkeeping. The manager implements it; tests give their
// own.
#pragma once

#include <cstdint>

#include "devices/terminals/shared/card_transaction.h"
#include "station/cards/card_debit_register.h"
#include "station/cards/cash_card_record.h"

namespace station {

class ICardWorkerHost {
public:
    virtual ~ICardWorkerHost() = default;
    // Any thread.
    virtual std::int32_t NewTranID() = 0;
    virtual TCardDebitRegister& Debits() = 0;
    // A transaction runs / has ended (the hang-up watch).
    virtual void WatchTransaction(terminals::ICardReaderTransaction&) {}
    virtual void UnwatchTransaction(terminals::ICardReaderTransaction&) {}
    // A worker that failed to initialise is gone.
    virtual void ForgetWorker(std::int32_t /*termId*/) {}
    // A money-purse refund failed: the debit's bookkeeping is finished.
    virtual void MoneyDebitFinished(std::int32_t /*tranId*/) {}
    // A refund without card or of a discount card: the sale's pending bonus
    // change waits as a delayed addition.
    virtual void StoreDelayedBonus(std::int32_t /*tranId*/) {}
    // The driver call of a transaction has returned after the hang-up watch
    // had already failed it: true when its result was published then, so
    // the worker must not publish a second one (the host deals with it).
    virtual bool LateResult(terminals::ICardReaderTransaction& /*tran*/) { return false; }

    // Stored bank-card operations (cctran.dat), keyed by the transaction id
    // of the chain's first operation. Find answers an open chain only.
    virtual bool FindCashCardTran(std::int32_t /*tranId*/, TCashCardTranData& /*out*/) { return false; }
    virtual void StoreCashCardTran(const TCashCardTranData& /*record*/) {}
    // A later operation of the chain failed: what it tried is kept with the
    // chain so that it can be repeated.
    virtual void CashCardTranFailed(std::int32_t /*tranId*/, std::int32_t /*operation*/, std::int32_t /*flags*/,
                                    double /*price*/, std::int32_t /*quantity*/, double /*sum*/) {}
    virtual void CloseCashCardTran(std::int32_t /*tranId*/) {}
};

}  // namespace station
