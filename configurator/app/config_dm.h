// TDM: the configurator's data module. It holds the station tables the
// main window shows and edits, decides view-only mode, and sets the
// station database up for editing (DMCreate).
//
// View-only mode: another station program or configurator runs, or the
// station folder is another computer's share and "-force" was not given.
// Every table is then opened read-only and nothing is upgraded, inspected
// or written.
//
// The upgrader, the shop storage, the trade upgrade and the terminal store
// of the front database come in as hooks; each is absent by default and
// then skipped. The shop's own tables (wares, units) open only once the
// station database has them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configurator/app/change_marks.h"
#include "configurator/app/config_lookups.h"
#include "platform/db/desk_table.h"

namespace data {
class TShopStorage;
}
namespace db {
class IDeskConnection;
class TDataSource;
class TField;
}

namespace configurator {

class TDictionaryRules;
class TForecourtRules;
class TStationRules;

inline constexpr const char* kOtherProgramRunsText =
    "Работает программа Нирт АЗС или конфигурационная программа уже работает.\r\n"
    "Возможен только просмотр конфигурации.";
inline constexpr const char* kNotMainComputerText =
    "Конфигуратор запущен не с основного компьютера.\r\nВозможен только просмотр конфигурации.";
inline constexpr const char* kNoConfigurationText = "Нет конфигурации для просмотра.";

// The program ends with this exit code (main catches it); tests see it as
// an exception.
class EConfigExit : public std::exception {
public:
    explicit EConfigExit(int code) : code_(code) {}
    int Code() const noexcept { return code_; }
    const char* what() const noexcept override { return "config exit"; }

private:
    int code_;
};

// A station table of the module: refuses edits when opened read-only.
class TConfigTable : public db::TDeskTable {
public:
    using db::TDeskTable::TDeskTable;
    bool ReadOnly = false;
    bool GetCanModify() override { return !ReadOnly; }
};

// One table component: its name, table and filter.
struct TConfigTableDef {
    const char* Component;
    const char* Table;
    const char* Filter;
    // A shop table: opened only when the station database has it.
    bool Shop = false;
};

// The table components in the order DMCreate opens them.
const std::vector<TConfigTableDef>& ConfigTableDefs();

// The station folder is another computer's share: "\\host\..." (or
// "//host/...") whose host is not this computer (any letter case).
bool IsOtherComputersShare(const std::string& stationFolder, const std::string& thisComputer);

struct TDMSettings {
    bool otherProgramRuns = false;  // the instance mutex is held elsewhere
    std::string stationFolder;      // RudPath
    std::string thisComputer;
    bool force = false;             // the "-force" switch
    bool resetPassSwitch = false;   // the "ResetPass" switch
    std::string dataDir, dbDir;
    // The shop storage keeps its catalogue in Firebird: the desktop shop
    // tables (units, groups, wares, trade objects) stay closed.
    bool shopOnFirebird = false;
};

struct TDMHooks {
    std::function<void()> RemoveLockFiles;
    // The station database upgrade; absent: nothing to do.
    std::function<void(db::IDeskConnection&)> UpgradeStationDb;
    // Opens the program's shop storage and answers it (its failure raises
    // the text shown); the module then knows whether the shop lives in
    // Firebird and clears it with the station's operational data. Absent:
    // no shop storage, the shop pages work on the station's tables.
    std::function<data::TShopStorage*()> InitShopStorage;
    // Prepares the front database's terminal store; absent until it exists.
    std::function<void()> InitLocalStoreDb;
    // The administrator password at entry; false ends the program with 1.
    std::function<bool()> CheckAdminPassword;
    // The current date and time for LastConfigEntry (rtl::Now by default).
    std::function<rtl::TDateTime()> Now;
};

class TDM {
public:
    TDM(db::IDeskConnection& station, TDMSettings settings, TDMHooks hooks = {});
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The set-up, in the order of the module's creation. A failure after
    // the view-only decision shows its message and raises EConfigExit(1).
    void DMCreate();

    // A field left empty (null, or only blanks in a text) fails with
    // "Введите значение для поля "<label>"" and the silent abort.
    static void CheckFieldFilled(const db::TField& field);
    // One more than the field's maximum over the rows matching the
    // condition; 1 for none.
    static std::int32_t NextCode(const std::string& table, const std::string& field, const std::string& where);
    // The station has any ware.
    bool HasWares() const;
    // mtCouponDiscountProductNames: "[Все]" (0), "Товары" (-1), then every
    // product; the coupon discounts, when open, are re-read so that their
    // product names follow. Run at set-up and after every product change.
    void FillCouponDiscountProducts();

    bool ViewOnly() const { return viewOnly_; }
    bool HandlersSuspended() const { return handlersSuspended_; }
    TChangeMarks& Marks() { return marks_; }
    // The table component by name (tblRudConfig, ...); nullptr when unknown
    // or not opened.
    TConfigTable* Table(const std::string& component) const;
    std::vector<std::string> OpenedComponents() const;
    // A lookup list by name (mtEcrDrivers, ...); nullptr when unknown.
    const TLookupTable* Lookup(const std::string& name) const;
    // The rows of a name column's list (lookup_fields.h) as they stand now:
    // the products, the tanks' products and the contractors are read from
    // the station database. Empty for an unknown list.
    std::vector<TLookupRow> LookupRows(const std::string& list) const;
    // The name of a code in such a list; false when the list has none.
    bool LookupName(const std::string& list, std::int32_t key, std::string& name) const;
    const TComNames& ComNames() const { return comNames_; }
    db::IDeskConnection& Station() const { return station_; }
    // The rules of products, tanks, pumps and calibration points; set up by
    // DMCreate (absent before it).
    TForecourtRules* ForecourtRules() const { return forecourtRules_.get(); }
    // The rules of the station configuration, workstations and switches.
    TStationRules* StationRules() const { return stationRules_.get(); }
    // The rules of coupons, stop lists, the shop catalogue, providers,
    // personnel, trucks, trade objects, clients and discounts.
    TDictionaryRules* DictionaryRules() const { return dictionaryRules_.get(); }
    const TDMSettings& Settings() const { return settings_; }
    // Re-reads the port names after the switches changed.
    void RefreshComNames();

private:
    void OpenDataTable(const TConfigTableDef& def);
    // The table's own columns, then its name and computed columns.
    void AddNameColumns(TConfigTable& table, const std::string& component);
    void CheckAdminPassword();
    void PrepareConfigRow();
    void InsertDefaultConfig(TConfigTable& t);

    db::IDeskConnection& station_;
    TDMSettings settings_;
    TDMHooks hooks_;
    bool viewOnly_ = false;
    bool handlersSuspended_ = true;
    TChangeMarks marks_{viewOnly_};
    data::TShopStorage* shop_ = nullptr;  // the program's, once opened
    std::map<std::string, std::unique_ptr<TConfigTable>> tables_;
    std::vector<std::string> opened_;
    std::vector<TLookupTable> lookups_;
    TComNames comNames_;
    // The masters of the detail tables (products of their discounts,
    // clients of their accounts, ...), by component.
    std::map<std::string, std::unique_ptr<db::TDataSource>> masterSources_;
    std::unique_ptr<TForecourtRules> forecourtRules_;
    std::unique_ptr<TStationRules> stationRules_;
    std::unique_ptr<TDictionaryRules> dictionaryRules_;
};

}  // namespace configurator
