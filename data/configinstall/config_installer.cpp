/*
 * Installs a configuration package into the station database in one transaction: the entry
 * functions at the end raise the in-progress flag, build an installer and call Run. Run reads the
 * package section by section, looks up a rule by section id, runs the rule's clearing handler when
 * the section resynchronises, then its install handler, and gathers the returned mask of changed
 * areas. Handlers share the package's format version, which decides which fields can be trusted to
 * be present, and caches of values the station owns. Those caches have to be filled before their
 * tables are emptied. Shop lists go to the same database or, as raw bytes, to a separate shop
 * store that reports back through callbacks.
 */
#include "data/configinstall/config_installer.h"

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "core/base/runtime/log_file.h"
#include "core/office/config_sections.h"
#include "core/office/topup_codes.h"
#include "core/streams/stream_wrapper.h"
#include "data/db/time_key.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

using core::TConfigSection;
using rtl::Variant;

// Process-wide state behind ConfigInstallInProgress. It is atomic so that another thread can poll
// it while an installation runs, without taking a lock.
std::atomic<bool> installing{false};

// Scope guard for the flag above. Run rethrows its errors, so the flag is lowered in a destructor;
// a plain assignment after the call would be skipped on failure and leave the station reporting an
// installation for ever.
class TInstallingFlag {
public:
    TInstallingFlag() { installing = true; }
    ~TInstallingFlag() { installing = false; }
};

Variant Null() { return Variant::Null(); }
// Empty text is stored as NULL, so a column filled through this helper does not hold an empty
// string. Columns that receive a text directly, without the helper, keep the empty string.
Variant TextOrNull(const std::string& s) { return s.empty() ? Null() : Variant(s); }
// Zero and negative values both count as "not given" and become NULL. Do not use it for a column
// where 0 is a real value, such as a tax rate; those are tested with >= 0 where they are written.
Variant PositiveOrNull(double v) { return v > 0 ? Variant(v) : Null(); }
Variant PositiveOrNull(std::int32_t v) { return v > 0 ? Variant(v) : Null(); }
// A date-time column: the whole stored form; null for none (below 1).
Variant DateTimeOrNull(rtl::TDateTime v) { return v.Value() >= 1.0 ? Variant(db::StoredDateTime(v)) : Null(); }
// A date column of whole days; null for day 0.
Variant DateOrNull(rtl::TDateTime v)
{
    // The time of day is cut off before the test as well as before storing: 45000.75 is stored as
    // day 45000, while 0.75 truncates to 0 and gives NULL.
    return std::trunc(v.Value()) != 0 ? Variant(db::StoredDate(rtl::TDateTime(std::trunc(v.Value())))) : Null();
}

// NULL and an empty Variant both read as 0. Version checks depend on this, and so does numbering
// from MAX(): over an empty table it yields NULL, which becomes 0 here and makes the first new
// number 1.
std::int32_t IntOf(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v); }

// "OperatorsVer" -> "Operators"; names of four letters or more lose a
// trailing "ver".
std::string ShortVersionName(const std::string& field)
{
    if (field.size() >= 4 && field.compare(field.size() - 3, 3, "ver") == 0) return field.substr(0, field.size() - 3);
    return field;
}

// Declared ahead of the class because the handler type, and the rule row built on it, name member
// functions of TInstaller before its definition.
class TInstaller;
using THandler = void (TInstaller::*)(const TConfigSection&);

// One row of the dispatch tables: how Run logs, clears and installs a section with this id, and
// what it then reports as changed.
struct TSectionRule {
    std::int32_t id;
    // In the genitive, for "Установка %s..."; null: the section logs its own line.
    const char* name;
    // Bits ORed into Run's result once the handler has returned. Several sections may share a bit,
    // and 0 means the section reports no change to the caller.
    std::uint32_t mask;
    // Called through (this->*rule->install), so each handler needs exactly this signature and has
    // to store its own version if the section has one; Run does not do it.
    THandler install;
    // A resynchronising section first clears its table.
    THandler clear;
};

// State of a single run. The caches, the mask and the progress counters are not reset anywhere, so
// a new instance is needed for every package, which is how both entry functions use it. The
// connection and the options are held by reference and have to outlive the object.
class TInstaller {
public:
    TInstaller(db::IDeskConnection& c, const TConfigInstallOptions& o) : c_(c), o_(o)
    {
        // The file is opened only when the caller supplied no log callback. Log tests the same
        // condition and dereferences logFile_ without a further check, so the two tests must stay
        // in step.
        if (!o_.log) logFile_ = core::TLogFile::Open("cinst.log", 0x2000000, true, true, true);
    }

    std::uint32_t Run(std::string_view plain);

    // ---- Station dictionaries ----
    void InstallOperators(const TConfigSection& s);
    void InstallJobTypes(const TConfigSection& s);
    void InstallProviders(const TConfigSection& s);
    void InstallFuelBases(const TConfigSection& s);
    void InstallManufacturers(const TConfigSection& s);
    void InstallContractors(const TConfigSection& s);
    void InstallProducts(const TConfigSection& s);
    void InstallProductPrices(const TConfigSection& s);
    void InstallCalTables(const TConfigSection& s);
    void InstallTankParams(const TConfigSection& s);
    void InstallTankMeasureTimes(const TConfigSection& s);
    void InstallTankBookRemainderOffsets(const TConfigSection& s);
    void InstallFuelDrivers(const TConfigSection& s);
    void ClearFuelDriversForResync(const TConfigSection& s);
    void InstallTankTrucks(const TConfigSection& s);
    void ClearTankTrucksForResync(const TConfigSection& s);
    void InstallTradeObjects(const TConfigSection& s);
    void InstallTradeObjGroups(const TConfigSection& s);
    void InstallTradeObjGrouping(const TConfigSection& s);
    void InstallCommonOptions(const TConfigSection& s);
    void InstallFuelInventorySchedule(const TConfigSection& s);
    void DeleteItems(const TConfigSection& s);
    // ---- Cards ----
    void InstallStopList(const TConfigSection& s);
    void InstallDscCardStopList(const TConfigSection& s);
    void InstallDelayedCardAdds(const TConfigSection& s);
    void ClearDelayedCardAddsForResync(const TConfigSection& s);
    void InstallGivenCoupons(const TConfigSection& s);
    void ClearGivenCouponsForResync(const TConfigSection& s);
    void InstallActLimits(const TConfigSection& s);
    void InstallCardCategories(const TConfigSection& s);
    void InstallSSTRepaids(const TConfigSection& s);
    void InstallClients(const TConfigSection& s);
    void ClearClientsForResync(const TConfigSection& s);
    void InstallAccounts(const TConfigSection& s);
    void ClearAccountsForResync(const TConfigSection& s);
    void CloseAccounts(const TConfigSection& s);
    void InstallCoupons(const TConfigSection& s);
    void InstallProdDiscounts(const TConfigSection& s);
    void InstallDelayedBonusAdds(const TConfigSection& s);
    void ClearDelayedBonusAddsForResync(const TConfigSection& s);
    void InstallBonusAddSchem(const TConfigSection& s);
    void InstallDiscountSchem(const TConfigSection& s);
    // ---- The shop's tables in the station database ----
    void InstallWares(const TConfigSection& s);
    void InstallWareUnits(const TConfigSection& s);
    void ClearWareUnitsForResync(const TConfigSection& s);
    void InstallPropsForWares(const TConfigSection& s);
    void InstallWareGroups(const TConfigSection& s);
    void ClearWareGroupsForResync(const TConfigSection& s);
    void InstallWarePrices(const TConfigSection& s);
    // Writes nothing and stores no version. The section still has a rule, so when the shop's
    // tables are in the station database it is logged under its own name and sets kCfgWares.
    void InstallAlcoWareTypes(const TConfigSection&) {}

private:
    // What a ware's row held before ClearWares emptied the table. InstallWares puts these values
    // back when the package brings the same ware code again.
    struct TCachedWare {
        Variant amount, price, avgSelfPrice;
    };
    // A barcode marked internal, meaning it belongs to the station and does not arrive in the
    // package. It is kept over the clearing of the wares so that it can be inserted again.
    struct TCachedBarcode {
        Variant barcode, wareCode, unitCode, multiplier;
    };
    void CacheAccountLocalData();
    void ClearWares();
    void TakeWareGroupsSnapshot();
    void Log(const std::string& line)
    {
        if (o_.log) o_.log(line);
        else logFile_->Log("CI", line);
    }
    void Exec(const std::string& sql, const std::vector<Variant>& params = {}) { c_.Exec(sql, params); }
    // Gives the first column of the first row. No row at all gives an empty Variant, which differs
    // from a row holding NULL; the property value lookup in InstallWares tests IsEmpty() to learn
    // that nothing was found.
    Variant One(const std::string& sql, const std::vector<Variant>& params = {})
    {
        const db::TDeskRows rows = c_.Query(sql, params);
        return rows.Rows.empty() ? Variant() : rows.Rows[0][0];
    }
    bool Exists(const std::string& sql, const std::vector<Variant>& params)
    {
        return !c_.Query(sql, params).Rows.empty();
    }
    // Updates the row the key finds, or inserts one.
    void Upsert(const std::string& table, const std::string& key, const Variant& keyValue,
                const std::vector<std::pair<const char*, Variant>>& fields);

    std::int32_t StoredVersion(const std::string& field);
    bool StoredVersionIsNullOrZero(const std::string& field);
    void SetTblVer(const std::string& field, std::int32_t version);
    void LogCurrentVersions(const std::string& prefix);
    void Progress(std::int64_t position);
    void ProgressOf(const TConfigSection& s, std::size_t i) { Progress(s.Block(i).startPosition); }
    bool RelayInProgress();
    void PreClear();
    // Passes one section to the shop store in its raw form. A std::exception from the store is
    // logged and swallowed, so a section the shop rejects does not undo the station's own
    // installation.
    void HandToShop(IConfigShopStore& shop, const TConfigSection& s, std::string_view bytes);

    db::IDeskConnection& c_;
    const TConfigInstallOptions& o_;
    std::unique_ptr<core::TLogFile> logFile_;
    // Format version of the package, set from the reader before the first handler runs. Handlers
    // compare it with limits such as 70 or 30 to tell a field the format carries from one that
    // only holds its default.
    std::int32_t v_ = 0;
    // Length of the unpacked package in bytes, the 100 percent mark for Progress.
    std::int64_t size_ = 0;
    // Furthest position reported so far. The shop store and the station's handlers both report
    // positions for the same section, and this keeps the result from going backwards.
    std::int64_t maxPosition_ = 0;
    // Starts below zero so that a first result of 0 percent is still greater and gets reported.
    int lastPercent_ = -1;
    std::uint32_t mask_ = 0;
    // True when no stored version is non-zero, or the versions row is missing. It is worked out
    // once, before sections start storing new versions, and makes Run skip the deletions section.
    bool awaitsFull_ = false;
    // Set when the package's ware list version section has been met. A ware section that follows
    // then replaces the list, while one that came before it is merged unless it resynchronises.
    bool wholeWareListSeen_ = false;
    // Where the section now in the shop store begins. The store reports positions relative to its
    // section, and the progress callback adds this to get a position in the package.
    std::int64_t shopSectionStart_ = 0;
    // Keeps the clearing to once a package. A second clearing would drop the wares the first ware
    // section had just installed and overwrite the cache with them.
    bool waresCleared_ = false;
    // A separate flag, since an empty snapshot is a valid result: a station without groups must
    // not be read again after the new groups were installed.
    bool groupsSnapshotTaken_ = false;
    std::map<std::int32_t, std::vector<Variant>> accountCache_;  // debit, credit, last addition date
    std::map<std::int32_t, TCachedWare> wareCache_;
    // Stays filled for the whole run. Each ware section tries the list again, which serves wares
    // that arrive only in a later section; the check for an existing barcode and ware pair keeps a
    // second pass from inserting duplicates.
    std::vector<TCachedBarcode> localBarcodes_;
    std::map<std::int32_t, std::pair<Variant, Variant>> groupSnapshot_;  // the ECR sections
};

// The order of rows has no effect on the order of installation, which follows the package. Lookup
// is by id and stops at the first match, so an id should appear once across both tables. A section
// without a row here or in kShopRules is logged as unrecognised and skipped.
const TSectionRule kRules[] = {
    {core::kTankTruckSectionId, "таблицы бензовозов", kCfgTankTrucks, &TInstaller::InstallTankTrucks,
     &TInstaller::ClearTankTrucksForResync},
    {core::kGivenCouponsSectionId, "таблицы выданных талонов", kCfgGivenCoupons, &TInstaller::InstallGivenCoupons,
     &TInstaller::ClearGivenCouponsForResync},
    {core::kFuelInventoryScheduleSectionId, "графика инвентаризации", kCfgFuelInventorySchedule,
     &TInstaller::InstallFuelInventorySchedule, nullptr},
    {core::kTankParamSectionId, "параметров резервуаров", kCfgTankParams, &TInstaller::InstallTankParams, nullptr},
    {core::kOperatorSectionId, "операторов", kCfgOperators, &TInstaller::InstallOperators, nullptr},
    {core::kProviderSectionId, "поставщиков", kCfgProviders, &TInstaller::InstallProviders, nullptr},
    {core::kProductPriceSectionId, nullptr, kCfgProductPrices, &TInstaller::InstallProductPrices, nullptr},
    {core::kCardBlackListSectionId, "черных списков карт", kCfgStopLists, &TInstaller::InstallStopList, nullptr},
    {core::kCalTableSectionId, "калибровочных таблиц", kCfgCalTables, &TInstaller::InstallCalTables, nullptr},
    {core::kProductSectionId, "нефтепродуктов", kCfgProducts, &TInstaller::InstallProducts, nullptr},
    {core::kDeletedItemsSectionId, "удаленных параметров конфигурации", kCfgRemovedItems, &TInstaller::DeleteItems,
     nullptr},
    {core::kFuelDriverSectionId, "водителей бензовозов", kCfgFuelDrivers, &TInstaller::InstallFuelDrivers,
     &TInstaller::ClearFuelDriversForResync},
    {core::kActLimitSectionId, "лимитов счетов", kCfgActLimits, &TInstaller::InstallActLimits, nullptr},
    {core::kJobSectionId, "должностей", kCfgOperators, &TInstaller::InstallJobTypes, nullptr},
    {core::kTankMeasureTimesSectionId, "расписания замеров в резервуарах", kCfgTankMeasureTimes,
     &TInstaller::InstallTankMeasureTimes, nullptr},
    {core::kDscCardStopListSectionId, "стоп-листа скидочных штрих-кодовых карт", kCfgStopLists,
     &TInstaller::InstallDscCardStopList, nullptr},
    {core::kDelayedCardAddSectionId, "отложенных пополнений карт", kCfgDelayedCardAdds,
     &TInstaller::InstallDelayedCardAdds, &TInstaller::ClearDelayedCardAddsForResync},
    {core::kTradeObjGroupSectionId, "групп торговых объектов", kCfgTradeObjGroups, &TInstaller::InstallTradeObjGroups,
     nullptr},
    {core::kTradeObjGroupingSectionId, "торговых объектов в группах", kCfgTradeObjGroups,
     &TInstaller::InstallTradeObjGrouping, nullptr},
    {core::kCardCategorySectionId, "категорий бонусных карт", kCfgCardCategories, &TInstaller::InstallCardCategories,
     nullptr},
    {core::kCommonOptionsSectionId, nullptr, kCfgCommonOptions, &TInstaller::InstallCommonOptions, nullptr},
    {core::kTankBookRemainderOffsetsSectionId, nullptr, kCfgTankBookRemainders,
     &TInstaller::InstallTankBookRemainderOffsets, nullptr},
    {core::kManufacturersSectionId, "Производителей", kCfgProviders, &TInstaller::InstallManufacturers, nullptr},
    {core::kContractorsSectionId, "Контрагенты", kCfgContractors | kCfgProducts, &TInstaller::InstallContractors,
     nullptr},
    {core::kFuelBasesSectionId, "справочника нефтебаз", kCfgProviders, &TInstaller::InstallFuelBases, nullptr},
    {core::kSSTRepaidSectionId, "перечня проведенных возвратов по терминалу самообслуживания", 0,
     &TInstaller::InstallSSTRepaids, nullptr},
    {core::kCouponSectionId, "талонов", kCfgCoupons, &TInstaller::InstallCoupons, nullptr},
    {core::kProdDiscountSectionId, "скидок", kCfgProdDiscounts, &TInstaller::InstallProdDiscounts, nullptr},
    {core::kClientSectionId, "клиентов", kCfgAccounts, &TInstaller::InstallClients, &TInstaller::ClearClientsForResync},
    {core::kAccountSectionId, "ведомостей", kCfgAccounts, &TInstaller::InstallAccounts,
     &TInstaller::ClearAccountsForResync},
    {core::kClosedAccountsSectionId, "закрытых счетов", kCfgAccounts, &TInstaller::CloseAccounts, nullptr},
    {core::kDelayedBonusAddSectionId, "отложенных изменений бонусов", kCfgDelayedBonusAdds,
     &TInstaller::InstallDelayedBonusAdds, &TInstaller::ClearDelayedBonusAddsForResync},
    {core::kBonusAddSchemaSectionId, "схем начисления бонусов", kCfgBonusSchemes, &TInstaller::InstallBonusAddSchem,
     nullptr},
    {core::kDiscountSchemaSectionId, "схем вычисления скидок", kCfgDiscountSchemes, &TInstaller::InstallDiscountSchem,
     nullptr},
};

// The shop's lists, written into the station database only while the shop
// keeps its tables there.
const TSectionRule kShopRules[] = {
    {core::kTradeObjectSectionId, "таблицы торговых объектов", kCfgTradeObjects, &TInstaller::InstallTradeObjects, nullptr},
    {core::kWarePropSectionId, "справочника свойств товаров", kCfgWares, &TInstaller::InstallPropsForWares, nullptr},
    {core::kWareSectionId, "товаров", kCfgWares, &TInstaller::InstallWares, nullptr},
    {core::kWareUnitSectionId, "единиц измерений товаров", kCfgWares, &TInstaller::InstallWareUnits,
     &TInstaller::ClearWareUnitsForResync},
    {core::kWareGroupSectionId, "групп товаров", kCfgWares, &TInstaller::InstallWareGroups,
     &TInstaller::ClearWareGroupsForResync},
    {core::kWarePriceSectionId, nullptr, kCfgWarePrices, &TInstaller::InstallWarePrices, nullptr},
    {core::kAlcoWareTypeSectionId, "справочника кодов алногольной продукции", kCfgWares,
     &TInstaller::InstallAlcoWareTypes, nullptr},
};

// Has three outcomes: a rule to run; null with shopSection true, a shop list that the station must
// not store itself; and null with shopSection false, an unknown id. Run logs only the last one.
const TSectionRule* RuleOf(std::int32_t id, bool shopHere, bool& shopSection)
{
    shopSection = false;
    for (const TSectionRule& r : kRules)
        if (r.id == id) return &r;
    for (const TSectionRule& r : kShopRules)
        if (r.id == id) {
            // Set before shopHere is looked at, so that the caller can tell a shop list apart from
            // an unknown section even when no rule is returned.
            shopSection = true;
            return shopHere ? &r : nullptr;
        }
    return nullptr;
}

// ---- Versions, log, progress ----

std::int32_t TInstaller::StoredVersion(const std::string& field)
{
    // A column name cannot be bound as a parameter, so it is quoted into the statement. A missing
    // row and a NULL column both come back as version 0.
    const db::TDeskRows rows = c_.Query("SELECT " + db::QuoteIdent(field) + " FROM \"versions\" LIMIT 1");
    return rows.Rows.empty() ? 0 : IntOf(rows.Rows[0][0]);
}

// Version 0 stands for "nothing installed yet"; PreClear uses this to decide whether a list has to
// start from empty.
bool TInstaller::StoredVersionIsNullOrZero(const std::string& field) { return StoredVersion(field) == 0; }

// Stores a section's version, and logs the change, only when it differs from what is there.
// Handlers call it after their rows are written, inside the same transaction, so a stored version
// goes with the data it describes.
void TInstaller::SetTblVer(const std::string& field, std::int32_t version)
{
    const std::int32_t old = StoredVersion(field);
    // The raw cell is read again because StoredVersion turns NULL into 0. With NULL stored and
    // version 0 arriving, old equals version, yet the column still has to be written; with a real
    // 0 stored the method returns here.
    const db::TDeskRows rows = c_.Query("SELECT " + db::QuoteIdent(field) + " FROM \"versions\" LIMIT 1");
    if (!rows.Rows.empty() && !rows.Rows[0][0].IsNull() && old == version) return;
    Log("Изменение версии " + ShortVersionName(field) + " с " + std::to_string(old) + " на " + std::to_string(version));
    // The one row is made when a station lost it, so no version is dropped.
    if (rows.Rows.empty()) Exec("INSERT INTO \"versions\" DEFAULT VALUES");
    // There is no WHERE because the table is treated as a single row.
    Exec("UPDATE \"versions\" SET " + db::QuoteIdent(field) + " = ?", {version});
}

void TInstaller::LogCurrentVersions(const std::string& prefix)
{
    // With no row the column names are still walked and each is listed as 0, so the log line has
    // the same shape before and after a first installation.
    const db::TDeskRows rows = c_.Query("SELECT * FROM \"versions\" LIMIT 1");
    std::string line = prefix;
    for (std::size_t i = 0; i < rows.Columns.size(); ++i)
        line += " " + ShortVersionName(rows.Columns[i]) + ":" +
                std::to_string(rows.Rows.empty() ? 0 : IntOf(rows.Rows[0][i]));
    Log(line);
}

// Reports whole percents, each at most once and only upwards. With a size of 2000, position 500
// gives 25 and is reported; position 510 also gives 25 and is not; position 400 afterwards is
// dropped by the first test.
void TInstaller::Progress(std::int64_t position)
{
    if (position <= maxPosition_) return;
    maxPosition_ = position;
    // The product is computed in 64 bits, so a large package does not overflow, and an empty
    // package avoids a division by zero.
    const int percent = size_ > 0 ? static_cast<int>(position * 100 / size_) : 0;
    if (o_.progress && percent > lastPercent_) {
        lastPercent_ = percent;
        o_.progress(percent);
    }
}

// Tells whether a shift counts as open for prices and ware remainders. A shift that is being
// closed still counts, a missing Relay row means none is open, and the forcing option answers
// without reading the table.
bool TInstaller::RelayInProgress()
{
    if (o_.shiftOpenForced) return true;
    const db::TDeskRows rows = c_.Query("SELECT \"InProgress\", \"Closing\" FROM \"Relay\" WHERE \"WSID\" = 0");
    if (rows.Rows.empty()) return false;
    auto on = [](const Variant& v) { return !v.IsNull() && !v.IsEmpty() && rtl::VarToInt(v) != 0; };
    return on(rows.Rows[0][0]) || on(rows.Rows[0][1]);
}

// Names are quoted into the SQL and values are bound. On an update, columns absent from the field
// list keep their contents; on an insert they take the table's default. Handlers use this to leave
// a station's own value alone by not listing the column. The list must not be empty, since the
// UPDATE would then have nothing after SET.
void TInstaller::Upsert(const std::string& table, const std::string& key, const Variant& keyValue,
                        const std::vector<std::pair<const char*, Variant>>& fields)
{
    const std::string t = db::QuoteIdent(table), k = db::QuoteIdent(key);
    std::vector<Variant> params;
    if (Exists("SELECT 1 FROM " + t + " WHERE " + k + " = ?", {keyValue})) {
        std::string sql = "UPDATE " + t + " SET ";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            sql += (i ? ", " : "") + db::QuoteIdent(fields[i].first) + " = ?";
            params.push_back(fields[i].second);
        }
        // The key goes last here because its placeholder is in the WHERE clause, after all the SET
        // ones. In the INSERT below it is the first column, so it is pushed first there.
        params.push_back(keyValue);
        Exec(sql + " WHERE " + k + " = ?", params);
        return;
    }
    std::string names = k, marks = "?";
    params.push_back(keyValue);
    for (const auto& [name, value] : fields) {
        names += ", " + db::QuoteIdent(name);
        marks += ", ?";
        params.push_back(value);
    }
    Exec("INSERT INTO " + t + " (" + names + ") VALUES (" + marks + ")", params);
}

// ---- The run ----

void TInstaller::HandToShop(IConfigShopStore& shop, const TConfigSection& s, std::string_view bytes)
{
    // The section is described from its header fields and its bytes, without the parsed blocks.
    // Run makes this call before it changes anything in the section, so the rule that turns
    // deletions into a resync has to be applied here separately.
    data::TRawConfigSection raw;
    raw.typeCode = static_cast<std::uint32_t>(s.SectionID());
    raw.newVersion = s.version;
    // A removal while the station awaits a full configuration is skipped
    // there too.
    raw.resync = s.resync || (s.SectionID() == core::kDeletedItemsSectionId && awaitsFull_);
    // Points into the caller's package buffer without a copy. It is valid while that buffer lives,
    // which covers the call.
    raw.data = bytes.data();
    raw.size = bytes.size();
    raw.formatVersion = v_;
    // Must be set before the call, because the store may report progress while it is still working
    // on the section.
    shopSectionStart_ = s.startPosition;
    try {
        shop.InstallConfigSection(raw);
    } catch (const std::exception& e) {
        Log(rtl::Format("Исключение при обработке секции %d: %s магазинным модулем. %s: %s",
                        {s.SectionID(), "TConfigSection", "Exception", e.what()}));
    }
}

// Empties the lists that are merged row by row, so that rows of an earlier configuration do not
// survive a full one. It runs before the first section is read. The mask bits are set here as
// well, so the caller learns of an emptied table even if the package has no section for it.
void TInstaller::PreClear()
{
    // A list is cleared on a full installation, and also when its version is NULL or 0, since the
    // rows then belong to no known version.
    auto mustClear = [&](const char* field) { return o_.full || StoredVersionIsNullOrZero(field); };
    // With local accounts the station is the owner of its accounts and clients, so a package may
    // not empty them, not even a full one.
    if (!o_.localAccounts && mustClear("AccountsVer")) {
        Log("Очистка таблицы ведомостей");
        // Rows with client code 0 or below are kept. InstallClients skips code 0 as well, so
        // neither step touches that row.
        Exec("DELETE FROM \"Accounts\" WHERE \"ClientCode\" > 0");
        Exec("DELETE FROM \"ActLimits\"");
        Exec("DELETE FROM \"Discounts\"");
        Exec("DELETE FROM \"Clients\" WHERE \"ClientCode\" > 0");
        Exec("DELETE FROM \"Contractors\"");
        mask_ |= kCfgAccounts;
    }
    if (mustClear("FDrvVer")) {
        Log("Очистка таблицы водителей бензовозов");
        Exec("DELETE FROM \"FuelDrivers\" WHERE \"Code\" > 0");
        mask_ |= kCfgFuelDrivers;
    }
    if (mustClear("TankTrucksVer")) {
        Log("Очистка таблицы бензовозов");
        Exec("DELETE FROM \"TankTrucks\" WHERE \"Code\" > 0");
        mask_ |= kCfgTankTrucks;
    }
    if (mustClear("GivenCouponsVer")) {
        Exec("DELETE FROM \"GivenCoupons\"");
        mask_ |= kCfgGivenCoupons;
    }
    if (mustClear("DelayedCardAddVer")) {
        Exec("DELETE FROM \"DelayedCardAdds\"");
        mask_ |= kCfgDelayedCardAdds;
    }
    if (mustClear("DelayedBonusAddVer")) {
        // Only rows with a positive global id go; rows without one did not come from a package in
        // this form and stay. The resync handler uses the same condition.
        Exec("DELETE FROM \"DelayedBonusAdds\" WHERE \"GlobalID\" > 0");
        mask_ |= kCfgDelayedBonusAdds;
    }
    if (mustClear("ContractorsVer")) {
        Exec("DELETE FROM \"Contractors\"");
        mask_ |= kCfgContractors;
    }
}

// Returns the mask of changed areas. The commit comes after the last section, so the station sees
// either the whole package or, if a handler throws, an error that is logged and passed on to the
// caller. Lists the package does not mention are left alone unless PreClear emptied them.
std::uint32_t TInstaller::Run(std::string_view plain)
{
    // The stream reads from its own copy, while plain is kept for cutting out the shop's bytes.
    // Both have the same offsets, so a stream position can be used directly as an index into
    // plain.
    rtl::TMemoryStream memory{std::string(plain)};
    core::TStreamWrapper stream(memory);
    size_ = memory.Size();
    db::TDeskTransaction transaction(c_);
    // Tells the catch block which side of the commit a failure was on. An error from
    // AfterInstallConfig comes after the station's data is final, and the shop store must not be
    // told to abort then.
    bool committed = false;
    try {
        // The format is checked before anything is cleared: a package this
        // station cannot read must not empty its lists.
        core::TConfigPackageReader reader(stream);
        v_ = reader.Version();

        const db::TDeskRows versions = c_.Query("SELECT * FROM \"versions\" LIMIT 1");
        // Starts as true and is refuted by one non-zero version, so a station whose versions row
        // is missing counts as awaiting a full configuration too.
        awaitsFull_ = true;
        for (const auto& row : versions.Rows)
            for (const Variant& value : row)
                if (IntOf(value) != 0) awaitsFull_ = false;
        LogCurrentVersions("Версии до обновления: ");
        if (o_.full) {
            Log("УСТАНОВКА ПОЛНОЙ КОНФИГУРАЦИИ");
        } else if (awaitsFull_) {
            const std::string text = "Установка полной конфигурации, заданное из Конфигуратора";
            Log(text);
            if (o_.eventInfo) o_.eventInfo(text);
        }
        // Comes after the reader was constructed, which checks the format, and after the versions
        // were examined and logged.
        PreClear();
        // The store is used only when the shop keeps its tables elsewhere. Otherwise the
        // kShopRules handlers write the lists and the store is ignored even if the caller supplied
        // one.
        IConfigShopStore* shop = o_.shopInStationDb ? nullptr : o_.shopStore;
        if (shop) {
            TFireConfigCallbacks callbacks;
            // Versions of shop sections are written through the station's connection, and so
            // belong to the same transaction as the station's lists.
            callbacks.version = [this](const std::string& field, std::int32_t version) { SetTblVer(field, version); };
            callbacks.mask = [this](std::uint32_t bits) { mask_ |= bits; };
            callbacks.progress = [this](std::int64_t position) { Progress(shopSectionStart_ + position); };
            shop->BeforeInstallConfig([this](const std::string&, const std::string& line) { Log(line); }, o_.full,
                                      callbacks);
        }

        TConfigSection section;
        while (reader.Next(section)) {
            const std::int32_t id = section.SectionID();
            // The bytes run from the section's start to where the reader stopped after it: a start
            // of 120 and a position of 300 give 180 bytes. The store receives every section, the
            // unrecognised ones included, and picks its own.
            if (shop) HandToShop(*shop, section, plain.substr(section.startPosition, memory.Position() - section.startPosition));
            // This section has no rule: it carries only a version, and its presence is the signal
            // that the ware sections after it form the whole list.
            if (id == core::kWareListVersionSectionId) {
                SetTblVer("WareListVersion", section.version);
                wholeWareListSeen_ = true;
                continue;
            }
            bool shopSection = false;
            const TSectionRule* rule = RuleOf(id, o_.shopInStationDb, shopSection);
            if (rule == nullptr) {
                // A shop list while the shop keeps its tables elsewhere is
                // that store's to install.
                if (!shopSection) Log(rtl::Format("Нераспознанная секция конфигурации: %d", {id}));
                continue;
            }
            // Empty for a section without a version column. The log line then shows 0 as the old
            // version instead of asking the database for a column with no name.
            const std::string field(core::ConfigSectionVersionKey(id));
            if (id == core::kProductPriceSectionId)
                Log("Установка цен на нефтепродукты");
            else if (id == core::kWarePriceSectionId)
                Log("Установка цен на товары");
            else if (rule->name != nullptr)
                Log(rtl::Format("Установка %s, старая версия: %d, новая версия: %d",
                                {rule->name, field.empty() ? 0 : StoredVersion(field), section.version}));
            // A station without any versions has nothing to delete from, so the deletions are
            // treated as resynchronising and skipped below.
            if (id == core::kDeletedItemsSectionId && awaitsFull_) section.resync = true;
            if (id == core::kDeletedItemsSectionId && section.resync) {
                Log("Удаленные параметры конфигурации пропущены ввиду пересинхронизации");
                // The version is stored although nothing was deleted, so the station does not go
                // on holding an old version for deletions it has passed over.
                SetTblVer("DeletedItemsVer", section.version);
                continue;
            }
            // Clearing comes before installing, as the handlers below merge. A section whose
            // handler replaces its table in any case has no clearing handler, and for it the
            // resync mark changes nothing here.
            if (section.resync && rule->clear != nullptr) (this->*rule->clear)(section);
            // The whole ware list, or a resynchronising one, replaces the
            // wares: once a package, so its later ware sections add to it.
            if (id == core::kWareSectionId && (section.resync || wholeWareListSeen_) && !waresCleared_) {
                // Logged only for a resync; for a whole list the clearing is the normal course.
                if (!wholeWareListSeen_) Log("Очистка таблицы товаров ввиду пересинхронизации");
                ClearWares();
            }
            // Blocks that take no bytes at the package's version are all
            // alike: installing each of a damaged count of them would
            // repeat the same rows for minutes.
            if (const std::size_t repeats = section.DropRepeats())
                Log(rtl::Format("Пропущено одинаковых пустых блоков секции %d: %d",
                                {id, static_cast<std::int64_t>(repeats)}));
            (this->*rule->install)(section);
            // Added also when the handler stored no more than the version, as the account handlers
            // do with local accounts.
            mask_ |= rule->mask;
        }
        LogCurrentVersions("Версии после обновления:");
        Log("Установка конфигурации завершена");
        // The shop store is told of the end only after this, so it does not finish its side for a
        // station that then failed to commit.
        transaction.Commit();
        committed = true;
        if (shop) shop->AfterInstallConfig();
    } catch (const std::exception& e) {
        Log(std::string("Ошибка: ") + e.what());
        // Repeats the condition behind the local shop pointer, which is out of scope here. The
        // abort can arrive without BeforeInstallConfig having run, for instance when the reader
        // rejected the package.
        if (!committed && o_.shopStore && !o_.shopInStationDb) o_.shopStore->AbortInstallConfig();
        throw;
    }
    return mask_;
}

// ---- Station dictionaries ----

void TInstaller::InstallOperators(const TConfigSection& s)
{
    // Key ids the station already has, by operator. The table is about to be emptied, and a
    // package may bring an operator without a key, so they have to be read first.
    std::map<std::int32_t, std::string> keys;
    for (const auto& row : c_.Query("SELECT \"OperatorID\", \"IButtonID\" FROM \"Operators\"").Rows)
        if (!row[1].IsNull() && !rtl::VarToStr(row[1]).empty()) keys[IntOf(row[0])] = rtl::VarToStr(row[1]);
    Exec("DELETE FROM \"Operators\"");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TOperatorConfigBlock>(i);
        std::string key = b.iButtonId;
        // A key in the package wins, and an empty one falls back to the station's. If operator 7
        // had a key here and arrives without one, the key stays; if operator 7 is not in the
        // package, the operator and the key both go.
        if (key.empty() && keys.count(b.id)) key = keys[b.id];
        Exec("INSERT INTO \"Operators\" (\"OperatorID\", \"OperatorName\", \"JobID\", \"BirthDate\", \"IButtonID\", "
             "\"TableNumber\", \"INN\") VALUES (?, ?, ?, ?, ?, ?, ?)",
             {b.id, b.name, b.jobId, b.birthDate.Value() > 1.0 ? Variant(db::StoredDateTime(b.birthDate)) : Null(),
              TextOrNull(key), TextOrNull(b.tableNumber), TextOrNull(b.inn)});
        ProgressOf(s, i);
    }
    SetTblVer("OperatorsVer", s.version);
}

// Replaces the whole list. The job ids are what the operators' JobID column refers to.
void TInstaller::InstallJobTypes(const TConfigSection& s)
{
    Exec("DELETE FROM \"JobTypes\"");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TJobConfigBlock>(i);
        Exec("INSERT INTO \"JobTypes\" (\"JobID\", \"JobTitle\") VALUES (?, ?)", {b.id, b.name});
        ProgressOf(s, i);
    }
    // The job titles travel with the operators' version, which the
    // operators section stores.
}

// Replaces the whole table, so a provider missing from the section disappears from the station.
void TInstaller::InstallProviders(const TConfigSection& s)
{
    Exec("DELETE FROM \"providers\"");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TProviderConfigBlock>(i);
        Exec("INSERT INTO \"providers\" (\"ProviderCode\", \"ProviderName\", \"IsFuelProvider\", \"IsWareProvider\", "
             "\"IsImporter\", \"ContractorID\") VALUES (?, ?, ?, ?, ?, ?)",
             {b.id, b.name, b.isFuelProvider, b.isWareProvider, b.isImporter, b.contractorId});
        ProgressOf(s, i);
    }
    SetTblVer("ProvidersVer", s.version);
}

void TInstaller::InstallFuelBases(const TConfigSection& s)
{
    Exec("DELETE FROM \"FuelBases\"");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TFuelBasesConfigBlock>(i);
        Exec("INSERT INTO \"FuelBases\" (\"ID\", \"Name\") VALUES (?, ?)", {b.id, b.name});
        ProgressOf(s, i);
    }
    // Fuel bases share this column with the providers. When a package carries both sections, the
    // later one leaves its version here.
    SetTblVer("ProvidersVer", s.version);
}

// Keeps only contractor ids; names and details of a manufacturer are found in the Contractors
// table under the same id.
void TInstaller::InstallManufacturers(const TConfigSection& s)
{
    Exec("DELETE FROM \"Manufacturers\"");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        Exec("INSERT INTO \"Manufacturers\" (\"ContractorId\") VALUES (?)",
             {s.BlockAs<core::TManufacturersConfigBlock>(i).id});
        ProgressOf(s, i);
    }
    SetTblVer("ManufacturersVer", s.version);
}

// Merges by id and deletes nothing, so a contractor absent from the section stays. Contractors
// leave the station through PreClear or through the deletions section.
void TInstaller::InstallContractors(const TConfigSection& s)
{
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TContractorsConfigBlock>(i);
        Upsert("Contractors", "ID", b.id,
               {{"Name", b.name},
                {"FullName", b.fullName},
                {"IsOurFirm", b.isOurFirm},
                {"BankAccount", b.bankAccount},
                {"Bank", b.bank},
                {"CorrAccount", b.corrAccount},
                {"CorrBank", b.corrBank},
                {"INN", b.inn},
                {"KPP", b.kpp},
                {"OKPO", b.okpo},
                {"OKONH", b.okonh},
                {"Address", b.address},
                {"Phones", b.phones},
                {"Note", b.note},
                {"LegalAddress", b.legalAddress},
                {"Director", b.director},
                {"DirectorJob", b.directorJob},
                {"ChiefAccountant", b.chiefAccountant}});
        ProgressOf(s, i);
    }
    SetTblVer("ContractorsVer", s.version);
}

// Merges by product code. Columns that are always listed are overwritten, with NULL where the
// value is out of its range, and the optional ones below are listed only when the package really
// gives a value.
void TInstaller::InstallProducts(const TConfigSection& s)
{
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TProductConfigBlock>(i);
        // For a format of 70 or below, FullName and AvgDensity are set to NULL rather than left. A
        // VAT of 0 is a real rate and is stored, while a negative one means none; an agent owner
        // of -1000 likewise means none.
        std::vector<std::pair<const char*, Variant>> f = {
            {"ProductName", b.name},
            {"FuelType", b.fuelType},
            {"MinDensity", PositiveOrNull(b.minDensity)},
            {"MaxDensity", PositiveOrNull(b.maxDensity)},
            {"MaxInputDensityDelta", PositiveOrNull(b.maxInputDensityDelta)},
            {"EquivCodes", b.equivCodes},
            {"FullName", v_ > 70 ? TextOrNull(b.fullName) : Null()},
            {"AvgDensity", v_ > 70 ? PositiveOrNull(b.avgDensity) : Null()},
            {"VAT", b.vat >= 0 ? Variant(b.vat) : Null()},
            {"TaxSystem", b.taxSystem != 0 ? Variant(static_cast<int>(b.taxSystem)) : Null()},
            {"AgentAttribute", b.agentAttribute},
            {"AgentOwnerContractorID", b.agentOwnerContractorId == -1000 ? Null() : Variant(b.agentOwnerContractorId)},
        };
        // "-" clears a text; an empty one leaves what the station has.
        if (b.hasNameForCheck && !b.nameForCheck.empty())
            f.push_back({"NameForCheck", b.nameForCheck == "-" ? Null() : Variant(b.nameForCheck)});
        if (!b.fuelClasses.empty()) f.push_back({"FuelClasses", b.fuelClasses == "-" ? Null() : Variant(b.fuelClasses)});
        // Zero does not clear the column: it is left out, and the station keeps the type it has.
        if (b.ecrItemType > 0) f.push_back({"EcrItemType", static_cast<int>(b.ecrItemType)});
        Upsert("products", "ProductCode", b.id, f);
        ProgressOf(s, i);
    }
    SetTblVer("ProdTableVer", s.version);
}

// With a shift open the new price is parked in NewPrice and the price being sold at stays
// unchanged; otherwise it goes straight into Price. The choice is made once, so one section cannot
// be split between the two columns. No version is stored here.
void TInstaller::InstallProductPrices(const TConfigSection& s)
{
    const std::string column = RelayInProgress() ? "NewPrice" : "Price";
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TPriceConfigBlock>(i);
        // An update only. A product with no row in prodstat matches nothing and its price is
        // dropped without an error.
        Exec("UPDATE \"prodstat\" SET " + db::QuoteIdent(column) + " = ? WHERE \"ProductCode\" = ?", {b.price, b.code});
        ProgressOf(s, i);
    }
}

// Replaces the tables tank by tank: a tank missing from the section keeps its calibration, and a
// tank that arrives with no points ends up with none. Version 0 leaves the tables alone and only
// records the version.
void TInstaller::InstallCalTables(const TConfigSection& s)
{
    if (s.version != 0)
        for (std::size_t i = 0; i < s.Count(); ++i) {
            const auto& b = s.BlockAs<core::TCalTableConfigBlock>(i);
            Exec("DELETE FROM \"ctbl\" WHERE \"TankNo\" = ?", {b.tankNo});
            // Levels and volumes are two parallel lists. The checked at() throws when the volumes
            // are shorter, which fails the installation instead of storing a made-up volume.
            for (std::size_t p = 0; p < b.Count(); ++p)
                Exec("INSERT INTO \"ctbl\" (\"TankNo\", \"Level\", \"Volume\") VALUES (?, ?, ?)",
                     {b.tankNo, b.levels[p], b.volumes.at(p)});
        }
    SetTblVer("CalTablesVer", s.version);
}

// Builds one UPDATE for each tank, with optional columns chosen by the block's flags. A parameter
// whose flag is not set is not mentioned and keeps the station's value. A tank that is not in the
// table is not created.
void TInstaller::InstallTankParams(const TConfigSection& s)
{
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TTankParamConfigBlock>(i);
        // Each optional part ends with a comma, which is correct because the two corrections
        // always follow. With only flag 2 set the list is PipelineVolume, LmCorrection,
        // DensityCorrection, and four parameters are bound, the tank number last.
        std::string sql = "UPDATE \"tanks\" SET ";
        std::vector<Variant> params;
        if (b.GetFlag(1)) {
            sql += "\"RelativeMeasurementError\" = ?, ";
            params.push_back(b.relativeMeasurementError);
        }
        if (b.GetFlag(2)) {
            sql += "\"PipelineVolume\" = ?, ";
            params.push_back(b.pipelineVolume);
        }
        if (b.GetFlag(3)) {
            sql += "\"DisableManualInput\" = ?, ";
            params.push_back(b.disableManualInput);
        }
        sql += "\"LmCorrection\" = ?, \"DensityCorrection\" = ? WHERE \"TankNo\" = ?";
        // The order of these three matches the placeholders in the line above. Anything added to
        // the SQL has to be pushed in the same place.
        params.insert(params.end(), {b.lmCorrection, b.densityCorrection, b.tankNo});
        Exec(sql, params);
        ProgressOf(s, i);
    }
    SetTblVer("TankParamsVer", s.version);
}

// One text for the whole station, taken from the first block; an empty text clears the schedule.
// The version goes into the tank parameters' column, which the two sections share.
void TInstaller::InstallTankMeasureTimes(const TConfigSection& s)
{
    if (s.Count() > 0) {
        Exec("UPDATE \"afscfg\" SET \"TankMeasureTimes\" = ?",
             {TextOrNull(s.BlockAs<core::TTankMeasureTimesConfigBlock>(0).times)});
        ProgressOf(s, 0);
    }
    SetTblVer("TankParamsVer", s.version);
}

// Corrects tank remainders, either to a given value or by a difference. The columns depend on the
// shift: with one in progress the opening figures are changed, otherwise the closing ones.
void TInstaller::InstallTankBookRemainderOffsets(const TConfigSection& s)
{
    // Looks at InProgress alone. A shift that is closing and the forcing option, which
    // RelayInProgress takes into account, play no part in this choice.
    const db::TDeskRows relay = c_.Query("SELECT \"InProgress\" FROM \"Relay\" WHERE \"WSID\" = 0");
    const bool inProgress = !relay.Rows.empty() && IntOf(relay.Rows[0][0]) != 0;
    // Joined with the name passed to assign, this gives a column such as InitialBookRemainder or
    // FinalBookWeight.
    const std::string prefix = inProgress ? "Initial" : "Final";
    if (s.Count() > 0) {
        ProgressOf(s, 0);
        for (const auto& o : s.BlockAs<core::TTankBookRemainderOffsetsConfigBlock>(0).offsets) {
            std::string sets;
            std::vector<Variant> params;
            // Adds one column to the SET list together with its parameter, so the two stay in
            // step. The finite check has to come first: a NaN compares false with the 0.0001 limit
            // and would otherwise pass for "no change".
            auto assign = [&](const char* name, bool absolute, double value) {
                // A correction that is no number is damage, not a change.
                if (!std::isfinite(value))
                    throw rtl::Exception("Corrupted config");
                const std::string column = db::QuoteIdent(prefix + name);
                // An absolute value is written even when it is 0, as that is a legitimate
                // remainder. A difference is added to the stored value, with NULL taken as 0: 500
                // stored and -20 sent give 480.
                if (absolute)
                    sets += (sets.empty() ? "" : ", ") + column + " = ?";
                else if (std::abs(value) >= 0.0001)  // a change below the fourth decimal is none
                    sets += (sets.empty() ? "" : ", ") + column + " = COALESCE(" + column + ", 0) + ?";
                else
                    return;
                params.push_back(value);
            };
            // The lowest flag bit makes both book figures absolute together, and the next bit does
            // so for the physical remainder. With flags of 1 the book figures are set while the
            // remainder is shifted.
            assign("BookRemainder", o.flags & 1, o.bookRemainderOffset);
            assign("BookWeight", o.flags & 1, o.bookWeightOffset);
            assign("Remainder", o.flags & 2, o.remainderOffset);
            // Differences too small to count leave the list empty, and an UPDATE with nothing to
            // set would not be valid SQL.
            if (sets.empty()) continue;
            params.push_back(o.tankNo);
            Exec("UPDATE \"tankstat\" SET " + sets + " WHERE \"TankNo\" = ?", params);
        }
    }
    SetTblVer("TankBookRmdrOffsetsVer", s.version);
}

// Rows with a code of 0 or below survive, here as in PreClear.
void TInstaller::ClearFuelDriversForResync(const TConfigSection&)
{
    Log("Очистка справочника водителей ввиду пересинхронизации");
    Exec("DELETE FROM \"FuelDrivers\" WHERE \"Code\" > 0");
}

// Merges by code. Unlike InstallProducts, an older format leaves the document columns as they are
// instead of setting them to NULL.
void TInstaller::InstallFuelDrivers(const TConfigSection& s)
{
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TFuelDriverConfigBlock>(i);
        std::vector<std::pair<const char*, Variant>> f = {{"Name", b.name}};
        if (v_ > 70) {
            f.push_back({"DocSeries", TextOrNull(b.docSeries)});
            f.push_back({"DocNumber", TextOrNull(b.docNumber)});
            f.push_back({"DocIssuer", TextOrNull(b.docIssuer)});
            f.push_back({"DocIssueDate", DateOrNull(b.docIssueDate)});
        }
        Upsert("FuelDrivers", "Code", b.id, f);
        ProgressOf(s, i);
    }
    SetTblVer("FDrvVer", s.version);
}

// Uses the same condition as PreClear, so trucks with a code of 0 or below are kept.
void TInstaller::ClearTankTrucksForResync(const TConfigSection&)
{
    Log("Очистка справочника бензовозов ввиду пересинхронизации");
    Exec("DELETE FROM \"TankTrucks\" WHERE \"Code\" > 0");
}

// Merges by code. The row is marked as not modified locally, because after this its listed columns
// hold the package's data again.
void TInstaller::InstallTankTrucks(const TConfigSection& s)
{
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TTankTruckConfigBlock>(i);
        std::vector<std::pair<const char*, Variant>> f = {
            {"ModifiedLocally", false},
            {"CarNumber", b.name},
            {"CalibratedVol", b.calibratedVol != 0 ? Variant(b.calibratedVol) : Null()},
            {"IsTrailer", b.isTrailer},
            {"SectionCount", PositiveOrNull(b.sectionCount)},
            {"OrificeType", b.orificeType},
            {"OrificeWidth", PositiveOrNull(b.orificeWidth)},
            {"OrificeHeight", PositiveOrNull(b.orificeHeight)},
        };
        // A practically zero error means "not given": the column is left out and the station's
        // figure remains.
        if (b.relativeMeasurementError > 0.000001) f.push_back({"RelativeMeasurementError", b.relativeMeasurementError});
        static const char* const kVolumes[] = {"Section1Vol", "Section2Vol", "Section3Vol",
                                               "Section4Vol", "Section5Vol", "Section6Vol"};
        static const char* const kDiameters[] = {"OrificeDiameter",         "Section2OrificeDiameter",
                                                 "Section3OrificeDiameter", "Section4OrificeDiameter",
                                                 "Section5OrificeDiameter", "Section6OrificeDiameter"};
        if (v_ > 70) {
            f.push_back({"Model", TextOrNull(b.model)});
            f.push_back({"CbrCertNumber", TextOrNull(b.cbrCertNumber)});
            f.push_back({"LicenseNumber", TextOrNull(b.licenseNumber)});
            f.push_back({"CbrCertExpireDate", DateOrNull(b.cbrCertExpireDate)});
            f.push_back({"LicenseExpireDate", DateOrNull(b.licenseExpireDate)});
            // All six pairs of columns are written whatever the number of sections. A truck that
            // now has two gets NULL in the columns of sections 3 to 6, so values of a former
            // layout do not linger. Sections past the sixth have no column and are not stored.
            for (std::size_t n = 0; n < 6; ++n) {
                const bool has = n < b.sections.size();
                f.push_back({kVolumes[n], has ? Variant(b.sections[n].volume) : Null()});
                f.push_back({kDiameters[n], has && b.sections[n].orificeDiameter >= 1
                                                ? Variant(b.sections[n].orificeDiameter)
                                                : Null()});
            }
        } else {
            // The older format has a single diameter, which goes into the first section's column.
            // Volumes and diameters of the other sections are not touched.
            f.push_back({"OrificeDiameter", PositiveOrNull(b.orificeDiameter)});
        }
        Upsert("TankTrucks", "Code", b.id, f);
        ProgressOf(s, i);
    }
    SetTblVer("TankTrucksVer", s.version);
}

// Replaces the whole table. Belongs to kShopRules, so it runs only while the shop's tables are in
// the station database.
void TInstaller::InstallTradeObjects(const TConfigSection& s)
{
    Exec("DELETE FROM \"TradeObjs\"");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TTradeObjectConfigBlock>(i);
        Exec("INSERT INTO \"TradeObjs\" (\"Code\", \"Name\", \"ObjType\") VALUES (?, ?, ?)",
             {b.id, b.name, static_cast<int>(b.objType)});
    }
    SetTblVer("TrobjsVer", s.version);
    // Progress is reported once, for the section's start, as the loop above does not report its
    // blocks.
    Progress(s.startPosition);
}

// Replaces the groups, parents included. The version column is shared with the section that places
// objects into groups.
void TInstaller::InstallTradeObjGroups(const TConfigSection& s)
{
    Exec("DELETE FROM \"TradeObjGroups\"");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TTradeObjGroupConfigBlock>(i);
        Exec("INSERT INTO \"TradeObjGroups\" (\"GroupID\", \"GroupName\", \"ParentGroupID\") VALUES (?, ?, ?)",
             {b.groupId, b.groupName, b.parentGroupId});
        ProgressOf(s, i);
    }
    SetTblVer("RudGroupsVersion", s.version);
}

// All pairs come in the first block as two parallel lists, and at() fails the installation if the
// group ids are fewer than the object ids. A section without blocks leaves the table empty.
void TInstaller::InstallTradeObjGrouping(const TConfigSection& s)
{
    Exec("DELETE FROM \"TradeObjGrouping\"");
    if (s.Count() > 0) {
        const auto& b = s.BlockAs<core::TTradeObjGroupingConfigBlock>(0);
        for (std::size_t p = 0; p < b.Count(); ++p)
            Exec("INSERT INTO \"TradeObjGrouping\" (\"TradeObjID\", \"GroupID\") VALUES (?, ?)",
                 {b.tradeObjIds[p], b.groupIds.at(p)});
    }
    SetTblVer("RudGroupsVersion", s.version);
}

// Splits one long check text over five columns. Without a block the texts stay as they are, and no
// version is stored in either case.
void TInstaller::InstallCommonOptions(const TConfigSection& s)
{
    if (s.Count() == 0) return;
    // Five columns by character positions: 1-200, 201-455, 456-710,
    // 711-965, 966-1000.
    const std::string& text = s.BlockAs<core::TCommonOptionsConfigBlock>(0).checkAdvertisingText;
    // Start offsets, with the end of the last piece as the sixth entry, so that piece i is
    // starts[i + 1] - starts[i] long. Text beyond 1000 characters is not stored.
    const std::size_t starts[] = {0, 200, 455, 710, 965, 1000};
    std::vector<Variant> pieces;
    const std::size_t length = rtl::text::Length(text);
    // All five columns are written, so a shorter text clears the tail of a longer one. With 300
    // characters the first column gets 200, the second gets the other 100 and the remaining three
    // become NULL.
    for (int i = 0; i < 5; ++i)
        pieces.push_back(starts[i] < length
                             ? TextOrNull(rtl::text::Mid(text, starts[i], starts[i + 1] - starts[i]))
                             : Null());
    Exec("UPDATE \"afscfg\" SET \"CheckAdvertisingText\" = ?, \"CheckAdvertisingText1\" = ?, "
         "\"CheckAdvertisingText2\" = ?, \"CheckAdvertisingText3\" = ?, \"CheckAdvertisingText4\" = ?",
         pieces);
}

void TInstaller::InstallFuelInventorySchedule(const TConfigSection& s)
{
    // Taken once, so that every entry is judged against the same moment. The table is replaced as
    // a whole, and entries that have passed are simply not inserted: one 36 hours old is dropped,
    // one 20 hours old is kept.
    const rtl::TDateTime now = rtl::Now();
    Exec("DELETE FROM \"FuelInventorySchedule\"");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TFuelInventoryScheduleConfigBlock>(i);
        // A single moment more than a day gone will never come due again:
        // it is not kept. Periodic keys always are.
        if (!data::IsPeriodicTimeKey(b.timeKey) && now.Value() - 1 > data::TimeKeyToDateTime(b.timeKey, now).Value()) {
            // A skipped entry still moves the progress forward.
            ProgressOf(s, i);
            continue;
        }
        // One entry a time key: a repeated key replaces the earlier one.
        Exec("DELETE FROM \"FuelInventorySchedule\" WHERE \"TimeKey\" = ?", {b.timeKey});
        Exec("INSERT INTO \"FuelInventorySchedule\" (\"TimeKey\", \"IsEnabled\", \"InventoryType\") VALUES (?, ?, ?)",
             {b.timeKey, b.isEnabled, b.inventoryType});
        ProgressOf(s, i);
    }
    SetTblVer("FuelInvSchedVer", s.version);
}

// Deletes single records by a kind and a code. Run calls it only for a section that does not
// resynchronise. Every deletion is by key, so a code the station does not have is harmless, and
// the version is stored even if the list is empty.
void TInstaller::DeleteItems(const TConfigSection& s)
{
    if (s.Count() > 0) {
        const auto& b = s.BlockAs<core::TDeletedItemsConfigBlock>(0);
        auto del = [&](const char* table, const char* key, std::int32_t code) {
            Log(rtl::Format("Удаление из %s, код: %d", {table, code}));
            Exec(std::string("DELETE FROM ") + db::QuoteIdent(table) + " WHERE " + db::QuoteIdent(key) + " = ?", {code});
        };
        // An account is removed together with its limits and its pending card and bonus additions,
        // which refer to it by number.
        auto delAccount = [&](std::int32_t n) {
            for (const char* t : {"Accounts", "ActLimits", "DelayedCardAdds", "DelayedBonusAdds"})
                del(t, "AccountNumber", n);
        };
        // Collected during the loop and deleted after it. These deletions are not logged one by
        // one, unlike those made through del.
        std::vector<std::int32_t> globalIds;
        for (std::size_t i = 0; i < b.items.size(); ++i) {
            const auto [kind, code] = b.Get(i);
            switch (kind) {
            case 0:
                // The comma keeps both actions under the if, so with local accounts neither the
                // deletion nor the mask bit happens.
                if (!o_.localAccounts) delAccount(code), mask_ |= kCfgAccounts;
                break;
            case 1:
                if (!o_.localAccounts) {
                    // The client's accounts are found through their client code, so they have to
                    // be dealt with while the Accounts rows still exist. After them go the
                    // client's discounts and finally the client.
                    for (const auto& row :
                         c_.Query("SELECT \"AccountNumber\" FROM \"Accounts\" WHERE \"ClientCode\" = ?", {code}).Rows)
                        delAccount(IntOf(row[0]));
                    del("Discounts", "ClientCode", code);
                    del("Clients", "ClientCode", code);
                    mask_ |= kCfgAccounts;
                }
                break;
            case 2: del("Operators", "OperatorID", code), mask_ |= kCfgOperators; break;
            case 3: del("providers", "ProviderCode", code), mask_ |= kCfgProviders; break;
            case 4:
                // A coupon's series refer to it by CouponCode and are removed with it.
                del("Coupons", "ID", code);
                del("CouponSeries", "CouponCode", code);
                mask_ |= kCfgCoupons;
                break;
            case 8: del("FuelDrivers", "Code", code), mask_ |= kCfgFuelDrivers; break;
            case 9: del("TankTrucks", "Code", code), mask_ |= kCfgTankTrucks; break;
            case 10: del("GivenCoupons", "RecID", code), mask_ |= kCfgGivenCoupons; break;
            case 13: del("ActLimits", "RecID", code), mask_ |= kCfgActLimits; break;
            case 14: del("DelayedCardAdds", "RecID", code), mask_ |= kCfgDelayedCardAdds; break;
            // The table name is spelled the same way in InstallCardCategories; the two have to
            // agree with the database, so it cannot be corrected in one place.
            case 15: del("BonusCardCaterory", "ID", code), mask_ |= kCfgCardCategories; break;
            case 16: globalIds.push_back(code); break;
            case 17: del("Contractors", "ID", code), mask_ |= kCfgContractors; break;
            case 18: del("Manufacturers", "ContractorId", code), mask_ |= kCfgManufacturers; break;
            default: break;  // the shop's kinds, and kinds the station does not keep
            }
        }
        if (!globalIds.empty()) {
            mask_ |= kCfgDelayedBonusAdds;
            for (std::int32_t id : globalIds) Exec("DELETE FROM \"DelayedBonusAdds\" WHERE \"GlobalID\" = ?", {id});
        }
    }
    SetTblVer("DeletedItemsVer", s.version);
}

// ---- Cards ----

void TInstaller::InstallStopList(const TConfigSection& s)
{
    // With local accounts the station's own stop list is left alone, yet the version is still
    // stored. Otherwise the list is replaced, and a section without blocks leaves it empty.
    if (!o_.localAccounts) {
        Exec("DELETE FROM \"stoplist\"");
        if (s.Count() > 0) {
            const auto& b = s.BlockAs<core::TCardBlackListConfigBlock>(0);
            for (std::size_t i = 0; i < b.Count(); ++i)
                Exec("INSERT INTO \"stoplist\" (\"CardNumber\", \"ShouldBeArrested\") VALUES (?, ?)",
                     {b.cardNumbers[i], b.ShouldBeArrested(i)});
            ProgressOf(s, 0);
        }
    }
    SetTblVer("CardBlackListVer", s.version);
}

// Keeps ranges of numbers rather than single cards. It replaces its own table but shares the
// version column with the other stop list.
void TInstaller::InstallDscCardStopList(const TConfigSection& s)
{
    Exec("DELETE FROM \"DscCardStopList\"");
    if (s.Count() > 0)
        for (const auto& r : s.BlockAs<core::TDscCardStopListConfigBlock>(0).ranges)
            Exec("INSERT INTO \"DscCardStopList\" (\"RecID\", \"CardType\", \"FirstNumber\", \"LastNumber\") "
                 "VALUES (?, ?, ?, ?)",
                 {r.recId, r.cardType, r.firstNumber, r.lastNumber});
    SetTblVer("CardBlackListVer", s.version);
}

void TInstaller::ClearDelayedCardAddsForResync(const TConfigSection&)
{
    Log("Очистка справочника отложенных пополнений карт ввиду пересинхронизации");
    Exec("DELETE FROM \"DelayedCardAdds\"");
}

// Merges pending additions by record id, so one that is sent again replaces its row instead of
// being added twice.
void TInstaller::InstallDelayedCardAdds(const TConfigSection& s)
{
    const double today = std::trunc(rtl::Now().Value());
    if (s.Count() > 0) {
        for (const auto& a : s.BlockAs<core::TDelayedCardAddConfigBlock>(0).adds) {
            // The end day itself still counts. On day 45000 an addition ending on 45000 is kept
            // and one ending on 44999 is skipped; an end date below 1 means it does not expire.
            if (a.endDate.Value() >= 1.0 && today > a.endDate.Value()) continue;  // expired
            Upsert("DelayedCardAdds", "RecID", a.recId,
                   {{"AccountNumber", a.accountNumber},
                    {"EndDate", DateTimeOrNull(a.endDate)},
                    {"AddDataEx", core::EncodeDelayedCardAdd(a.wordA, a.wordB, a.amount)}});
        }
        ProgressOf(s, 0);
    }
    SetTblVer("DelayedCardAddVer", s.version);
}

void TInstaller::ClearGivenCouponsForResync(const TConfigSection&)
{
    Log("Очистка справочника выданных номерных талонов ввиду пересинхронизации");
    Exec("DELETE FROM \"GivenCoupons\"");
}

// Merges ranges of issued coupons by record id; a range that is no longer sent stays until a
// resync or a deletion removes it.
void TInstaller::InstallGivenCoupons(const TConfigSection& s)
{
    // Drops the time of day but stores the result in the date-time form, whereas DateOrNull uses
    // the date form. The two stored forms are not to be mixed within one column.
    auto day = [](rtl::TDateTime d) {
        const double whole = std::trunc(d.Value());
        return whole != 0 ? Variant(db::StoredDateTime(rtl::TDateTime(whole))) : Null();
    };
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TGivenCouponsConfigBlock>(i);
        Upsert("GivenCoupons", "RecID", b.recId,
               {{"ClientCode", b.clientCode},
                {"SeriesID", static_cast<int>(b.seriesId)},
                {"FirstNumber", b.firstNumber},
                {"LastNumber", b.lastNumber},
                {"StartDate", day(b.startDate)},
                {"EndDate", day(b.endDate)}});
        ProgressOf(s, i);
    }
    SetTblVer("GivenCouponsVer", s.version);
}

// Merges limits by record id and then removes those that ended before today, including limits that
// were not in the package. A limit with no end time has NULL there and is left out of that
// deletion.
void TInstaller::InstallActLimits(const TConfigSection& s)
{
    const double today = std::trunc(rtl::Now().Value());
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TActLimitConfigBlock>(i);
        const bool known = Exists("SELECT 1 FROM \"ActLimits\" WHERE \"RecID\" = ?", {b.recId});
        // A limit already on the station is updated even when expired, so that a shortened end
        // time reaches its row and the final deletion can remove it. On day 45000 an unknown limit
        // that ended at 44998.9 is skipped here; one that ended at 44999.5 is inserted and then
        // deleted below.
        if (!known && b.endTime.Value() > 0 && today - 1 > b.endTime.Value()) continue;  // expired before yesterday
        Upsert("ActLimits", "RecID", b.recId,
               {{"AccountNumber", b.accountNumber},
                {"ProductCode", b.productCode},
                {"LimitType", static_cast<int>(b.limitType)},
                {"LimitValue", b.limitValue},
                {"StartTime", Variant(db::StoredDateTime(b.startTime))},
                {"EndTime", b.endTime.Value() > 1.0 ? Variant(db::StoredDateTime(b.endTime)) : Null()}});
        ProgressOf(s, i);
    }
    SetTblVer("ActLimitsVer", s.version);
    // Dates are compared as stored values, which sort in time order.
    Exec("DELETE FROM \"ActLimits\" WHERE \"EndTime\" IS NOT NULL AND \"EndTime\" < ?",
         {db::StoredDate(rtl::TDateTime(today))});
}

// The refunds go to a callback, not to the station's tables.
void TInstaller::InstallSSTRepaids(const TConfigSection& s)
{
    // Without the callback the method returns before storing the version. The refunds are thus not
    // recorded as installed while they were in fact passed over.
    if (!o_.sstRepaid) {
        Log("Возвраты по терминалу самообслуживания не установлены: хранилище терминала недоступно");
        return;
    }
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TSSTRepaidConfigBlock>(i);
        o_.sstRepaid(b.receiptId, b.repaidDate.Value());
        ProgressOf(s, i);
    }
    SetTblVer("SSTRepaidVer", s.version);
}

// Merges by id and updates only the name; other columns of the row are not mentioned.
void TInstaller::InstallCardCategories(const TConfigSection& s)
{
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TCardCategoresConfigBlock>(i);
        Upsert("BonusCardCaterory", "ID", b.id, {{"Name", b.name}});
        ProgressOf(s, i);
    }
    SetTblVer("BonusCardCategoryVer", s.version);
}

// ---- Clients, accounts, coupons, discounts ----

void TInstaller::CacheAccountLocalData()
{
    // Remembers the sums the station itself keeps for accounts. Once filled it is not read again:
    // a later call in the same run would find a table that was already cleared and partly
    // refilled. Accounts with all three values NULL have nothing worth keeping.
    if (!accountCache_.empty()) return;
    for (const auto& row : c_.Query("SELECT \"AccountNumber\", \"Debit\", \"Credit\", \"LastAdditionDate\" FROM "
                                    "\"accounts\" WHERE \"Credit\" IS NOT NULL OR \"Debit\" IS NOT NULL OR "
                                    "\"LastAdditionDate\" IS NOT NULL")
                              .Rows)
        accountCache_[IntOf(row[0])] = {row[1], row[2], row[3]};
}

// Discounts are stored per client, so they go along with the clients. The client with code 0
// stays.
void TInstaller::ClearClientsForResync(const TConfigSection&)
{
    Log("Очитска таблицы клиентов ввиду пересинхронизации");
    Exec("DELETE FROM \"clients\" WHERE \"ClientCode\" > 0");
    Exec("DELETE FROM \"discounts\"");
}

// Merges clients by code, and for each one replaces the discounts and, in newer formats, the
// loading points. With local accounts nothing but the version is written.
void TInstaller::InstallClients(const TConfigSection& s)
{
    const double today = std::trunc(rtl::Now().Value());
    if (!o_.localAccounts)
        for (std::size_t i = 0; i < s.Count(); ++i) {
            const auto& b = s.BlockAs<core::TClientConfigBlock>(i);
            // Code 0 is not taken from a package; the clearing statements spare that row too.
            if (b.id == 0) continue;
            std::string stopList;
            // Codes are joined with semicolons and no trailing one: 5 and 12 give "5;12". No codes
            // give an empty string, which does clear a former list.
            for (std::int32_t code : b.productStopList) stopList += (stopList.empty() ? "" : ";") + std::to_string(code);
            Upsert("clients", "ClientCode", b.id,
                   {{"ClientName", b.name},
                    {"InStopList", b.inStopList},
                    {"IsDisabled", b.isDisabled},
                    {"IsOurFirm", b.isOurFirm},
                    {"TradeObjectID", b.tradeObjectId == -1 ? Null() : Variant(b.tradeObjectId)},
                    {"BankAccount", b.bankAccount},
                    {"Bank", b.bank},
                    {"CorrAccount", b.corrAccount},
                    {"CorrBank", b.corrBank},
                    {"INN", b.inn},
                    {"OKPO", b.okpo},
                    {"OKONH", b.okonh},
                    {"Address", b.address},
                    {"Phones", b.phones},
                    {"ProductStopList", stopList},
                    {"UseCreditRPT", b.useCreditRpt},
                    {"ContractorID", PositiveOrNull(b.contractorId)}});
            // Removed first, so a discount that is missing from the package does not outlive the
            // update.
            Exec("DELETE FROM \"discounts\" WHERE \"ClientCode\" = ?", {b.id});
            for (const auto& d : b.discounts) {
                // An end date of 0 means no end. Otherwise whole days are compared, so a discount
                // that ends today is still stored.
                if (d.endDate.Value() != 0 && std::trunc(d.endDate.Value()) < today) continue;  // ended
                Exec("INSERT INTO \"discounts\" (\"ClientCode\", \"ProductCode\", \"DiscountType\", \"Discount\", "
                     "\"StartDate\", \"EndDate\") VALUES (?, ?, ?, ?, ?, ?)",
                     {b.id, static_cast<int>(d.productCode), static_cast<int>(d.discountType), d.discount,
                      Variant(db::StoredDateTime(d.startDate)),
                      d.endDate.Value() != 0 ? Variant(db::StoredDateTime(d.endDate)) : Null()});
            }
            if (v_ > 70) {
                Exec("DELETE FROM \"LoadingPoints\" WHERE \"ClientCode\" = ?", {b.id});
                for (const auto& p : b.loadingPoints) {
                    // The delete by client above does not catch a point that used to belong to
                    // another client. Removing it by its own id lets it move without leaving two
                    // rows with one id.
                    Exec("DELETE FROM \"LoadingPoints\" WHERE \"ID\" = ?", {p.id});
                    Exec("INSERT INTO \"LoadingPoints\" (\"ID\", \"GID\", \"ClientCode\", \"NameAndAddress\", "
                         "\"IsRrStation\") VALUES (?, ?, ?, ?, ?)",
                         {p.id, p.gid, b.id, p.nameAndAddress, p.isRrStation ? 1 : 0});
                }
            }
            ProgressOf(s, i);
        }
    SetTblVer("AccountsVer", s.version);
}

// The cache has to be filled before the delete, as InstallAccounts gets the station's sums back
// from it. Accounts 0 and 1 are not cleared.
void TInstaller::ClearAccountsForResync(const TConfigSection&)
{
    CacheAccountLocalData();
    Log("Очистка таблицы ведомостей ввиду пересинхронизации");
    Exec("DELETE FROM \"accounts\" WHERE \"AccountNumber\" > 1");
}

// Merges accounts by number. Limits and names come from the package, while debit, credit and the
// last addition date are the station's own and are carried over or adjusted, not simply
// overwritten.
void TInstaller::InstallAccounts(const TConfigSection& s)
{
    if (!o_.localAccounts)
        for (std::size_t i = 0; i < s.Count(); ++i) {
            const auto& b = s.BlockAs<core::TAccountConfigBlock>(i);
            if (b.id == 0) continue;
            const db::TDeskRows found =
                c_.Query("SELECT \"Debit\", \"Credit\" FROM \"accounts\" WHERE \"AccountNumber\" = ?", {b.id});
            std::vector<std::pair<const char*, Variant>> f = {
                {"ClientCode", b.clientCode},       {"AccountType", static_cast<int>(b.accountType)},
                {"ProductCode", static_cast<int>(b.productCode)}, {"MonthlyLimit", b.monthlyLimit},
                {"Discount", b.discount},           {"AccountName", b.name},
                {"CarNumber", b.carNumber},         {"ByCard", b.byCard},
                {"IsBlocked", b.isBlocked},         {"IsVehicleAccount", b.isVehicleAccount},
                {"ExternalID", b.externalId},       {"DailyLimit", b.dailyLimit >= 0 ? Variant(b.dailyLimit) : Null()},
                {"OwnerName", b.ownerName},         {"CarName", b.carName},
            };
            // The sums to reckon with: from the live row if there is one, else from the cache of a
            // cleared table. For an account new to the station both stay empty and count as 0.
            Variant debit, credit;
            if (!found.Rows.empty()) {
                debit = found.Rows[0][0];
                credit = found.Rows[0][1];
            } else if (auto it = accountCache_.find(b.id); it != accountCache_.end()) {
                // The station's own sums of an account that came back.
                debit = it->second[0];
                credit = it->second[1];
                // Written only for an account coming back from the cache. A row that still exists
                // has its debit and date in place, and not listing them keeps them.
                f.push_back({"Debit", debit});
                f.push_back({"LastAdditionDate", it->second[2]});
            }
            auto num = [](const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v); };
            // Types 0 and 1 take the limit as their credit. For the others the limit caps what is
            // left: with debit 300, credit 1000 and limit 500, the rest of 700 is too much and
            // credit becomes 800. With limit 900 nothing is cut, and the credit is written only
            // when the account's row has to be created.
            if (b.accountType == 0 || b.accountType == 1)
                f.push_back({"Credit", b.monthlyLimit});
            else if (b.monthlyLimit < num(credit) - num(debit))
                f.push_back({"Credit", num(debit) + b.monthlyLimit});
            else if (found.Rows.empty())
                f.push_back({"Credit", credit});
            Upsert("accounts", "AccountNumber", b.id, f);
        }
    SetTblVer("AccountsVer", s.version);
}

// Removes just the account's row and logs the ones that were really there. Limits and pending
// additions are not touched, in contrast to the deletion of an account in DeleteItems.
void TInstaller::CloseAccounts(const TConfigSection& s)
{
    if (!o_.localAccounts && s.Count() > 0)
        for (std::int32_t n : s.BlockAs<core::TClosedAccountsConfigBlock>(0).accountNumbers)
            if (Exists("SELECT 1 FROM \"accounts\" WHERE \"AccountNumber\" = ?", {n})) {
                Log(rtl::Format("Закрытие счета №%d", {n}));
                Exec("DELETE FROM \"accounts\" WHERE \"AccountNumber\" = ?", {n});
            }
    SetTblVer("AccountsVer", s.version);
}

void TInstaller::InstallCoupons(const TConfigSection& s)
{
    // Flags the station already has, for packages too old to carry them: below format 27 the
    // hidden flag is taken from here, and below 7 the card flag.
    std::set<std::int32_t> hidden, cards;
    // The station's register sections by coupon. Like the two sets, they have to be read before
    // the tables are emptied.
    std::map<std::int32_t, Variant> sections;
    for (const auto& row : c_.Query("SELECT \"ID\", \"IsHidden\", \"IsCard\", \"EcrSection\" FROM \"Coupons\"").Rows) {
        if (IntOf(row[1])) hidden.insert(IntOf(row[0]));
        if (IntOf(row[2])) cards.insert(IntOf(row[0]));
        if (!row[3].IsNull() && !row[3].IsEmpty()) sections[IntOf(row[0])] = row[3];
    }
    // Series and discounts belong to a coupon, so all three tables are rebuilt together from the
    // section.
    Exec("DELETE FROM \"CouponSeries\"");
    Exec("DELETE FROM \"Coupons\"");
    Exec("DELETE FROM \"CouponDiscounts\"");
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TCouponConfigBlock>(i);
        // In the package -1 means no section and 0 means "leave the station's". With 3 stored
        // here, -1 gives NULL, 0 gives 3 and 5 gives 5; a 0 for a coupon without a stored section
        // gives 0.
        Variant section = b.ecrSection;
        if (b.ecrSection == -1) section = Null();
        else if (b.ecrSection == 0) section = sections.count(b.id) ? sections[b.id] : Variant(0);
        // InputByMask is not sent but derived: it is true exactly when the coupon has an input
        // mask. The advertising text is NULL for format 7 and below.
        Exec("INSERT INTO \"Coupons\" (\"ID\", \"Name\", \"InLiters\", \"Nominals\", \"InputMask\", \"InputByMask\", "
             "\"ImManualInput\", \"NumberingBySeries\", \"IsHidden\", \"DontPrintChecks\", \"IsCard\", \"AdvText\", "
             "\"EcrSection\", \"DontSearchInGivenCoupons\", \"UseCreditRPT\") "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {b.id, b.name, b.inLiters, b.nominals, b.inputMask, !b.inputMask.empty(), b.manualInput,
              b.numberingBySeries, v_ < 27 ? hidden.count(b.id) > 0 : b.isHidden, b.dontPrintChecks,
              v_ < 7 ? cards.count(b.id) > 0 : b.isCard, v_ > 7 ? Variant(b.advText) : Null(), section,
              b.dontSearchInGivenCoupons, b.useCreditRpt});
        for (const auto& sr : b.series)
            Exec("INSERT INTO \"CouponSeries\" (\"SeriesID\", \"CouponCode\", \"ProductCode\", \"Series\", \"Nominal\") "
                 "VALUES (?, ?, ?, ?, ?)",
                 {sr.seriesId, b.id, sr.productCode, sr.series, sr.nominal});
        for (const auto& d : b.discounts)
            Exec("INSERT INTO \"CouponDiscounts\" (\"CouponCode\", \"ProductCode\", \"DiscountType\", \"DiscountValue\") "
                 "VALUES (?, ?, ?, ?)",
                 {b.id, d.productCode, d.discountType, d.discountValue});
        ProgressOf(s, i);
    }
    SetTblVer("CouponsVer", s.version);
}

// Replaces the group discounts and the quantity discounts, both of which come in the first block.
// A section without blocks removes them all.
void TInstaller::InstallProdDiscounts(const TConfigSection& s)
{
    Exec("DELETE FROM \"pdiscounts\"");
    Exec("DELETE FROM \"QtyDsc\"");
    // Turns seconds since midnight into a fraction of a day: 43200 gives 0.5, which is noon. The
    // divisor has to be a floating one, as integer division would make every time of day 0.
    auto timeOf = [](std::int32_t seconds) { return Variant(db::StoredTime(rtl::TDateTime(seconds / 86400.0))); };
    // Here the package holds a plain day number, where 0 means no limit and becomes NULL.
    auto dayOf = [](std::int32_t day) { return day != 0 ? Variant(db::StoredDate(rtl::TDateTime(day))) : Null(); };
    if (s.Count() > 0) {
        const auto& b = s.BlockAs<core::TProdDiscountConfigBlock>(0);
        for (const auto& d : b.groupDiscounts)
            Exec("INSERT INTO \"pdiscounts\" (\"ProductCode\", \"DiscountGroup\", \"DiscountType\", \"DiscountValue\") "
                 "VALUES (?, ?, ?, ?)",
                 {d.productCode, d.discountGroup, static_cast<int>(d.discountType), d.discountValue});
        for (const auto& d : b.qtyDiscounts)
            Exec("INSERT INTO \"QtyDsc\" (\"ProductCode\", \"StartQty\", \"DiscountType\", \"DiscountValue\", "
                 "\"StartTime\", \"EndTime\", \"StartDate\", \"EndDate\", \"WeekDaysMask\", \"AllowCombining\", "
                 "\"ThresholdType\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {d.productCode, d.startQty, static_cast<int>(d.discountType), d.discountValue, timeOf(d.startTime),
                  timeOf(d.endTime), dayOf(d.startDate), dayOf(d.endDate), d.weekDaysMask, d.allowCombining,
                  static_cast<int>(d.thresholdType)});
    }
    SetTblVer("ProdDscVer", s.version);
    Progress(s.startPosition);
}

// Spares the rows without a positive global id, in the same way as PreClear.
void TInstaller::ClearDelayedBonusAddsForResync(const TConfigSection&)
{
    Log("Очистка справочника отложенных изменений бонусов ввиду пересинхронизации");
    Exec("DELETE FROM \"DelayedBonusAdds\" WHERE \"GlobalID\" > 0");
}

// Appends the additions and does not look for an existing row. The record ids are given out on the
// station; the global id is what identifies an addition in the deletions section.
void TInstaller::InstallDelayedBonusAdds(const TConfigSection& s)
{
    // Numbering goes on from the highest id still in the table, so it does not clash with rows
    // that were kept. With 12 as the highest, three additions become 13, 14 and 15; an empty table
    // starts at 1.
    const std::int32_t last = IntOf(One("SELECT MAX(\"RecID\") FROM \"DelayedBonusAdds\""));
    if (s.Count() > 0) {
        const auto& adds = s.BlockAs<core::TDelayedBonusAddConfigBlock>(0).adds;
        for (std::size_t i = 0; i < adds.size(); ++i)
            Exec("INSERT INTO \"DelayedBonusAdds\" (\"RecID\", \"GlobalID\", \"AccountNumber\", \"AddData\") "
                 "VALUES (?, ?, ?, ?)",
                 {last + static_cast<std::int32_t>(i) + 1, adds[i].globalId, adds[i].accountNumber, adds[i].addData});
    }
    SetTblVer("DelayedBonusAddVer", s.version);
}

namespace {

// Stores the value as it is, without turning day 0 into NULL the way DateTimeOrNull does. The
// scheme handlers use it for columns they always fill.
Variant Stamp(rtl::TDateTime t) { return Variant(db::StoredDateTime(t)); }

}  // namespace

// Replaces the bonus schemes as a set. The detail rows refer to a scheme by SchemaId, so keeping
// any of the six tables would attach old conditions to a new scheme with the same id.
void TInstaller::InstallBonusAddSchem(const TConfigSection& s)
{
    for (const char* t : {"BonusAddSchema", "TimeLimitForBonus", "PurseBonusAddFormula", "BonusSchemCardRange",
                          "BonusShemaWares", "BonusSchPayTypes"})
        Exec(std::string("DELETE FROM ") + db::QuoteIdent(t));
    // The tables are already empty here, so a section without blocks means the station has no
    // bonus schemes.
    if (s.Count() > 0) {
        ProgressOf(s, 0);
        const auto& b = s.BlockAs<core::TBonusAddSchemaBlock>(0);
        for (const auto& x : b.schemas)
            Exec("INSERT INTO \"BonusAddSchema\" (\"SchemaId\", \"DateBegin\", \"DateEnd\", \"CardCategory\", "
                 "\"DefaultFormula\", \"SaleType\") VALUES (?, ?, ?, ?, ?, ?)",
                 {x.schemaId, Stamp(x.dateBegin), Stamp(x.dateEnd), x.cardCategory, x.defaultFormula,
                  static_cast<int>(x.saleType)});
        for (const auto& x : b.purseFormulas)
            Exec("INSERT INTO \"PurseBonusAddFormula\" (\"SchemaId\", \"PurseCode\", \"Formula\") VALUES (?, ?, ?)",
                 {x.schemaId, x.purseCode, x.formula});
        for (const auto& x : b.cardRanges)
            Exec("INSERT INTO \"BonusSchemCardRange\" (\"ID\", \"SchemaId\", \"FirstCardNumber\", \"LastCardNumber\") "
                 "VALUES (?, ?, ?, ?)",
                 {x.id, x.schemaId, x.firstCardNumber, x.lastCardNumber});
        for (const auto& x : b.wares)
            Exec("INSERT INTO \"BonusShemaWares\" (\"ID\", \"SchemaId\", \"WareCode\", \"RecordType\") VALUES (?, ?, ?, ?)",
                 {x.id, x.schemaId, x.wareCode, x.recordType});
        for (const auto& x : b.paymentTypes)
            Exec("INSERT INTO \"BonusSchPayTypes\" (\"ID\", \"SchemaId\", \"PaymentType\") VALUES (?, ?, ?)",
                 {x.id, x.schemaId, x.paymentType});
        for (const auto& x : b.timeLimits)
            Exec("INSERT INTO \"TimeLimitForBonus\" (\"ID\", \"SchemaId\", \"LimitType\", \"WkDay\", \"LimitDate\", "
                 "\"TimeBeg\", \"TimeEnd\") VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {x.id, x.schemaId, static_cast<int>(x.limitType), static_cast<int>(x.wkDay), Stamp(x.limitDate),
                  Stamp(x.timeBeg), Stamp(x.timeEnd)});
    }
    SetTblVer("BonusSchemVer", s.version);
}

// Replaces the discount schemes in the same way, over seven tables. Most details hang on SchemaId,
// while the border values are one level deeper and refer to a discount table by TableId.
void TInstaller::InstallDiscountSchem(const TConfigSection& s)
{
    for (const char* t : {"CalcDiscountSchema", "TimeLimitForDiscount", "CalcDiscountTable", "BorderValueForDiscount",
                          "DiscountSchemCardRange", "DiscountSchemaWares", "DscSchPayTypes"})
        Exec(std::string("DELETE FROM ") + db::QuoteIdent(t));
    if (s.Count() > 0) {
        ProgressOf(s, 0);
        const auto& b = s.BlockAs<core::TDiscountSchemBlock>(0);
        for (const auto& x : b.schemas)
            Exec("INSERT INTO \"CalcDiscountSchema\" (\"SchemaId\", \"DiscountType\", \"IsBonusDiscount\", "
                 "\"DateBegin\", \"DateEnd\", \"CardCategory\", \"SaleType\", \"BorderFormula\", "
                 "\"BonusToBorderFormula\", \"DynamicDiscountCalc\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {x.schemaId, static_cast<int>(x.discountType), x.isBonusDiscount, Stamp(x.dateBegin), Stamp(x.dateEnd),
                  x.cardCategory, static_cast<int>(x.saleType), x.borderFormula, x.bonusToBorderFormula,
                  x.dynamicDiscountCalc});
        for (const auto& x : b.timeLimits)
            Exec("INSERT INTO \"TimeLimitForDiscount\" (\"ID\", \"SchemaId\", \"LimitType\", \"WkDay\", \"LimitDate\", "
                 "\"TimeBeg\", \"TimeEnd\") VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {x.id, x.schemaId, static_cast<int>(x.limitType), static_cast<int>(x.wkDay), Stamp(x.limitDate),
                  Stamp(x.timeBeg), Stamp(x.timeEnd)});
        // A negative purse code means the table is not tied to a purse and is stored as NULL; 0 is
        // a valid code.
        for (const auto& x : b.tables)
            Exec("INSERT INTO \"CalcDiscountTable\" (\"TableId\", \"SchemaId\", \"PurseCode\", \"Border\", "
                 "\"DefaultDiscountValue\", \"Formula\") VALUES (?, ?, ?, ?, ?, ?)",
                 {x.tableId, x.schemaId, x.purseCode < 0 ? Null() : Variant(x.purseCode), x.border,
                  x.defaultDiscountValue, x.formula});
        for (const auto& x : b.borderValues)
            Exec("INSERT INTO \"BorderValueForDiscount\" (\"ID\", \"TableId\", \"Border\", \"Discount\") "
                 "VALUES (?, ?, ?, ?)",
                 {x.id, x.tableId, x.border, x.discount});
        for (const auto& x : b.cardRanges)
            Exec("INSERT INTO \"DiscountSchemCardRange\" (\"ID\", \"SchemaId\", \"FirstCardNumber\", "
                 "\"LastCardNumber\") VALUES (?, ?, ?, ?)",
                 {x.id, x.schemaId, x.firstCardNumber, x.lastCardNumber});
        for (const auto& x : b.wares)
            Exec("INSERT INTO \"DiscountSchemaWares\" (\"ID\", \"SchemaId\", \"WareCode\", \"RecordType\") "
                 "VALUES (?, ?, ?, ?)",
                 {x.id, x.schemaId, x.wareCode, x.recordType});
        for (const auto& x : b.paymentTypes)
            Exec("INSERT INTO \"DscSchPayTypes\" (\"ID\", \"SchemaId\", \"PaymentType\") VALUES (?, ?, ?)",
                 {x.id, x.schemaId, x.paymentType});
    }
    SetTblVer("DiscountSchemVer", s.version);
}

// ---- The shop's tables in the station database ----

void TInstaller::ClearWares()
{
    // Raised at once, since Run tests it for every later ware section. The steps that follow
    // depend on their order: amounts, prices and internal barcodes are read first, and only then
    // are the tables emptied.
    waresCleared_ = true;
    Log("Кэширование товаров");
    wareCache_.clear();
    for (const auto& row : c_.Query("SELECT \"Code\", \"Amount\", \"Price\", \"AvgSelfPrice\" FROM \"Wares\"").Rows)
        wareCache_[IntOf(row[0])] = {row[1], row[2], row[3]};
    Log("Закэшировано товаров: " + std::to_string(wareCache_.size()));
    Log("Кэширование локальных штрих-кодов");
    localBarcodes_.clear();
    // Only internal barcodes are saved. The others come back with their wares from the package.
    for (const auto& row : c_.Query("SELECT \"BarCode\", \"WareCode\", \"UnitCode\", \"Multiplier\" FROM \"barcodes\" "
                                    "WHERE \"IsInternal\" <> 0")
                              .Rows)
        localBarcodes_.push_back({row[0], row[1], row[2], row[3]});
    Log("Закэшировано локальных штрих-кодов: " + std::to_string(localBarcodes_.size()));
    Log("Очистка таблицы товаров");
    // Properties and their shared values go together with the wares, because WareProps refers to
    // both of them by code.
    for (const char* t : {"barcodes", "Wares", "PropsForWares", "DeletedWares", "WareProps", "WARE_PROP_VALUES"})
        Exec(std::string("DELETE FROM ") + db::QuoteIdent(t));
}

// Merges wares by code and works out their stock figures, then rebuilds each ware's barcodes and
// properties. After the last ware it restores the station's own barcodes that ClearWares had put
// aside, for wares that exist again and lack that code.
void TInstaller::InstallWares(const TConfigSection& s)
{
    // Read once for the whole section, so that all its wares are treated under the same state of
    // the shift.
    const bool shiftOpen = RelayInProgress();
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TWareConfigBlock>(i);
        const db::TDeskRows found = c_.Query(
            "SELECT \"Amount\", \"InitialRemainder\", \"Income\", \"Discard\", \"Price\" FROM \"Wares\" WHERE \"Code\" = ?",
            {b.id});
        auto num = [](const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v); };
        double amount = 0, initial = 0, income = 0, discard = 0;
        std::vector<std::pair<const char*, Variant>> f;
        if (!found.Rows.empty()) {
            Log(rtl::Format("Изменение товара %d (цена: %s)", {b.id, rtl::VarToStr(found.Rows[0][4])}));
            // These four figures are changed below and then written back, so a ware whose package
            // data has no remainder keeps them.
            amount = num(found.Rows[0][0]);
            initial = num(found.Rows[0][1]);
            income = num(found.Rows[0][2]);
            discard = num(found.Rows[0][3]);
        } else {
            Log(rtl::Format("Добавление товара %d", {b.id}));
            f.push_back({"MainQty", 0});
            if (auto it = wareCache_.find(b.id); it != wareCache_.end()) {
                // A ware that was cleared and came back gets its former amount, while the opening
                // remainder, income and discard start at 0. A ware the station never had starts
                // with nothing at all.
                amount = num(it->second.amount);
                f.push_back({"Price", it->second.price});
                f.push_back({"AvgSelfPrice", it->second.avgSelfPrice});
            }
        }
        f.insert(f.end(), {{"Name", rtl::text::Truncate1251(b.name, 128)},
                           {"GroupCode", b.groupCode},
                           {"Units", b.unitCode},
                           {"IsService", b.isService},
                           {"NDS", b.nds >= 0 ? Variant(b.nds) : Null()},
                           {"NP", b.np >= 0 ? Variant(b.np) : Null()},
                           {"IsAlco", b.isAlco}});
        if (b.price > 0) f.push_back({"Price", b.price});
        // Here and in the two lines below, 0 means "not given": the column is not listed and the
        // station's setting stays.
        if (b.ecrSection > 0) f.push_back({"EcrSection", b.ecrSection});
        if (b.cashlessEcrSection > 0) f.push_back({"CashlessEcrSection", b.cashlessEcrSection});
        if (b.ecrItemType > 0) f.push_back({"EcrItemType", b.ecrItemType});
        const double q = b.remainderQty;
        // Sets the amount to q and books the difference, for kind 3 always and for other non-zero
        // kinds while no shift is open. From 10 to 15 gives an income of 5 and no discard; from 10
        // to 4 gives a discard of 6 and no income. The earlier income and discard are replaced,
        // and the opening remainder is not touched.
        if (b.remainderKind == 3 || (b.remainderKind != 0 && !shiftOpen)) {
            income = amount >= q ? 0 : q - amount;
            discard = amount >= q ? amount - q : 0;
            amount = q;
        } else if (b.remainderKind == 1) {
            // Kind 1 with a shift open corrects the opening remainder and keeps what has moved
            // since. With 8 in stock, 10 at the opening and q of 20, the amount becomes 18. It
            // must be computed before initial is overwritten.
            amount = amount - initial + q;
            initial = q;
        } else if (b.remainderKind == 2 && q != 0) {
            // Kind 2 with a shift open is a difference to add. For q of -3 the amount drops by 3,
            // and subtracting the negative q raises the discard by 3.
            amount += q;
            if (q >= 0) income += q;
            else discard -= q;
        }
        f.insert(f.end(), {{"Amount", amount}, {"InitialRemainder", initial}, {"Income", income}, {"Discard", discard}});
        Upsert("Wares", "Code", b.id, f);

        // Only barcodes that came from a package are replaced; internal ones are the station's and
        // stay.
        Exec("DELETE FROM \"barcodes\" WHERE \"WareCode\" = ? AND \"IsInternal\" = 0", {b.id});
        for (const auto& bc : b.barCodes) {
            // Clears the same code of this ware if it is still there, as an internal barcode or
            // from a repeated entry in the block. The pair of barcode and ware thus ends up in the
            // table once, as a package barcode.
            Exec("DELETE FROM \"barcodes\" WHERE \"BarCode\" = ? AND \"WareCode\" = ?", {bc.barCode, b.id});
            Exec("INSERT INTO \"barcodes\" (\"BarCode\", \"WareCode\", \"UnitCode\", \"Multiplier\", \"IsInternal\") "
                 "VALUES (?, ?, ?, ?, 0)",
                 {bc.barCode, b.id, bc.unitCode, bc.multiplier});
        }
        Exec("DELETE FROM \"WareProps\" WHERE \"WareCode\" = ?", {b.id});
        // Values are kept once in WARE_PROP_VALUES, as the shop storage reads them.
        for (const auto& p : b.props) {
            Variant code = One("SELECT \"Code\" FROM \"WARE_PROP_VALUES\" WHERE \"Prop_Value\" = ?", {p.value});
            if (code.IsEmpty()) {
                // The next free code is one above the highest, and 1 in an empty table. The new
                // value is inserted at once, so that the next ware with the same value finds it.
                code = IntOf(One("SELECT MAX(\"Code\") FROM \"WARE_PROP_VALUES\"")) + 1;
                Exec("INSERT INTO \"WARE_PROP_VALUES\" (\"Code\", \"Prop_Value\") VALUES (?, ?)", {code, p.value});
            }
            Exec("INSERT INTO \"WareProps\" (\"WareCode\", \"PropCode\", \"Prop_Value_Code\") VALUES (?, ?, ?)",
                 {b.id, p.propId, code});
        }
        ProgressOf(s, i);
    }
    // The station's own barcodes of wares that came back.
    for (const auto& bc : localBarcodes_)
        if (Exists("SELECT 1 FROM \"Wares\" WHERE \"Code\" = ?", {bc.wareCode}) &&
            !Exists("SELECT 1 FROM \"barcodes\" WHERE \"BarCode\" = ? AND \"WareCode\" = ?", {bc.barcode, bc.wareCode}))
            Exec("INSERT INTO \"barcodes\" (\"BarCode\", \"WareCode\", \"UnitCode\", \"Multiplier\", \"IsInternal\") "
                 "VALUES (?, ?, ?, ?, 1)",
                 {bc.barcode, bc.wareCode, bc.unitCode, bc.multiplier});
    // Wares, units, properties and groups all store into this one column, so the last such section
    // of a package decides the version.
    SetTblVer("WareTableVer", s.version);
}

void TInstaller::ClearWareUnitsForResync(const TConfigSection&)
{
    Log("Очистка таблицы единиц измерения ввиду пересинхронизации");
    Exec("DELETE FROM \"UnitDict\"");
}

// Merges units by code. A format of 30 or below does not carry the piece mark, and the column is
// then left as it is.
void TInstaller::InstallWareUnits(const TConfigSection& s)
{
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TWareUnitConfigBlock>(i);
        std::vector<std::pair<const char*, Variant>> f = {{"Name", b.name}};
        if (v_ > 30) f.push_back({"IsPiece", b.isPiece});
        Upsert("UnitDict", "Code", b.id, f);
        ProgressOf(s, i);
    }
    SetTblVer("WareTableVer", s.version);
}

// Merges the names of the properties; the values that wares have for them are written by
// InstallWares.
void TInstaller::InstallPropsForWares(const TConfigSection& s)
{
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TWarePropConfigBlock>(i);
        Upsert("PropsForWares", "Code", b.id, {{"Name", b.name}});
        ProgressOf(s, i);
    }
    SetTblVer("WareTableVer", s.version);
}

// Saves the register sections the station has set for its groups, before a resync deletes the
// rows. It is done once a run: a second reading would see groups already installed from the
// package, without their sections.
void TInstaller::TakeWareGroupsSnapshot()
{
    if (groupsSnapshotTaken_) return;
    groupsSnapshotTaken_ = true;
    for (const auto& row :
         c_.Query("SELECT \"GroupCode\", \"EcrSection\", \"CashlessEcrSection\" FROM \"WareGroups\"").Rows)
        groupSnapshot_[IntOf(row[0])] = {row[1], row[2]};
}

// The snapshot has to precede the delete. Groups with a code of 0 or below are kept.
void TInstaller::ClearWareGroupsForResync(const TConfigSection&)
{
    TakeWareGroupsSnapshot();
    Exec("DELETE FROM \"WareGroups\" WHERE \"GroupCode\" > 0");
}

// Merges groups by code. The package has no register sections for groups, so an existing row keeps
// its own and a group that was cleared gets them back from the snapshot.
void TInstaller::InstallWareGroups(const TConfigSection& s)
{
    // Three states in one byte: 1 is no, 2 is yes, and any other value is "not set" and becomes
    // NULL.
    auto threeState = [](std::uint8_t v) { return v == 1 ? Variant(false) : v == 2 ? Variant(true) : Null(); };
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TWareGroupConfigBlock>(i);
        std::vector<std::pair<const char*, Variant>> f = {
            {"GroupName", b.name},
            {"ParentGroupCode", b.parentGroupCode},
            {"AllowSmartCardPayment", threeState(b.allowSmartCardPayment)},
            {"NotAutoChangePrice", threeState(b.notAutoChangePrice)},
            {"IsMarkable", threeState(b.isMarkable)},
            {"TaxSystem", b.taxSystem != 0 ? Variant(static_cast<int>(b.taxSystem)) : Null()},
            {"MarkTypeCode", b.markTypeCode != 0 ? Variant(b.markTypeCode) : Null()},
        };
        // Only a group whose row is missing takes values from the snapshot. For an existing row
        // they are not listed, so a later change on the station is not overwritten.
        if (!Exists("SELECT 1 FROM \"WareGroups\" WHERE \"GroupCode\" = ?", {b.id}))
            if (auto it = groupSnapshot_.find(b.id); it != groupSnapshot_.end()) {
                f.push_back({"EcrSection", it->second.first});
                f.push_back({"CashlessEcrSection", it->second.second});
            }
        Upsert("WareGroups", "GroupCode", b.id, f);
        ProgressOf(s, i);
    }
    SetTblVer("WareTableVer", s.version);
}

// Unlike fuel prices, a ware price may be allowed to change during a shift through an option.
// Wares that are not in the table are not created, and no version is stored.
void TInstaller::InstallWarePrices(const TConfigSection& s)
{
    // When the price applies at once, NewPrice is also set to NULL, so that a price parked earlier
    // does not remain beside the newer one. Otherwise only NewPrice changes.
    const bool now = !RelayInProgress() || o_.freeWarePriceChange;
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const auto& b = s.BlockAs<core::TPriceConfigBlock>(i);
        if (now)
            Exec("UPDATE \"Wares\" SET \"Price\" = ?, \"NewPrice\" = NULL WHERE \"Code\" = ?", {b.price, b.code});
        else
            Exec("UPDATE \"Wares\" SET \"NewPrice\" = ? WHERE \"Code\" = ?", {b.price, b.code});
        ProgressOf(s, i);
    }
}

}  // namespace

bool ConfigInstallInProgress() { return installing; }

std::uint32_t InstallConfig(db::IDeskConnection& station, std::string_view plain, const TConfigInstallOptions& options)
{
    // Declared before the installer and so destroyed after it: the flag covers the whole life of
    // the installer, including the opening of its log file.
    TInstallingFlag flag;
    TInstaller installer(station, options);
    return installer.Run(plain);
}

std::uint32_t DecompressAndInstallConfig(db::IDeskConnection& station, std::string_view package,
                                         const TConfigInstallOptions& options)
{
    // Raised before the package is unpacked, so the installation already counts as in progress
    // during that time. The exception for a damaged length leaves before the database is touched,
    // and the guard lowers the flag then too.
    TInstallingFlag flag;
    std::string plain;
    // A length out of range is a damaged package, not an empty one: the
    // caller keeps it and says so.
    if (!core::InflateConfigPackage(package, plain))
        throw rtl::Exception("Пакет конфигурации поврежден: недопустимая длина");
    // The unpacked text is a local string, and the installer hands out views into it, so it has to
    // stay alive until Run returns.
    TInstaller installer(station, options);
    return installer.Run(plain);
}

}  // namespace data
