// The card-operations terminal (workplace mode 4): a full-screen touch
// application in which an operator pays fuel by card or with loyalty points
// on the maker's card terminal, cancels a card's last operation, asks card
// information, sets prices and opens or closes the shift.
//
// This is the state machine behind the screens; the screens themselves
// (menus, keypad, message boxes) and the station around it (shift, office
// link, products, fiscal register, end of session) come through the two
// interfaces below, so the whole flow runs against the test card driver
// without a display.
//
// States (the wanted state is set by menu choices, results and the title;
// Poll runs the wanted state once when it differs from the state last run):
//
//   1 menu ──Оплата/Бонус──▶ 2 product ──▶ 3 quantity ──▶ 4 debit ─result─▶ 1
//        │                      ▲ back      │ back            │ -2 (PIN): 4 again
//        │                      └───────────┘                 └ other failure: 2
//        ├──Информация──▶ 5 card information ─failure─▶ 1 (success: the info window)
//        └──Отмена──▶ 6 card number ─success─▶ 7 refund ─result─▶ 1
//
// Every dialog is modal, so at most one step runs at a time. The record of
// the current transaction lives here until its result, as the workers need.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/shared/card_transaction.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/currency.h"
#include "station/cards/card_ops_keypad.h"
#include "station/cards/card_ops_receipt.h"
#include "station/cards/card_pin_prompt.h"
#include "station/cards/card_reader_wrapper.h"

namespace station {

class TCardReaderManager;

// The modal screens.
class ICardOpsScreens {
public:
    virtual ~ICardOpsScreens() = default;
    // The index of the pressed item, -1 for the back item or closing.
    virtual int ShowTermMenu(const std::string& caption, const std::vector<TTermMenuItem>& items, bool withBack,
                             const std::string& backCaption) = 0;
    // The keypad; false when cancelled.
    virtual bool AskTermValue(TKeypadMode mode, const std::string& text, TTermValue& result, rtl::Currency price) = 0;
    virtual void ShowError(const std::string& text, const std::string& caption) = 0;
    virtual void ShowInfo(const std::string& text, const std::string& caption) = 0;
    virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
    virtual void SetInfoLabel(const std::string& text) = 0;
    // The debit result window with its markup text.
    virtual void ShowDebitResult(const std::string& markup) = 0;
};

enum class TCardOpsSessionEnd { PowerOff, Reboot, LogOff };

struct TCardOpsProduct {
    std::int32_t code = 0;
    std::string name;
    rtl::Currency price;
};

// The station around the terminal: the station data module, the office
// link, the fiscal register and the session.
class ICardOpsStation {
public:
    virtual ~ICardOpsStation() = default;
    virtual std::vector<TCardOpsProduct> Products() = 0;
    virtual bool ShiftOpen() = 0;
    virtual void OpenShift() = 0;
    virtual void CloseShift() = 0;
    virtual void ShowRelayReport() = 0;
    virtual void ShowCurrentShiftEvents() {}
    // The office link thread exists and allows a manual exchange.
    virtual bool OfficeLinkOffersExchange() { return false; }
    virtual void RequestOfficeExchange() {}
    virtual void LoadProductPrices() = 0;
    virtual void CheckInboxOutbox() {}
    virtual bool RunsAsShell() { return false; }
    virtual void CloseMainWindow() = 0;
    // Closes the databases, flushes the logs and ends the session through
    // logind (power-off, reboot or log-off).
    virtual void EndSession(TCardOpsSessionEnd kind) = 0;
    virtual void Log(const std::string& tag, const std::string& line) = 0;
    // Lets window messages run while the terminal comes up.
    virtual void ProcessMessages() = 0;
    [[noreturn]] virtual void FatalHalt(const std::string& text) = 0;
    // The non-fiscal document on the fiscal register.
    virtual void PrintNonFiscalDoc(const std::string& title, const std::vector<std::string>& lines) = 0;
    // A prepared receipt on the default printer without a dialog.
    virtual void PrintReport(const report::TPreparedReport& prepared) = 0;
    virtual rtl::TDateTime Now() = 0;
};

// The card information window closes with the menu shown again.
enum TCardOpsState : std::uint8_t {
    kOpsIdle = 0,
    kOpsMenu = 1,
    kOpsProduct = 2,
    kOpsQuantity = 3,
    kOpsDebit = 4,
    kOpsCardInfo = 5,
    kOpsCancelQuery = 6,
    kOpsCancelRefund = 7,
};

class TCardOpsTerminal {
public:
    // prices: the station database for the price settings (ProdStat).
    TCardOpsTerminal(TCardReaderManager& manager, ICardOpsScreens& screens, ICardOpsStation& station,
                     db::IDeskConnection& prices, TCardOpsSettings settings);

    // Finds the card terminal and waits until it is ready; a missing
    // terminal or one without fuel cards ends the program (FatalHalt).
    void Start();
    // The poll timer.
    void Poll();
    void HandleTranResult(const TCardTranResultEvent& e);
    // The title, the menu button, the closing card information window.
    void ShowMenuAgain() { wanted_ = kOpsMenu; }

    std::uint8_t WantedState() const { return wanted_; }
    std::uint8_t StateRun() const { return run_; }
    std::int32_t TermId() const { return termId_; }
    std::int32_t TranId() const { return tranId_; }
    const terminals::TOpData& OpData() const { return op_; }
    // A driver's PIN request: the keypad in PIN mode; false when cancelled.
    bool AskTermPin(const std::string& prompt, std::string& pin);
    // The receipts as the terminal prints them (title, lines).
    void PrintTranReceipt();
    void AddReceipt(const std::string& title, const std::vector<std::string>& lines);

    // The markup of the debit result window.
    static std::string DebitResultMarkup(const terminals::TOpData& op, rtl::Currency given, rtl::Currency payable,
                                         std::int32_t addedPoints, std::int32_t removedPoints);

private:
    void MainMenuLoop();
    void ChooseProduct();
    void AskQuantity();
    void Debit();
    void QueryCardInfo();
    void QueryCardNumber();
    void RefundLast();
    void SetPrices();
    bool ExitDialog();
    bool CheckTerminal();

    TCardReaderManager& manager_;
    ICardOpsScreens& screens_;
    ICardOpsStation& station_;
    db::IDeskConnection& prices_;
    TCardOpsSettings settings_;

    std::int32_t termId_ = -1;
    std::int32_t paymentId_ = 0;
    bool termLoyalty_ = false;
    bool loyalty_ = false;
    TCardOpsProduct product_;
    double litres_ = 0;
    bool byMoney_ = false;
    rtl::Currency money_;
    rtl::Currency salePrice_;
    rtl::Currency saleAmount_;
    terminals::TOpData op_;
    std::int32_t tranId_ = -1;
    std::uint8_t wanted_ = kOpsIdle;
    std::uint8_t run_ = kOpsIdle;
    int menuDepth_ = 0;
};

}  // namespace station
