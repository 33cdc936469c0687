// The warehouse settings window ("Настройки") without its widgets: what it
// reads when it opens, what each page enables, the period and slice
// texts, the exchange and draft folders, the scales grid, and the save of
// "OK" into the five stores (the trade configuration row with its option
// words, the draft folders, the station's configuration row with its
// program options, the data module's settings-file values and the
// registry).
//
// Before changing this, know:
//  1. "OK" checks everything it can refuse (the exchange-folder rows, the
//     station code) before it writes anything. Then the trade database's
//     part (the option words, TradeConfig and draft_paths) is one
//     transaction and the station's RudCfg another, and only after both
//     the data module's values, the scales list, the settings file and the
//     registry are written. The original wrote store by store and stopped
//     at the first refusal with the earlier stores already changed.
//  2. The window edits a copy of the TradeConfig row (mtTradeConfig): the
//     stored row changes only in the save, and only in the columns the
//     window edits or carries through.
//  3. Cancelling a period closing clears the copy only; the save clears
//     the stored closing and writes "Закрытие периода отменено" to the
//     shop event log once the transaction committed.
//  4. Every value reaches SQL bound.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "warehouse/catalog/config_flags_logic.h"

namespace data {
class TShopEventLog;
class TShopStorage;
}  // namespace data

namespace warehouse {

inline constexpr const char* kConfigFormCaption = "Настройки";
inline constexpr const char* kConfigLogTag = "Skladar.Config";
inline constexpr const char* kAdminModeLabel = "Администраторский режим";
inline constexpr const char* kRestrictedModeLabel = "Некоторые параметры изменять нельзя";
inline constexpr const char* kPeriodNotClosed = "Период не закрыт";
inline constexpr const char* kPeriodClosingCancelled = "Закрытие периода отменено";
inline constexpr const char* kCancelPeriodQuestion = "Вы уверены, что хотите отменить закрытие периода?";
inline constexpr const char* kConfigScalesNotApplied =
    "Весы не удалось подключить: действует прежний список весов. Исправьте настройки весов и нажмите ОК ещё раз.";
inline constexpr const char* kRegistryGroupLevel = "reports.WareSellsByGroupReport.MaxLevel";
inline constexpr const char* kRegistryIlliquidDays = "reports.IlliquidWaresReport.IWRDaysCount";

// A database row by column name, any case.
struct TConfigColumnLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using TConfigRow = std::map<std::string, rtl::Variant, TConfigColumnLess>;

// The TradeConfig columns the window edits or carries through.
const std::vector<std::string>& ConfigTradeColumns();
// The RudCfg columns of the main store's pages.
const std::vector<std::string>& ConfigStationColumns();

// "Каждый" ... "день", "Каждые" ... "дня" or "Каждые" ... "дней".
std::pair<std::string, std::string> SlicePeriodWords(int days);
// The scanner's port list ("<НЕТ>", "COM1" ... "COM32") and channel list.
const std::vector<std::string>& ScannerPortNames();
const std::vector<std::string>& ScannerChannelNames();
// The port of a list position (0 "<НЕТ>" is -1) and back.
inline std::int32_t ScannerPortOfIndex(int index) { return index - 1; }
inline int ScannerIndexOfPort(std::int32_t port) { return port < -1 || port > 31 ? 0 : port + 1; }

struct TExchangePathRow {
    std::int32_t objectCode = -1;  // -1: none chosen
    std::string objectName;
    std::string path;
};

struct TConfigScalesRow {
    std::int32_t id = 1;
    std::int32_t driverType = 1;  // 1 "ВП-6Ф", 2 "Штрих М"
    std::string advStr;
    std::string params;
    std::int32_t tableId = 0;
    bool isActive = true;
    std::string description;
};
// The scales document handed to the data module.
std::string BuildScalesDocument(const std::vector<TConfigScalesRow>& rows);

// What stops "OK": the text (caption "Ошибка") and the page to show.
struct TConfigStop {
    std::string text;
    std::string page;
};

// The data module's values of the settings file the window edits.
struct TConfigIniValues {
    std::int32_t sbcrPort = -1;
    std::int32_t sbcrChannel = 0;
    std::string sbcrParams;
    std::map<std::int32_t, std::string> exchangePaths;  // object code -> folder
};

struct TConfigFormContext {
    data::TShopStorage* trade = nullptr;      // required
    data::TShopEventLog* eventLog = nullptr;  // none: no event
    bool mainStore = false;
    bool isAdmin = false;
    bool otherTradeObjects = false;  // TData.CheckIsOneTradeObject said no
    std::int32_t ownTradeObject = 0;
    // The station's ware providers (code, ProviderName) for "Поставщик:".
    std::vector<std::pair<std::int32_t, std::string>> providers;
    // The moment of the slice that closes the period (TData.ClosePeriodDate).
    std::function<std::optional<rtl::TDateTime>()> closePeriodDate;
    // The station's RudCfg (main-store mode): the row, and its update in a
    // transaction of its own (columns and program option words).
    std::function<TConfigRow()> readStationRow;
    std::function<void(const TConfigRow& row)> writeStationRow;
    // The data module's settings-file values, its scales list and the file.
    TConfigIniValues ini;
    std::vector<TConfigScalesRow> scales;
    std::function<void(const TConfigIniValues&)> applyIni;
    std::function<bool(const std::string& scalesDocument)> loadScales;
    std::function<void()> writeIniFile;
    std::function<void(std::int32_t code)> setOwnTradeObject;
    // The registry of the current user (a missing value reads the default).
    std::function<std::int32_t(const std::string& name, std::int32_t def)> readRegistry;
    std::function<void(const std::string& name, std::int32_t value)> writeRegistry;
    // Yes/no questions (caption "Подтвердите").
    std::function<bool(const std::string&)> confirm;
};

class TConfigFormLogic {
public:
    explicit TConfigFormLogic(TConfigFormContext context);

    // FormShow: reads every store into the window's copies.
    void Open();

    const TConfigFormContext& Context() const { return context_; }
    TConfigRow& TradeConfig() { return trade_; }
    TConfigRow& StationConfig() { return station_; }
    TConfigFlagsLogic& Flags() { return flags_; }
    TConfigIniValues& Ini() { return ini_; }

    // ---- enabling ----
    bool AdminPagesEnabled() const { return context_.isAdmin; }
    bool StationCodeEditable() const { return context_.isAdmin; }
    bool MainStorePagesVisible() const { return context_.mainStore; }
    std::string BottomLabel() const { return context_.isAdmin ? kAdminModeLabel : kRestrictedModeLabel; }
    bool CancelPeriodEnabled() const;
    bool NetworkOfficeLink() const { return networkLink_; }
    void SetNetworkOfficeLink(bool network) { networkLink_ = network; }
    bool OfficeLinkOnFilesToSend() const { return linkOnFiles_; }
    void SetOfficeLinkOnFilesToSend(bool on) { linkOnFiles_ = on; }

    // ---- controls that follow others (over the window's copy) ----
    // The incoming VAT rate while "НДС в приходных накл.:" is ticked.
    bool IncomingVatRateEnabled() const;
    // The extra document-number attribute's controls while "Разрешить".
    bool ComplimentControlsEnabled() const;
    // The attribute's name as shown: "<Дополнительный признак>" when empty.
    std::string ComplimentNameShown() const;
    // The slice period panel: on the automatic tab while "периодически при
    // открытой смене" is chosen, on the manual tab while the warning is on.
    bool SlicePeriodPanelEnabled() const;
    // The two times and their labels: the panel, and "Только в указанное время".
    bool SliceTimesEnabled() const;

    // ---- the period ----
    // "Период закрыт " and the date, or "Период не закрыт".
    std::string PeriodLabel() const;
    // "Отменить закрытие периода": false when declined.
    bool CancelPeriodClosing();

    // ---- registry values ----
    std::int32_t GroupReportMaxLevel = 1;
    std::int32_t IlliquidDays = 1;

    // ---- folders ----
    std::vector<TExchangePathRow>& ExchangeRows() { return exchange_; }
    const std::vector<std::string>& DraftFolders() const { return drafts_; }
    // "Добавить": false when the folder is listed already.
    bool AddDraftFolder(const std::string& folder);
    bool RemoveDraftFolder(std::size_t index);
    // "Удалить" of an exchange-folder row; false when declined.
    bool RemoveExchangeRow(std::size_t index);

    // ---- scales ----
    std::vector<TConfigScalesRow>& Scales() { return scales_; }
    // The ware position tables a scale can be bound to (id, name), from
    // WaresScalesPos.
    std::vector<std::pair<std::int32_t, std::string>> ScalesTables() const;
    // The navigator's insert: the next id, type 1, active.
    TConfigScalesRow& AddScalesRow();

    // "OK": nothing when everything was saved, else why it stopped. A
    // scales list that does not load stops it after the rest was saved.
    std::optional<TConfigStop> Save();

private:
    std::optional<TConfigStop> Check() const;
    void SaveTradeDatabase();
    void SaveStationRow();

    TConfigFormContext context_;
    TConfigRow trade_;
    TConfigRow storedTrade_;
    TConfigRow station_;
    TConfigFlagsLogic flags_;
    TConfigIniValues ini_;
    std::vector<TExchangePathRow> exchange_;
    std::vector<std::string> drafts_;
    std::vector<TConfigScalesRow> scales_;
    bool networkLink_ = false;
    bool linkOnFiles_ = false;
};

}  // namespace warehouse
