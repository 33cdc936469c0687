// Results of the card terminals and the fiscal register on the main thread:
// who waits for a card transaction's result, the printed return receipts,
// the register's receipt outcomes for the pumps and the fiscal receipts a
// card terminal waits for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace data {
class TDataRec;
}

namespace station {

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
    double total = 0;
    // The first line's position.
    std::int32_t section = 0;
    double price = 0, quantity = 0, amount = 0;
    std::int32_t productCode = 0, wareCode = 0;
};

// Those that take a card transaction's result besides the pumps, and the
// card reader manager's side of the results; nobody by default.
class ICardResultTakers {
public:
    virtual ~ICardResultTakers() = default;
    // The self-service terminal application sees every result first.
    virtual void SelfService(const TTranResult& r, bool& messageShown) {}
    // The manager's registered card operation of the id took it.
    virtual bool CardOperation(const TTranResult& r, bool messageShown) { return false; }
    // The card-operations terminal (its mode only).
    virtual bool TerminalApp(const TTranResult& r) { return false; }
    virtual bool PumpPanel(std::int32_t id, bool success) { return false; }
    virtual bool ShopWindow(const TTranResult& r) { return false; }
    virtual void ShowCardReaderError(const TTranResult& r) {}
    // The fiscal receipt of the terminal's card transaction (none: it failed).
    virtual void RegisterFiscalReceipt(std::int32_t terminal, std::int32_t cardTran, const TTerminalReceipt* receipt) {}
    // Every record of another workstation, after the data module applied it.
    virtual void RemoteEvent(const data::TDataRec& rec) {}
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

struct TPendingCardOp {
    std::int32_t terminal = 0;
    std::int32_t cardTran = 0;
    std::int32_t ecrTran = 0;
};

}  // namespace station
