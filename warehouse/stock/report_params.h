// The reports' small parameter dialogs, without their widgets (ui/):
//  - the best wares dialog (TBestWaresStatForm): the ranking, the number of
//    wares, the group with or without its subgroups, "Без скидки"; the four
//    values it starts from live in the data module's per-computer ini file
//    and are stored back whenever the dialog hides, after OK and Cancel;
//  - the workstation choice (TSelectWSFrm) for the sales report of one
//    workstation, which remembers the last choice in the registry;
//  - the remainders report settings (TRemReportForm), which remember their
//    three values in the registry at "Печать" and start the report.
// Registry values live under the program's key below the current user.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace os {
class TRegistry;
}

namespace warehouse::stock {

inline constexpr const char* kReportsRegistryKey = "\\Software\\Nirtek Systems\\Skladar";

// ---- best wares ----

inline constexpr const char* kBestWaresCaption = "Лучшие товары";
inline constexpr const char* kAllWaresGroupLine = "по всей базе товаров";

// The four values the dialog starts from (BestWaresReport_WareOption,
// _WareCount, _GroupCode, _IncludeSubGroups).
struct TBestWaresValues {
    std::int32_t WareOption = 0;
    std::int32_t WareCount = 10;
    std::int32_t GroupCode = 0;
    bool IncludeSubGroups = true;
};

struct TBestWaresAnswer {
    std::int32_t GroupCode = 0;
    bool IncludeSubgroups = false;
    std::int32_t MaxCount = 0;
    std::int32_t WareOption = 0;
    bool UseOriginalCost = false;
};

struct TBestWaresPorts {
    // The stored values and their store (the data module writes its ini
    // file).
    std::function<TBestWaresValues()> Load;
    std::function<void(const TBestWaresValues&)> Store;
    // The group's full path; empty when there is none.
    std::function<std::string(std::int32_t group)> GroupPath;
    // The group selector opened on a group: the chosen group, -1 when
    // cancelled or the same group chosen.
    std::function<std::int32_t(std::int32_t startGroup)> SelectGroup;
    // The shared period dialog and its period text.
    std::function<bool()> ExecutePeriod;
    std::function<std::string()> PeriodText;
};

// The group path of the best wares dialog's group line (the branch of all
// groups); empty for a code without a row.
std::string BestWaresGroupPath(data::tradedb::ITradeStatements& db, std::int32_t group);

class TBestWaresStatLogic {
public:
    TBestWaresStatLogic(TBestWaresPorts ports, std::vector<std::string> rankingItems);

    static constexpr std::int32_t kMinCount = 1;
    static constexpr std::int32_t kMaxCount = 2147483647;
    static constexpr std::int32_t kCountStep = 5;

    void Show();
    // Stores the four values back (after OK and Cancel alike).
    void Hide();
    // "Выбрать...", "Сброс", "Период".
    void SelectGroup();
    void Reset();
    void ChoosePeriod();
    // The answer after "ОК".
    TBestWaresAnswer Answer() const;

    const std::vector<std::string>& RankingItems() const { return items_; }
    std::int32_t WareOption() const { return wareOption_; }
    void SetWareOption(std::int32_t index) { wareOption_ = index; }
    std::int32_t Count() const { return count_; }
    void SetCount(std::int32_t count);
    // "товар", "товара", "товаров" for the count.
    std::string CountLabel() const;
    std::int32_t Group() const { return group_; }
    std::string GroupLine() const { return groupLine_; }
    bool SubgroupsVisible() const { return group_ != -1; }
    bool IncludeSubgroups() const { return includeSubgroups_; }
    void SetIncludeSubgroups(bool on) { includeSubgroups_ = on; }
    bool UseOriginalCost() const { return useOriginalCost_; }
    void SetUseOriginalCost(bool on) { useOriginalCost_ = on; }
    const std::string& PeriodButtonText() const { return periodText_; }

    std::function<void()> Changed;

private:
    void SetGroup(std::int32_t group);
    void Notify();

    TBestWaresPorts ports_;
    std::vector<std::string> items_;
    std::int32_t wareOption_ = 0;
    std::int32_t count_ = 10;
    std::int32_t group_ = 0;
    std::string groupLine_;
    bool includeSubgroups_ = true;
    bool useOriginalCost_ = false;
    std::string periodText_;
};

// ---- workstation choice ----

inline constexpr const char* kSelectWSCaption = "Параметры отчета";
inline constexpr const char* kSelectWSPrompt = "Выберете рабочее место,  для которого будет сформирован отчет";
inline constexpr const char* kLastWSIDValue = "Reports.WorkstationIdInSellReport.LastWSID";

struct TWorkstationRow {
    std::int32_t Code = 0;
    std::string ComputerName;
    std::string Type;
};

// A row of the station's wkst table as read.
struct TWkstRecord {
    rtl::Variant WSID;
    rtl::Variant ComputerName;
    rtl::Variant TradeObjType;
};

class TSelectWSLogic {
public:
    // The main workstation's row first, then one per wkst row; the current
    // row is the one last chosen when the registry remembers it.
    TSelectWSLogic(const std::string& thisComputerName, const std::vector<TWkstRecord>& wkst, os::TRegistry* key);

    const std::vector<TWorkstationRow>& Rows() const { return rows_; }
    std::size_t Current() const { return current_; }
    void SetCurrent(std::size_t row);
    // "Ок": stores and gives the chosen code.
    std::int32_t Accept();

private:
    std::vector<TWorkstationRow> rows_;
    std::size_t current_ = 0;
    os::TRegistry* key_;
};

// ShowSelectWSForm: the chosen workstation, -1 when cancelled. The window
// shows the logic and answers whether "Ок" was pressed (a double click in
// the grid presses it).
std::int32_t ShowSelectWS(TSelectWSLogic& logic, const std::function<bool(TSelectWSLogic&)>& window);

// ---- remainders report settings ----

inline constexpr const char* kRemReportCaption = "Печать отчёта";
inline constexpr const char* kRemsSortValue = "Reports.RemsRepConfig.SortItemIndex";
inline constexpr const char* kRemsShowZeroValue = "Reports.RemsRepConfig.ShowZeroRems";
inline constexpr const char* kRemsShowGroupQtyValue = "Reports.RemsRepConfig.ShowGroupQty";

struct TRemReportSettings {
    std::int32_t SortItemIndex = 0;
    bool ShowZeroRems = false;
    bool ShowGroupQty = false;
};

// The sort choices, items 0 to 2.
const std::vector<std::string>& RemReportSortItems();
// Each value read only when it is stored.
TRemReportSettings LoadRemReportSettings(os::TRegistry* key);
void StoreRemReportSettings(os::TRegistry* key, const TRemReportSettings& settings);

}  // namespace warehouse::stock
