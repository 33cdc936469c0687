#include "configurator/app/dictionary_pages_logic.h"

#include <gtest/gtest.h>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/db/bonus_params.h"
#include "data/db/db_adapter.h"
#include "devices/station/vehicles/vid_setup_registry.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::ScriptedDialogs;

struct PagesDm {
    explicit PagesDm(const char* name, const std::function<void()>& fill = {}) : station(name)
    {
        if (fill)
            fill();
        dm = std::make_unique<TDM>(station.Station(), TDMSettings{});
        dm->DMCreate();
    }
    ScriptedDialogs dialogs;
    ConfigStation station;
    std::unique_ptr<TDM> dm;
};

std::string Devices(const char* field)
{
    rtl::Variant v;
    dbx::SelectTableValue("Devices", field, "wsid = 0", v);
    return v.IsNull() || v.IsEmpty() ? "" : rtl::VarToStr(v);
}

TEST(BonusParams, WordBitsAndStore)
{
    const data::TBonusParams p = data::TBonusParams::FromWord(65);
    data::TBonusParams expected;
    expected.FuelAccrue = true;
    expected.PauseAfterDiscount = true;
    EXPECT_EQ(p, expected) << "word 65: fuel accrual and the pause after a discount, nothing else";
    for (int word : {0, 1, 2, 4, 8, 16, 32, 64, 127})
        EXPECT_EQ(data::TBonusParams::FromWord(word).Word(), word);
    EXPECT_EQ(data::TBonusParams::FromWord(0xFF80).Word(), 0) << "bits above the seven are not kept";

    PagesDm dm("pages_bonus");
    dbx::ExecSQL("update afscfg set BonusParams = NULL");
    EXPECT_EQ(data::ReadBonusParams().Word(), 0) << "a null word reads as 0";
    data::TBonusParams wares;
    wares.WaresPay = true;
    wares.WaresAskNoCard = true;
    data::WriteBonusParams(wares);
    EXPECT_EQ(dbx::SelectInt("select BonusParams from afscfg", -1), 48);
    EXPECT_EQ(data::ReadBonusParams(), wares);
}

TEST(DictionaryPages, CardCoupons)
{
    const struct {
        const char* values;
        const char* fault;
    } cases[] = {
        {"false, false, '1'", ""},
        {"false, false, NULL", ""},
        {"false, false, '1;2'", "Талон для платежной карты не поддерживает номиналы"},
        {"true, false, '1'", "Талон для платежной карты не может быть номерным"},
        {"false, true, NULL", "Талон для платежной карты не может быть литровым"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        PagesDm dm("pages_card_coupons", [&] {
            dbx::ExecSQL("insert into coupons (ID, Name) values (1, 'Бумажный')");
            dbx::ExecSQL(std::string("insert into coupons (ID, Name, IsCard, InputByMask, InLiters, Nominals) values "
                                     "(9, 'Карта', true, ") +
                         c.values + ")");
        });
        if (!*c.fault) {
            EXPECT_NO_THROW(CheckCardCoupons(*dm.dm));
            continue;
        }
        EXPECT_THROW(CheckCardCoupons(*dm.dm), rtl::EAbort);
        EXPECT_TRUE(dm.dialogs.Shown(c.fault));
        EXPECT_EQ(dm.dm->Table("tblCoupons")->FieldByName("ID").AsInteger(), 9) << "the coupon is located";
    }
}

TEST(DictionaryPages, ClientSearchMovesOnAndRestarts)
{
    PagesDm dm("pages_search", [] {
        dbx::ExecSQL("insert into clients (ClientCode, ClientName) values (3, 'Альфа-Нефть'), (12, 'Бета'), "
                     "(31, 'Нефтебаза')");
    });
    TConfigTable& clients = *dm.dm->Table("tblClients");
    TClientSearch search;
    auto code = [&] { return clients.FieldByName("ClientCode").AsInteger(); };
    ASSERT_TRUE(search.FindNext(clients, "нефть"));
    EXPECT_EQ(code(), 3);
    ASSERT_TRUE(search.FindNext(clients, "нефт"));
    EXPECT_EQ(code(), 31);
    EXPECT_FALSE(search.FindNext(clients, "нефт"));
    EXPECT_TRUE(dm.dialogs.Shown("Клиент не найден"));
    EXPECT_EQ(code(), 31) << "back on the last client found";
    ASSERT_TRUE(search.FindNext(clients, "нефт")) << "the next search starts from the top";
    EXPECT_EQ(code(), 3);
    search.Reset();
    ASSERT_TRUE(search.FindNext(clients, "12")) << "a code matches as text";
    EXPECT_EQ(code(), 12);
}

TEST(DictionaryPages, AccountRestChangeRaisesTheCredit)
{
    PagesDm dm("pages_rest", [] {
        dbx::ExecSQL("insert into clients (ClientCode, ClientName) values (3, 'Альфа')");
        dbx::ExecSQL("insert into accounts (AccountNumber, ClientCode, AccountType, AccountName, Credit, Debit) values "
                     "(1, 3, 0, 'Счет', 130, 30)");
    });
    EXPECT_TRUE(AccountRestChangeAllowed());
    TConfigTable& accounts = *dm.dm->Table("tblAccounts");
    dm.dialogs.inputs = {std::string("-1"), std::string("150")};
    EXPECT_THROW(ChangeAccountRest(*dm.dm), rtl::EAbort);
    EXPECT_TRUE(dm.dialogs.Shown("Неправильный остаток счета"));
    EXPECT_EQ(accounts.State(), db::TDataSetState::dsBrowse) << "nothing changed";
    EXPECT_TRUE(ChangeAccountRest(*dm.dm));
    EXPECT_EQ(accounts.FieldByName("Credit").AsFloat(), 180) << "raised by 50";
    accounts.Post();
    EXPECT_EQ(dbx::SelectInt("select Credit - Debit from accounts where AccountNumber = 1", -1), 150);
    dbx::ExecSQL("update Versions set AccountsVer = 4");
    EXPECT_FALSE(AccountRestChangeAllowed());
}

TEST(DictionaryPages, WareEditabilityKeepsHotKeysAndSections)
{
    for (const char* column : {"Name", "Price", "Units", "HotKey"})
        EXPECT_TRUE(WareColumnEditable(column, true));
    EXPECT_FALSE(WareColumnEditable("Price", false));
    EXPECT_FALSE(WareColumnEditable("Name", false));
    EXPECT_TRUE(WareColumnEditable("HotKey", false));
    EXPECT_TRUE(WareGroupColumnEditable("EcrSection", false));
    EXPECT_TRUE(WareGroupColumnEditable("CashLessEcrSection", false));
    EXPECT_FALSE(WareGroupColumnEditable("GroupName", false));
}

TEST(DictionaryPages, VehicleIdentificationClientsAndDriverSetup)
{
    EXPECT_EQ(VidQsClients("5,3,12"), (std::vector<std::int32_t>{5, 3, 12}));
    EXPECT_TRUE(VidQsClients("").empty());
    EXPECT_THROW(VidQsClients("5,,12"), rtl::EConvertError);
    EXPECT_EQ(VidQsClientsText({5, 12}), "5,12");
    EXPECT_EQ(VidQsClientsText({}), "");

    PagesDm dm("pages_vid", [] {
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A'), "
                     "(95, 'АИ-95', 'B')");
        dbx::ExecSQL("insert into Devices (WSID, VidDrvType, VidDrvParams) values (0, 3, 'old')");
    });
    StoreVidQsClients("7,8");
    EXPECT_EQ(Devices("VidQsParams"), "7,8");
    std::string tooLong;
    for (int i = 0; i < 60; ++i)
        tooLong += std::to_string(1000 + i) + ",";
    EXPECT_THROW(StoreVidQsClients(tooLong), rtl::Exception);
    EXPECT_EQ(Devices("VidQsParams"), "7,8");

    EXPECT_FALSE(RunVidDriverSetup(*dm.dm)) << "no procedure for the type yet";
    std::string seen;
    devices::RegisterSetupProc(3, [&](const devices::TVidProductList& products, int, std::string& params,
                                      std::string& paramsEx) {
        seen = params + ":" + std::to_string(products.Count()) + ":" + products.GetItem(1).ProductName;
        params = "new";
        paramsEx = "ex";
        return true;
    });
    EXPECT_TRUE(RunVidDriverSetup(*dm.dm));
    EXPECT_EQ(seen, "old:2:АИ-95");
    EXPECT_EQ(Devices("VidDrvParams"), "new");
    EXPECT_EQ(Devices("VidDrvParamsEx"), "ex");
    devices::UnregisterSetupProc(3);
}

}  // namespace
}  // namespace configurator
