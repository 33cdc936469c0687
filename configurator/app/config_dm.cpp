// The configurator's data module.
#include "configurator/app/config_dm.h"

#include "configurator/app/config_shop.h"
#include "configurator/app/dictionary_rules.h"
#include "configurator/app/forecourt_pages_logic.h"
#include "configurator/app/forecourt_rules.h"
#include "configurator/app/lookup_fields.h"
#include "configurator/app/station_rules.h"

#include "core/base/money/fiscal_defs.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "data/db/db_adapter.h"
#include "data/db/ds_filter.h"
#include "data/shop/shop_storage.h"
#include "platform/db/data_source.h"
#include "platform/db/desk_connection.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

#include <algorithm>

namespace configurator {

namespace dbx = data::dbx;

namespace {

constexpr const char* kTag = "TDM";

// A detail table follows the selected row of its master.
struct TDetailLink {
    const char* Detail;
    const char* Master;
    const char* MasterFields;
    const char* DetailFields;  // the detail's order, when no index is named
    const char* IndexName;
};

const std::vector<TDetailLink>& DetailLinks()
{
    // The first column of DetailFields pairs with the master's field even where the names differ,
    // as ID with CouponCode. The columns after it only order the rows within one master.
    static const std::vector<TDetailLink> links = {
        {"tblWares", "tblWareGroups", "GroupCode", "GroupCode;Code", ""},
        {"tblCouponSeries", "tblCoupons", "ID", "CouponCode;SeriesID", ""},
        {"tblCouponDiscounts", "tblCoupons", "ID", "CouponCode;ProductCode", ""},
        {"tblDiscounts", "tblClients", "ClientCode", "ClientCode;RecNo", ""},
        {"tblAccounts", "tblClients", "ClientCode", "ClientCode;AccountNumber", ""},
        {"tblGrpDiscounts", "tblProducts", "ProductCode", "ProductCode;DiscountGroup", ""},
        {"tblPropDiscounts", "tblProducts", "ProductCode", "", "ByProductCodeAndStartQty"},
    };
    return links;
}

}  // namespace

// The order carries meaning. A master stands before its details, because OpenDataTable links a
// detail only to a master that is already open. A true fourth value marks a table that may not
// exist yet and is then skipped.
const std::vector<TConfigTableDef>& ConfigTableDefs()
{
    // Opening order of DMCreate; the rules of each family come later.
    static const std::vector<TConfigTableDef> defs = {
        {"tblVexa7Devices", "Vexa7Devices", ""},
        {"tblRudConfig", "afscfg", ""},
        {"tblMainDevices", "Devices", "WSID=0"},
        {"tblAuxDevices", "Devices", ""},
        {"tblWareUnits", "unitdict", "", true},
        {"tblWareGroups", "WareGroups", ""},
        {"tblWares", "wares", "", true},
        {"tblTradeObjs", "TradeObjs", ""},
        {"tblProviders", "providers", "ProviderCode>0"},
        {"tblTankTrucks", "TankTrucks", "Code>0"},
        {"tblFuelDrivers", "FuelDrivers", "Code>0"},
        {"tblOperators", "operators", ""},
        {"tblProducts", "products", ""},
        {"tblTanks", "tanks", ""},
        {"tblPumps", "pumps", ""},
        {"tblCoupons", "coupons", ""},
        {"tblCouponSeries", "CouponSeries", ""},
        {"tblCouponDiscounts", "CouponDiscounts", ""},
        {"tblCalTab", "ctbl", ""},
        {"tblStopList", "stoplist", ""},
        {"tblDscCardStopList", "DscCardStopList", ""},
        {"tblClients", "clients", "ClientCode>0 and (IsDisabled is null or IsDisabled = false)"},
        {"tblDiscounts", "discounts", ""},
        {"tblAccounts", "accounts", ""},
        {"tblGrpDiscounts", "pdiscounts", ""},
        {"tblPropDiscounts", "QtyDsc", ""},
        {"tblJobTypes", "JobTypes", ""},
        {"tblCashIncomings", "cashincom", ""},
        {"tblWorkstations", "wkst", ""},
        {"tblWorkstationsWithoutStore", "wkst", "TradeObjType <> 2"},
        {"tblCtabList", "TANKS", ""},
        {"tblShopPTypes", "ShopPTypes", ""},
        {"tblPriceDisplays", "PriceDisplays", ""},
        {"tblRestartDeviceChannels", "RestartDeviceChannels", ""},
        {"tblVersions", "versions", ""},
    };
    return defs;
}

bool IsOtherComputersShare(const std::string& stationFolder, const std::string& thisComputer)
{
    // Slashes are unified first, so a folder written as //PC1/base is recognised as a network path
    // too. A path on a local drive returns false at the next test.
    std::string p = stationFolder;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    if (!rtl::text::StartsWith(p, "\\\\"))
        return false;
    // The separator after the computer name is part of the comparison. Without it a folder on PC10
    // would pass for this computer's own when this computer is PC1. Both sides are lowered, so
    // case does not matter.
    return !rtl::text::StartsWith(rtl::text::Lower(p), rtl::text::Lower("\\\\" + thisComputer + "\\"));
}

void TDM::CheckFieldFilled(const db::TField& field)
{
    // A value made only of spaces counts as not filled. ErrAbort raises, so the caller goes on
    // only with a filled field.
    if (field.IsNull() || rtl::text::Trim(field.AsString()).empty())
        core::ErrAbort("Введите значение для поля \"" + field.DisplayLabel() + "\"", "Ошибка");
}

std::int32_t TDM::NextCode(const std::string& table, const std::string& field, const std::string& where)
{
    // Gaps are not reused: codes 1, 2 and 7 give 8.
    return dbx::SelectMax(table, field, where) + 1;
}

bool TDM::HasWares() const { return dbx::TableExists("wares") && dbx::TableHasRows("wares"); }

TDM::TDM(db::IDeskConnection& station, TDMSettings settings, TDMHooks hooks)
    : station_(station), settings_(std::move(settings)), hooks_(std::move(hooks))
{
}

TDM::~TDM()
{
    // The masters' sources go before the tables: the details let go.
    for (const TDetailLink& link : DetailLinks())
        if (TConfigTable* t = Table(link.Detail))
            t->SetMasterSource(nullptr);
    // Each close has its own catch, so one failing table does not keep the others open. An
    // exception leaving the destructor would end the program.
    for (auto& [name, table] : tables_)
        try {
            table->Close();
        } catch (...) {
        }
}

TConfigTable* TDM::Table(const std::string& component) const
{
    // Null means the table was not opened, which is normal for shop tables, so callers test the
    // result. The object stays owned by tables_.
    auto it = tables_.find(component);
    return it == tables_.end() ? nullptr : it->second.get();
}

void TDM::RefreshComNames() { comNames_ = FillComNames(); }

std::vector<std::string> TDM::OpenedComponents() const { return opened_; }

const TLookupTable* TDM::Lookup(const std::string& name) const
{
    // The result points into lookups_ and is good only until that vector grows or is replaced, as
    // FillCouponDiscountProducts may do.
    for (const TLookupTable& t : lookups_)
        if (t.Name == name)
            return &t;
    return nullptr;
}

std::vector<TLookupRow> TDM::LookupRows(const std::string& list) const
{
    // Lists held in memory are answered first, and only the remaining names reach the database.
    if (list == "mtComNames")
        return comNames_.ComNames;
    if (const TLookupTable* t = Lookup(list))
        return t->Rows;
    // An unknown list name leaves sql null and ends in an empty result. The left join keeps tanks
    // that have no matching product, and those come out with an empty name.
    const char* sql = list == kProductsList      ? "select ProductCode, ProductName from products order by ProductCode"
                      : list == kContractorsList  ? "select ID, Name from Contractors order by Name"
                      : list == kTankProductsList ? "select t.TankNo, p.ProductName from tanks t left join products p on "
                                                    "p.ProductCode = t.ProductCode order by t.TankNo"
                      : list == kJobTitlesList ? "select JobID, JobTitle from JobTypes order by JobID"
                      : list == kUnitsList     ? "select Code, Name from unitdict order by Code"
                                                  : nullptr;
    std::vector<TLookupRow> rows;
    if (!sql || (list == kContractorsList && !dbx::TableExists("Contractors")) ||
        (list == kUnitsList && !dbx::TableExists("unitdict")))
        return rows;
    auto rs = dbx::OpenRecordSet(sql);
    for (std::int32_t r = 0; r < rs->GetRowCount(); ++r) {
        const rtl::Variant key = rs->GetRowFieldByIndexOrName(r, rtl::Variant(0));
        const rtl::Variant name = rs->GetRowFieldByIndexOrName(r, rtl::Variant(1));
        // A row without a key could not be selected by code, so it is dropped; a missing name only
        // becomes an empty text.
        if (!key.IsNull() && !key.IsEmpty())
            rows.push_back({rtl::VarToInt(key), name.IsNull() || name.IsEmpty() ? "" : rtl::VarToStr(name)});
    }
    return rows;
}

bool TDM::LookupName(const std::string& list, std::int32_t key, std::string& name) const
{
    // Sets name only on a match. The caller's text stays as it was when the key is not found.
    auto find = [&](const std::vector<TLookupRow>& rows) {
        for (const TLookupRow& r : rows)
            if (r.Key == key) {
                name = r.Name;
                return true;
            }
        return false;
    };
    if (list == "mtComNames")
        return find(comNames_.ComNames);
    if (const TLookupTable* t = Lookup(list))
        return find(t->Rows);
    // The station's own rows: one row asked, not the whole list per cell.
    rtl::Variant v;
    // A list that matches no branch runs no query, so v stays without a value and the method
    // returns false.
    if (list == kProductsList)
        dbx::SelectTableValue("products", "ProductName", data::FormatSQL("ProductCode = %d", {key}), v);
    else if (list == kContractorsList && dbx::TableExists("Contractors"))
        dbx::SelectTableValue("Contractors", "Name", data::FormatSQL("ID = %d", {key}), v);
    else if (list == kJobTitlesList)
        dbx::SelectTableValue("JobTypes", "JobTitle", data::FormatSQL("JobID = %d", {key}), v);
    else if (list == kUnitsList && dbx::TableExists("unitdict"))
        dbx::SelectTableValue("unitdict", "Name", data::FormatSQL("Code = %d", {key}), v);
    else if (list == kTankProductsList)
        dbx::SelectTableValue("products", "ProductName",
                              data::FormatSQL("ProductCode = (select ProductCode from tanks where TankNo = %d)", {key}),
                              v);
    // A missing row and a row with a null name are treated alike, so the calculated column stays
    // unset in both cases.
    if (v.IsNull() || v.IsEmpty())
        return false;
    name = rtl::VarToStr(v);
    return true;
}

void TDM::AddNameColumns(TConfigTable& table, const std::string& component)
{
    // These pointers are captured by OnCalcFields below and used for as long as the table lives,
    // so the definitions they point to must outlive it.
    std::vector<const TLookupFieldDef*> names;
    for (const TLookupFieldDef& d : LookupFieldDefs())
        if (component == d.Component)
            names.push_back(&d);
    const bool agent = component == "tblProducts";
    const bool days = component == "tblPropDiscounts";
    const bool rest = component == "tblAccounts";
    const bool workstation = component == "tblWorkstations" || component == "tblWorkstationsWithoutStore";
    const bool tank = component == "tblTanks";
    // A table with nothing to compute leaves here and keeps the default fields it gets when
    // opened.
    if (names.empty() && !agent && !days && !rest && !workstation && !tank)
        return;
    // Columns of one's own replace the default ones: the store's columns
    // are read once, then set up again beside the computed ones.
    table.Open();
    // The definitions are copied, so they can still be walked after the table is closed and its
    // fields are destroyed.
    std::vector<db::TFieldDef> defs = table.FieldDefs().Items();
    table.Close();
    table.DestroyFields();
    for (const db::TFieldDef& d : defs) {
        db::TField& f = table.CreateField(d.Name, d.DataType, d.Size);
        f.Required = d.Required;
        f.ReadOnly = d.ReadOnly;
        f.Precision = d.Precision;
    }
    // A name the table already has is not created a second time.
    for (const TLookupFieldDef* d : names)
        if (!table.FindField(d->Field))
            table.CreateField(d->Field, db::TFieldType::ftString, 100, db::TFieldKind::fkCalculated);
    if (agent)
        table.CreateField("AgentAttributeNames", db::TFieldType::ftString, 250, db::TFieldKind::fkCalculated);
    if (days)
        table.CreateField("DowNames", db::TFieldType::ftString, 40, db::TFieldKind::fkCalculated);
    if (rest)
        table.CreateField("Rest", db::TFieldType::ftFloat, 0, db::TFieldKind::fkCalculated);
    if (workstation)
        table.CreateField("CompAndTypeName", db::TFieldType::ftString, 150, db::TFieldKind::fkCalculated);
    if (tank)
        table.CreateField("IsPipeline", db::TFieldType::ftBoolean, 0, db::TFieldKind::fkCalculated);
    // The handler runs later, long after this method has returned, so it takes the flags and the
    // list by value. It also holds this, which works because the data module owns the tables.
    table.OnCalcFields = [this, names, agent, days, rest, workstation, tank](db::TDataSet& t) {
        for (const TLookupFieldDef* d : names) {
            const db::TField& key = t.FieldByName(d->KeyField);
            // A fresh name is used for each column, so a code that is not found cannot show the
            // name looked up for the column before it.
            std::string name;
            if (!key.IsNull() && LookupName(d->List, key.AsInteger(), name))
                t.FieldByName(d->Field).SetAsString(name);
        }
        if (agent) {
            // A null mask counts as 0, and only the low eight bits are passed on.
            const db::TField& mask = t.FieldByName("AgentAttribute");
            t.FieldByName("AgentAttributeNames")
                .SetAsString(core::GetSelectedAgentAttribute(
                    static_cast<std::uint8_t>(mask.IsNull() ? 0 : mask.AsInteger())));
        }
        if (rest) {
            // A null side counts as 0: a credit of 500 with a debit of 120 gives 380, and with a
            // null debit it gives 500.
            const db::TField& credit = t.FieldByName("Credit");
            const db::TField& debit = t.FieldByName("Debit");
            t.FieldByName("Rest").SetAsFloat((credit.IsNull() ? 0 : credit.AsFloat()) -
                                             (debit.IsNull() ? 0 : debit.AsFloat()));
        }
        if (days) {
            const db::TField& mask = t.FieldByName("WeekDaysMask");
            if (!mask.IsNull())
                t.FieldByName("DowNames").SetAsString(DaysOfWeekText(mask.AsInteger()));
        }
        // Computer K1 with the type name Shop reads "K1 (Shop)".
        if (workstation)
            t.FieldByName("CompAndTypeName")
                .SetAsString(t.FieldByName("ComputerName").AsString() + " (" +
                             t.FieldByName("TradeObjTypeName").AsString() + ")");
        if (tank) {
            const db::TField& type = t.FieldByName("TankType");
            t.FieldByName("IsPipeline").SetAsBoolean(!type.IsNull() && type.AsInteger() == 1);
        }
    };
}

void TDM::FillCouponDiscountProducts()
{
    // The list starts with two fixed entries, 0 and -1, and the products follow in the order the
    // query returns them.
    TLookupTable names{"mtCouponDiscountProductNames", "Code", "Name", {{0, "[Все]"}, {-1, "Товары"}}};
    auto rs = dbx::OpenRecordSet("select ProductCode, ProductName from Products");
    for (std::int32_t r = 0; r < rs->GetRowCount(); ++r) {
        const rtl::Variant code = rs->GetRowFieldByIndexOrName(r, rtl::Variant(0));
        const rtl::Variant name = rs->GetRowFieldByIndexOrName(r, rtl::Variant(1));
        if (code.IsNull() || code.IsEmpty())
            continue;
        names.Rows.push_back({rtl::VarToInt(code), name.IsNull() || name.IsEmpty() ? "" : rtl::VarToStr(name)});
    }
    // An existing list of this name is replaced in place, so calling this again after products
    // change does not leave two lists with the same name.
    auto it = std::find_if(lookups_.begin(), lookups_.end(),
                           [](const TLookupTable& t) { return t.Name == "mtCouponDiscountProductNames"; });
    if (it == lookups_.end())
        lookups_.push_back(std::move(names));
    else
        *it = std::move(names);
    // The refresh makes the open rows compute their product names from the new list.
    if (TConfigTable* t = Table("tblCouponDiscounts"); t && t->Active())
        t->Refresh();
}

void TDM::OpenDataTable(const TConfigTableDef& def)
{
    const std::string_view name = def.Component;
    // These tables are then missing from tables_, and Table returns null for them. DMCreate sets
    // the flag from the shop storage before it opens the first table.
    if (settings_.shopOnFirebird && (name == "tblWareUnits" || name == "tblWareGroups" || name == "tblWares" ||
                                     name == "tblTradeObjs")) {
        core::Log(kTag, std::string(def.Component) + " не открыт: товары магазина хранятся в Firebird");
        return;
    }
    if (def.Shop && !dbx::TableExists(def.Table)) {
        core::Log(kTag, std::string("таблица ") + def.Table + " еще не создана; " + def.Component + " не открыт");
        return;
    }
    // The table stays local until it is fully set up. If a step throws, it is destroyed and
    // neither tables_ nor opened_ mentions it.
    auto table = std::make_unique<TConfigTable>(station_);
    table->TableName = def.Table;
    // The mode is taken over once, at opening, so viewOnly_ must be settled before the first call.
    table->ReadOnly = viewOnly_;
    // The filter lets two components show different rows of one table: tblMainDevices sees only
    // the devices with WSID 0, tblAuxDevices has no filter.
    if (*def.Filter) {
        table->SetFilterText(def.Filter);
        table->SetFiltered(true);
    }
    if (std::string_view(def.Component) == "tblCalTab") {
        // The points keep their columns and show the litres a millimetre
        // up to each point, which the calibration rules compute.
        for (const char* f : {"TankNo", "Level", "Volume"})
            table->CreateField(f, db::TFieldType::ftInteger);
        table->CreateField("DeltaHV", db::TFieldType::ftFloat, 0, db::TFieldKind::fkCalculated);
    }
    // Computed columns have to be in place before the final opening further down, because this
    // step opens, closes and rebuilds the table's fields.
    AddNameColumns(*table, def.Component);
    const std::string_view component = def.Component;
    for (const TDetailLink& link : DetailLinks())
        if (component == link.Detail)
            if (TConfigTable* master = Table(link.Master)) {
                // Details of the same master share one data source, as discounts and accounts do
                // for clients. masterSources_ owns it and the detail holds a bare pointer, which
                // is why the destructor detaches the details first.
                std::unique_ptr<db::TDataSource>& source = masterSources_[link.Master];
                if (!source)
                    source = std::make_unique<db::TDataSource>(master);
                // A detail is ordered either by a named index or by a list of fields.
                // tblPropDiscounts is the one that names an index and leaves the field list empty.
                if (*link.IndexName)
                    table->SetIndexName(link.IndexName);
                else
                    table->SetIndexFieldNames(link.DetailFields);
                table->SetMasterSource(source.get());
                table->SetMasterFields(link.MasterFields);
            }
    table->Open();
    // Labels and text handlers come after the opening, since a table without columns of its own
    // has no fields before it. FindField skips a column the table does not have.
    for (const TFieldLabel& l : FieldLabels())
        if (component == l.Component)
            if (db::TField* f = table->FindField(l.Field))
                f->SetDisplayLabel(l.Label);
    if (component == "tblPumps")
        if (db::TField* f = table->FindField("MlCounterCorrection"))
            f->DisplayFormat = "0.##";
    if (component == "tblTanks")
        if (db::TField* f = table->FindField("TankType"))
            // The kind by its name: a tank or a pipeline.
            f->OnGetText = [](db::TField& t, std::string& text, bool display) {
                // Only the displayed text is replaced. When the text is asked for editing, the
                // handler leaves it as it came.
                if (display && !t.IsNull())
                    text = TankTypeText(t.AsInteger());
            };
    if (component == "tblVexa7Devices")
        if (db::TField* f = table->FindField("Caption"))
            // A switch that was given no name of its own shows the name
            // its ports go by.
            f->OnGetText = [](db::TField& t, std::string& text, bool) {
                // An empty caption with channel number 3 shows "ETH-3". Without a number the
                // caption's own text is shown, even if it is blank.
                const db::TField* number = t.DataSet()->FindField("ChannelNumber");
                if (rtl::text::Trim(t.AsString()).empty() && number && !number->IsNull())
                    text = "ETH-" + std::to_string(number->AsInteger());
                else
                    text = t.AsString();
            };
    if (component == "tblTanks")
        // A pipeline has no water level, dead remainder or own volume:
        // its cells stay empty.
        for (const char* name : {"DefaultWaterLevel", "DeadRemainder", "PipelineVolume"})
            if (db::TField* f = table->FindField(name)) {
                // The handler already on the field is kept and called for ordinary tanks, so the
                // pipeline rule adds to it instead of replacing it.
                auto own = f->OnGetText;
                f->OnGetText = [own](db::TField& t, std::string& text, bool display) {
                    const db::TField* type = t.DataSet()->FindField("TankType");
                    if (type && !type->IsNull() && IsGreyTankCell(type->AsInteger(), t.FieldName)) {
                        text.clear();
                        return;
                    }
                    if (own)
                        own(t, text, display);
                };
            }
    opened_.push_back(def.Component);
    tables_[def.Component] = std::move(table);
}

// Start-up runs in a fixed order: settle the mode, connect the shop storage, upgrade the
// databases, check the password, open the tables, then install the rules. Later steps rely on the
// earlier ones, and whatever fails ends as EConfigExit unless it is handled on the spot.
void TDM::DMCreate()
{
    viewOnly_ = false;
    if (settings_.otherProgramRuns) {
        viewOnly_ = true;
        core::WWarn(kOtherProgramRunsText, "Предупреждение");
    }
    // The force setting lifts only this check. Another running program still leads to view-only
    // mode.
    if (IsOtherComputersShare(settings_.stationFolder, settings_.thisComputer) && !settings_.force) {
        viewOnly_ = true;
        core::WWarn(kNotMainComputerText, "Предупреждение");
    }
    // Lock files of an engine that ran here before; ours makes none.
    if (hooks_.RemoveLockFiles)
        hooks_.RemoveLockFiles();
    try {
        // The filter support has to be present before OpenDataTable turns on the filters of the
        // definitions. An already installed factory is kept.
        if (!db::HasDeskFilterFactory())
            data::InstallDeskTableFilterExpressions();
        if (hooks_.InitShopStorage) {
            // A shop storage that fails to start is reported and start-up goes on without it,
            // unlike the other errors here, which end the program.
            try {
                shop_ = hooks_.InitShopStorage();
            } catch (const std::exception& e) {
                shop_ = nullptr;
                core::ShowError(e.what(), "Ошибка");
            }
        }
        if (shop_) {
            // Set before the tables are opened, because OpenDataTable skips the ware tables
            // according to this flag.
            settings_.shopOnFirebird = shop_->UsesFB();
            marks_.ClearShopStorage = [this] { ClearShopStorageTables(*shop_, marks_.ProcessMessages); };
        }
        // Both upgrades write to the databases, so view-only mode leaves them out. They run before
        // the tables are opened, so the fields are built from the upgraded columns.
        if (!viewOnly_) {
            if (hooks_.UpgradeStationDb)
                hooks_.UpgradeStationDb(station_);
            if (hooks_.InitLocalStoreDb)
                hooks_.InitLocalStoreDb();
        }
        CheckAdminPassword();
        if (!viewOnly_) {
            // The version marks are written with plain updates, which would change nothing in a
            // table without a row.
            if (dbx::TableIsEmpty("Versions"))
                dbx::ExecSQL("insert into versions(operatorsver) values(0)");
            if (dbx::TableIsEmpty("WareGroups"))
                dbx::ExecSQL("insert into WareGroups(GroupCode, GroupName, ParentGroupCode) values (0, '<Без группы>', 0)");
            // Skipped in view-only mode, so ShiftOpen stays false there and the shift warning is
            // not shown.
            marks_.InspectShift();
        }
        lookups_ = BuildLookupTables();
        marks_.SetShiftSalesValid(true);
        for (const TConfigTableDef& def : ConfigTableDefs()) {
            // Two tables need work as soon as they open: the port names are filled once the
            // switches are readable, and the configuration row is made sure of before the
            // remaining tables follow.
            OpenDataTable(def);
            if (std::string_view(def.Component) == "tblVexa7Devices")
                comNames_ = FillComNames();
            if (std::string_view(def.Component) == "tblRudConfig")
                PrepareConfigRow();
        }
        if (!viewOnly_) {
            const bool lock = marks_.ShiftOpen();
            // While the shift is open, the columns that tie tanks and pumps to products are locked
            // and the rest can still be edited. In view-only mode this is not needed, since the
            // tables are read-only as a whole.
            for (const char* f : {"TankNo", "ProductCode", "ProductName"})
                if (TConfigTable* t = Table("tblTanks"); t && t->FindField(f))
                    t->FieldByName(f).ReadOnly = lock;
            for (const char* f : {"PumpNo", "TankNo", "ExtraTankNumbersEx", "ProductName"})
                if (TConfigTable* t = Table("tblPumps"); t && t->FindField(f))
                    t->FieldByName(f).ReadOnly = lock;
        }
        // Has to follow BuildLookupTables, whose result would otherwise replace the list filled
        // here, and the opening of tblCouponDiscounts, which it refreshes.
        FillCouponDiscountProducts();
        // The rules are installed only after the tables are open and the configuration row is
        // written, so these start-up edits do not run through them.
        forecourtRules_ = std::make_unique<TForecourtRules>(*this);
        forecourtRules_->Install();
        stationRules_ = std::make_unique<TStationRules>(*this);
        stationRules_->Install();
        // The switches were read before their rules were set: ports that
        // name a switch no longer there are cleared now.
        if (Table("tblVexa7Devices"))
            stationRules_->ComChannelsChanged();
        dictionaryRules_ = std::make_unique<TDictionaryRules>(*this);
        dictionaryRules_->Install();
        // Cleared only after all three rule sets are installed.
        handlersSuspended_ = false;
        if (!viewOnly_)
            marks_.ReadListVersions();
    } catch (const EConfigExit&) {
        // Passed on unchanged to keep its exit code. This handler must stay first, or a later one
        // could catch the exception and replace the code with 1.
        throw;
    } catch (const rtl::EAbort&) {
        // An abort ends the program without a further message, while the handler below shows the
        // text of the error first.
        throw EConfigExit(1);
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
        throw EConfigExit(1);
    }
}

void TDM::CheckAdminPassword()
{
    // Without a hook the check counts as passed.
    if (hooks_.CheckAdminPassword && !hooks_.CheckAdminPassword())
        throw EConfigExit(1);
}

void TDM::PrepareConfigRow()
{
    // The table can be used without a null test, because DMCreate calls this right after opening
    // it.
    TConfigTable& t = *Table("tblRudConfig");
    if (t.IsEmpty()) {
        // View-only mode cannot create the missing row, and the program cannot work without one,
        // so it stops here.
        if (viewOnly_) {
            core::ShowError(kNoConfigurationText, "Ошибка");
            throw EConfigExit(1);
        }
        InsertDefaultConfig(t);
    }
    if (t.ReadOnly)
        return;
    t.First();
    t.Edit();
    // The hook lets the caller supply the time; without it the system clock is used.
    t.FieldByName("LastConfigEntry").SetAsDateTime(hooks_.Now ? hooks_.Now() : rtl::Now());
    // Numbering starts at 1 when none is stored, and a number already reached, such as 57, is
    // kept.
    if (t.FieldByName("NextOutDocNo").IsNull() || t.FieldByName("NextOutDocNo").AsInteger() == 0)
        t.FieldByName("NextOutDocNo").SetAsInteger(1);
    t.Post();
}

void TDM::InsertDefaultConfig(TConfigTable& t)
{
    t.Append();
    t.FieldByName("VersionID").SetAsInteger(1);
    t.FieldByName("OrganizationName").SetAsString("Наименование организации");
    t.FieldByName("Name").SetAsString("Наименование АЗС");
    // Columns the table lacks are skipped here, while those set outside such a test must exist.
    for (const char* f : {"Flags", "PumpType", "ComNumber", "ComChannel", "EcrType", "EcrComNumber", "EcrComChannel",
                          "RetCheckType", "LmType", "LmComNumber", "LmComChannel", "CrType", "CrComNumber",
                          "CrComChannel", "ModemType"})
        if (t.FindField(f))
            t.FieldByName(f).SetAsInteger(0);
    t.FieldByName("MaxDozeDigits").SetAsInteger(3);
    t.FieldByName("ModemComPort").SetAsInteger(1);
    t.FieldByName("ModemTermSpeed").SetAsInteger(14400);
    t.FieldByName("DriveLetter").SetAsString("A");
    if (t.FindField("ReportType"))
        t.FieldByName("ReportType").SetAsInteger(1);
    // The row is posted before the return, so PrepareConfigRow can move to it and edit it like one
    // that was already stored.
    t.Post();
}

}  // namespace configurator
