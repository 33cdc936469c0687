// Results of the card terminals and the fiscal register on the main thread:
// who waits for a card transaction's result, the printed return receipts,
// the register's receipt outcomes for the pumps and the fiscal receipts a
// card terminal waits for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace data {
class TDataRec;
}

namespace station {

class TCardOperation;

// A finished card transaction as the card reader manager reports it.
struct TTranResult {
    std::int32_t id = 0;
    bool success = false;
    std::int32_t result = 0;  // the manager's code, 0 success
    std::string errorText;
    std::string terminalName;
};

// A printed receipt handed to the terminal that paid it.
struct TTerminalReceipt {
    bool isReturn = false;
    std::int32_t documentNumber = 0;
    rtl::TDateTime printedAt{};
    double total = 0;
    // The first line's position.
    std::int32_t section = 0;
    double price = 0, quantity = 0, amount = 0;
    std::int32_t productCode = 0, wareCode = 0;
};

// How long the shift's close waits for the pending refunds when nobody
// watches the refund display.
inline constexpr std::int32_t kPendingRefundsMs = 5 * 60 * 1000;

// A refund the manager queued (terminal, transaction id, refund type,
// price, millilitres, card number): a row of the refund display.
using TCardRefundProgress =
    std::function<void(std::int32_t, std::int32_t, std::int32_t, double, std::int32_t, const std::string&)>;

// Those that take a card transaction's result besides the pumps and the
// data module's own card operations, the windows a card operation's result
// opens or fills, and the card reader manager's side of the results. The
// user interface of each mode gives them (TStationCardResults below is
// what every one of them starts from); the first group only where a mode
// has such a party.
class ICardResultTakers {
public:
    virtual ~ICardResultTakers() = default;
    // The self-service terminal application sees every result first.
    virtual void SelfService(const TTranResult& r, bool& messageShown) {}
    // The card-operations terminal (its mode only).
    virtual bool TerminalApp(const TTranResult& r) { return false; }
    virtual bool PumpPanel(std::int32_t id, bool success) { return false; }
    // The shop sale's own transactions: true when the sale took the result;
    // messageShown when its step showed the failure itself.
    virtual bool ShopWindow(const TTranResult& r, bool& messageShown) { return false; }

    virtual void ShowCardReaderError(const TTranResult& r) = 0;
    // The fiscal receipt of the terminal's card transaction (none: it failed).
    virtual void RegisterFiscalReceipt(std::int32_t terminal, std::int32_t cardTran,
                                       const TTerminalReceipt* receipt) = 0;
    // Every record of another workstation, after the data module applied it.
    virtual void RemoteEvent(const data::TDataRec& rec) = 0;

    // ---- windows of the card operations' results ----
    // The information a terminal reported: about the card in it (withCard)
    // or about the terminal itself; the text is the operation's.
    virtual void ShowCardInfo(const TCardOperation& op, const std::string& termName, bool withCard) = 0;
    // The refund display's row of the refund transaction.
    virtual void UpdateRefundDisplay(std::int32_t tranId, bool succeeded, rtl::Currency price) = 0;
    // The open fuel purse credit window of the operation's terminal takes
    // the result; false when none is open.
    virtual bool PurseCreditResult(const TCardOperation& op, const TTranResult& r) = 0;
    // The open card information window that asked for the operation takes
    // the card information as receipt lines; nothing when none is open.
    virtual void CheckLinesResult(const TCardOperation& op, const TTranResult& r) = 0;
    // Opens the refund display ("Возврат на смарт-карту"); what the refunds
    // queued are shown through (empty: nothing is shown).
    virtual TCardRefundProgress OpenRefundDisplay() = 0;
    // Before the shift ends: the refunds pending on every terminal run; in
    // attended mode the refund display shows them modally and the operator
    // closes it, otherwise the calls flow until none is running.
    virtual void RunPendingRefunds() = 0;
};

class TData;

// The takers of a station without windows (the headless workstation, and
// the base of every mode's own): the card reader manager's side is done
// here, the fiscal receipts handed to their terminal and the records of
// other workstations counted by its debit control; a failure is logged;
// there is no window to show or fill. The data module uses one of its own
// while no mode set its takers.
class TStationCardResults : public ICardResultTakers {
public:
    explicit TStationCardResults(TData& data) : data_(data) {}

    void ShowCardReaderError(const TTranResult& r) override;
    void RegisterFiscalReceipt(std::int32_t terminal, std::int32_t cardTran, const TTerminalReceipt* receipt) override;
    void RemoteEvent(const data::TDataRec& rec) override;
    void ShowCardInfo(const TCardOperation& op, const std::string& termName, bool withCard) override {}
    void UpdateRefundDisplay(std::int32_t tranId, bool succeeded, rtl::Currency price) override {}
    bool PurseCreditResult(const TCardOperation& op, const TTranResult& r) override { return false; }
    void CheckLinesResult(const TCardOperation& op, const TTranResult& r) override {}
    TCardRefundProgress OpenRefundDisplay() override { return {}; }
    // Without a window: the refunds start and the calls flow until their
    // results came (five minutes at most: a silent terminal must not hold
    // the shift's close for ever).
    void RunPendingRefunds() override;

protected:
    TData& data_;
};

// An event of the card reader manager.
struct TCrmEvent {
    enum class Kind { TranResult, TermAdded, TermRemoved };
    Kind kind = Kind::TranResult;
    TTranResult result;         // TranResult
    std::int32_t terminal = -1;  // TermAdded, TermRemoved
};

// A contractor (seller agent) of table Contractors.
struct TContractor {
    std::int32_t id = 0;
    std::string name, phones, inn;
};

// The tail of the box that reports a terminal's shift opening (kind 4),
// closing (5) or collection (36) by the shift state of this workstation;
// null when the box is not shown (the workstation's own shift change is
// under way and reports itself).
const char* TerminalShiftNoticeTail(std::uint8_t kind, std::uint8_t relayState);

struct TPendingCardOp {
    std::int32_t terminal = 0;
    std::int32_t cardTran = 0;
    std::int32_t ecrTran = 0;
};

}  // namespace station
