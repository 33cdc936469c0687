#include "configurator/app/config_dm.h"

#include <gtest/gtest.h>

#include "configurator/app/lookup_fields.h"
#include "core/base/money/fiscal_defs.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using testing::ConfigStation;
using testing::ScriptedDialogs;

bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(ConfigShare, OtherComputersShare)
{
    const struct {
        const char* name;
        const char* folder;
        bool other;
    } cases[] = {
        {"local folder", "/srv/azs/", false},
        {"another computer's share", "\\\\KASSA2\\azs\\", true},
        {"this computer's share", "\\\\kassa1\\azs\\", false},
        {"this computer in other letter case", "\\\\KaSsA1\\azs\\", false},
        {"slashes", "//kassa2/azs/", true},
        {"a longer name beginning with ours", "\\\\kassa10\\azs\\", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOtherComputersShare(c.folder, "KASSA1"), c.other) << c.name;
}

struct DmCase {
    const char* name;
    bool otherProgramRuns;
    const char* stationFolder;
    bool force;
    bool viewOnly;
    const char* warning;  // "" for none
};

TEST(ConfigDm, ViewOnlyDecisionAndWhatItSkips)
{
    const DmCase cases[] = {
        {"alone on the main computer", false, "/srv/azs/", false, false, ""},
        {"the station program runs", true, "/srv/azs/", false, true, kOtherProgramRunsText},
        {"started from another computer", false, "\\\\kassa2\\azs\\", false, true, kNotMainComputerText},
        {"another computer with -force", false, "\\\\kassa2\\azs\\", true, false, ""},
    };
    for (const DmCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("config_dm_mode");
        ScriptedDialogs dialogs;
        int upgrades = 0, storeInits = 0, lockRemovals = 0;
        TDMSettings settings;
        settings.otherProgramRuns = c.otherProgramRuns;
        settings.stationFolder = c.stationFolder;
        settings.thisComputer = "kassa1";
        settings.force = c.force;
        TDMHooks hooks;
        hooks.UpgradeStationDb = [&](db::IDeskConnection&) { ++upgrades; };
        hooks.InitLocalStoreDb = [&] { ++storeInits; };
        hooks.RemoveLockFiles = [&] { ++lockRemovals; };
        TDM dm(station.Station(), settings, hooks);
        dm.DMCreate();
        EXPECT_EQ(dm.ViewOnly(), c.viewOnly);
        EXPECT_EQ(dialogs.Shown(c.warning), *c.warning != 0);
        EXPECT_EQ(upgrades, c.viewOnly ? 0 : 1);
        EXPECT_EQ(storeInits, c.viewOnly ? 0 : 1);
        EXPECT_EQ(lockRemovals, 1);
        EXPECT_FALSE(dm.HandlersSuspended());
        // The versions row and the group "<Без группы>" only when editing.
        EXPECT_EQ(data::dbx::TableIsEmpty("versions"), c.viewOnly);
        EXPECT_EQ(data::dbx::ExistsInTable("WareGroups", "GroupCode = 0"), !c.viewOnly);
        for (const char* component : {"tblRudConfig", "tblWorkstations", "tblProducts", "tblPumps", "tblCalTab",
                                      "tblCouponSeries", "tblProviders", "tblPriceDisplays"}) {
            TConfigTable* t = dm.Table(component);
            ASSERT_NE(t, nullptr) << component;
            EXPECT_TRUE(t->Active()) << component;
            EXPECT_EQ(t->CanModify(), !c.viewOnly) << component;
        }
        TConfigTable& cfg = *dm.Table("tblRudConfig");
        if (c.viewOnly) {
            EXPECT_THROW(cfg.Edit(), std::exception) << "a read-only table refuses edits";
            EXPECT_TRUE(cfg.FieldByName("LastConfigEntry").IsNull());
        } else {
            EXPECT_FALSE(cfg.FieldByName("LastConfigEntry").IsNull());
            EXPECT_EQ(cfg.FieldByName("NextOutDocNo").AsInteger(), 1);
        }
    }
}

TEST(ConfigDm, ShopTablesOpenOnlyOnceTheStationHasThem)
{
    ConfigStation station("config_dm_shop");
    ScriptedDialogs dialogs;
    // A station of an earlier build, before the shop's tables.
    data::dbx::ExecSQL("DROP TABLE Wares");
    data::dbx::ExecSQL("DROP TABLE UnitDict");
    {
        TDM dm(station.Station(), {});
        dm.DMCreate();
        EXPECT_FALSE(Contains(dm.OpenedComponents(), "tblWares"));
        EXPECT_TRUE(Contains(dm.OpenedComponents(), "tblWareGroups"));
    }
    data::dbx::ExecSQL("CREATE TABLE wares (Code INTEGER PRIMARY KEY, GroupCode INTEGER, Name VARCHAR(128))");
    data::dbx::ExecSQL("CREATE TABLE unitdict (Code INTEGER PRIMARY KEY, Name VARCHAR(20))");
    TDM dm(station.Station(), {});
    dm.DMCreate();
    EXPECT_TRUE(Contains(dm.OpenedComponents(), "tblWares"));
    EXPECT_TRUE(Contains(dm.OpenedComponents(), "tblWareUnits"));
}

TEST(ConfigDm, ConfigurationRowAndEndings)
{
    const struct {
        const char* name;
        bool viewOnly;
        bool emptyConfig;
        bool passwordAccepted;
        int exitCode;  // 0: goes on
        const char* message;
    } cases[] = {
        {"empty configuration while editing gets the default row", false, true, true, 0, ""},
        {"empty configuration in view-only mode ends", true, true, true, 1, kNoConfigurationText},
        {"refused password ends", false, false, false, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("config_dm_row");
        ScriptedDialogs dialogs;
        if (c.emptyConfig)
            data::dbx::ExecSQL("delete from afscfg");
        TDMSettings settings;
        settings.otherProgramRuns = c.viewOnly;
        TDMHooks hooks;
        hooks.CheckAdminPassword = [&] { return c.passwordAccepted; };
        TDM dm(station.Station(), settings, hooks);
        int code = 0;
        try {
            dm.DMCreate();
        } catch (const EConfigExit& e) {
            code = e.Code();
        }
        EXPECT_EQ(code, c.exitCode);
        if (*c.message) {
            EXPECT_TRUE(dialogs.Shown(c.message));
        }
        if (code == 0 && c.emptyConfig) {
            TConfigTable& cfg = *dm.Table("tblRudConfig");
            EXPECT_EQ(cfg.FieldByName("Name").AsString(), "Наименование АЗС");
            EXPECT_EQ(cfg.FieldByName("OrganizationName").AsString(), "Наименование организации");
            EXPECT_EQ(cfg.FieldByName("MaxDozeDigits").AsInteger(), 3);
            EXPECT_EQ(cfg.FieldByName("ModemTermSpeed").AsInteger(), 14400);
            EXPECT_EQ(cfg.FieldByName("DriveLetter").AsString(), "A");
        }
    }
}

TEST(ConfigDm, OpenShiftLocksTankAndPumpKeys)
{
    ConfigStation station("config_dm_shift");
    ScriptedDialogs dialogs;
    data::dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress, FirstOpID) values (1, 0, true, 7)");
    TDM dm(station.Station(), {});
    dm.DMCreate();
    EXPECT_TRUE(dm.Marks().ShiftOpen());
    EXPECT_TRUE(dialogs.Shown(kShiftNotClosedText));
    EXPECT_TRUE(dm.Table("tblTanks")->FieldByName("TankNo").ReadOnly);
    EXPECT_TRUE(dm.Table("tblPumps")->FieldByName("PumpNo").ReadOnly);
    EXPECT_FALSE(dm.Table("tblPumps")->FieldByName("Driver").ReadOnly);
}

}  // namespace
}  // namespace configurator

namespace configurator {
namespace {

TEST(ConfigLookups, FixedListsInTheirOrder)
{
    const auto tables = BuildLookupTables();
    auto find = [&](const std::string& name) -> const TLookupTable& {
        for (const TLookupTable& t : tables)
            if (t.Name == name)
                return t;
        throw std::runtime_error("no lookup " + name);
    };
    EXPECT_EQ(tables.front().Name, "mtPumpDrivers");
    EXPECT_EQ(tables.back().Name, "mtEcrItemTypes");
    EXPECT_FALSE(find("mtPumpDrivers").Rows.empty());
    const auto& ecr = find("mtEcrDrivers").Rows;
    ASSERT_EQ(ecr.size(), 11u);
    EXPECT_EQ(ecr[0].Name, "<НЕТ>") << "sorted by name";
    EXPECT_EQ(ecr[1].Name, "<Эмуляция>");
    for (std::size_t i = 1; i < ecr.size(); ++i)
        EXPECT_LE(rtl::text::CollateRuNoCase(ecr[i - 1].Name, ecr[i].Name), 0) << ecr[i].Name;
    const auto& lm = find("mtLmChannelNames").Rows;
    ASSERT_EQ(lm.size(), 20u);
    EXPECT_EQ(lm[0].Name, "Выделенный");
    EXPECT_EQ(lm[3].Name, "C3 - 3");
    EXPECT_EQ(lm[4].Name, "C4 - 4");
    EXPECT_EQ(find("mtPumpChannelNames").Rows.back().Name, "C4-19");
    const auto& trade = find("mtTradeObjTypeNames").Rows;
    EXPECT_TRUE(std::none_of(trade.begin(), trade.end(), [](const TLookupRow& r) { return r.Key == 5; }));
    EXPECT_EQ(find("mtMainWorkPlaceTypeNames").Rows.size() + 1, find("mtAuxWorkPlaceTypeNames").Rows.size());
    EXPECT_EQ(find("mtEcrItemTypes").Rows.size(), 33u);
    EXPECT_EQ(find("mtEcrItemTypes").Rows[32].Name, "Товар, имеющий КМ, за исключением подакцизного");
    EXPECT_EQ(find("mtPropDscThresholdTypes").Rows[2].Name, "р.");
}

TEST(ConfigLookups, PortNamesWithAnEthernetChannel)
{
    testing::ConfigStation station("config_com_names");
    data::dbx::ExecSQL("insert into Vexa7Devices (ID, ChannelNumber) values (16777216, 5)");
    const TComNames n = FillComNames();
    ASSERT_EQ(n.ComNames.size(), 33u);
    EXPECT_EQ(n.ComNames[0].Key, kFirstEthernetChannelId);
    EXPECT_EQ(n.ComNames[0].Name, "ETH-5");
    EXPECT_EQ(n.ComNames[1].Name, "COM1");
    EXPECT_EQ(n.ComNames[1].Key, 0);
    EXPECT_EQ(n.ComNames[32].Name, "COM32");
    ASSERT_EQ(n.ComNamesWithNone.size(), 34u);
    EXPECT_EQ(n.ComNamesWithNone[0].Key, -1);
    EXPECT_EQ(n.ComNamesWithNone[0].Name, "<Нет>");
    EXPECT_EQ(n.ComNamesWithoutC7.size(), 32u);
    EXPECT_EQ(n.ComNamesWithoutC7[0].Name, "COM1");
}

}  // namespace
}  // namespace configurator

namespace configurator {
namespace {

TEST(ConfigLookups, DaysOfWeekText)
{
    const struct {
        int mask;
        const char* text;
    } cases[] = {{127, "все"}, {255, "все"}, {1, "пн"}, {0x41, "пн, вс"}, {0x1C, "ср, чт, пт"}, {0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(DaysOfWeekText(c.mask), c.text) << c.mask;
}

// Name columns show the codes' names as the station holds them now; the
// discounts are those of the selected product, a new one taking its code.
TEST(ConfigLookups, NameColumnsAndProductDiscounts)
{
    namespace dbx = data::dbx;
    ConfigStation station("config_name_columns");
    ScriptedDialogs dialogs;
    dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar, AgentAttribute, FuelType) values "
                 "(92, 'АИ-92', 'A', 2, 2)");
    dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (95, 'АИ-95', 'B')");
    dbx::ExecSQL("insert into tanks (TankNo, ProductCode, CCDChannel) values (1, 95, 3)");
    dbx::ExecSQL("insert into Contractors (ID, Name) values (7, 'ООО Агент')");
    dbx::ExecSQL("insert into QtyDsc (ProductCode, StartQty, WeekDaysMask) values (92, 10, 3)");
    dbx::ExecSQL("insert into QtyDsc (ProductCode, StartQty, WeekDaysMask) values (95, 20, 127)");
    dbx::ExecSQL("insert into pdiscounts (ProductCode, DiscountGroup, DiscountType) values (95, 1, 1)");
    TDM dm(station.Station(), {});
    dm.DMCreate();
    const struct {
        const char* list;
        int key;
        bool found;
        const char* name;
    } names[] = {
        {kProductsList, 95, true, "АИ-95"},      {kProductsList, 80, false, ""},
        {kTankProductsList, 1, true, "АИ-95"},   {kTankProductsList, 2, false, ""},
        {kContractorsList, 7, true, "ООО Агент"}, {"mtFuelTypes", 2, true, "Дизтопливо"},
        {"mtComNames", 0, true, "COM1"},          {"unknown", 0, false, ""},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(std::string(n.list) + " " + std::to_string(n.key));
        std::string name;
        EXPECT_EQ(dm.LookupName(n.list, n.key, name), n.found);
        EXPECT_EQ(name, n.name);
    }
    EXPECT_EQ(dm.LookupRows(kContractorsList).size(), 1u);
    EXPECT_EQ(dm.LookupRows(kTankProductsList).size(), 1u);

    TConfigTable& products = *dm.Table("tblProducts");
    TConfigTable& qty = *dm.Table("tblPropDiscounts");
    TConfigTable& groups = *dm.Table("tblGrpDiscounts");
    ASSERT_TRUE(products.Locate("ProductCode", rtl::Variant(92), {}));
    EXPECT_EQ(products.FieldByName("FuelTypeName").AsString(), "Дизтопливо");
    EXPECT_EQ(products.FieldByName("AgentAttributeNames").AsString(),
              core::GetSelectedAgentAttribute(2));
    EXPECT_EQ(qty.RecordCount(), 1);
    EXPECT_EQ(qty.FieldByName("DowNames").AsString(), "пн, вт");
    EXPECT_EQ(groups.RecordCount(), 0);
    ASSERT_TRUE(products.Locate("ProductCode", rtl::Variant(95), {}));
    EXPECT_EQ(qty.FieldByName("DowNames").AsString(), "все");
    ASSERT_EQ(groups.RecordCount(), 1);
    EXPECT_EQ(groups.FieldByName("DiscountTypeName").AsString(), "Фиксированная");
    qty.Append();
    EXPECT_EQ(qty.FieldByName("ProductCode").AsInteger(), 95) << "a new discount is the product's";
    qty.Cancel();
}

// A pipeline is marked as one and shows no water level, dead remainder or
// volume of its own; a tank shows them all.
TEST(ConfigDm, PipelinesShowNoTankVolumes)
{
    namespace dbx = data::dbx;
    ConfigStation station("config_pipelines");
    ScriptedDialogs dialogs;
    dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (95, 'АИ-95', 'B')");
    dbx::ExecSQL("insert into tanks (TankNo, ProductCode, TankType, DefaultWaterLevel, DeadRemainder, PipelineVolume) "
                 "values (1, 95, 0, 12, 150, 30)");
    dbx::ExecSQL("insert into tanks (TankNo, ProductCode, TankType, DefaultWaterLevel, DeadRemainder, PipelineVolume) "
                 "values (2, 95, 1, 12, 150, 30)");
    dbx::ExecSQL("insert into tanks (TankNo, ProductCode, DefaultWaterLevel) values (3, 95, 12)");
    TDM dm(station.Station(), {});
    dm.DMCreate();
    TConfigTable& tanks = *dm.Table("tblTanks");
    const struct {
        int tank;
        bool pipeline;
        const char* water;
        const char* dead;
        const char* volume;
    } cases[] = {
        {1, false, "12", "150", "30"},
        {2, true, "", "", ""},
        {3, false, "12", "", ""},  // no type: a tank, its empty fields empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tank);
        ASSERT_TRUE(tanks.Locate("TankNo", rtl::Variant(c.tank), {}));
        EXPECT_EQ(tanks.FieldByName("IsPipeline").AsBoolean(), c.pipeline);
        EXPECT_EQ(tanks.FieldByName("DefaultWaterLevel").DisplayText(), c.water);
        EXPECT_EQ(tanks.FieldByName("DeadRemainder").DisplayText(), c.dead);
        EXPECT_EQ(tanks.FieldByName("PipelineVolume").DisplayText(), c.volume);
    }
    ASSERT_TRUE(tanks.Locate("TankNo", rtl::Variant(2), {}));
    EXPECT_EQ(tanks.FieldByName("DeadRemainder").AsFloat(), 150) << "the stored value stays";
}

// The tables' fields carry the station's own names, which the refusals
// quote and the grids show where a page gives a column no title of its own.
TEST(ConfigDm, FieldsCarryTheirLabels)
{
    testing::ConfigStation station("config_dm_labels");
    testing::ScriptedDialogs dialogs;
    TDM dm(station.Station(), {});
    dm.DMCreate();
    const struct {
        const char* table;
        const char* field;
        const char* label;
    } labels[] = {
        {"tblOperators", "OperatorName", "ФИО Сотрудника"},
        {"tblOperators", "TableNumber", "Табельный номер"},
        {"tblAccounts", "DailyLimit", "Сут. лимит"},
        {"tblWareGroups", "CashLessEcrSection", "Секция ККМ для безнала"},
        {"tblWareGroups", "HotKeyOnSale", "Горячая клавиша"},
        {"tblWares", "Units", "Ед. измерения"},
        {"tblPriceDisplays", "ComPort", "Номер СОМ-порта"},
        {"tblPriceDisplays", "ComChannel", "Номер СОМ-канала"},
        {"tblPriceDisplays", "Params", "Доп. параметры"},
        {"tblRestartDeviceChannels", "ComNumber", "COM-порт"},
        {"tblVexa7Devices", "ChannelNumber", "№"},
        {"tblVexa7Devices", "IpAddress", "IP-адрес"},
        {"tblWorkstations", "WSID", "Код"},
        {"tblFuelDrivers", "Name", "ФИО Водителя"},
        {"tblTankTrucks", "OrificeType", "Тип горловины"},
        {"tblRudConfig", "RudID", "Код АЗС"},
        {"tblCoupons", "InLiters", "Тип"},
        {"tblDscCardStopList", "FirstNumber", "Первый номер"},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(std::string(l.table) + "." + l.field);
        TConfigTable* table = dm.Table(l.table);
        ASSERT_NE(table, nullptr);
        db::TField* field = table->FindField(l.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->DisplayLabel(), l.label);
    }
    // A switch without its address is refused by that name.
    TConfigTable& switches = *dm.Table("tblVexa7Devices");
    switches.Append();
    switches.FieldByName("ChannelNumber").SetAsInteger(3);
    EXPECT_THROW(switches.Post(), rtl::EAbort);
    EXPECT_TRUE(dialogs.Shown("Введите значение для поля \"IP-адрес\""));
    switches.Cancel();
}

TEST(ConfigDmHelpers, FieldsCodesAndWares)
{
    testing::ConfigStation station("config_dm_helpers");
    testing::ScriptedDialogs dialogs;
    const struct {
        const char* name;
        db::TFieldType type;
        rtl::Variant value;
        bool refused;
    } fields[] = {
        {"null", db::TFieldType::ftString, rtl::Variant(), true},
        {"blanks", db::TFieldType::ftString, rtl::Variant("   "), true},
        {"text", db::TFieldType::ftString, rtl::Variant(" АИ-92 "), false},
        {"zero number", db::TFieldType::ftInteger, rtl::Variant(0), false},
        {"null number", db::TFieldType::ftInteger, rtl::Variant(), true},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        TDM dm(station.Station(), {});
        dm.DMCreate();
        TConfigTable& products = *dm.Table("tblProducts");
        products.Append();
        db::TField& field = products.FieldByName(f.type == db::TFieldType::ftString ? "ProductName" : "ProductCode");
        field.SetDisplayLabel("Наименование");
        field.SetAsVariant(f.value);
        dialogs.boxes.clear();
        bool refused = false;
        try {
            TDM::CheckFieldFilled(field);
        } catch (const rtl::EAbort&) {
            refused = true;
        }
        EXPECT_EQ(refused, f.refused);
        EXPECT_EQ(dialogs.Shown("Введите значение для поля \"Наименование\""), f.refused);
        products.Cancel();
    }
    EXPECT_EQ(TDM::NextCode("TankTrucks", "Code", ""), 1) << "an empty table";
    data::dbx::ExecSQL("insert into TankTrucks (Code) values (7)");
    data::dbx::ExecSQL("insert into TankTrucks (Code) values (3)");
    EXPECT_EQ(TDM::NextCode("TankTrucks", "Code", ""), 8);
    EXPECT_EQ(TDM::NextCode("TankTrucks", "Code", "Code < 5"), 4);
    // A station of an earlier build, before the shop's tables.
    data::dbx::ExecSQL("DROP TABLE Wares");
    TDM dm(station.Station(), {});
    EXPECT_FALSE(dm.HasWares()) << "no ware table yet";
    data::dbx::ExecSQL("CREATE TABLE wares (Code INTEGER PRIMARY KEY, Name VARCHAR(128))");
    EXPECT_FALSE(dm.HasWares());
    data::dbx::ExecSQL("insert into wares (Code, Name) values (1, 'Вода')");
    EXPECT_TRUE(dm.HasWares());
}

}  // namespace
}  // namespace configurator

namespace configurator {
namespace {

std::vector<std::pair<int, std::string>> RowsOf(const TLookupTable* t)
{
    std::vector<std::pair<int, std::string>> rows;
    if (t)
        for (const TLookupRow& r : t->Rows)
            rows.emplace_back(r.Key, r.Name);
    return rows;
}

TEST(ConfigDm, CouponDiscountProducts)
{
    using Rows = std::vector<std::pair<int, std::string>>;
    const struct {
        const char* name;
        std::vector<const char*> before;  // products when the module is set up
        std::vector<const char*> change;  // then changed, and the list filled again
        Rows atSetUp, afterChange;
    } cases[] = {
        {"no products", {}, {}, {{0, "[Все]"}, {-1, "Товары"}}, {{0, "[Все]"}, {-1, "Товары"}}},
        {"products, one added later",
         {"insert into products (ProductCode, ProductName) values (92, 'АИ-92')",
          "insert into products (ProductCode, ProductName) values (95, 'АИ-95')"},
         {"insert into products (ProductCode, ProductName) values (3, 'ДТ')"},
         {{0, "[Все]"}, {-1, "Товары"}, {92, "АИ-92"}, {95, "АИ-95"}},
         {{0, "[Все]"}, {-1, "Товары"}, {3, "ДТ"}, {92, "АИ-92"}, {95, "АИ-95"}}},
        {"a product renamed and one deleted",
         {"insert into products (ProductCode, ProductName) values (92, 'АИ-92')",
          "insert into products (ProductCode, ProductName) values (95, 'АИ-95')"},
         {"update products set ProductName = 'АИ-92 Экто' where ProductCode = 92",
          "delete from products where ProductCode = 95"},
         {{0, "[Все]"}, {-1, "Товары"}, {92, "АИ-92"}, {95, "АИ-95"}},
         {{0, "[Все]"}, {-1, "Товары"}, {92, "АИ-92 Экто"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("config_dm_coupon_products");
        ScriptedDialogs dialogs;
        for (const char* sql : c.before)
            data::dbx::ExecSQL(sql);
        TDM dm(station.Station(), {});
        dm.DMCreate();
        auto sorted = [](Rows r) {
            std::stable_sort(r.begin() + 2, r.end());
            return r;
        };
        EXPECT_EQ(sorted(RowsOf(dm.Lookup("mtCouponDiscountProductNames"))), c.atSetUp);
        for (const char* sql : c.change)
            data::dbx::ExecSQL(sql);
        dm.FillCouponDiscountProducts();
        EXPECT_EQ(sorted(RowsOf(dm.Lookup("mtCouponDiscountProductNames"))), c.afterChange);
        ASSERT_NE(dm.Table("tblCouponDiscounts"), nullptr);
        EXPECT_TRUE(dm.Table("tblCouponDiscounts")->Active());
    }
}

}  // namespace
}  // namespace configurator
