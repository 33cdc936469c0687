// The station around the card-operations terminal (workplace mode 4): the
// data module's products, shift and prices, the fiscal register's
// non-fiscal documents, report printing, and the end of the session through
// logind. What the data module does not hold (the office link, the shell
// mode, the main window, the program's halt) comes in as hooks; an absent
// hook does nothing (the office link offers no exchange).
#pragma once

#include <functional>
#include <string>

#include "station/app/exit_logic.h"
#include "station/cards/card_ops_terminal.h"

namespace station {

class TData;

struct TCardOpsStationHooks {
    std::function<bool()> officeLinkOffersExchange;
    std::function<void()> requestOfficeExchange;
    std::function<bool()> checkInboxOutbox;
    std::function<void()> showCurrentShiftEvents;
    bool runsAsShell = false;
    std::function<void()> closeMainWindow;
    // Before the session ends: the databases closed, the logs flushed.
    std::function<void()> disconnectDatabases;
    std::function<void()> flushLogs;
    std::function<void()> processMessages;
    // Never returns; raises rtl::Exception with the text when absent.
    std::function<void(const std::string& text)> fatalHalt;
};

class TDataCardOpsStation final : public ICardOpsStation {
public:
    // session: logind when null.
    TDataCardOpsStation(TData& data, TCardOpsStationHooks hooks, ISessionControl* session = nullptr);

    std::vector<TCardOpsProduct> Products() override;
    bool ShiftOpen() override;
    void OpenShift() override;
    void CloseShift() override;
    void ShowRelayReport() override;
    void ShowCurrentShiftEvents() override;
    bool OfficeLinkOffersExchange() override;
    void RequestOfficeExchange() override;
    void LoadProductPrices() override;
    void CheckInboxOutbox() override;
    bool RunsAsShell() override { return hooks_.runsAsShell; }
    void CloseMainWindow() override;
    void EndSession(TCardOpsSessionEnd kind) override;
    void Log(const std::string& tag, const std::string& line) override;
    void ProcessMessages() override;
    [[noreturn]] void FatalHalt(const std::string& text) override;
    void PrintNonFiscalDoc(const std::string& title, const std::vector<std::string>& lines) override;
    void PrintReport(const report::TPreparedReport& prepared) override;
    rtl::TDateTime Now() override;

private:
    TData& data_;
    TCardOpsStationHooks hooks_;
    ISessionControl* session_;
};

}  // namespace station
