/*
 * Keeps the state behind the reports' parameter dialogs apart from their widgets.
 * TBestWaresStatLogic takes its values from ports when shown, tells the window of changes through
 * Changed, gives the report its Answer and stores its values when hidden. TSelectWSLogic builds a
 * list of workstations and remembers the accepted one under a registry key, with ShowSelectWS
 * joining it to a window. The remainders settings are a plain load and store pair over the same
 * kind of key. Ports and keys may be unset; defaults then apply and nothing is stored.
 */
#include "warehouse/stock/report_params.h"

#include <algorithm>

#include "core/text/plural.h"
#include "data/tradedb/trade_statements.h"
#include "platform/os/registry.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/trade_objects.h"
#include "warehouse/stock/sql_values_p.h"

namespace warehouse::stock {

namespace {

using rtl::Variant;

}  // namespace

std::string BestWaresGroupPath(data::tradedb::ITradeStatements& db, std::int32_t group)
{
    const db::TDeskRows rows =
        db.OpenRecordSet("SELECT GroupPath FROM Get_Wares_Branch_Rems(0, 0, 1) WHERE GroupCode = ?", {Variant(group)});
    // No row and a missing path both give an empty string. The row test has to come first, since
    // the second one reads the first row.
    if (rows.Rows.empty() || detail::Missing(rows.Rows[0][0]))
        return {};
    return rtl::VarToStr(rows.Rows[0][0]);
}

TBestWaresStatLogic::TBestWaresStatLogic(TBestWaresPorts ports, std::vector<std::string> rankingItems)
    : ports_(std::move(ports)), items_(std::move(rankingItems))
{
}

void TBestWaresStatLogic::Show()
{
    periodText_ = ports_.PeriodText ? ports_.PeriodText() : std::string();
    // Without a Load port the defaults of TBestWaresValues apply: 10 wares, group 0, subgroups
    // included.
    const TBestWaresValues stored = ports_.Load ? ports_.Load() : TBestWaresValues{};
    wareOption_ = stored.WareOption;
    SetCount(stored.WareCount);
    includeSubgroups_ = stored.IncludeSubGroups;
    // This option is not among the stored values, so it starts off each time the dialog is shown.
    useOriginalCost_ = false;
    // Comes last because SetGroup notifies the window, and by then the other fields are set.
    // SetCount has already notified once, with the old group still in place.
    SetGroup(stored.GroupCode);
}

void TBestWaresStatLogic::Hide()
{
    if (ports_.Store)
        ports_.Store({wareOption_, count_, group_, includeSubgroups_});
}

void TBestWaresStatLogic::SetGroup(std::int32_t group)
{
    group_ = group;
    // -1 stands for the whole ware base and has a fixed line of text; other codes are looked up
    // through the port.
    if (group_ == -1)
        groupLine_ = kAllWaresGroupLine;
    else
        groupLine_ = ports_.GroupPath ? ports_.GroupPath(group_) : std::string();
    Notify();
}

void TBestWaresStatLogic::SelectGroup()
{
    const std::int32_t openedOn = group_ == -1 ? 0 : group_;
    const std::int32_t chosen = ports_.SelectGroup ? ports_.SelectGroup(openedOn) : -1;
    SetGroup(chosen == -1 ? openedOn : chosen);
}

void TBestWaresStatLogic::Reset() { SetGroup(-1); }

void TBestWaresStatLogic::ChoosePeriod()
{
    if (!ports_.ExecutePeriod || !ports_.ExecutePeriod())
        return;
    periodText_ = ports_.PeriodText ? ports_.PeriodText() : std::string();
    Notify();
}

void TBestWaresStatLogic::SetCount(std::int32_t count)
{
    // Keeps the count at 1 or more, so 0 or -5 becomes 1. The upper limit is the largest 32-bit
    // value and cuts nothing off.
    count_ = std::clamp(count, kMinCount, kMaxCount);
    Notify();
}

std::string TBestWaresStatLogic::CountLabel() const { return "товар" + core::GetRusMaleSuffix(count_); }

TBestWaresAnswer TBestWaresStatLogic::Answer() const
{
    TBestWaresAnswer a;
    a.GroupCode = group_;
    // Subgroups mean nothing for the whole ware base, so the answer says false there. The tick
    // itself is kept and counts again once a group is chosen.
    a.IncludeSubgroups = group_ != -1 && includeSubgroups_;
    a.MaxCount = count_;
    a.UseOriginalCost = useOriginalCost_;
    a.WareOption = wareOption_;
    return a;
}

void TBestWaresStatLogic::Notify()
{
    if (Changed)
        Changed();
}

TSelectWSLogic::TSelectWSLogic(const std::string& thisComputerName, const std::vector<TWkstRecord>& wkst,
                               os::TRegistry* key)
    : key_(key)
{
    // The main workstation has code 0 and is added before the table is read, so rows_ is never
    // empty. Accept relies on that.
    rows_.push_back({0, thisComputerName, "Основное рабочее место"});
    for (const TWkstRecord& w : wkst) {
        TWorkstationRow row;
        row.Code = detail::Missing(w.WSID) ? 0 : rtl::VarToInt(w.WSID);
        row.ComputerName = detail::Missing(w.ComputerName) ? std::string() : rtl::VarToStr(w.ComputerName);
        row.Type = TradeObjectTypeName(w.TradeObjType);
        if (row.Type.empty())
            row.Type = "Доп. рабочее место";
        rows_.push_back(row);
    }
    // Restores the last choice by code, not by position, as the table may have changed. With codes
    // 0, 3, 5 and a stored 5 the current row is 2; a stored code that is no longer listed leaves
    // the main workstation selected.
    if (key_ && key_->ValueExists(kLastWSIDValue)) {
        const std::int32_t last = key_->ReadInteger(kLastWSIDValue);
        const auto it =
            std::find_if(rows_.begin(), rows_.end(), [last](const TWorkstationRow& r) { return r.Code == last; });
        if (it != rows_.end())
            current_ = static_cast<std::size_t>(it - rows_.begin());
    }
}

void TSelectWSLogic::SetCurrent(std::size_t row)
{
    // An index past the end is ignored, which keeps current_ valid for Accept.
    if (row < rows_.size())
        current_ = row;
}

std::int32_t TSelectWSLogic::Accept()
{
    const std::int32_t code = rows_[current_].Code;
    if (key_)
        key_->WriteInteger(kLastWSIDValue, code);
    return code;
}

std::int32_t ShowSelectWS(TSelectWSLogic& logic, const std::function<bool(TSelectWSLogic&)>& window)
{
    // A cancelled window, or none at all, returns before Accept, so the remembered choice stays as
    // it was. Codes below 0 are what ShowWareSales takes as cancelled.
    if (!window || !window(logic))
        return -1;
    return logic.Accept();
}

const std::vector<std::string>& RemReportSortItems()
{
    // The position in this list is what SortItemIndex stores, so reordering the items would change
    // the meaning of saved settings. Adding one also needs the upper limit in
    // LoadRemReportSettings raised.
    static const std::vector<std::string> items = {"Сортировать по коду товара",
                                                   "Сортировать по наименованию товара",
                                                   "Сортировать по полному наименованию группы"};
    return items;
}

TRemReportSettings LoadRemReportSettings(os::TRegistry* key)
{
    TRemReportSettings s;
    if (!key)
        return s;
    if (key->ValueExists(kRemsSortValue))
        s.SortItemIndex = std::clamp(key->ReadInteger(kRemsSortValue), 0, 2);
    if (key->ValueExists(kRemsShowZeroValue))
        s.ShowZeroRems = key->ReadInteger(kRemsShowZeroValue) != 0;
    if (key->ValueExists(kRemsShowGroupQtyValue))
        s.ShowGroupQty = key->ReadInteger(kRemsShowGroupQtyValue) != 0;
    return s;
}

void StoreRemReportSettings(os::TRegistry* key, const TRemReportSettings& settings)
{
    if (!key)
        return;
    key->WriteInteger(kRemsSortValue, settings.SortItemIndex);
    // Flags are written as 1 or 0, and loading takes any number other than 0 as true.
    key->WriteInteger(kRemsShowZeroValue, settings.ShowZeroRems ? 1 : 0);
    key->WriteInteger(kRemsShowGroupQtyValue, settings.ShowGroupQty ? 1 : 0);
}

}  // namespace warehouse::stock
