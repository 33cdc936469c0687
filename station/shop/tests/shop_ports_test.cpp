// The ports the program reaches the shop storage through, and the shop's
// start with its warning.
#include "station/shop/shop_ports.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/shop/tests/shop_storage_fixture.h"
#include "platform/rtl/variant_convert.h"

namespace station {
namespace {

// Takes the storage, its test wares and Exec from the fixture; the derived class just gives these
// tests their own suite name.
class ShopPorts : public data::testing::ShopStorageTest {};

TEST_F(ShopPorts, AnswerFromTheOneStorage)
{
    // In SQL the doubled quote stands for one, so the barcode stored is 1'1. Two wares share it on
    // purpose.
    Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES ('1''1', 10, 1, 1, 0), "
         "('1''1', 11, 1, 1, 0)");
    TShopPorts ports(*storage, 0);
    // The same object is used through one interface after another, so names, wares and locks are
    // all answered from a single storage.
    IShopStore& shop = ports;
    EXPECT_FALSE(shop.UsesFB());
    EXPECT_EQ(shop.GetWareName(10), "Чай");
    EXPECT_EQ(shop.GetWareGroupName(2), "Напитки");
    EXPECT_EQ(shop.ConvertBooleanForSQL(true), "TRUE");
    EXPECT_EQ(rtl::VarToInt(shop.SelectValue("SELECT COUNT(*) FROM Wares")), 4);
    auto set = shop.OpenRecordSet("SELECT Code, Name FROM Wares ORDER BY Code");
    ASSERT_TRUE(set->FetchNext());
    EXPECT_EQ(rtl::VarToStr(set->GetFieldValue(rtl::Variant("Name"))), "Чай");

    IWareStore& wares = ports;
    EXPECT_TRUE(wares.Initialised());
    // The quote in the barcode has to be escaped on the way into the query or the statement
    // breaks. Both wares must come back, not just the first match.
    EXPECT_EQ(wares.FindWaresByBarcode("1'1"), (std::vector<std::int32_t>{10, 11}));
    EXPECT_FALSE(wares.WareDisabled(10));
    // No ware has this hot key, and -1 says so.
    EXPECT_EQ(wares.WareByHotKey(3), -1);

    devices::IEcrShopStorage& ecr = ports;
    EXPECT_EQ(ecr.GetWareName(11), "Кофе");
    EXPECT_EQ(ecr.UnitName(2), "кг");

    data::IShopStorage& events = ports;
    EXPECT_TRUE(events.IsInitialized());
    const auto rows = events.Query("SELECT Code, Amount FROM Wares WHERE Code = 11");
    ASSERT_EQ(rows.size(), 1u);
    // The column was selected as Amount and is read as amount, so field names are matched without
    // regard to case.
    EXPECT_DOUBLE_EQ(rows[0].AsFloat("amount"), 10);
    EXPECT_FALSE(events.WorksOnWarehouseDb());

    IWareSaleLocks& locks = ports;
    std::string holder;
    EXPECT_TRUE(locks.LockWareSells(2, 1, holder, "Продажа на АРМ 2"));
    // Holder 3 asks for the same second argument as holder 2 and is refused; the text given by the
    // first holder comes back in holder, so the refusal can say who is in the way.
    EXPECT_FALSE(locks.LockWareSells(3, 1, holder, "x"));
    EXPECT_EQ(holder, "Продажа на АРМ 2");
    EXPECT_TRUE(locks.UnlockWareSells(2));
    // The lock is already gone, so a second release reports false.
    EXPECT_FALSE(locks.UnlockWareSells(2));
}

// The register reads the sections of every ware group and of every ware
// sale through the ports; a storage not started names none.
TEST_F(ShopPorts, TheRegisterSectionsOfTheShop)
{
    TShopPorts ports(*storage, 0);
    devices::IEcrShopStorage& ecr = ports;
    // Sorts and removes duplicates before comparing, so the tests depend neither on the order of
    // the sections nor on how often one is reported.
    const auto sections = [&ecr] {
        std::vector<std::int32_t> s = ecr.EcrSections();
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        return s;
    };
    EXPECT_TRUE(sections().empty()) << "no group names a section and nothing was sold";
    Exec("UPDATE WareGroups SET EcrSection = 9 WHERE GroupCode = 2");
    EXPECT_EQ(sections(), (std::vector<std::int32_t>{9})) << "a group's";
    // Section 12 comes from a sale alone. Section 9 is sold too but is already known from group 2,
    // so the set grows to 9 and 12.
    Exec("INSERT INTO WareSell (WSID, CheckID, WareCode, Amount, EcrSection) VALUES (0, 1, 11, 1, 12), "
         "(0, 1, 10, 1, 9)");
    EXPECT_EQ(sections(), (std::vector<std::int32_t>{9, 12})) << "and the sales'";

    // Never started, and its factory would yield no adapter anyway, so the port has to answer with
    // an empty list without a database to ask.
    data::TShopStorage idle([] { return std::unique_ptr<data::TShopStorageAdapter>(); }, nullptr);
    TShopPorts none(idle, 0);
    EXPECT_TRUE(static_cast<devices::IEcrShopStorage&>(none).EcrSections().empty()) << "a storage not started";
}

TEST(ShopStart, BackEndAndWarning)
{
    // Modes 3 and 4 do not start the shop and stay silent, since having none is normal there. A
    // failed Firebird start also returns false but must warn, with the text of the exception as
    // the third line of the message.
    struct Case {
        const char* name;
        std::uint8_t appMode;
        bool firebird;
        bool started;
        std::string warning;
    } cases[] = {
        {"desktop tables", 0, false, true, ""},
        {"payment terminal has no shop", 3, false, false, ""},
        {"card-operations terminal has no shop", 4, false, false, ""},
        {"Firebird unreachable",
         0, true, false,
         "Предупреждение: Не удалось проинициализировать модуль работы с товарами\r\nНе удалось проинициализировать "
         "модуль работы с магазином\r\nнет связи\r\nПоддержка магазина отключена"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = os::testing::FreshTestFolder("shop_start");
        // Declared before the storage, whose adapter refers to it, so it is destroyed after it.
        db::TSqliteDeskConnection connection(folder + "/station.db3");
        // The first factory serves the desktop tables, the second Firebird. The second one throws,
        // so the desktop case also proves that it is not called there.
        data::TShopStorage storage([&] { return std::make_unique<data::TDeskShopStorageAdapter>(connection); },
                                   []() -> std::unique_ptr<data::TShopStorageAdapter> {
                                       throw data::EShopStorageError("нет связи");
                                   });
        std::string warning;
        // The caption is joined in front of the text so one comparison covers both. An empty
        // warning means the callback did not run, because a call would leave at least the colon.
        EXPECT_EQ(StartShopStorage(storage, c.appMode, c.firebird,
                                   [&](const std::string& text, const std::string& caption) {
                                       warning = caption + ": " + text;
                                   }),
                  c.started);
        // The storage's own state has to agree with the result, so a failed start must not leave
        // it looking initialised.
        EXPECT_EQ(storage.IsInitialized(), c.started);
        EXPECT_EQ(warning, c.warning);
    }
}

}  // namespace
}  // namespace station
