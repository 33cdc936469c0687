// The catalogue window's rules on a small catalogue: when editing is
// offered and refused, the search, the checks of both dialogs, the
// statements of every change with their "APP" log lines, the hot keys and
// the price changed in place or in the dialog with its shop event record.
#include "data/shop/ware_catalog_logic.h"

#include <gtest/gtest.h>

#include "core/base/runtime/log.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/shop/tests/shop_storage_fixture.h"

namespace station {
namespace {

using rtl::Variant;

// Drives the catalogue logic on the fixture's small database and observes it from three sides: the
// stored columns, the log lines tagged APP and the shop event records, which this in-memory log
// keeps as raw bytes and decodes on request. The fixture hands the logic callbacks that read its
// own members, so a test can switch the price option or the sale window between two calls on the
// same catalogue. A typical test makes the catalogue, calls a change, compares the returned error
// text, where an empty one means success, and then looks at those three sides.
class MemoryShopLog : public data::TShopEventLog {
public:
    MemoryShopLog() : data::TShopEventLog(1) {}
    // The bytes are copied, so the caller's record need not outlive the call.
    void StoreDataRec(const void* r, std::size_t n) override { stored.emplace_back(static_cast<const char*>(r), n); }
    // Decodes the stored records in the order they came and skips those that are incomplete or of
    // another type. A match is copied out because the decoded object dies at the end of its loop
    // step.
    std::vector<data::TWarePriceChangeRec> PriceChanges() const
    {
        std::vector<data::TWarePriceChangeRec> out;
        for (const std::string& b : stored)
            if (auto r = data::TDataRec::EmitCompleteRecordFromMem(b.data(), static_cast<std::int64_t>(b.size())))
                if (auto* p = dynamic_cast<data::TWarePriceChangeRec*>(r.get()))
                    out.push_back(*p);
        return out;
    }
    std::vector<std::string> stored;
};

class WareCatalog : public data::testing::ShopStorageTest {
protected:
    // The base SetUp goes first because it creates the connection that Exec and Make need.
    void SetUp() override
    {
        ShopStorageTest::SetUp();
        // The tables start without this row, and the editing test changes it with an UPDATE, which
        // would touch nothing if it were absent.
        Exec("INSERT INTO versions (WareTableVer) VALUES (0)");
        // The hook captures this fixture, so the previous one is kept and must be put back before
        // the fixture is gone.
        previousHook = core::SetOnLogLine([this](const std::string& line) {
            const auto at = line.find(" APP] ");
            // The tag with its two spaces is 6 characters long, so what is kept begins right after
            // it, as in "ware added: code = 20".
            if (at != std::string::npos)
                appLines.push_back(line.substr(at + 6));
        });
        // These callbacks read the members when called, so a flag changed after Make still takes
        // effect.
        services.enableCatalogEditing = [this] { return editingOption; };
        services.freeWarePriceChange = [this] { return freePrice; };
        services.saleWindow = [this] { return sale; };
        services.eventLog = &log;
        services.clearWareCodeCache = [this] { ++cacheCleared; };
    }
    void TearDown() override
    {
        core::SetOnLogLine(previousHook);
        ShopStorageTest::TearDown();
    }
    // Builds a new logic object on each call; a test that changes a plain value in the services
    // does so before calling it.
    std::unique_ptr<TWareCatalogLogic> Make() { return std::make_unique<TWareCatalogLogic>(*connection, *storage, services); }
    // Two kinds of nothing can come back: an empty Variant when the ware has no row, and NULL when
    // the row exists but the column is not set. The tests tell them apart with IsEmpty and IsNull.
    Variant Column(const std::string& column, std::int32_t code)
    {
        return Value("SELECT " + column + " FROM Wares WHERE Code = " + std::to_string(code));
    }

    core::LogLineHook previousHook;
    std::vector<std::string> appLines;
    bool editingOption = true, freePrice = false;
    TSaleWindowState sale;
    MemoryShopLog log;
    TWareCatalogServices services;
    int cacheCleared = 0;
};

TEST_F(WareCatalog, EditingIsOfferedOnlyWhenEveryConditionHolds)
{
    // The first row meets all three conditions and each later row breaks exactly one, so a refusal
    // can be traced to its cause. A non-zero WareTableVer counts as a broken condition.
    struct Row {
        bool option, main;
        int owned;
        bool editable;
    } cases[] = {
        {true, true, 0, true}, {false, true, 0, false}, {true, false, 0, false}, {true, true, 7, false},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + std::to_string(c.main) + std::to_string(c.owned));
        editingOption = c.option;
        services.isMainComputer = c.main;
        Exec("UPDATE versions SET WareTableVer = " + std::to_string(c.owned));
        auto catalog = Make();
        EXPECT_EQ(catalog->EditingPermitted(), c.editable);
        // A catalogue that may not be edited answers "-" and not a message; the sale window's
        // refusals below do carry a text.
        EXPECT_EQ(catalog->CheckCatalogEditable(), c.editable ? "" : "-");
        EXPECT_FALSE(catalog->PriceColumnReadOnly()) << "desktop tables";
    }
}

TEST_F(WareCatalog, TheSaleWindowBlocksEveryChange)
{
    auto catalog = Make();
    // The second flag outranks the first: {true, true, false} asks to wait for the sale to finish,
    // not to close the window. The third changes the wording from sale to return.
    struct Row {
        TSaleWindowState state;
        const char* error;
    } cases[] = {
        {{false, false, false}, ""},
        {{true, false, false}, "Перед изменением каталога товаров необходимо закрыть окно продажи товара"},
        {{true, false, true}, "Перед изменением каталога товаров необходимо закрыть окно возврата товара"},
        {{true, true, false}, "Дождитесь завершения продажи товара"},
        {{false, true, true}, "Дождитесь завершения возврата товара"},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.error);
        sale = c.state;
        EXPECT_EQ(catalog->CheckCatalogEditable(), c.error);
        // The values are code, name, description, service flag, unit, NDS and price. The first row
        // really adds ware 50, so in the later rows the code is taken, and getting the window's
        // message shows that this check comes before the ware's own.
        TWareValues w{50, "Новый", "", false, 1, "", "10"};
        EXPECT_EQ(catalog->AddWare(w, 2), c.error);
        // Without a block group 2 would be refused for another reason, as it holds wares, so the
        // allowed row is left out.
        if (*c.error) {
            std::string error;
            // A refusal returns an empty question and puts the reason into the second argument.
            EXPECT_EQ(catalog->DeleteGroupQuestion(2, error), "");
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST_F(WareCatalog, SearchByNameThenByCodeWithTheTextBound)
{
    // Ware 14 has "12" in its name while another ware has the code 12, which shows which match
    // wins.
    Exec("INSERT INTO Wares (Code, Name, GroupCode, IsService, Amount) VALUES (14, 'Сок 12%', 2, 0, 1), "
         "(15, 'Квас 100', 0, 0, 1)");
    auto catalog = Make();
    // Names are tried first and ignore case: "12" finds ware 14, while "11" is in no name and
    // falls back to the code. The signs % and _ are plain characters here; as LIKE wildcards they
    // would match other wares. A number too long for a 32-bit code is no hit, not an error.
    struct Row {
        const char* text;
        int ware;  // -1: no hit
        int group;
    } cases[] = {
        {"ча", 10, 2},   {"КОФ", 11, 2}, {"11", 11, 2},    {"12", 14, 2}, {"12%", 14, 2}, {"%", 14, 2},
        {"2%", 14, 2},   {"_", -1, 0},   {"99", -1, 0},    {"", -1, 0},   {"x' OR '1'='1", -1, 0},
        {"100", 15, 0},  {"12345678901234", -1, 0},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.text);
        const auto hit = catalog->Search(c.text);
        ASSERT_EQ(hit.has_value(), c.ware >= 0);
        if (hit) {
            EXPECT_EQ(hit->wareCode, c.ware);
            EXPECT_EQ(hit->groupCode, c.group);
        }
    }
}

TEST_F(WareCatalog, TheWareDialogsChecks)
{
    auto catalog = Make();
    // The highest seeded code is 13, and the proposal is one more.
    EXPECT_EQ(catalog->ProposedWareCode(), 14);
    // A name of blanks counts as missing, and numbers may have a decimal comma. When editing, the
    // ware's own code and name are no duplicates, but the name of another ware still is.
    struct Row {
        TWareValues values;
        bool edit;
        const char* error;
    } cases[] = {
        {{20, "  ", "", false, 1, "", ""}, false, "Укажите наименование"},
        {{20, "Сахар", "", false, 1, "-1", ""}, false, "Ставка НДС должна быть неотрицательной"},
        {{20, "Сахар", "", false, 1, "", "-0,5"}, false, "Цена должна быть неотрицательной"},
        {{-1, "Сахар", "", false, 1, "", ""}, false, "Укажите код товара"},
        {{10, "Сахар", "", false, 1, "", ""}, false, "Товар с кодом 10 уже существует"},
        {{20, "Чай", "", false, 1, "", ""}, false, "Товар с таким наименованием уже существует"},
        {{20, "Сахар", "", false, 1, "20", "55,5"}, false, ""},
        {{10, "Кофе", "", false, 1, "", ""}, true, "Товар с таким наименованием уже существует"},
        {{10, "Чай", "", false, 1, "", ""}, true, ""},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(catalog->ValidateWare(c.values, c.edit), c.error);
    }
}

TEST_F(WareCatalog, AWareAddedChangedAndDeletedIsLogged)
{
    auto catalog = Make();
    // The blanks around the name are cut off before it is stored and logged, and the unit is
    // passed by its code.
    ASSERT_EQ(catalog->AddWare({20, " Сахар ", "песок", false, 1, "10", "0"}, 2), "");
    EXPECT_TRUE(Column("Price", 20).IsNull()) << "a price of 0 is stored as none";
    EXPECT_EQ(rtl::VarToInt(Column("GroupCode", 20)), 2);
    ASSERT_EQ(appLines.size(), 1u);
    EXPECT_EQ(appLines[0], "ware added: code = 20, name = Сахар, desc = песок, units = 1, isService = false, "
                           "nds = 10.0, group code = 2, price = NULL");

    // Without the free price change the dialog's price stays what it was.
    TWareValues v = catalog->WareDialogValues(10);
    EXPECT_EQ(v.name, "Чай");
    EXPECT_EQ(v.price, "50");
    EXPECT_FALSE(catalog->DialogPriceEditable());
    v.price = "70";
    v.description = "чёрный";
    // The edit succeeds and stores the new description; just the price of 70 is dropped, without
    // an error and without an event record.
    ASSERT_EQ(catalog->EditWare(v), "");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Column("Price", 10)), 50);
    EXPECT_TRUE(log.PriceChanges().empty());

    freePrice = true;
    ASSERT_EQ(catalog->EditWare(v), "");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Column("Price", 10)), 70);
    ASSERT_EQ(appLines.size(), 3u);
    // The old description is already the new one because the previous edit wrote it; the price
    // alone differs, from 50 to 70.
    EXPECT_EQ(appLines[2], "ware changed: code = 10, old name = Чай, new name = Чай, old desc = чёрный, "
                           "new desc = чёрный, old units = 1,new units = 1, old isService = false, new isService = false, "
                           "old nds = 20.0, new nds = 20.0, old price = 50.0, new price = 70.0");
    const auto changes = log.PriceChanges();
    ASSERT_EQ(changes.size(), 1u) << "the dialog's price change is a price change too";
    EXPECT_EQ(changes[0].wc, 10);
    EXPECT_EQ(changes[0].oprc, rtl::Currency::FromInt(50));
    EXPECT_EQ(changes[0].nprc, rtl::Currency::FromInt(70));
    // The record carries the ware's amount, 2 in the seeded data, beside the old and the new
    // price.
    EXPECT_DOUBLE_EQ(changes[0].qty, 2);

    std::string error;
    // Asking deletes nothing; it returns the text to confirm, and the row goes with the separate
    // DeleteWare call.
    EXPECT_EQ(catalog->DeleteWareQuestion(20, error), "Вы действительно желаете удалить товар Сахар?");
    EXPECT_EQ(error, "");
    catalog->DeleteWare(20);
    EXPECT_TRUE(Value("SELECT Code FROM Wares WHERE Code = 20").IsEmpty()) << "no row";
    // The log line needs the name, which Wares no longer holds once the row is deleted.
    EXPECT_EQ(appLines.back(), "ware deleted: code = 20, name = Сахар");

    // One sale line is enough to refuse the deletion, whatever the check behind it.
    Exec("INSERT INTO WareSell (WSID, CheckID, WareCode, Amount) VALUES (0, 1, 11, 1)");
    EXPECT_EQ(catalog->DeleteWareQuestion(11, error), "");
    EXPECT_EQ(error, "Нельзя удалить товар: по этому товару были продажи или возвраты");
}

TEST_F(WareCatalog, GroupsFromTheEmptyRootOnwards)
{
    Exec("DELETE FROM Wares");
    Exec("DELETE FROM WareGroups");
    auto catalog = Make();
    EXPECT_EQ(catalog->ProposedGroupCode(), 0);
    // Parent 5 does not exist and is ignored: the first group becomes its own parent, with code 0.
    ASSERT_EQ(catalog->AddGroup({0, "Все", ""}, 5), "");
    EXPECT_EQ(rtl::VarToInt(Value("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 0")), 0)
        << "the first group is the root";
    EXPECT_EQ(catalog->ProposedGroupCode(), 1);
    EXPECT_EQ(catalog->AddGroup({1, "Все", ""}, 0), "Группа с таким наименованием уже существует");
    // Neither refused call leaves a group behind, so code 1 is still free for the next one.
    EXPECT_EQ(catalog->AddGroup({1, "Еда", "x"}, 0), "Неправильная секция ККМ");
    ASSERT_EQ(catalog->AddGroup({1, "Еда", "3"}, 0), "");
    ASSERT_EQ(catalog->AddGroup({2, "Хлеб", ""}, 1), "");
    EXPECT_EQ(appLines.back(), "ware group added: code = 2, name = Хлеб, ecrSection = NULL, parent = 1");
    ASSERT_EQ(catalog->EditGroup({1, "Еда", "4"}), "");
    EXPECT_EQ(appLines.back(),
              "ware group changed: code = 1, old name = Еда, new name = Еда, old ecrSection = 3, new ecrSection = 4");
    const auto groups = catalog->Groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Все");
    EXPECT_EQ(groups[2].name, "Хлеб");

    // Group 0 has a subgroup as well, but being the root is the reason that is reported.
    struct Row {
        std::int32_t group;
        const char* error;
    } refusals[] = {
        {0, "Нельзя удалить корневую группу"},
        {1, "Нельзя удалить группу \"Еда\", так как у неё есть подгруппы"},
    };
    for (const Row& c : refusals) {
        std::string error;
        EXPECT_EQ(catalog->DeleteGroupQuestion(c.group, error), "");
        EXPECT_EQ(error, c.error);
    }
    Exec("INSERT INTO Wares (Code, Name, GroupCode) VALUES (1, 'Батон', 2)");
    std::string error;
    // Group 2 has no subgroups, so this refusal comes from the ware just inserted; once that is
    // deleted the question is asked.
    catalog->DeleteGroupQuestion(2, error);
    EXPECT_EQ(error, "Нельзя удалить группу \"Хлеб\", так как в ней есть товары");
    Exec("DELETE FROM Wares");
    EXPECT_EQ(catalog->DeleteGroupQuestion(2, error), "Вы действительно желаете удалить группу \"Хлеб\" ?");
    EXPECT_EQ(catalog->DeleteGroup(2), 1);
    EXPECT_EQ(appLines.back(), "Ware group deleted: code = 2, name = Хлеб");
}

TEST_F(WareCatalog, HotKeysAndPricesInPlace)
{
    auto catalog = Make();
    catalog->AssignHotKey(10, 5);
    // A hot key has one holder when it is assigned this way: giving 5 to ware 11 clears it on ware
    // 10.
    catalog->AssignHotKey(11, 5);
    EXPECT_TRUE(Column("HotKey", 10).IsNull()) << "F5 is taken away";
    EXPECT_EQ(rtl::VarToInt(Column("HotKey", 11)), 5);
    catalog->SetHotKeyCell(10, Variant(5));
    EXPECT_EQ(rtl::VarToInt(Column("HotKey", 11)), 5) << "a typed number takes nothing away";
    // Both wares hold key 5 at this point, and the key is cleared by ware, so ware 11 keeps it.
    catalog->ClearHotKey(10);
    EXPECT_TRUE(Column("HotKey", 10).IsNull());
    EXPECT_EQ(cacheCleared, 3);
    // Group 2 holds wares 10, 11 and 13; the one with a hot key, ware 11, has to come before the
    // two with NULL.
    const auto wares = catalog->Wares(2, "HotKey", true);
    ASSERT_EQ(wares.size(), 3u);
    EXPECT_EQ(wares[0].HotKeyText(), "F5");
    EXPECT_EQ(catalog->Wares(2, "Name; DROP TABLE Wares", false).size(), 3u) << "an unknown column sorts by name";

    Exec("INSERT INTO WareSell (WSID, CheckID, WareCode, Amount) VALUES (0, 1, 11, 1)");
    // Ware 11 has a sale line by now, so its price changes only with the free price option; ware
    // 10 has none and needs no option. A price of 0 is refused here, though the dialog accepts it
    // as no price. A refused entry leaves the stored value alone, and "55,5" is stored as 55.5.
    struct Row {
        std::int32_t ware;
        bool free;
        const char* typed;
        const char* error;
        double stored;
    } cases[] = {
        {10, false, "50", "", 50},
        {10, false, "0", "Введена неправильная цена", 50},
        {10, false, "-3", "Введена неправильная цена", 50},
        {10, false, "мало", "Введена неправильная цена", 50},
        {11, false, "90", "Изменять цену товара нельзя - по этому товару были продажи или возвраты", 80},
        {11, true, "90", "", 90},
        {10, false, "55,5", "", 55.5},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.typed);
        freePrice = c.free;
        EXPECT_EQ(catalog->ChangePriceInPlace(c.ware, c.typed), c.error);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(Column("Price", c.ware)), c.stored);
    }
    const auto changes = log.PriceChanges();
    // The two records are ware 11 from 80 to 90 and ware 10 from 50 to 55.5. Typing the price 50
    // that ware 10 already had is accepted but leaves no record.
    ASSERT_EQ(changes.size(), 2u) << "only the written changes";
    EXPECT_EQ(changes[1].wc, 10);
    EXPECT_EQ(changes[1].nprc, rtl::Currency::FromDouble(55.5));
    EXPECT_EQ(changes[1].oprc, rtl::Currency::FromInt(50));
}

}  // namespace
}  // namespace station
