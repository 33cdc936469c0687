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
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace warehouse {

struct TBundlingSums {
    double serviceSum = 0;    // the bundle services at their price before discount
    double componentSum = 0;  // their components at the document price
};

// What a data-collection terminal holds: per ware code the counted quantity
// and, when the terminal keeps them, a sum (below 0: none), and the
// barcodes it read that the catalogue does not know.
struct TDctWareData {
    double quantity = 0;
    double sum = -1;
};
struct TDctData {
    std::map<std::int32_t, TDctWareData> wares;
    std::vector<std::string> unknownBarcodes;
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
    // The remainders of a group's wares (-1: all) for the catalogue's
    // "Остатки по группе"; sort kind 0 by code, 1 by name, 2 as a tree.
    virtual void ShowInventoryReport(std::int32_t group, bool showZeroRems, int sortKind, bool showGroupQty) {}
    // The wares of a group (-1: all) below their minimal remainders.
    virtual void ShowMinRemaindersReport(std::int32_t group) {}
    // "Отчет по остаткам за период" of a group (-1: all wares).
    virtual void ShowWaresRemByPeriod(std::int32_t group) {}
    // The data-collection terminal: whether one is there, its data with
    // sums (nullopt: the terminal gives none, ReadDctData then gives the
    // quantities alone), and clearing it. Without a terminal module there
    // is none and nothing is read.
    virtual bool IsDctAvailable() { return false; }
    virtual std::optional<TDctData> ReadDctDataEx() { return std::nullopt; }
    virtual std::map<std::int32_t, double> ReadDctData() { return {}; }
    virtual void ClearDctData() {}
};

// The registered windows, or the absent ones.
IStockWindows& StockWindows();
// Registers the windows (nullptr: the absent ones); returns the previous.
IStockWindows* SetStockWindows(IStockWindows* windows);

}  // namespace warehouse
