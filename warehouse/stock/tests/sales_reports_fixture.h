// One trade database for the sales reports: a group tree, wares at two VAT
// rates, closed shifts with sell intervals inside and outside the period,
// sales under cash, cash-with-discount, LNR and a coupon, and receipts of
// an open shift with a return; the report module's windows answered by
// the test (the dialogs, the period, the workstation).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/report/page_model.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/stock/report_module.h"
#include "warehouse/stock/tests/stock_fixture.h"

namespace warehouse::stock::testing {

// The period of the fixture's reports: 1 to 3 March 2024.
inline rtl::TDateTime SalesPeriodStart() { return rtl::EncodeDate(2024, 3, 1); }
// The end is midnight at the start of 3 March, so a sale later on that day lies outside the
// period. The shift that ends on 2 March at 08:00 and the open shift's receipts of 2 March lie
// inside.
inline rtl::TDateTime SalesPeriodEnd() { return rtl::EncodeDate(2024, 3, 3); }

// A test sets the answers in the public fields before it calls the module, then reads what the
// module did from the recorded lists. Nothing is cleared between calls, so a test that runs
// several reports must count on from the earlier entries or erase them.
class TSalesPorts final : public IReportModulePorts {
public:
    std::string AskOpenFile(const std::string&, const std::string&) override { return {}; }
    void ShowPrepared(report::TPreparedReport prepared) override { shown.push_back(std::move(prepared)); }
    void ShowError(const std::string& text, const std::string& caption) override
    {
        errors.push_back(caption + ": " + text);
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    int RunWaitWindow(const std::string& info1, const std::string& info2,
                      std::function<void(const TWaitWindowHandle&)> job) override
    {
        waitLines.push_back(info1 + "|" + info2);
        // The job runs on the caller's thread, so its work is finished when this method returns.
        // It runs whatever waitResult says: a test that sets another result still gets the job's
        // effects.
        job(TWaitWindowHandle());
        return waitResult;
    }
    // Ticks the options named, in the dialog's order; asked dialogs are
    // recorded as "caption|prompt|option;option".
    bool AskParams(TCheckBoxParamState& state) override
    {
        std::string line = state.caption + "|" + state.info + "|";
        for (std::size_t i = 0; i < state.names.size(); ++i) {
            // The plus sign shows how the option arrived, since the line is built before the tick
            // below changes it. Names A and B with only A checked are recorded as "A+;B", whatever
            // ticks holds.
            line += (i ? ";" : "") + state.names[i] + (state.checked[i] ? "+" : "");
            // A ticks list shorter than the options leaves the rest at the defaults they came
            // with. An empty list accepts the dialog as offered.
            if (i < ticks.size()) state.checked[i] = ticks[i];
        }
        dialogs.push_back(line);
        // The ticks are already written into the state here, so with acceptParams false the caller
        // gets a refusal along with changed options.
        return acceptParams;
    }

    bool AskPeriodWithTime(rtl::TDateTime& start, rtl::TDateTime& end) override
    {
        // An empty period plays the user's cancel: start and end keep the values the caller passed
        // in.
        if (!period) return false;
        start = period->first;
        end = period->second;
        return true;
    }
    void ShowInfo(const std::string& text, const std::string& caption) override
    {
        infos.push_back(caption + ": " + text);
    }

    std::int32_t AskWorkstation() override
    {
        asked.push_back("workstation");
        return workstation;
    }
    bool AskBestWaresParams(TBestWaresParams& p, const std::vector<std::string>& modes) override
    {
        // The modes are kept before the cancel check, so a test can see what was offered even when
        // bestWares is empty and the dialog is refused.
        bestWaresModes = modes;
        if (!bestWares) return false;
        p = *bestWares;
        return true;
    }

    // The fixture's sales are on workstations 0 and 1, so the default answer of -1 matches neither
    // of them.
    std::int32_t workstation = -1;
    std::optional<TBestWaresParams> bestWares;
    std::vector<std::string> bestWaresModes;
    std::optional<std::pair<rtl::TDateTime, rtl::TDateTime>> period;
    std::vector<std::string> infos;
    std::vector<bool> ticks;
    bool acceptParams = true;
    int waitResult = kWaitResultOk;
    std::vector<std::string> errors, messages, waitLines, dialogs, asked;
    std::vector<report::TPreparedReport> shown;
};

// The period and workstation dialogs as the user answers them.
class TSalesWindows final : public IStockWindows {
public:
    // Creating the object installs it as the windows in use and keeps the pointer that
    // SetStockWindows hands back, which the destructor installs again. If two of these exist at
    // once they must be destroyed in reverse order, or the older one's pointer would be put back
    // after it is gone.
    TSalesWindows() : previous_(SetStockWindows(this)) {}
    ~TSalesWindows() override { SetStockWindows(previous_); }
    bool SelectPeriodByRelay(rtl::TDateTime& start, rtl::TDateTime& end, bool capAtNow) override
    {
        // The cap is recorded but not applied: the bounds returned are the same with and without
        // capAtNow.
        asked.push_back(capAtNow ? "period capped" : "period");
        if (!periodOk) return false;
        // The parameters hide the fields of the same name, so without this-> the assignment would
        // copy the parameter onto itself.
        start = this->start;
        end = this->end;
        return true;
    }
    // The bounds are left as the caller passed them even when the answer is yes, so a test must
    // not expect the fixture's period from this dialog.
    bool SelectPeriodBySellIntervals(rtl::TDateTime&, rtl::TDateTime&) override
    {
        asked.push_back("intervals");
        return intervalsOk;
    }
    rtl::TDateTime start = SalesPeriodStart(), end = SalesPeriodEnd();
    bool periodOk = true, intervalsOk = true;
    std::vector<std::string> asked;

private:
    IStockWindows* previous_;
};

// Derived fixtures add their own rows on top of these, so a changed amount here moves the
// hand-worked totals in the tests that use them.
class SalesDbTest : public StockDbTest {
protected:
    void SetUp() override
    {
        StockDbTest::SetUp();
        // Group 0 is its own parent, so a walk up the tree must stop there. Interval 1 starts
        // before the period but ends on 1 March at 08:00, inside it. It sells for 290 against an
        // original 300, a discount of 10; interval 2 sells for 550 with no discount. Interval 3 is
        // made large, 10000, so that counting it by mistake shows in any total. The VAT sums are
        // whole numbers taken from inside the price: 200 * 20 / 120 = 33.3 is stored as 33, and
        // 250 * 10 / 110 = 22.7 as 22.
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (1, 0, 'Напитки')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (2, 1, 'Соки')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (3, 0, 'Табак')",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (10, 'Сок яблочный', 2, 0, 20)",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (11, 'Вода', 1, 0, 10)",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (12, 'Сигареты', 3, 0, 20)",
                 "INSERT INTO relays (Code, Relay_ID, Start_DT, End_DT, Relay_Order, IsClosed) "
                 "VALUES (1, 501, '2024-02-29 08:00:00', '2024-03-01 08:00:00', 1, 1)",
                 "INSERT INTO relays (Code, Relay_ID, Start_DT, End_DT, Relay_Order, IsClosed) "
                 "VALUES (2, 502, '2024-03-01 08:00:00', '2024-03-02 08:00:00', 2, 1)",
                 "INSERT INTO relays (Code, Relay_ID, Start_DT, End_DT, Relay_Order, IsClosed) "
                 "VALUES (3, 503, '2024-03-31 08:00:00', '2024-04-01 08:00:00', 3, 1)",
                 "INSERT INTO relay_sell_intervals (Code, Relay_Code, Start_DT, End_DT) "
                 "VALUES (1, 1, '2024-02-29 08:00:00', '2024-03-01 08:00:00')",
                 "INSERT INTO relay_sell_intervals (Code, Relay_Code, Start_DT, End_DT) "
                 "VALUES (2, 2, '2024-03-01 08:00:00', '2024-03-02 08:00:00')",
                 "INSERT INTO relay_sell_intervals (Code, Relay_Code, Start_DT, End_DT) "
                 "VALUES (3, 3, '2024-03-31 08:00:00', '2024-04-01 08:00:00')",
                 // Interval 1: juice for cash and for cash with a discount.
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (1, 0, 10, 0, 2, 200, 200, 33, 120)",
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (1, 0, 10, -3, 1, 90, 100, 15, 60)",
                 // Interval 2, workstation 1: water for LNR, cigarettes on a coupon.
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (2, 1, 11, -2, 5, 250, 250, 22, 150)",
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (2, 1, 12, 7, 3, 300, 300, 50, 200)",
                 // Interval 3 ends after the period.
                 "INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, Cost, "
                 "Orig_Cost, Nds_Sum, Self_Sum) VALUES (3, 0, 10, 0, 100, 10000, 10000, 1600, 6000)",
                 // The open shift: juice for cash on workstation 0, water
                 // returned on workstation 1.
                 "INSERT INTO WareChecks (CheckID, WsID, CheckTime, IsReturn, PaymentID) "
                 "VALUES (100, 0, '2024-03-02 12:00:00', 0, 0)",
                 "INSERT INTO WareSell (WsID, CheckID, WareCode, IsReturn, Amount, Cost, OrigPrice, SelfPrice) "
                 "VALUES (0, 100, 10, 0, 1, 100, 100, 60)",
                 "INSERT INTO WareChecks (CheckID, WsID, CheckTime, IsReturn, PaymentID) "
                 "VALUES (101, 1, '2024-03-02 13:00:00', 1, -2)",
                 "INSERT INTO WareSell (WsID, CheckID, WareCode, IsReturn, Amount, Cost, OrigPrice, SelfPrice) "
                 "VALUES (1, 101, 11, 1, 1, 55, 55, 30)",
                 "UPDATE TradeConfig SET OrgName = 'ООО Ромашка'",
             })
            Sql().ExecSQL(sql);
    }
};

}  // namespace warehouse::stock::testing
