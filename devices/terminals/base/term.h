// The driver side of the terminal record: TTerm is the base every built-in
// card terminal derives from. One driver object serves one terminal record;
// InitPci fills the record's named entries that the host's interface level
// has, and each entry turns its call into one request (TTermRequestData),
// runs it through the driver's virtual operations and copies the result
// (TTermResultData) back into the host's out arguments and records.
//
// What a reader must know before changing this:
//   1. No exception leaves an entry. An ETermError gives its code and text,
//      any other exception -21 with its message; a failure outside the
//      request (reading the record, copying results) gives -21 and keeps the
//      last error text as it was. A request nobody set a code for returns 1.
//   2. Out arguments and host records are written only when the code is 0
//      (DoCashCardTransaction still caches its receipt lines on failure).
//   3. A field or entry that a later interface level added is read or
//      written only when the record's level reaches it: an older host's
//      records do not have it.
//   4. All entries but AbortOperation come from the terminal's one worker
//      thread; AbortOperation comes from another thread while a request may
//      run, touches neither Request nor Result, and DoAbortOperation must be
//      safe for that.
//   5. Texts handed to the host are 1251 copies owned by the driver object,
//      valid until the next request on the same terminal. Texts inside the
//      driver are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/abi/card_terminal_abi.h"
#include "platform/rtl/exceptions.h"

namespace terminals {

class TRudTermCallbackClient;

enum class TTermOperation : std::uint8_t {
    opNone,
    opSetup,
    opRemove,
    opInit,
    opStart,
    opShutdown,
    opAbortOperation,
    opQueryDozeQuantum,
    opQueryCheckLines,
    opQueryTermPollInterval,
    opPollTerm,
    opGetLastErrorDescription,
    opFinalizeTermTran,
    opSetProductPrices,
    opGetOrder,
    opOpenShift,
    opCloseShift,
    opMakeCollection,
    opQueryCardInfo,
    opQueryCardInfoCheckLines,
    opQueryCardNumber,
    opPreCreditFuelCardByQty,
    opPreDebitFuelByQty,
    opPreDebitFuelByMoney,
    opPreDebitFuelLnrByQty,
    opPreDebitFuelLnrByMoney,
    opPreDebitMoneyCard,
    opPreDebitMoneyLnrCard,
    opQueryMaxDebit,
    opCredit,
    opCreditFuelCardByQty,
    opCreditFuelPurseByMoney,
    opCreditFuelCardByMoney,
    opDebitFuelByQty,
    opDebitFuelByMoney,
    opRefundFuel,
    opRefundFuelWithoutCard,
    opDebitFuelLnrByQty,
    opDebitFuelLnrByMoney,
    opRefundFuelLnr,
    opRefundFuelLnrWithoutCard,
    opCreditMoneyCard,
    opDebitMoneyCard,
    opRefundMoneyCard,
    opRefundMoneyCardWithoutCard,
    opDebitMoneyLnrCard,
    opRefundMoneyLnrCard,
    opRefundMoneyLnrCardWithoutCard,
    opDoCashCardTransaction,
    opQueryTermInfo,
    opOrderFinished,
    opSaleWithBonusCard,
    opRefundWithBonusCard,
    opPresentNrAC,
    opQueryMaxDebitFuelLnr,
};

// The identifier without the leading "op" ("DebitFuelByQty").
std::string TermOperationName(TTermOperation op);

// Interface version of a record: 0 without a record.
inline std::int32_t PciVersion(const NrCardInterface* pci)
{
    return pci ? static_cast<std::int32_t>(pci->header.level) : 0;
}

class ETermError : public rtl::Exception {
public:
    ETermError(std::int32_t code, std::string message) : rtl::Exception(std::move(message)), ErrorCode(code) {}
    // An empty message becomes "Ошибка: <text> (Код ошибки: <code>)".
    static ETermError CreateTermResult(std::int32_t code, const std::string& message);

    std::int32_t ErrorCode;
};

[[noreturn]] void SignalTermError(std::int32_t code, const std::string& message);
// Raises the standard ETermError for a negative code; nothing otherwise.
void CheckTermResult(std::int32_t code);

struct TTermRequestData {
    TTermOperation Operation = TTermOperation::opNone;
    std::int32_t ProductPriceCount = 0;
    const void* ProductPrices = nullptr;  // not reset
    std::int32_t HostParam = 0;           // not reset
    std::int32_t TranId = -1;
    std::int32_t DebitTranId = -1;
    std::int32_t ShiftNo = -1;
    const NrSystemTime* OpenTime = nullptr;
    const NrSystemTime* CloseTime = nullptr;
    std::int32_t Product = 0;
    NrWareRec* const* OrderItems = nullptr;
    std::int32_t OrderItemCount = 0;
    std::int32_t FuelingPoint = 0;
    std::int32_t Quantity = 0;  // millilitres
    double Price = 0;
    double Amount = 0;
    double FullAmount = 0;
    bool ByMoney = false;
    std::string CardNo;
    std::int32_t RefundDataSize = 0;
    const void* RefundData = nullptr;
    std::int32_t CashOperation = -1;
    std::int32_t CashFlags = 0;
    std::int32_t OrderRef1 = 0;  // not reset
    std::int32_t OrderRef2 = 0;  // not reset
    std::array<std::uint8_t, 16> CreditData{};  // not reset
    std::int32_t BonusKind = 0;
    bool BonusFlag1 = false;
    bool BonusFlag2 = false;
    bool BonusFlag3 = false;
    bool BonusFlag4 = false;
    std::uint8_t DiscountType = 0;
    double DiscountValue = 0;
    std::int16_t AccessCardCode = 0;
    std::int32_t AccessParam1 = 0;
    std::int32_t AccessParam2 = 0;
    bool IsRefund = false;

    void Reset();
    // One log line; never holds the card number in full.
    std::string AsText() const;
};

struct TTermResultData {
    std::int32_t Code = 1;
    std::string ErrorMsg;  // not reset
    std::int32_t Quantity = 0;
    double Price = 0;
    double Amount = 0;
    std::int32_t DiscountType = -1;
    double DiscountValue = 0;
    std::string CardNo;
    std::int32_t CardDataBlockSize = 0;
    void* CardDataBlock = nullptr;
    std::string CardInfo;
    std::string TermInfo;  // not reset
    bool InfoIsHtml = false;
    std::string CheckLines;
    std::string CardInfoCheckLines;  // not reset
    std::int32_t MaxQuantity = 0;
    double MaxAmount = 0;
    bool MaxIsMoney = false;
    std::array<std::uint8_t, 64> CreditResult{};
    bool PaidByBonusesFully = false;
    bool PaidByBonusesPartly = false;
    std::string HolderText;
    std::int32_t BonusSchemeRef = -1;
    std::int32_t BonusCredited = -1;
    std::int32_t BonusDebited = -1;
    std::int32_t AccountNumber = -1;
    std::int32_t ClientCode = 0;
    bool BonusCreditedNow = false;

    void Reset();
    std::string AsText() const;
};

class TTerm {
public:
    static constexpr int kCheckLineSlots = 16;

    TTerm(NrCardInterface* pci, std::int32_t termId);
    virtual ~TTerm();
    TTerm(const TTerm&) = delete;
    TTerm& operator=(const TTerm&) = delete;

    // Call once the driver object is fully built: creates the callback client
    // (a virtual call, hence not in the constructor) and reads the host's
    // application mode.
    void Open();

    virtual bool SupportsOperation(TTermOperation op) const = 0;
    virtual bool SupportsCashCardTransaction(std::int32_t kind, std::int32_t flags) const = 0;

    // Clears the entries this level has and stores those the driver supports.
    virtual void InitPci();

    virtual std::int32_t PerformRequest();
    void DefaultRequestHandler();
    std::int32_t HandleException(const std::exception& e);
    std::int32_t AbortOperation();

    void StoreCheckLines(std::int32_t tranId, const std::string& text);
    bool GetCheckLines(std::int32_t tranId, std::string& text) const;

    bool IsV(std::int32_t major, std::int32_t minor) const;

    std::int32_t TermId;
    NrCardInterface* Pci;
    std::unique_ptr<TRudTermCallbackClient> CallbackClient;
    TTermRequestData Request;
    TTermResultData Result;
    bool PaymentTerminalMode = false;

    // 1251 copies of the texts handed to the host (see 5. above).
    struct THostTexts {
        std::string CardNo, HolderText, CheckLines, CardInfo, TermInfo, CardInfoCheckLines;
    } HostTexts;

protected:
    virtual std::unique_ptr<TRudTermCallbackClient> CreateRudTermCallbackClient(NrCardInterface* pci);
    virtual void BeforeRequest() {}
    virtual void AfterRequest() {}
    virtual void RequestProcessed() {}
    virtual void DoQueryCheckLines();
    virtual void DoFinalizeTermTran();
    virtual std::int32_t DoAbortOperation() { return 0; }
    virtual bool DoPerformRequest() = 0;
    virtual void DoHandleException(const std::exception& e);

private:
    struct TCheckLinesEntry {
        std::int32_t TranId = 0;
        std::string Text;
    };
    std::array<TCheckLinesEntry, kCheckLineSlots> CheckLines_{};
};

// The driver object stored in the record (null without one).
TTerm* PciTerm(const NrCardInterface* pci);
// A host C string (1251) as UTF-8; null gives "".
std::string PtrStr(const char* text);
// Nulls the entries the record's level has (see InitPci).
void ClearPciFuncs(NrCardInterface* pci);
// Writes the result into the host's debit record, each field only when both
// the terminal record and the params record reach its level; lnr adds the
// bonus fields of the discount-card debits.
void UpdateTranParams(const NrCardInterface* pci, TTerm& term, NrCardTranResult* params, bool lnr);

}  // namespace terminals
