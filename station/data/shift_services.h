// What the shift operations of the station data module ask of modules that
// are built elsewhere, each absent by default:
//   - IShiftHooks: plug-in notices, accounts and the price sign, the card reader
//     manager, the event log, the database backup, the shop and the fuel
//     deliveries; by default nobody listens and nothing is in the way;
//   - IShiftDialogs: the new-shift and close-shift windows, the date and
//     time check, the register clock question and the register's free
//     receipt; by default a plain confirmation box, a question box and no
//     free receipt;
//   - IComputerClock: the computer clock, set through systemd-timedated
//     by default (tests put a fake in its place).
// TShiftServices holds the pointers; the data module never owns them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace station {

using rtl::Currency;

// Plug-in notices of a shift.
enum class TShiftNotice {
    OpeningRelay,
    RelayOpenCancelled,
    RelayOpened,
    ClosingRelay,
    ShowingRelayReport,
    RelayClosed,
    ShowingIntermediateReport,
};

// A shop line of the shift as the cash states count it.
struct TShopPaymentLine {
    std::int32_t paymentId = 0;
    Currency cost;
    bool isReturn = false;
};

// What the program gives the shift operations. Each function is pure: the
// program's own hooks (the workstation's services) must give every one, so
// the compiler names any left out. TNoShiftHooks below is the quiet stand-in
// the data module falls back on before the program joins (and that tests
// derive their fakes from).
class IShiftHooks {
public:
    virtual ~IShiftHooks() = default;
    virtual void PluginNotice(TShiftNotice notice) = 0;
    // RelayCloseCancelled; true when a plug-in took it (the data is then
    // read again).
    virtual bool RelayCloseCancelled() = 0;
    // Fired whenever the shift state changes (opening, closing, their end).
    virtual void RelayStateChanged() = 0;
    // The operation guards: false (with the text) while the power has
    // failed or the temperature is critical.
    virtual bool OperationAllowed(std::string& why) = 0;
    // The shop sale window is in use: the shift does not close under it.
    virtual bool ShopBusy() = 0;
    // The shop storage, when it is ready, moves its wares' tax rate from 18
    // to 20 per cent (the one-time change at a shift opening).
    virtual void ShopVatRate18To20() = 0;
    // The client finance information is read again (after the shift's
    // state was loaded): the data module's balances with the debits of the
    // event log replayed.
    virtual void LoadClientBalances() = 0;
    // The shop storage's lines of the current shift with their receipts'
    // payment: this workstation's (own) or the other workstations'; none
    // while the storage is not started.
    virtual std::vector<TShopPaymentLine> ShopPayments(bool own) = 0;
    // A shift closed on the main workstation, after its report: the shop on
    // the trade database drops the stock slices made since the shift began
    // (they were made over a shift still selling), adds the shift to the
    // ware statistics and tells the warehouse "RelayClosed". The shift is
    // closed already: a failure here is logged, never raised.
    virtual void ShopShiftClosed(rtl::TDateTime shiftStart) = 0;
    // A new shift opened on the main workstation: the shop storage's sales
    // (the ended shift's receipts and lines) are cleared; raises on failure.
    virtual void ClearShopSales() = 0;
    // Before the main workstation's shift opens, nothing changed yet: the
    // shop finishes in the trade database what the last close left undone
    // (a close cut short after the shift was closed); raising stops the
    // opening, which would otherwise empty the closed shift's sales.
    virtual void ShopShiftOpening() = 0;
    // A shift opens on the main workstation of a loading point: finished
    // wholesale orders and supplies are cleaned up; raising fails the
    // opening.
    virtual void DepotShiftOpening() = 0;
    // Before a loading point's shift closes: raising (the orders whose
    // loading started are not closed yet) refuses the close.
    virtual void DepotShiftClosing() = 0;
    // The price sign shows the prices again (after a station shift opened
    // or closed).
    virtual void RefreshPriceSign() = 0;
    // The card reader manager.
    virtual void CardReadersShiftStarted(bool mainComputer, std::int32_t relayOrder, rtl::TDateTime start) = 0;
    virtual void CardReadersShiftEnded(std::int32_t relayOrder, rtl::TDateTime end, rtl::TDateTime start) = 0;
    // Pending card operations before a shift ends; then what the shift's
    // payment-card operations still owe goes into the event log.
    virtual void RunPendingCardOperations() = 0;
    // Then the card refunds: the card reader manager stores what it still
    // owes the cards, and the refunds pending on its terminals run
    // ("Возврат на смарт-карту").
    virtual void RunPendingCardRefunds() = 0;
    // The shift's start was committed and the data module's event log
    // records written: what it does not write itself follows (the shop's
    // ware remainders, the loaded card terminal drivers and plug-ins).
    virtual void ShiftStartLogged() = 0;
    // An audit alarm the data module wrote into the event log itself; by
    // default nobody else hears of it.
    virtual void AuditAlarm(const std::string& text) {}
    // The closed shift's report (its page model) for the event log.
    virtual void ShiftReportMade(const std::string& pageModel) = 0;
    // The plug-ins' lines for the register's text report.
    virtual void EcrReportLines(const std::string& reportName, std::int32_t lineWidth,
                                std::vector<std::string>& lines) = 0;
    // The database backup after a station shift closed.
    virtual void RunDatabaseBackup() = 0;
};

// Nobody listens and nothing is in the way.
class TNoShiftHooks : public IShiftHooks {
public:
    void PluginNotice(TShiftNotice) override {}
    bool RelayCloseCancelled() override { return false; }
    void RelayStateChanged() override {}
    bool OperationAllowed(std::string&) override { return true; }
    bool ShopBusy() override { return false; }
    void ShopVatRate18To20() override {}
    void LoadClientBalances() override {}
    std::vector<TShopPaymentLine> ShopPayments(bool) override { return {}; }
    void ShopShiftClosed(rtl::TDateTime) override {}
    void ClearShopSales() override {}
    void ShopShiftOpening() override {}
    void DepotShiftOpening() override {}
    void DepotShiftClosing() override {}
    void RefreshPriceSign() override {}
    void CardReadersShiftStarted(bool, std::int32_t, rtl::TDateTime) override {}
    void CardReadersShiftEnded(std::int32_t, rtl::TDateTime, rtl::TDateTime) override {}
    void RunPendingCardOperations() override {}
    void RunPendingCardRefunds() override {}
    void ShiftStartLogged() override {}
    void ShiftReportMade(const std::string&) override {}
    void EcrReportLines(const std::string&, std::int32_t, std::vector<std::string>&) override {}
    void RunDatabaseBackup() override {}
};

class IShiftDialogs {
public:
    virtual ~IShiftDialogs() = default;
    // The new-shift window ("Открытие смены"); true when confirmed.
    virtual bool NewShift();
    // The close-shift window ("Закрытие смены"), which also shows the shift
    // report; true when confirmed.
    virtual bool CloseShift();
    // The collection window ("Инкассация") with the shift's collections,
    // transfers and drawer: kind (1 collection, 0 to the bank), amount and
    // comment; false when cancelled. Without a window nothing is collected.
    virtual bool Collection(Currency collections, Currency toBank, Currency drawer, int& kind, Currency& amount,
                            std::string& comment)
    {
        return false;
    }
    // The date and time check: 1 when the operator wants to change them.
    virtual int CheckDateTime() { return 0; }
    // The date and time form where the operator sets the computer clock.
    virtual void EditComputerClock() {}
    // The register clock question: 1 change, 2 set by the register, 3 write
    // into the register, 4 do not; the first two only when clockChange.
    virtual int EcrClockChoice(const std::string& text, bool clockChange);
    // The register's free receipt window ("Коррекция ККМ") opened for a sum
    // (negative: a return) with the shift's correction so far and the
    // limits in 1/10000 (-1: none): true when a receipt was printed, with
    // its signed amount and section. Without a window nothing is corrected.
    virtual bool EcrFreeReceipt(Currency initial, Currency soFar, std::int64_t maxCorrection,
                                std::int64_t maxNegativeCorrection, Currency& amount, std::int32_t& section)
    {
        return false;
    }
    // Runs a long step of the shift under the wait message text and the
    // hourglass, which go also when the step raises; without windows the
    // step just runs.
    virtual void WithWaitMessage(const std::string& text, const std::function<void()>& step) { step(); }
};

class IComputerClock {
public:
    virtual ~IComputerClock() = default;
    virtual rtl::TDateTime Now();
    // Sets the clock to a local time; raises on failure.
    virtual void Set(rtl::TDateTime local);
};

struct TShiftServices {
    IShiftHooks* hooks = nullptr;
    IShiftDialogs* dialogs = nullptr;
    IComputerClock* clock = nullptr;
    // The data folder ("ltrans.csv" and its archive); empty: the station's.
    std::string dataFolder;

    IShiftHooks& Hooks() const;
    IShiftDialogs& Dialogs() const;
    IComputerClock& Clock() const;
    // Ends with "/".
    std::string DataFolder() const;
};

}  // namespace station
