// Loading a table of ware positions into the scales bound to it: two
// simulated VP-6F scales on pseudo-terminals and an emulated network scale.
#include "warehouse/stock/scales/load_scales_logic.h"

#include <gtest/gtest.h>

#include <map>

#include "data/shop/shop_storage.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/scales/simulator/vp6f_simulator.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "platform/rtl/text.h"
#include "warehouse/stock/scales/scales_entries.h"
#include "warehouse/stock/scales/scales_pos_tables.h"
#include "warehouse/stock/scales/tests/scales_test_support.h"
#include "warehouse/stock/scales/vp6f_driver.h"
#include "warehouse/stock/scales/vp6f_frame.h"

namespace warehouse {
namespace {

using devices::scales::TVp6fSimulator;
using testing::EmulatedShtrih;
using testing::RecordedBoxes;

// Wares kept in memory in place of the trade database, so that a test decides which codes exist
// and what they cost.
class FakeWares final : public IScalesWareSource {
public:
    // An unknown code returns false and leaves the row untouched.
    bool LoadWare(std::int32_t code, TScalesWareRow& row) override
    {
        auto it = wares.find(code);
        if (it == wares.end())
            return false;
        row = it->second;
        return true;
    }
    std::map<std::int32_t, TScalesWareRow> wares;
    // Adding a code again replaces the ware, which the zero price test uses to give ware 9 a new
    // price in each case.
    void Add(int code, const std::string& name, double price, bool weight = true)
    {
        TScalesWareRow r;
        r.wareCode = code;
        r.wareName = name;
        r.price = price;
        r.isWeight = weight;
        r.wareDesc = "опис";
        wares[code] = r;
    }
};

// The frame differs from a default label in its weight prefix alone, so a prefix found in a
// written ware tells which scale it was read from.
std::string LabelWithPrefix(int prefix)
{
    TLabelParams l;
    l.WeightPrefix = prefix;
    return vp6f::EncodeLabelFrame(l);
}

// Two simulators serve as the scales' far end, and the scales under test are real drivers held in
// list_. The simulators are declared before table_, whose constructor already needs the first
// one's path.
class LoadingScales : public ::testing::Test {
protected:
    LoadingScales()
        : folder_(os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name())),
          table_(folder_ + "/com", 44, simA_.SlavePath())
    {
        // The second scale in the same workstation table.
        os::SetComPortDevicePath(46, simB_.SlavePath());
        // Clears the driver in force before registering, and keeps it so that the destructor can
        // put it back for other tests.
        previous_ = SetScalesDriver(nullptr);
        RegisterScalesDrivers();
        simA_.SetLabelParams(LabelWithPrefix(21));
        simB_.SetLabelParams(LabelWithPrefix(25));
        // Odd codes are weight wares and even ones piece wares, at ten times the code: ware 2 is a
        // piece ware for 20.
        for (int code = 1; code <= 5; ++code)
            wares_.Add(code, "Товар " + std::to_string(code), 10.0 * code, code % 2 == 1);
    }
    ~LoadingScales() override
    {
        // The scales were created through the registered driver, so they are emptied out before
        // the previous driver returns.
        list_.InitScalesList();
        SetScalesDriver(previous_);
    }

    // Kind and table are passed as numbers but stored as text. Create has to come before DriverOf,
    // since the driver object of the scale is looked up there.
    void AddScale(int kind, const std::string& params, int table)
    {
        auto scale = std::make_unique<TScales>();
        scale->DriverType = std::to_string(kind);
        scale->Params = params;
        scale->WaresTableId = std::to_string(table);
        ScalesDriver().Create(*scale);
        // The cast gives null for a scale of another kind, which then keeps its own timeout. The
        // short one keeps tests with a silent scale quick.
        if (auto* vp = dynamic_cast<TVP6FDriver*>(DriverOf(*scale)))
            vp->SetReplyTimeoutMs(300);
        list_.Add(std::move(scale));
    }
    void TwoSimulatedScales(int table)
    {
        AddScale(1, "PortNumber:44", table);
        AddScale(1, "PortNumber:45", table);
    }

    std::string folder_;
    TVp6fSimulator simA_;
    TVp6fSimulator simB_;
    pumps::testing::ComTable table_;
    // Not owned here; it is just held for the destructor.
    IScalesDriver* previous_ = nullptr;
    FakeWares wares_;
    TScalesList list_;
};

TEST_F(LoadingScales, MissingPositionsFollowTheLargest)
{
    TLoadScalesLogic l(wares_, list_);
    // Null and 0 both count as no position. The second entry for ware 1 is dropped, so its
    // position stays 5 and not 9, and code 77 is unknown to the source.
    l.AddWaresSelection({{1, 5}, {2, std::nullopt}, {3, 0}, {1, 9}, {77, 1}});
    ASSERT_EQ(l.Rows().size(), 3u) << "a code already there and an unknown code are skipped";
    // The largest position is 5, so the two rows without one get 6 and 7 in row order.
    l.CheckWaresPos();
    EXPECT_EQ(l.Rows()[0].warePos, 5);
    EXPECT_EQ(l.Rows()[1].warePos, 6);
    EXPECT_EQ(l.Rows()[2].warePos, 7);
    EXPECT_FALSE(l.RowIsRed(0));
}

TEST_F(LoadingScales, TwoScalesOnOneTableEachGetEveryWareOnceWithItsOwnPrefix)
{
    TwoSimulatedScales(3);
    AddScale(1, "PortNumber:46", 4);  // bound to another table
    TLoadScalesLogic l(wares_, list_);
    l.SetTableId(3);
    ASSERT_EQ(l.BoundScales().size(), 2u);
    l.AddWaresSelection({{1, 1}, {2, 2}, {3, std::nullopt}});
    // Set on the row after it was added: the frame expected below has to carry this tare and date.
    l.Rows()[0].tareWeight = 0.05;
    l.Rows()[0].bestBefore = rtl::EncodeDate(2027, 1, 15);
    ASSERT_TRUE(l.OpenBoundScales());
    RecordedBoxes boxes;
    std::vector<int> positions;
    int maximum = 0;
    TScalesLoadProgress progress;
    progress.setMaximum = [&](int m) { maximum = m; };
    progress.setPosition = [&](int p) { positions.push_back(p); };
    EXPECT_EQ(l.SaveWaresToScales(progress), TScalesLoadResult::Loaded);
    EXPECT_EQ(maximum, 3);
    // The bar starts again at 0 for the second scale, while the maximum stays at the three wares
    // of one scale.
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(simA_.WriteOrder(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(simB_.WriteOrder(), (std::vector<int>{1, 2, 3}));
    const auto a = simA_.Wares();
    const auto b = simB_.Wares();
    // Compares the whole frame: position 1, the first scale's prefix 21, code 1, price 10, and the
    // tare and date set above.
    EXPECT_EQ(a.at(1), vp6f::EncodeWareFrame(MakeWare(1, 0, 21, 1, 10, 0.05, rtl::EncodeDate(2027, 1, 15), "Товар 1",
                                                      "опис")));
    EXPECT_EQ(static_cast<int>(a.at(2)[0]), 1) << "ware 2 is a piece ware";
    // The second byte of a ware frame holds the prefix. The same ware carries 21 on one scale and
    // 25 on the other, so a prefix must not be carried over between scales.
    EXPECT_EQ(static_cast<int>(a.at(3)[1]), 21);
    EXPECT_EQ(static_cast<int>(b.at(3)[1]), 25);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message.find("Загрузка товаров в весы завершена"), 0u);
}

TEST_F(LoadingScales, PositionsAboveTheLimitAreSkipped)
{
    EmulatedShtrih emu;
    AddScale(1, "PortNumber:44", 1);
    AddScale(2, "MaxPLUCount:5500", 1);
    TLoadScalesLogic l(wares_, list_);
    l.SetTableId(1);
    l.AddWaresSelection({{1, 999}, {2, 1000}, {3, 1200}});
    RecordedBoxes boxes;
    // The load is started without OpenBoundScales. Positions a scale can't hold don't make the
    // result a failure, and each scale is measured by its own limit.
    EXPECT_EQ(l.SaveWaresToScales({}), TScalesLoadResult::Loaded) << boxes.Texts();
    EXPECT_EQ(simA_.WriteOrder(), (std::vector<int>{999})) << "the VP-6F holds 999 positions";
    EXPECT_EQ(emu.state->writeOrder, (std::vector<std::int32_t>{999, 1000, 1200}));
}

// The price is judged as it would be printed, with two decimals: 0.004 becomes 0.00 and is
// refused, while 0.005 becomes 0.01 and is loaded.
TEST_F(LoadingScales, AZeroPriceStopsTheLoadBeforeAnyScale)
{
    const struct {
        const char* name;
        double price;
        bool refused;
    } cases[] = {
        {"0", 0, true},
        {"0.0005 would print 0.00", 0.0005, true},
        {"0.004 would print 0.00", 0.004, true},
        {"0.005 prints 0.01", 0.005, false},
    };
    TwoSimulatedScales(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wares_.Add(9, "Бесплатный", c.price);
        // The simulator lives through all the cases, so its log is emptied to keep an earlier case
        // from being counted.
        simA_.ClearLog();
        TLoadScalesLogic l(wares_, list_);
        l.SetTableId(1);
        l.AddWaresSelection({{1, 1}, {9, 2}});
        RecordedBoxes boxes;
        const TScalesLoadResult result = l.SaveWaresToScales({});
        if (c.refused) {
            EXPECT_EQ(result, TScalesLoadResult::ZeroPrice);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].message.find("У товара \"Бесплатный\" нулевая цена. Установите цену."), 0u);
            // Ware 1 comes first and has a good price, yet nothing was sent for it: all rows are
            // checked before a scale is addressed.
            EXPECT_TRUE(simA_.Commands().empty());
            EXPECT_EQ(l.Rows()[0].warePos, 1) << "nothing changed";
        } else {
            EXPECT_EQ(result, TScalesLoadResult::Loaded) << boxes.Texts();
            EXPECT_EQ(simA_.WriteOrder(), (std::vector<int>{1, 2}));
        }
    }
}

TEST_F(LoadingScales, CancelStopsAfterTheCurrentWare)
{
    TwoSimulatedScales(1);
    TLoadScalesLogic l(wares_, list_);
    l.SetTableId(1);
    l.AddWaresSelection({{1, 1}, {2, 2}, {3, 3}});
    RecordedBoxes boxes;
    int written = 0;
    TScalesLoadProgress progress;
    // Position 0 leaves the load running. Once position 1 is reported, cancelled turns true, so
    // the first scale has one ware and the second is never reached.
    progress.setPosition = [&](int p) { written = p; };
    progress.cancelled = [&] { return written >= 1; };
    EXPECT_EQ(l.SaveWaresToScales(progress), TScalesLoadResult::Cancelled);
    EXPECT_EQ(simA_.WriteOrder(), (std::vector<int>{1}));
    EXPECT_TRUE(simB_.WriteOrder().empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message.find("Операция загрузки товаров в весы была прервана.\n\rНе все товары были "
                                          "загружены"),
              0u);
    EXPECT_EQ(boxes.shown[0].caption, "Ошибка");
}

TEST_F(LoadingScales, AFailingScaleIsNamedAndTheNextIsStillLoaded)
{
    TwoSimulatedScales(1);
    TLoadScalesLogic l(wares_, list_);
    l.SetTableId(1);
    l.AddWaresSelection({{1, 1}, {2, 2}});
    // The first scale refuses the data of the second ware.
    simA_.ScriptReply(TVp6fSimulator::Step::Data, 0x10);
    simA_.ScriptReply(TVp6fSimulator::Step::Data, 0);
    RecordedBoxes boxes;
    EXPECT_EQ(l.SaveWaresToScales({}), TScalesLoadResult::SomeFailed);
    EXPECT_EQ(simA_.WriteOrder(), (std::vector<int>{1}));
    EXPECT_EQ(simB_.WriteOrder(), (std::vector<int>{1, 2}));
    // One box comes from the refusal itself and the other names the scale that wasn't loaded. The
    // second scale still receives both wares.
    ASSERT_EQ(boxes.shown.size(), 2u) << boxes.Texts();
    EXPECT_NE(boxes.shown[0].message.find("Ошибка в приеме данных весами"), std::string::npos);
    EXPECT_EQ(boxes.shown[1].message.find("Не удалось загрузить товары в весы Драйвер весов ВП-6Ф"), 0u);
}

// Nothing is returned for two separate reasons, no scale bound to the table and no rows in the
// grid, and neither shows a box.
TEST_F(LoadingScales, NothingToLoad)
{
    TLoadScalesLogic none(wares_, list_);
    none.SetTableId(8);
    none.AddWaresSelection({{1, 1}});
    RecordedBoxes boxes;
    EXPECT_EQ(none.SaveWaresToScales({}), TScalesLoadResult::Nothing);
    EXPECT_FALSE(none.OpenBoundScales()) << "no scale bound: the load button is hidden";
    TwoSimulatedScales(2);
    TLoadScalesLogic empty(wares_, list_);
    empty.SetTableId(2);
    EXPECT_EQ(empty.SaveWaresToScales({}), TScalesLoadResult::Nothing);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LoadingScales, SortingAndAutoFill)
{
    wares_.Add(10, "Яблоки", 1);
    wares_.Add(11, "абрикосы", 1);
    TLoadScalesLogic l(wares_, list_);
    l.AddWaresSelection({{10, 4}, {1, std::nullopt}, {11, 2}});
    // A first sort by a column is ascending, and repeating it turns the order round: codes 1, 10,
    // 11 become 11, 10, 1. Another column starts ascending again.
    l.SortByTitle(TScalesSortColumn::WareCode);
    EXPECT_EQ(l.Rows()[0].wareCode, 1);
    EXPECT_TRUE(l.SortAscending());
    l.SortByTitle(TScalesSortColumn::WareCode);
    EXPECT_EQ(l.Rows()[0].wareCode, 11);
    EXPECT_FALSE(l.SortAscending());
    l.SortByTitle(TScalesSortColumn::WarePos);
    EXPECT_EQ(l.Rows()[0].wareCode, 1) << "no position first";
    EXPECT_TRUE(l.RowIsRed(0));
    // Orders the rows by name without regard to case; a plain comparison would put the lower-case
    // "абрикосы" after "Яблоки". The row without a position then gets 5, one more than the
    // largest, 4.
    l.AutoFillWaresPos();
    EXPECT_EQ(l.Rows()[0].wareName, "абрикосы");
    EXPECT_EQ(l.Rows()[1].wareName, "Товар 1");
    EXPECT_EQ(l.Rows()[1].warePos, 5);
}

// Storing the grid is tested against a real SQLite table, with no scales in the list.
class StoredTable : public ::testing::Test {
protected:
    StoredTable()
        : connection_(os::testing::FreshTestFolder("scales_stored_table") + "/trade.db3"), adapter_(connection_)
    {
        // The CHECK on code 666 is there to make an insert fail inside the database, after the
        // save has begun.
        connection_.Exec("CREATE TABLE WaresScalesPosDetails (id INTEGER PRIMARY KEY, tableID INTEGER, "
                         "warecode INTEGER CHECK (warecode <> 666), wareScalesPos INTEGER, tareWeight FLOAT, "
                         "bestBefore TIMESTAMP)");
        connection_.Exec("INSERT INTO WaresScalesPosDetails (tableID, warecode, wareScalesPos) VALUES (1, 1, 5), "
                         "(1, 2, 6), (2, 3, 1)");
        for (int code = 1; code <= 3; ++code)
            wares_.Add(code, "Товар", 1);
        // The source has to know this ware, or it would be skipped when added and never reach the
        // failing insert.
        wares_.Add(666, "Не сохраняется", 1);
    }
    // Ordered by ware code, so an index is predictable. The columns are code, position and tare,
    // in that order.
    std::vector<std::vector<rtl::Variant>> Rows(int table)
    {
        return connection_
            .Query("SELECT warecode, wareScalesPos, tareWeight FROM WaresScalesPosDetails WHERE tableID = ? "
                   "ORDER BY warecode",
                   {table})
            .Rows;
    }
    db::TSqliteDeskConnection connection_;
    data::TDeskShopStorageAdapter adapter_;
    FakeWares wares_;
    TScalesList list_;
};

TEST_F(StoredTable, RowsAreReadAndSavedInOneTransaction)
{
    TLoadScalesLogic l(wares_, list_);
    l.SetTableId(1);
    l.LoadStoredRows(adapter_);
    ASSERT_EQ(l.Rows().size(), 2u);
    EXPECT_EQ(l.Rows()[1].warePos, 6);
    l.Rows()[0].tareWeight = 0.2;
    l.AddWare(3, 9);
    l.SaveWaresToDB(adapter_);
    // Read back by a query of its own, so that the stored data is checked and not the grid. Index
    // 2 is ware 3, added at position 9.
    auto rows = Rows(1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(rows[0][2]), 0.2);
    EXPECT_EQ(rtl::VarToInt(rows[2][1]), 9);
    EXPECT_EQ(Rows(2).size(), 1u) << "another table stays";

    // A failing insert keeps the stored rows as they were.
    l.AddWare(666, 10);
    // The grid now has four rows and the last can't be stored. Three rows remaining show that the
    // save was undone as a whole, and the adapter must not be left inside a transaction.
    EXPECT_ANY_THROW(l.SaveWaresToDB(adapter_));
    EXPECT_EQ(Rows(1).size(), 3u);
    EXPECT_FALSE(adapter_.InTransaction());

    // A group's wares: never disabled (null) and enabled ones, not the
    // disabled.
    connection_.Exec("CREATE TABLE Wares (code INTEGER PRIMARY KEY, GroupCode INTEGER, Is_Disabled INTEGER)");
    // Group 7 has wares 1, 2 and 3, of which 3 is disabled. Ware 666 belongs to group 8 and must
    // not appear.
    connection_.Exec("INSERT INTO Wares VALUES (1, 7, NULL), (2, 7, 0), (3, 7, 1), (666, 8, NULL)");
    TLoadScalesLogic group(wares_, list_);
    group.AddWareGroup(adapter_, 7);
    ASSERT_EQ(group.Rows().size(), 2u);
    EXPECT_EQ(group.Rows()[0].wareCode, 1);
    EXPECT_EQ(group.Rows()[1].wareCode, 2);

    // An empty grid saves nothing.
    TLoadScalesLogic empty(wares_, list_);
    empty.SetTableId(1);
    // Table 1 still has its three rows: saving an empty grid must not be taken as a request to
    // clear the table.
    empty.SaveWaresToDB(adapter_);
    EXPECT_EQ(Rows(1).size(), 3u);
}

}  // namespace
}  // namespace warehouse

namespace warehouse {
namespace {

TEST(ScalesPosTables, ListInsertAndRename)
{
    db::TSqliteDeskConnection connection(os::testing::FreshTestFolder("scales_pos_tables") + "/trade.db3");
    data::TDeskShopStorageAdapter adapter(connection);
    connection.Exec("CREATE TABLE WaresScalesPos (Id INTEGER NOT NULL PRIMARY KEY, tableName VARCHAR(32))");
    int generator = 1;
    // Ids come from the function passed in. It increments before returning, so with a start of 1
    // the two inserts get 2 and 3.
    TScalesPosTables tables(adapter, [&generator] { return ++generator; });
    EXPECT_TRUE(tables.List().empty());
    const std::int32_t a = tables.Insert();
    const std::int32_t b = tables.Insert();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    // The column takes 32 characters, so the name is cut to that length. The limit counts
    // characters and not bytes: the 32 that are kept take 58 bytes in UTF-8.
    tables.Rename(b, "Весы в зале, длинное имя таблицы позиций");
    const auto list = tables.List();
    ASSERT_EQ(list.size(), 2u);
    // A table that was inserted and not renamed is listed with an empty name.
    EXPECT_EQ(list[0].name, "");
    EXPECT_EQ(list[1].name, "Весы в зале, длинное имя таблицы");
    EXPECT_EQ(rtl::text::Length(list[1].name), 32u);
}

}  // namespace
}  // namespace warehouse
