// The configurator's shop storage through its data module: opened as the
// module is created (a failure shown, the module going on without it), the
// shop tables of the station left closed when the shop lives in Firebird,
// and the database initialisation emptying the shop's operational data
// through it, past the tables the store lacks.
#include "configurator/app/config_shop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "core/base/runtime/log.h"
#include "data/db/db_adapter.h"
#include "data/shop/shop_storage.h"
#include "platform/os/folders.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using testing::ConfigStation;
using testing::ScriptedDialogs;
namespace dbx = data::dbx;

// The log lines of the case.
class TShopClearLog {
public:
    // The hook is installed while previous_ is being initialised. lines is declared before
    // previous_, so it already exists if a log line arrives at once. The lambda holds this, so the
    // object must stay in place until the destructor puts the former hook back.
    TShopClearLog()
        : previous_(core::SetOnLogLine([this](const std::string& line) { lines.push_back(line); }))
    {
    }
    ~TShopClearLog() { core::SetOnLogLine(previous_); }
    // Matches a part of a line, so a test can give just the stable beginning and leave out the
    // engine's own error text.
    bool Has(const std::string& part) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&part](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::vector<std::string> lines;

private:
    core::LogLineHook previous_;
};

// A Firebird back end as the storage sees it: every statement recorded,
// a table the test names missing.
class TRecordingFirebird final : public data::TShopStorageAdapter {
public:
    std::string BackEndName() const override { return "БД Firebird"; }
    bool IsFirebird() const override { return true; }
    db::TDeskRows Query(const std::string&, const std::vector<rtl::Variant>&) override { return {}; }
    // The statement is recorded before the throw, so a delete that fails still appears in the list
    // a test compares. Only the exact text "DELETE FROM " plus the missing name fails; other
    // statements on that table succeed.
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>&) override
    {
        statements->push_back(sql);
        if (sql == "DELETE FROM " + missing)
            throw rtl::Exception("Table unknown " + missing);
        return {};
    }
    std::string ConvertBooleanForSQL(bool value) const override { return value ? "1" : "0"; }
    std::string DateTimeToSQL(rtl::TDateTime) const override { return "''"; }
    rtl::Variant BoolValue(bool value) const override { return rtl::Variant(value ? 1 : 0); }
    rtl::Variant DateTimeValue(rtl::TDateTime value) const override { return rtl::Variant(value); }
    void StartTransaction() override {}
    void CommitTransaction() override {}
    void RollbackTransaction() override {}
    bool InTransaction() override { return false; }
    // Claims every table, so the missing one shows itself only by the exception from Exec.
    bool HasTable(const std::string&) override { return true; }

    // Not owned. It must be set before the first Exec, which uses it unchecked, and the vector
    // must outlive the storage that owns this adapter.
    std::vector<std::string>* statements = nullptr;
    std::string missing;
};

// The -1 is a value no count can take, so it cannot pass for an empty table.
int ShopRowCount(const std::string& table) { return dbx::SelectInt("select count(*) from " + table, -1); }

// The module's hooks as config gives them: the shop storage opened on the
// trade database or on the station's tables.
TDMHooks OpeningTheShop(data::TShopStorage& shop, bool firebird)
{
    TDMHooks hooks;
    // The storage is captured by reference and lent to the module as a plain pointer. The cases
    // therefore declare shop before dm, so that dm is destroyed first.
    hooks.InitShopStorage = [&shop, firebird] {
        OpenConfigShopStorage(shop, firebird);
        return &shop;
    };
    return hooks;
}

// "Инициализировать БД" into the station's data folder.
void InitializeTheDatabase(ConfigStation& station, TDM& dm)
{
    const std::string data = station.folder.root + "/data/";
    os::ForceFolders(data);
    dm.Marks().InitializeDatabase(data, station.folder.dbDir);
}

TEST(ConfigShop, TheInitialisationEmptiesTheStationsShopTablesThroughTheModulesStorage)
{
    ConfigStation station("config_shop_desk");
    ScriptedDialogs dialogs;
    TShopClearLog log;
    // The first factory makes the adapter for the station's tables, the second the one for
    // Firebird. Firebird is left empty here, which works because the hook below opens the storage
    // with firebird false.
    data::TShopStorage shop([&station] { return std::make_unique<data::TDeskShopStorageAdapter>(station.Station()); },
                            {});
    TDM dm(station.Station(), TDMSettings{}, OpeningTheShop(shop, false));
    dm.DMCreate();
    ASSERT_TRUE(shop.IsInitialized());
    EXPECT_FALSE(dm.Settings().shopOnFirebird);
    EXPECT_NE(dm.Table("tblWares"), nullptr) << "the station keeps the shop: its pages are open";

    // Each quantity and price starts non-zero, so a 0 or a null afterwards can only come from the
    // clearing. The quantities also agree with each other: 1 + 5 - 2 = 4.
    dbx::ExecSQL("insert into Wares (Code, Name, Amount, InitialRemainder, Income, Discard, MainQty, NewPrice, Price) "
                 "values (7, 'Масло', 4, 1, 5, 2, 3, 150, 120)");
    dbx::ExecSQL("insert into WareChecks (WSID, PaymentID) values (0, 0)");
    dbx::ExecSQL("insert into WareSell (CheckID, WareCode, Amount) values (1, 7, 1)");
    dbx::ExecSQL("insert into DeletedWares (WareCode) values (9)");
    // Proves the insert took effect; without it the zero counts below would also pass on tables
    // that were never filled.
    ASSERT_EQ(ShopRowCount("WareChecks"), 1);
    int processed = 0;
    dm.Marks().ProcessMessages = [&processed] { ++processed; };
    InitializeTheDatabase(station, dm);

    for (const char* table : {"WareChecks", "WareSell", "DeletedWares"})
        EXPECT_EQ(ShopRowCount(table), 0) << table;
    EXPECT_EQ(ShopRowCount("Wares"), 1) << "the catalogue stays";
    // The row survives but its quantities must be 0. The -1 makes the check fail if no value is
    // read.
    for (const char* field : {"Amount", "InitialRemainder", "Income", "Discard", "MainQty"})
        EXPECT_EQ(dbx::SelectInt(std::string("select ") + field + " from Wares where Code = 7", -1), 0) << field;
    // Prices become null rather than 0, a difference SelectInt's integer result could not show, so
    // they are read into a variant.
    for (const char* field : {"NewPrice", "Price"}) {
        rtl::Variant v;
        dbx::SelectTableValues("Wares", field, "Code = 7", v);
        EXPECT_TRUE(v.IsNull()) << field;
    }
    // The station's tables lack the trade database's shift statistics: each
    // is a log line, and the clearing goes on past it.
    EXPECT_TRUE(log.Has("Исключительная ситуация при очистке таблицы relay_sell_details: ("));
    // WareSell does exist on the station, so no error line may begin with its name.
    EXPECT_FALSE(log.Has("Исключительная ситуация при очистке таблицы WareSell"));
    // A lower bound, at least 16 for the station's list, since the initialisation may also run
    // messages during its other steps.
    EXPECT_GE(processed, static_cast<int>(ShopTablesToClear(false).size())) << "messages run after each shop table";
    EXPECT_TRUE(dialogs.Shown("База данных проинициализирована успешно"));
}

TEST(ConfigShop, AShopOnFirebirdKeepsTheStationsShopTablesClosedAndIsClearedWithItsOwnTables)
{
    ConfigStation station("config_shop_fb");
    ScriptedDialogs dialogs;
    TShopClearLog log;
    std::vector<std::string> statements;
    // No station factory is given, so the storage can open only through the Firebird one.
    data::TShopStorage shop(nullptr, [&statements]() -> std::unique_ptr<data::TShopStorageAdapter> {
        auto fb = std::make_unique<TRecordingFirebird>();
        fb->statements = &statements;
        // The second of the tables only Firebird has. Six more deletes follow it in the list, so
        // the comparison below also proves that one failure does not stop the rest.
        fb->missing = "WSLICE_PRICES";
        return fb;
    });
    TDM dm(station.Station(), TDMSettings{}, OpeningTheShop(shop, true));
    dm.DMCreate();
    EXPECT_TRUE(dm.Settings().shopOnFirebird);
    for (const char* component : {"tblWareUnits", "tblWareGroups", "tblWares", "tblTradeObjs"})
        EXPECT_EQ(dm.Table(component), nullptr) << component;

    // Drops whatever opening the storage executed, leaving the statements of the initialisation
    // alone to compare.
    statements.clear();
    InitializeTheDatabase(station, dm);
    // The whole sequence is compared, order included: two updates, the 24 deletes, then the price
    // update, 27 statements in all. newprice is emptied with the quantities, price only at the
    // end.
    std::vector<std::string> expected{
        "update TradeConfig set LastComingCode=0, LastMovingCode=0, LastOpCode=0",
        "update wares set amount=0, initialremainder=0, income=0, discard=0, mainqty=0, newprice=null"};
    for (const std::string& table : ShopTablesToClear(true))
        expected.push_back("DELETE FROM " + table);
    expected.push_back("UPDATE wares SET price = NULL");
    EXPECT_EQ(statements, expected);
    EXPECT_TRUE(log.Has("Исключительная ситуация при очистке таблицы WSLICE_PRICES: (Exception) Table unknown "
                        "WSLICE_PRICES"));
}

TEST(ConfigShop, AStorageThatFailsToOpenIsShownAndTheModuleGoesOnWithoutIt)
{
    ConfigStation station("config_shop_fails");
    ScriptedDialogs dialogs;
    // Firebird settings, but no trade database to open.
    data::TShopStorage shop([&station] { return std::make_unique<data::TDeskShopStorageAdapter>(station.Station()); },
                            [] () -> std::unique_ptr<data::TShopStorageAdapter> {
                                // The station factory above would work, yet it is not used as a
                                // fallback: the storage stays uninitialised after this throw.
                                throw rtl::Exception("база данных недоступна");
                            });
    TDM dm(station.Station(), TDMSettings{}, OpeningTheShop(shop, true));
    dm.DMCreate();
    EXPECT_FALSE(shop.IsInitialized());
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes.front().caption, "Ошибка");
    EXPECT_NE(dialogs.boxes.front().message.find(
                  "Не удалось проинициализировать модуль работы с магазином\r\nбаза данных недоступна"),
              std::string::npos)
        << dialogs.boxes.front().message;
    // The hooks asked for Firebird, but the setting follows what was really opened. That is why
    // the station's shop pages are open here, unlike in the case before.
    EXPECT_FALSE(dm.Settings().shopOnFirebird);
    EXPECT_NE(dm.Table("tblWares"), nullptr) << "without a storage the pages work on the station's tables";

    // A row the clearing would remove if it ran; it survives because the shop is cleared only
    // through an open storage.
    dbx::ExecSQL("insert into WareChecks (WSID, PaymentID) values (0, 0)");
    InitializeTheDatabase(station, dm);
    EXPECT_EQ(ShopRowCount("WareChecks"), 1) << "no storage, no shop clearing";
}

TEST(ConfigShop, TheTablesClearedByBackEnd)
{
    const std::vector<std::string> desk = ShopTablesToClear(false);
    ASSERT_EQ(desk.size(), 16u);
    EXPECT_EQ(desk.front(), "ShopBillPositions");
    EXPECT_EQ(desk.back(), "WareStat");
    const std::vector<std::string> fb = ShopTablesToClear(true);
    ASSERT_EQ(fb.size(), 24u);
    // This form of std::equal reads as many elements from fb as desk has, so it relies on the size
    // checks above: 16 are read and 24 are there.
    EXPECT_TRUE(std::equal(desk.begin(), desk.end(), fb.begin())) << "the station's tables first";
    // The shared tables take positions 0 to 15, so the eight that only Firebird has begin at 16.
    EXPECT_EQ(std::vector<std::string>(fb.begin() + 16, fb.end()),
              (std::vector<std::string>{"WSLICE_ITEMS", "WSLICE_PRICES", "WSlices", "BILLSHISTORYITEMS", "BILLSHISTORY",
                                        "CARDPAYEDWARECHECKS", "DSC_WARE_SELL", "WARECHECK_STAT"}));
}

}  // namespace
}  // namespace configurator
