// The stock room's windows and reports as the rooms beside it reach them:
// the document journal, the slice viewer, the catalogue and the editors
// open the ware motion, the current shift's sales journal, the shift-bound
// period choice and the report module's reports through this one
// interface, because the stock room's windows use the catalogue's pickers
// and cannot be linked by it in turn. The stock room registers itself at
// start-up; until then each call answers as a cancelled window does
// (false, nothing shown) and the sums are zero.
//
// Extend this interface with what a room needs of the stock room; never
// declare a second one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace warehouse {

// A ware's totals in a data-collection terminal's extended reading.
struct TDctQtySum {
    double quantity = 0;
    double sum = 0;
};

struct TBundlingSums {
    double serviceSum = 0;    // the bundle services at their price before discount
    double componentSum = 0;  // their components at the document price
};

// A select with its values bound: each "?" takes the next value.
struct TExpiryStatement {
    std::string sql;
    std::vector<rtl::Variant> params;
};

// One row of the expiry date control list as the report module holds it.
struct TExpiryReportRow {
    std::int32_t wareIncomingCode = 0;  // the line's code
    std::int32_t wareCode = 0;
    std::string name;
    rtl::Variant creationDate;
    std::string docNo;
    rtl::Variant expiryDate;
    double selfPrice = 0;
    double currentSelfPrice = 0;
    double retPrice = 0;
    int opType = 0;  // 0 a supply line, 3 a reception line
    std::string opTypeName;
};

// One line of the inventory list a stock count prints: its ware, unit,
// price (retail or cost), counted and recorded quantities.
struct TInventoryRepRow {
    std::int32_t code = 0;
    std::string name;
    std::string unitName;
    double repPrice = 0;
    double qty = 0;
    double calcQty = 0;
};

// What a slice run reports while it runs.
struct TSliceRunCallbacks {
    std::function<void(const std::string& text)> OnLog;
    std::function<void(std::function<void()> stop)> OnRegisterStop;
    std::function<void(int increment, int maximum)> OnProgress;
};

class IStockWindows {
public:
    virtual ~IStockWindows() = default;

    // "Движения товара" of the ware after asking a period; false when
    // nothing was shown.
    virtual bool ShowWareMotion(std::int32_t wareCode) { return false; }
    // The same over the given analysis period, without asking.
    virtual bool ShowWareMotionWithoutPeriodSelect(std::int32_t wareCode, rtl::TDateTime analysisBegin,
                                                   rtl::TDateTime analysisEnd)
    {
        return false;
    }
    // "Журнал продаж" of the current shift, placed on the receipt of that
    // id (-1: none).
    virtual bool ShowCurrentRelaySell(std::int32_t checkId) { return false; }

    // The period by shifts: the shared period dialog, then, where the
    // trade configuration asks it, the shifts window; capAtNow brings a
    // bound after the present back to the present. False when cancelled.
    virtual bool SelectPeriodByRelay(rtl::TDateTime& start, rtl::TDateTime& end, bool capAtNow) { return false; }
    // The period fitted to sell intervals, right after SelectPeriodByRelay.
    virtual bool SelectPeriodBySellIntervals(rtl::TDateTime& start, rtl::TDateTime& end) { return false; }

    // The closed shifts' sales report: shift and interval -1 over the
    // period, a shift with interval -1 over the whole shift, else the one
    // interval.
    virtual void ShowClosedRelaySellsReport(std::int32_t shiftCode, std::int32_t intervalCode,
                                            rtl::TDateTime start, rtl::TDateTime end)
    {
    }
    // The bundling sums of the sell intervals in the period.
    virtual TBundlingSums GetBundlingSums(rtl::TDateTime start, rtl::TDateTime end) { return {}; }
    // The inventory list report.
    virtual void ShowInventoryRep() {}
    // The inventory list over a stock count's lines, dated with the count's
    // date, with the counted column filled.
    virtual void ShowInventoryRep(const std::vector<TInventoryRepRow>& rows, const std::string& inventoryDate,
                                  bool byRetailPrice)
    {
    }
    // The report module's reports of one ware group (-1: all wares), as the
    // catalogue's group menu and buttons start them.
    // Remainders by groups; sortKind 0 by code, 1 by name, 2 the third order.
    virtual void ShowInventoryReport(std::int32_t groupCode, bool showZeroRemainders, int sortKind,
                                     bool showGroupTotals)
    {
    }
    // The wares below (or, with orEqual, at) their minimal remainder.
    virtual void ShowMinRemaindersReport(std::int32_t groupCode, bool orEqual, bool positiveOnly, bool minimumSet,
                                         bool minimumNotSet, bool orderByCode)
    {
    }
    // "Оборотно-сальдовая ведомость" of the group with its subgroups.
    virtual void ShowBalanceSheet(std::int32_t groupCode, bool byRetailPrice, bool quantitiesOnly) {}
    // "Реализация товаров и услуг" of the group with its subgroups.
    virtual void ShowWareSales(std::int32_t groupCode, bool oneWorkstation) {}
    // The remainders over a period.
    virtual void ShowWaresRemByPeriod(std::int32_t groupCode) {}
    // The price list.
    virtual void ShowPriceListReport(std::int32_t groupCode) {}
    // The wares' positions in the label scales.
    virtual void ShowWareScalesPosReport(std::int32_t groupCode) {}

    // The expiry date control report: runs the control window's statement
    // and holds its rows (the rows; none while absent).
    virtual std::vector<TExpiryReportRow> ShowExpiryDateReport(const TExpiryStatement& statement) { return {}; }
    // The preview, and the two exports into the outbound folder, over the
    // rows held, with the header's days, ware group and provider. An
    // export answers false when it saved nothing (the module said why).
    virtual void PrintExpiryDateReport(std::int32_t days, const std::string& groupName,
                                       const std::string& providerName)
    {
    }
    virtual bool SavePDFExpiryDateReport(std::int32_t days, const std::string& groupName,
                                         const std::string& providerName)
    {
        return false;
    }
    virtual bool SaveExcelExpiryDateReport(std::int32_t days, const std::string& groupName,
                                           const std::string& providerName)
    {
        return false;
    }

    // ---- label scales and data-collection terminals ----
    // "Таблицы позиций товаров в весах".
    virtual void ShowWaresScalesPosForm() {}
    // (Re)opens this workstation's active terminals (at the main window's
    // start and after the settings window).
    virtual void CheckInitDct() {}
    // Whether a terminal is open.
    virtual bool IsDctAvailable() { return false; }
    // The collected quantities per ware of the terminal the user chooses,
    // and the record texts that name no ware (each once). False: nothing
    // was read (no terminals' module). With no open terminal, or when the
    // user cancels the choice, the silent abort (rtl::EAbort) ends the
    // operation; a library's failure raises core::EDriverError.
    virtual bool ReadDctData(std::map<std::int32_t, double>& quantities, std::vector<std::string>& unrecognised)
    {
        return false;
    }
    // The same with quantities and sums; a library that cannot raises
    // core::EDriverError with code -10, and the caller falls back to
    // ReadDctData.
    virtual bool ReadDctDataEx(std::map<std::int32_t, TDctQtySum>& totals, std::vector<std::string>& unrecognised)
    {
        return false;
    }
    // Asks, then clears the chosen terminal's collected records.
    virtual void ClearDctData() {}

    // ---- slices and the report module, for the document journal's room ----
    // Builds the ware slice the slice windows run, over the program's trade
    // database and documents: the slice code, or below 1 when none was
    // built (-1 while the stock room is absent).
    virtual int MakeWareSlice(bool reorganize, bool apply, bool closePeriod, const TSliceRunCallbacks& callbacks,
                              rtl::TDateTime moment)
    {
        return -1;
    }
    // The report module's list template of that name (our file under the
    // templates' name, else the built-in layout); the built-in one while
    // the stock room is absent is unknown, so an empty template.
    virtual report::TReportTemplate ListTemplate(const std::string& templateName, const std::string& builtin)
    {
        return {};
    }
    // Shows a prepared report in the module's preview.
    virtual void ShowPreparedReport(std::unique_ptr<report::TPreparedReport> prepared) {}
};

// The registered windows, or the absent ones.
IStockWindows& StockWindows();
// Registers the windows (nullptr: the absent ones); returns the previous.
IStockWindows* SetStockWindows(IStockWindows* windows);

}  // namespace warehouse
