// The vocabulary of card-terminal traffic: transaction kinds and their
// names, the caller's operation data record TOpData, and the reference-
// counted card transaction that carries a kind, an id, the terminal and the
// caller's record to the terminal's worker and back with a result.
//
// The pump model keeps TOpData records inside its fuelling jobs and the
// driver libraries name kinds in their logs, so this lives with the units
// every card module shares.
//
// Rules a reader must know:
//  1. The caller owns its TOpData and keeps it until the transaction's
//     result event arrives; the worker writes into it while it runs.
//  2. The worker dispatches on kind & 0x7F; names take the whole byte.
//  3. Texts inside are UTF-8; they become 1251 only at the driver boundary.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/values/prop_list.h"
#include "devices/terminals/shared/payment.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/interface.h"

namespace data {
class TAccountWares;
}

namespace terminals {

// Transaction kinds (one byte).
enum : std::uint8_t {
    kTranNone = 0,
    kTranInit = 1,
    kTranStart = 2,
    kTranShutdown = 3,
    kTranOpenShift = 4,
    kTranCloseShift = 5,
    kTranQueryDozeQuantum = 6,
    kTranQueryCardInfo = 7,
    kTranQueryMaxDebit = 8,
    kTranGetLastError = 9,
    kTranPreDebitFuelByQty = 10,
    kTranPreDebitFuelByMoney = 11,
    kTranDebitFuelByQty = 12,
    kTranDebitFuelByMoney = 13,
    kTranPreDebitFuelLnrByQty = 14,
    kTranPreDebitFuelLnrByMoney = 15,
    kTranDebitFuelLnrByQty = 16,
    kTranDebitFuelLnrByMoney = 17,
    kTranDebitMoneyCard = 18,
    kTranDebitMoneyLnrCard = 19,
    kTranRefundFuel = 20,
    kTranRefundFuelWithoutCard = 21,
    kTranRefundFuelLnr = 22,
    kTranRefundFuelLnrWithoutCard = 23,
    kTranRefundMoneyCard = 24,
    kTranRefundMoneyCardWithoutCard = 25,
    kTranRefundMoneyLnrCard = 26,
    kTranRefundMoneyLnrCardWithoutCard = 27,
    kTranCreditFuelCardByQty = 29,
    kTranCreditFuelCardByMoney = 30,
    kTranQueryCardNumber = 32,
    kTranMakeCollection = 36,
    kTranFinalizeTermTran = 37,
    kTranQueryCardInfoCheckLines = 38,
    kTranCreditFuelPurseByMoney = 39,
    kTranSetProductPrices = 40,
    kTranCashCard = 41,
    kTranQueryTermInfo = 42,
    kTranLinkSessionEvent = 43,
    kTranOrderFinished = 44,
    kTranPreDebitMoneyLnrCard = 45,
    kTranBonusCard = 46,
    kTranNotifyTerm = 47,
    kTranManualRefund = 48,
    kTranQueryMaxDebitFuelLnr = 50,
    kTranRegisterFiscalReceipts = 51,
    kTranServiceCommand = 52,
    kTranBroadcastCommand = 53,
};

// How the worker treats a queued kind.
enum class TTranRun : std::uint8_t { No, Init, Yes };

// Purse kinds handed to the shop event log and the payment id lookup.
enum : std::int32_t {
    kPurseFuel = 1,
    kPurseFuelLnr = 2,
    kPurseMoney = 3,
    kPurseMoneyLnr = 4,
    kPurseBankCard = 5,
    kPurseBonusCard = 6,
};

// Names of a kind; a kind without a name gives "неизвестный тип
// транзакции <n>" and "unknown transaction type: <n>".
std::string CardTranTypeName(std::uint8_t kind);
std::string CardTranTypeNameEn(std::uint8_t kind);
TTranRun CardTranRun(std::uint8_t kind);

// The integer before / after the first "-" of a payment id text ("12-345":
// 12 and 345); -1 for a part that is not an integer. Without a "-" the
// prefix is -1 and the suffix the whole text.
std::int32_t ParseTermPaymentPrefix(std::string_view text);
std::int32_t ParseTermPaymentSuffix(std::string_view text);

// An office link session for the terminals (states NR_LINK_SESSION_*);
// the worker hands it to the driver in 1251.
struct TLinkSessionEvent {
    std::int32_t State = 0;
    std::int32_t Session = 0;
    std::int32_t Peer = 0;
    std::string InboundDir, OutboundDir;
};

// The caller's description of a sale and the place for the results.
struct TOpData {
    std::int32_t FuelingPointID = 0;
    std::int32_t ProductCode = 0;
    std::int32_t Quantity = 0;
    double Price = 0;
    double Sum = 0;
    std::string CardNumber;
    std::string CardText;
    std::string CheckLines;
    std::int32_t TermID = -1;
    std::int32_t PreDebitTranID = -1;
    std::int32_t TranID = -1;
    std::int32_t RefundTranID = -1;
    std::int32_t CashCardRef = -1;
    bool ByQuantity = true;
    std::int32_t OrigTranID = -1;
    std::int32_t Reserved1 = 0;
    double BonusPrice = 0;
    double BasePrice = 0;
    bool DebitPending = false;
    std::uint8_t Reserved2 = 0;
    std::int32_t PriceCount = 0;
    const void* PriceTable = nullptr;
    std::int32_t Reserved3 = 0;
    bool BonusFlag = false;
    std::uint8_t PurseFlag = 0;
    std::uint8_t PurseData[8] = {};
    std::int32_t MaxDebitArg = 0;
    std::uint8_t MaxDebitFlag = 0;
    std::int32_t MaxDebitQty = 0;
    double MaxDebitSum = 0;
    std::int32_t CreditArg = 0;
    TLinkSessionEvent LinkSessionEvent;
    std::uint8_t ResultFlag1 = 0;
    std::uint8_t ResultFlag2 = 0;
    std::int32_t BonusOperation = 0;
    std::uint8_t BonusFlag2 = 0;
    std::uint8_t BonusFlag3 = 0;
    data::TAccountWares* AccountWares = nullptr;  // not owned
    bool IsNonCashSale = false;
    std::uint8_t Reserved4 = 0;
    std::int32_t ResultValue1 = -1;
    std::int32_t Reserved5 = 0;
    std::uint8_t Reserved6 = 0;
    std::int32_t MaxBonusDebit = 0;
    std::int32_t BonusRefundResult1 = 0;
    std::int32_t BonusRefundResult2 = 0;
    std::int32_t PaymentType = 0;
    std::int32_t ResultValue2 = -1;
    std::int32_t ResultValue3 = 0;
    std::uint8_t CashCardFlag = 0;
    void* WareRecsRef = nullptr;
    double CashCardValue = 0;
    std::int32_t LnrCardTypeID = -1;
    std::int32_t PaymentSubType = 0;
    IntfPtr<IPaymentList> InputPaymentList;
    IntfPtr<IPaymentList> ResultPaymentList;
    std::int32_t OrderValue = 1;
    std::int64_t OperationID = 0;
    // What the driver said of the card's bonuses after a debit or a
    // bonus-card sale: the account and client behind the card (-1 and 0:
    // none), a second account of the card, and the bonuses the sale added
    // to an account (account -1: none; the flag is set when the terminal
    // added them on the card at once).
    std::int32_t BonusAccount = -1;
    std::int32_t BonusClient = 0;
    std::int32_t BonusAccount2 = -1;
    std::int32_t BonusAddAccount = -1;
    std::uint8_t BonusAddFlag = 0;
    std::int32_t BonusAddAmount = -1;
    // The sale's discount as the caller hands it in (a shop sale's receipt
    // discount), and the terminal's discount after a bonus-card sale; the
    // paid-in-full flag tells that bonuses covered the whole sum.
    bool DiscountFlag = false;
    std::uint8_t DiscountKind = 0;
    double DiscountValue = 0;
    bool PaidFullyByBonuses = false;
};

// Every field back to its default, texts emptied, lists released.
void InitCardTranParams(TOpData& op);

// Receipts registered with a terminal (fiscal-receipt kind).
struct TRegisterReceiptData {
    std::int32_t Count = 0;
    std::uint8_t Flag = 0;
    IntfPtr<rtl::IInterface> Receipts;
};

// Small records of kinds without TOpData or with arguments beyond it.
struct TShiftOpRecord {
    std::int32_t ShiftID = -1;
    rtl::TDateTime Start;
    rtl::TDateTime End;
};
struct TFormattedInfo {
    std::string Text;
    bool Formatted = false;
};

class ICardReaderTransaction : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{6D1C2E0A-4B7F-4E55-9C31-2A8F0B3D5E71}");

    virtual std::int32_t GetFlags() = 0;
    virtual void SetFlags(std::int32_t value) = 0;
    virtual std::int32_t GetSubKind() = 0;
    virtual void SetSubKind(std::int32_t value) = 0;
    // The text set, else the text of a non-zero result code, else "".
    virtual std::string GetErrorText() = 0;
    virtual void SetErrorText(std::string text) = 0;
    virtual std::int32_t GetParam2() = 0;
    virtual void SetParam2(std::int32_t value) = 0;
    virtual std::int32_t GetParam1() = 0;
    virtual void SetParam1(std::int32_t value) = 0;
    // A kind-specific record; its handler frees it.
    virtual void* GetOpDataEx() = 0;
    virtual void SetOpDataEx(void* data) = 0;
    virtual std::int64_t GetStartTime() = 0;
    virtual void SetStartTime(std::int64_t stamp) = 0;
    virtual std::int32_t GetResultCode() = 0;
    virtual void SetResultCode(std::int32_t code) = 0;
    // Made zeroed on first use, freed with the transaction.
    virtual TRegisterReceiptData& GetReceiptData() = 0;
    virtual std::int32_t GetTranID() = 0;
    virtual std::int32_t GetTermID() = 0;
    virtual std::uint8_t GetKind() = 0;
    virtual TOpData* GetOpData() = 0;
    virtual bool HasProps() = 0;
    // Made empty on first use.
    virtual IntfPtr<core::IPropList> GetProps() = 0;
    virtual std::string GetTermName() = 0;
    // OperationID of the TOpData, 0 without one.
    virtual std::int64_t GetOperationID() = 0;
    virtual void SetKind(std::uint8_t kind) = 0;

protected:
    ~ICardReaderTransaction() = default;
};

// termName is the terminal's display name, looked up by the creator.
IntfPtr<ICardReaderTransaction> NewCardReaderTransaction(std::int32_t tranId, TOpData* op, std::uint8_t kind,
                                                         std::int32_t termId, std::string termName = {});

}  // namespace terminals
