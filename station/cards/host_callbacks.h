// The host side of the card-terminal boundary: the host interface record
// (version 13) the terminal workers put into every terminal record, and the
// table of services (version 33) the driver libraries and the built-in
// drivers call while they serve a transaction.
//
// Threads. Slots are called from terminal worker threads and from the
// drivers' own threads. Everything that touches windows, the station
// database, the forecourt or the shop storage runs in the main thread while
// the calling thread waits; only the event-log writes of card account
// movements and the closing test run in the calling thread. The wait ends
// early when the host begins to close: a slot whose work has not started
// yet answers -6 (the driver sees -6 for every slot from then on), so a
// shutdown that waits for the workers never waits for a slot that waits for
// it.
//
// Failures. No exception crosses the table: each slot catches, logs under
// "APP" and answers with its failure code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/abi/host_callbacks_abi.h"
#include "station/cards/card_pin_request.h"

namespace data {
class TDbAdapter;
class TShopEventLog;
}  // namespace data

namespace rtl {
class UiDispatcher;
}

namespace station {

class TCardReaderManager;

// A string input of a driver (user feedback 8), as the input dialog takes it.
struct TTermInputRequest {
    std::string caption;
    std::string prompt;
    char passwordChar = 0;  // 0: plain input
    bool cancelOffered = false;
    std::string initialText;
    std::size_t maxLength = 0;  // characters; the driver's buffer less its terminator
    // The driver's check of the text: true accepts; false with the error
    // shown and the dialog kept open. Empty: every text is accepted.
    std::function<bool(const std::string& text, std::string& error)> validate;
};

// The shift as a driver sees it.
struct TCardHostShift {
    std::int32_t number = 0;
    bool open = false;
    double start = 0;  // day count with fraction
    double end = 0;
    std::int32_t id = -1;
    bool closing = false;  // a shift closing or shift report runs
};

// A ware of the shop storage (GetWareInfo).
struct TCardHostWare {
    std::string name;
    std::int32_t groupCode = 0;
    std::string groupName;
    std::int32_t ecrSection = 0;
    std::string measurementUnits;
    std::int32_t unitsCode = 0;
    double coefficient = 1;
    bool isService = false;
    bool unitIsPiece = false;
    bool haveVat = false;
    bool isDisabled = false;
    double vat = 0;
    std::int32_t taxSystem = 0;
    std::int32_t wareType = 0;
    std::int32_t markTypeCode = 0;
    double price = 0;
};

// What the slots ask of the workstation beyond the card manager and the
// station database: its mode, its windows, its register and its shop. The
// workstation registers one at start-up; until it does, the answers are
// those of a workstation without windows, register or shop: nothing shown,
// questions declined, receipts refused (-42), QR codes refused (-15).
// Every call comes in the main thread unless noted.
class ICardHostStation {
public:
    virtual ~ICardHostStation() = default;
    // ---- the workplace (any thread) ----
    virtual bool IsUnattendedMode() { return false; }
    virtual std::uint8_t ApplicationMode() { return 0; }
    virtual TPinWorkplace PinWorkplace() { return TPinWorkplace::Plain; }
    // The program option that lets the operator allow a card limit overrun.
    virtual bool EnableSmartCardLimitOverrun() { return false; }
    virtual bool DontPrintTerminalReceiptHeader() { return false; }

    // ---- names and figures ----
    virtual bool ProductName(std::int32_t /*code*/, std::string& /*name*/) { return false; }
    virtual bool ProductPrice(std::int32_t /*code*/, double& /*price*/) { return false; }
    virtual bool WareName(std::int32_t /*code*/, std::string& /*name*/) { return false; }
    virtual TCardHostShift Shift() { return {}; }
    // Codes of the station's products that may stand in for the product.
    virtual std::vector<std::int32_t> Substitutes(std::int32_t /*productCode*/) { return {}; }
    // The tank that holds the product on the fuelling point (0 unknown).
    virtual std::int32_t TankOfProduct(std::int32_t /*fuelingPoint*/, std::int32_t /*productCode*/) { return 0; }

    // ---- the terminal's message (user feedback 1 to 5) ----
    // Shows the message and returns when it is closed.
    virtual void ShowMessage(std::int32_t /*termId*/, const std::string& /*text*/, std::int32_t /*style*/) {}
    virtual void UpdateMessage(std::int32_t /*termId*/, const std::string& /*text*/, std::int32_t /*style*/) {}
    virtual void CloseMessage(std::int32_t /*termId*/) {}
    virtual bool MessageCancelled(std::int32_t /*termId*/) { return false; }
    virtual void ShowTransientMessage(const std::string& /*text*/, std::int32_t /*style*/) {}
    // A message box: the index of the button pressed.
    virtual std::int32_t MessageBox(const std::string& /*text*/, const std::string& /*caption*/,
                                    std::uint8_t /*style*/)
    {
        return 0;
    }
    // True with the text typed; false when cancelled.
    virtual bool InputString(const TTermInputRequest& /*request*/, std::string& /*text*/) { return false; }
    // keyboard: the keyboard barcode form, else the scanner's wait form.
    virtual bool ReadBarcode(bool /*keyboard*/, const std::string& /*prompt*/, std::string& /*code*/) { return false; }
    // A yes/no question ("Подтвердите").
    virtual bool Confirm(const std::string& /*text*/) { return false; }

    // ---- register and displays ----
    // Prints the lines as the non-fiscal document "ЧЕК ТЕРМИНАЛА": 0, -42
    // without a register; wait: until the register has printed (-45 when it
    // failed or did not answer in time).
    virtual std::int32_t PrintTerminalReceipt(const std::vector<std::string>& /*lines*/, bool /*header*/,
                                              bool /*wait*/)
    {
        return -42;
    }
    // 0, -15 without a QR display or register, -1 when the display failed.
    virtual std::int32_t ShowQrCode(const std::string& /*title*/, const std::string& /*subtitle*/,
                                    const std::string& /*text*/, const std::uint8_t /*options*/[3])
    {
        return -15;
    }
    virtual void HideQrCode() {}

    // ---- clients and the shop ----
    virtual double ClientBalance(std::int32_t /*first*/, std::int32_t /*second*/, std::int32_t& /*inMoney*/)
    {
        return 0;
    }
    // Checks and debits the client's balance; false when the funds do not
    // suffice.
    virtual bool DebitClientBalance(std::int32_t /*clientCode*/, std::int32_t /*productCode*/, double /*amount*/)
    {
        return false;
    }
    virtual bool ShopInitialised() { return false; }
    virtual bool LoadWare(std::int32_t /*code*/, TCardHostWare& /*ware*/) { return false; }
};

// What the host is bound to. The manager, the dispatcher and the station
// database must outlive the binding; the event log and the station may be
// nullptr.
struct TCardHostBinding {
    TCardReaderManager* manager = nullptr;
    rtl::UiDispatcher* dispatcher = nullptr;
    data::TDbAdapter* stationDb = nullptr;
    data::TShopEventLog* eventLog = nullptr;
    ICardHostStation* station = nullptr;
};

// Main thread, before the first worker starts; clears the closing flag.
void BindCardHost(const TCardHostBinding& binding);
// Main thread, after the workers are gone.
void UnbindCardHost();

// The application is closing: every slot answers at once from now on, and
// slots waiting for the main thread give up. Any thread.
void SetCardHostClosing(bool closing);
bool CardHostClosing();

// The host interface record (version 13) with the plug-in host table and the
// callback table (version 33); built once, never freed.
const NrHostInterface* GetRudTermInterface();
// Where a driver that uses the host's serial ports finds them; set once at
// start-up, before the first worker.
void SetRudTermPluginHost(const void* pluginHost);

// The operator's question before a debit beyond the card's limits; purse
// kinds 1, 3, 5 and 7 count volume ("0.##"), the others money.
std::string OverdraftQuestion(std::int32_t purseKind, double dailyExcess, double monthlyExcess);
// Whether the product is in a client's product stop list (codes separated
// by commas, semicolons or line ends; an unreadable item counts as none).
bool ProductInStopList(const std::string& list, std::int32_t productCode);

}  // namespace station
