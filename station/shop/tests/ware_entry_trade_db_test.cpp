// The sale window's ware entry on the Firebird trade database, where
// bundles keep their components and ware groups their marking dates. A
// bundle sold as a service: whole sets only, and no more sets than the
// components in stock make (a fractional set was taken and sold its
// components in fractions, and a set was never held to its components'
// stock). A marked ware past its group's date goes only by its scanned
// code (it was always offered the skip). The shop ports name the trade
// database and its server in the program's information record. A sold set
// records a row per component beside its own.
#include "station/shop/ware_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/events/rud_event_log.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/cash_state.h"
#include "station/shop/shop_ports.h"
#include "station/shop/shop_sale_finisher.h"

namespace station {
namespace {

class WareEntryOnTradeDb : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        data::tradedb::testing::MakeCurrentTradeDatabase(path_);
        db = Open(path_);
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, GroupName, EcrSection) VALUES (0, 'root', 2)",
                 "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (1, 'шт', 1)",
                 // A set counted in its own unit, not in pieces (a piece
                 // ware's fractions are refused before any set check).
                 "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (2, 'компл', 0)",
                 // The set "Подарочный набор": two cups and one tea; five cups
                 // and four teas in stock make two sets.
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount) "
                 "VALUES (20, 'Кружка', 0, 1, 0, 100, 5)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount) "
                 "VALUES (21, 'Чай', 0, 1, 0, 50, 4)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, Price, Amount) "
                 "VALUES (30, 'Подарочный набор', 0, 2, 1, 2, 300, 0)",
                 "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (30, 20, 2)",
                 "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (30, 21, 1)",
                 // Marked wares: cigarettes past their group's date, a
                 // drink before it.
                 "INSERT INTO WareGroups (GroupCode, GroupName, EcrSection, MarkTypeCode, WithOutEnteringMarkDate) "
                 "VALUES (5, 'Табак', 2, 5, '2026-03-01 00:00:00')",
                 "INSERT INTO WareGroups (GroupCode, GroupName, EcrSection, MarkTypeCode, WithOutEnteringMarkDate) "
                 "VALUES (6, 'Вода', 2, 2, '2027-09-01 00:00:00')",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount) "
                 "VALUES (40, 'Сигареты', 5, 1, 0, 200, 10)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount) "
                 "VALUES (41, 'Минеральная вода', 6, 1, 0, 60, 10)",
                 // A plain service has no components to count.
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, Price, Amount) "
                 "VALUES (31, 'Мойка', 0, 1, 200, 0)",
             })
            Exec(*db, sql);
        storage = std::make_unique<data::TShopStorage>(
            nullptr, [this] { return std::make_unique<data::TFbShopStorageAdapter>(*db); },
            data::TShopServices{[] { return false; }, [] { return false; }});
        std::string error;
        ASSERT_TRUE(storage->Init(false, error)) << error;
    }
    void TearDown() override
    {
        storage.reset();
        db.reset();
        FirebirdTest::TearDown();
    }
    std::unique_ptr<TWareEntry> Entry(bool negativeComponents)
    {
        TWareEntryServices s;
        s.now = [] { return rtl::EncodeDateTime(2026, 12, 31, 12, 0, 0, 0); };
        s.beep = [this](const std::string& t) { errors.push_back(t); };
        s.showError = [this](const std::string& t, const std::string&) { errors.push_back(t); };
        s.confirm = [this](const std::string& text, const std::string&) {
            asked.push_back(text);
            return true;
        };
        s.allowNegativeComponentRemainders = negativeComponents;
        return std::make_unique<TWareEntry>(*storage, s);
    }

    std::unique_ptr<data::TibcDatabase> db;
    std::unique_ptr<data::TShopStorage> storage;
    std::vector<std::string> errors, asked;
};

TEST_F(WareEntryOnTradeDb, WholeSetsWithinTheComponentsStock)
{
    struct Row {
        const char* name;
        std::int32_t ware;
        double quantity;
        bool negativeComponents;
        bool passes;
        double maximum;
        const char* error;
    } rows[] = {
        {"one set", 30, 1, false, true, 1, ""},
        {"as many sets as the components make", 30, 2, false, true, 2, ""},
        {"a set in fractions", 30, 1.5, false, false, 1,
         "Товар \"Подарочный набор\" является комплектом, его количество должно быть целым"},
        {"more sets than the cups make", 30, 3, false, false, 2, "Товара 'Подарочный набор' на складе осталось 2 компл"},
        {"more sets, negative component stock allowed", 30, 3, true, true, 3, ""},
        {"in fractions even so", 30, 0.5, true, false, 0,
         "Товар \"Подарочный набор\" является комплектом, его количество должно быть целым"},
        {"a plain service", 31, 2.5, false, true, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        errors.clear();
        std::unique_ptr<TWareEntry> entry = Entry(r.negativeComponents);
        bool isWare = false;
        ASSERT_TRUE(entry->FindWare(std::to_string(r.ware), isWare));
        double maximum = -1;
        EXPECT_EQ(entry->CheckLineQuantity(-1, r.quantity, maximum), r.passes);
        EXPECT_DOUBLE_EQ(maximum, r.maximum);
        EXPECT_EQ(errors.empty() ? std::string() : errors.back(), r.error);
    }
    // No cups left: not one set.
    Exec(*db, "UPDATE Wares SET Amount = 1 WHERE Code = 20");
    errors.clear();
    std::unique_ptr<TWareEntry> entry = Entry(false);
    bool isWare = false;
    ASSERT_TRUE(entry->FindWare("30", isWare));
    double maximum = -1;
    EXPECT_FALSE(entry->CheckLineQuantity(-1, 1, maximum));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Товара \"Подарочный набор\" на складе не осталось");
}

TEST_F(WareEntryOnTradeDb, AMarkedWarePastItsGroupsDateGoesOnlyByItsCode)
{
    std::unique_ptr<TWareEntry> entry = Entry(false);
    bool isWare = false;
    ASSERT_TRUE(entry->FindWare("40", isWare));
    EXPECT_FALSE(entry->AcceptFoundWare());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Товар \"Сигареты\" можно продавать только посредством сканирования маркировки");
    EXPECT_TRUE(asked.empty()) << "no skipping the scan past the date";
    EXPECT_TRUE(entry->Lines().empty());
    // Before its date the scan may be skipped: the ware goes unmarked.
    errors.clear();
    ASSERT_TRUE(entry->FindWare("41", isWare));
    EXPECT_TRUE(entry->AcceptFoundWare()) << (errors.empty() ? "" : errors.back());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Товар \"Минеральная вода\" необходимо продавать посредством сканирования маркировки. "
                        "Пропустить сканирование?");
    ASSERT_EQ(entry->Lines().size(), 1u);
    EXPECT_EQ(entry->Lines()[0].MarkTypeCode, 0);
}

TEST_F(WareEntryOnTradeDb, TheProgramInformationNamesTheTradeDatabase)
{
    TShopPorts ports(*storage, 1);
    ASSERT_TRUE(ports.WorksOnWarehouseDb());
    EXPECT_EQ(ports.WarehouseDbPath(), path_);
    const std::string version = ports.WarehouseServerVersion();
    EXPECT_FALSE(version.empty());
    const std::vector<std::string> lines = data::TRudEventLog::ProgramInfoLines({}, false, false, &ports);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Складская БД: " + path_), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Версия сервера складской БД: " + version), lines.end());
}

// A set sold in cash: its components leave the stock, each gets a sale row
// of its own at no price naming the set, and the set's row carries the
// components' cost; the receipt's lines for a return are the set alone.
TEST_F(WareEntryOnTradeDb, ASoldSetRecordsItsComponents)
{
    Exec(*db, "UPDATE Wares SET AvgSelfPrice = 60 WHERE Code = 20");
    Exec(*db, "UPDATE Wares SET AvgSelfPrice = 30 WHERE Code = 21");
    std::unique_ptr<TWareEntry> entry = Entry(false);
    bool isWare = false;
    ASSERT_TRUE(entry->FindWare("30", isWare));
    ASSERT_TRUE(entry->AcceptFoundWare()) << (errors.empty() ? "" : errors.back());
    ASSERT_EQ(entry->Lines().size(), 1u);
    TShopSaleContext context;
    context.storage = storage.get();
    context.showError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
    TCashState cash;
    TShopRecordServices rs;
    rs.cash = &cash;
    TShopSaleFinisher finisher(context, rs);
    finisher.requestShopOperation = [](std::uint8_t, const std::string&, std::string&) { return true; };
    finisher.Accept(entry->Lines());
    ASSERT_FALSE(finisher.Busy()) << (errors.empty() ? "" : errors.back());
    ASSERT_GT(finisher.LastCheckId(), 0) << (errors.empty() ? "" : errors.back());
    const auto value = [this](const std::string& sql) { return storage->SelectValue(sql); };
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(value("SELECT Amount FROM Wares WHERE Code = 20")), 3) << "two cups a set";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(value("SELECT Amount FROM Wares WHERE Code = 21")), 3);
    EXPECT_EQ(rtl::VarToInt(value("SELECT COUNT(*) FROM WareSell")), 3);
    const struct {
        std::int32_t ware;
        double amount, price, selfPrice;
        bool component;
    } rows[] = {{20, 2, 0, 60, true}, {21, 1, 0, 30, true}, {30, 1, 300, 150, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ware);
        const std::string where = " FROM WareSell WHERE WareCode = " + std::to_string(r.ware);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(value("SELECT Amount" + where)), r.amount);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(value("SELECT Price" + where)), r.price);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(value("SELECT SelfPrice" + where)), r.selfPrice);
        const rtl::Variant bundle = value("SELECT BundlingCode" + where);
        if (r.component)
            EXPECT_EQ(rtl::VarToInt(bundle), 30);
        else
            EXPECT_TRUE(bundle.IsNull());
    }
    const std::optional<data::TWareCheck> check = storage->LoadWareCheck(finisher.LastCheckId());
    ASSERT_TRUE(check.has_value());
    ASSERT_EQ(check->positions.size(), 1u) << "the set alone";
    EXPECT_EQ(check->positions[0].wareCode, 30);
}

}  // namespace
}  // namespace station
