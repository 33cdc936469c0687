// The expiry date control on a current trade database: which lines the
// control list holds for the days, provider and group, the sort, both
// exports marking the listed lines processed, the processed list with its
// filters, and returning lines to the control.
#include "warehouse/catalog/expiry_control_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/base/runtime/log.h"
#include "data/shop/shop_storage.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"

namespace warehouse {
namespace {

using TLine = std::pair<std::int32_t, int>;  // code, operation type

// The report module as far as the control window needs it: runs the
// statement and keeps the rows; each export is recorded and answers as
// told.
class TFakeExpiryReports final : public IStockWindows {
public:
    // Keeps a reference, so the storage has to outlive this object.
    explicit TFakeExpiryReports(data::TShopStorage& s) : storage_(s) {}
    // Reads the result by column position, which makes the column order of the statement part of
    // what these tests fix. Positions count from 0 here but from 1 in an SQL order by: r[1], the
    // ware code, is "order by 2", and r[12], the operation type, is "order by 13".
    std::vector<TExpiryReportRow> ShowExpiryDateReport(const TExpiryStatement& st) override
    {
        // Builds and sorts run through the same object, so rows of the previous statement must go
        // first.
        rows.clear();
        for (const auto& r : storage_.OpenRecordSet(st.sql, st.params).Rows) {
            TExpiryReportRow row;
            row.wareIncomingCode = rtl::VarToInt(r[0]);
            row.wareCode = rtl::VarToInt(r[1]);
            row.name = rtl::VarToStr(r[2]);
            // A ware without a supply has no last price; null becomes 0 before the conversion.
            row.currentSelfPrice = r[10].IsNull() ? 0 : rtl::VarToDouble(r[10]);
            row.opType = rtl::VarToInt(r[12]);
            row.opTypeName = ExpiryOpTypeName(row.opType);
            rows.push_back(row);
        }
        // Recorded after the query, so the list holds only statements that the database accepted.
        statements.push_back(st.sql);
        return rows;
    }
    void PrintExpiryDateReport(std::int32_t days, const std::string& g, const std::string& p) override
    {
        calls.push_back("print " + std::to_string(days) + " " + g + " " + p);
    }
    bool SavePDFExpiryDateReport(std::int32_t days, const std::string& g, const std::string& p) override
    {
        // Recorded before Answer, so the call is kept even when the export throws.
        calls.push_back("pdf " + std::to_string(days) + " " + g + " " + p);
        return Answer();
    }
    bool SaveExcelExpiryDateReport(std::int32_t days, const std::string& g, const std::string& p) override
    {
        calls.push_back("excel " + std::to_string(days) + " " + g + " " + p);
        return Answer();
    }
    // Raising wins over the return value: with both flags true the export throws.
    bool Answer()
    {
        if (raise)
            throw std::runtime_error("диск полон");
        return saves;
    }
    std::vector<TExpiryReportRow> rows;
    std::vector<std::string> statements, calls;
    bool saves = true;
    bool raise = false;

private:
    data::TShopStorage& storage_;
};

// Seeds lines on both sides of today for the control list and the processed list. A line is
// identified by its code and operation type together, since supply lines and operation lines come
// from two tables; type 0 stands for a supply line, and other lines carry the OpType of their
// operation.
class ExpiryControlTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        WareCardTest::SetUp();
        // Dates are offsets from CURRENT_DATE, so the distance to expiry is the same on whatever
        // day the tests run.
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (4, 'Снеки', 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Amount) VALUES (9, 'Чипсы', 4, 2)",
                 "INSERT INTO Providers (ProviderCode, ProviderName) VALUES (1, 'Альфа')",
                 "INSERT INTO Providers (ProviderCode, ProviderName) VALUES (2, 'Бета')",
                 "INSERT INTO WareComings (Code, DocNo, DateTime, ProviderCode) VALUES (1, 'П-1', CURRENT_DATE - 30, 1)",
                 "INSERT INTO WareComings (Code, DocNo, DateTime, ProviderCode) VALUES (2, 'П-2', CURRENT_DATE - 10, 2)",
                 // 1: ware 5 in 3 days; 2: ware 5 past; 3: ware 6 out of stock; 4: processed.
                 "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncPrice, SelfPrice, RetPrice, "
                 "ExpiryDate) VALUES (1, 1, 5, 30, 31, 50, CURRENT_DATE + 3)",
                 "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncPrice, SelfPrice, RetPrice, "
                 "ExpiryDate) VALUES (2, 2, 5, 35, 36, 55, CURRENT_DATE - 1)",
                 "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncPrice, ExpiryDate) VALUES (3, 2, 6, "
                 "10, CURRENT_DATE - 5)",
                 "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncPrice, ExpiryDate, "
                 "ExpirationReportProcessed) VALUES (4, 1, 5, 30, CURRENT_DATE, 1)",
                 "INSERT INTO WareOps (Code, OpType, DocNo, DateTime) VALUES (1, 3, 'О-1', CURRENT_DATE - 2)",
                 "INSERT INTO WareOps (Code, OpType, DocNo, DateTime) VALUES (2, 4, 'С-1', CURRENT_DATE - 2)",
                 // 101: a reception line of ware 9 tomorrow; 102: a write-off line, never listed.
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, ExpiryDate, IncSelfPrice, NewPrice) VALUES "
                 "(101, 1, 9, CURRENT_DATE + 1, 12, 20)",
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, ExpiryDate) VALUES (102, 2, 9, CURRENT_DATE)",
             })
            Exec(*db, sql);
        // Created after the base set-up because it binds to the storage object.
        reports = std::make_unique<TFakeExpiryReports>(*storage);
        errors.clear();
    }
    void TearDown() override
    {
        // The fake refers to the storage, so it is released before the base takes its own objects
        // down.
        reports.reset();
        WareCardTest::TearDown();
    }
    // Returns a new logic object with no list built yet. It works through raw pointers and a
    // callback into the fixture, so it must not outlive the test.
    TExpiryControlLogic Logic()
    {
        TExpiryControlContext c;
        c.storage = storage.get();
        c.reports = reports.get();
        c.error = [this](const std::string& t) { errors.push_back(t); };
        return TExpiryControlLogic(c);
    }
    // Reduces rows to a set, so the expected values say which lines are listed and not in what
    // order.
    static std::set<TLine> Lines(const std::vector<TExpiryReportRow>& rows)
    {
        std::set<TLine> out;
        for (const auto& r : rows)
            out.insert({r.wareIncomingCode, r.opType});
        return out;
    }
    // Reads the processed list back through the production reader; the default filter restricts
    // nothing.
    std::set<TLine> Processed(const TProcessedFilter& f = {})
    {
        std::set<TLine> out;
        for (const auto& r : ReadProcessedRows(*storage, f, 0))
            out.insert({r.wareIncomeCode, r.opType});
        return out;
    }
    std::unique_ptr<TFakeExpiryReports> reports;
    std::vector<std::string> errors;
};

TEST_F(ExpiryControlTest, TheControlListForDaysProviderAndGroup)
{
    struct Case {
        const char* name;
        TExpiryControlParams params;
        std::set<TLine> expected;
    };
    const std::vector<Case> cases{
        {"0 days: only what has passed", {0, -1, 0}, {{2, 0}}},
        {"2 days", {2, -1, 0}, {{2, 0}, {101, 3}}},
        {"4 days", {4, -1, 0}, {{1, 0}, {2, 0}, {101, 3}}},
        {"a provider lists its supply lines only", {4, 1, 0}, {{1, 0}}},
        {"the other provider", {4, 2, 0}, {{2, 0}}},
        {"a group restricts both parts", {4, -1, 4}, {{101, 3}}},
        {"the other group", {4, -1, 3}, {{1, 0}, {2, 0}}},
        {"group and provider", {4, 1, 4}, {}},
    };
    // One object serves all cases, so each Build must replace the earlier rows and not add to
    // them.
    TExpiryControlLogic logic = Logic();
    for (const Case& c : cases) {
        ASSERT_TRUE(logic.Build(c.params)) << c.name;
        EXPECT_EQ(Lines(logic.Rows()), c.expected) << c.name;
    }
    // The last supply price is the purchase price of the newest supply.
    ASSERT_TRUE(logic.Build({4, -1, 3}));
    for (const auto& r : logic.Rows())
        EXPECT_DOUBLE_EQ(r.currentSelfPrice, 35) << r.wareIncomingCode;
}

TEST_F(ExpiryControlTest, EmptyDaysAndSorting)
{
    TExpiryControlLogic logic = Logic();
    // Empty days are not taken as 0: the build is refused with a message.
    EXPECT_FALSE(logic.Build({std::nullopt, -1, 0}));
    EXPECT_EQ(errors, (std::vector<std::string>{"Введите колчество дней до окончания срока годности"}));
    ASSERT_TRUE(logic.Build({4, -1, 0}));
    // The first sort by a column is ascending, a repeat turns it descending, and another column
    // starts ascending again.
    logic.SortBy("Код");
    EXPECT_NE(reports->statements.back().find(" order by 2 asc"), std::string::npos);
    logic.SortBy("Код");
    EXPECT_NE(reports->statements.back().find(" order by 2 desc"), std::string::npos);
    logic.SortBy("Тип операции");
    EXPECT_NE(reports->statements.back().find(" order by 13 asc"), std::string::npos);
    // Types 0 and 3 are listed, so type 3 at the end shows that the rows themselves were read
    // again in the new order.
    EXPECT_EQ(logic.Rows().back().opType, 3);
    // The statement count is compared because an unknown column must not even run the query again.
    const std::size_t ran = reports->statements.size();
    logic.SortBy("нет такой");
    EXPECT_EQ(reports->statements.size(), ran);
}

TEST_F(ExpiryControlTest, BothExportsMarkTheListedLinesProcessed)
{
    for (bool pdf : {true, false}) {
        Exec(*db, "UPDATE WaresInComings SET ExpirationReportProcessed = NULL WHERE Code IN (1, 2)");
        Exec(*db, "UPDATE WaresInOps SET ExpirationReportProcessed = NULL");
        TExpiryControlLogic logic = Logic();
        ASSERT_TRUE(logic.Build({2, -1, 0}));
        ASSERT_TRUE(logic.Save(pdf, "Все", "<все>")) << pdf;
        // Save receives only the group and provider texts; the 2 in the recorded call is the
        // number of days given to Build.
        EXPECT_EQ(reports->calls.back(), std::string(pdf ? "pdf" : "excel") + " 2 Все <все>");
        // The exported lines leave the window's list at once, without another Build.
        EXPECT_TRUE(logic.Rows().empty()) << pdf;
        EXPECT_EQ(Processed(), (std::set<TLine>{{2, 0}, {4, 0}, {101, 3}})) << pdf;
        // Marking also stamps the day of processing, which the processed list filters by.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM WaresInComings WHERE Code = 2 AND ExpiryReportDateProcessed = "
                        "CURRENT_DATE"),
                  1);
        ASSERT_TRUE(logic.Build({4, -1, 0}));
        EXPECT_EQ(Lines(logic.Rows()), (std::set<TLine>{{1, 0}})) << "line 1 was not listed, so not marked";
    }
}

TEST_F(ExpiryControlTest, AFailedOrRefusedExportMarksNothing)
{
    struct Case {
        const char* name;
        bool saves, raise;
        std::vector<std::string> errors;
        bool causeLogged;  // the box names no cause: the log must
    };
    // An export that returns false is a quiet refusal: no message and no marks. One that throws
    // shows a general message, while the cause goes to the log.
    const std::vector<Case> cases{{"not built", false, false, {}, false},
                                  {"raised", true, true, {"Ошибка сохранения отчета"}, true}};
    std::vector<std::string> logged;
    // Setting a hook returns the one before it, which is kept so that it can be put back.
    const core::LogLineHook before = core::SetOnLogLine([&logged](const std::string& line) { logged.push_back(line); });
    for (const Case& c : cases) {
        errors.clear();
        logged.clear();
        reports->saves = c.saves;
        reports->raise = c.raise;
        TExpiryControlLogic logic = Logic();
        ASSERT_TRUE(logic.Build({4, -1, 0}));
        EXPECT_FALSE(logic.Save(true, "Все", "<все>")) << c.name;
        EXPECT_EQ(errors, c.errors) << c.name;
        EXPECT_EQ(Processed(), (std::set<TLine>{{4, 0}})) << c.name;
        const bool causeLogged = std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
            return line.find("Ошибка сохранения отчета: диск полон") != std::string::npos;
        });
        EXPECT_EQ(causeLogged, c.causeLogged) << c.name;
    }
    // The hook writes to a local vector, so it is replaced before that vector goes away.
    core::SetOnLogLine(before);
}

TEST_F(ExpiryControlTest, TheProcessedListFilters)
{
    // The three lines get different processing days, 3 days ago, yesterday and today, so that a
    // date bound can fall between them.
    Exec(*db, "UPDATE WaresInComings SET ExpirationReportProcessed = 1, ExpiryReportDateProcessed = CURRENT_DATE - 3 "
              "WHERE Code = 2");
    Exec(*db, "UPDATE WaresInComings SET ExpiryReportDateProcessed = CURRENT_DATE WHERE Code = 4");
    Exec(*db, "UPDATE WaresInOps SET ExpirationReportProcessed = 1, ExpiryReportDateProcessed = CURRENT_DATE - 1 "
              "WHERE Code = 101");
    // Today is taken from the database, so the bounds agree with the CURRENT_DATE used in the seed
    // data.
    const double today = rtl::VarToDouble(Value("SELECT CAST(CURRENT_DATE AS TIMESTAMP) FROM RDB$DATABASE"));
    // A date is a count of days, so a whole number added to it moves it by that many days.
    const auto day = [today](int offset) { return rtl::TDateTime(today + offset); };
    struct Case {
        const char* name;
        TProcessedFilter filter;
        std::set<TLine> expected;
    };
    // The filters are filled in below by index, so a case added in the middle shifts the ones
    // after it.
    std::vector<Case> cases{
        {"none", {}, {{2, 0}, {4, 0}, {101, 3}}},
        {"provider", {}, {{4, 0}}},
        {"group", {}, {{101, 3}}},
        {"income from", {}, {{2, 0}, {101, 3}}},
        {"expiry up to", {}, {{2, 0}}},
        {"processed up to", {}, {{2, 0}, {101, 3}}},
        {"processed from", {}, {{4, 0}, {101, 3}}},
    };
    cases[1].filter.providerCode = 1;
    cases[2].filter.groupCode = 4;
    cases[3].filter.incomeFrom = day(-10);
    cases[4].filter.expiryTo = day(-1);
    cases[5].filter.processedTo = day(-1);
    cases[6].filter.processedFrom = day(-1);
    for (const Case& c : cases)
        EXPECT_EQ(Processed(c.filter), c.expected) << c.name;

    // Processed passes 0 as the last argument and loses the order in a set; here the order counts,
    // and the first row is checked.
    const std::vector<TProcessedRow> byName = ReadProcessedRows(*storage, {}, -1);
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName.front().wareName, "Чипсы");
    EXPECT_EQ(byName.front().opTypeName, "Оприходование");
}

TEST_F(ExpiryControlTest, UntickedLinesReturnToTheControl)
{
    Exec(*db, "UPDATE WaresInOps SET ExpirationReportProcessed = 1 WHERE Code = 101");
    std::vector<TProcessedRow> rows = ReadProcessedRows(*storage, {}, 0);
    for (TProcessedRow& r : rows)
        r.isProcessed = r.wareIncomeCode == 4;
    // The message names only the ware that was returned, not the one whose tick stayed.
    const std::string message = ReturnExpiryLines(*storage, rows);
    EXPECT_EQ(message, "Товары с наименованием \"Чипсы\" были отмечены как необработанные по срокам годности и будут "
                       "снова появляться при выборке товаров с указанным числом дней до истечения срока годности");
    EXPECT_EQ(Processed(), (std::set<TLine>{{4, 0}}));
    TExpiryControlLogic logic = Logic();
    ASSERT_TRUE(logic.Build({2, -1, 0}));
    EXPECT_EQ(Lines(logic.Rows()), (std::set<TLine>{{2, 0}, {101, 3}}));
}

TEST(ExpiryProviders, WareProvidersByNameAfterAll)
{
    // The entry with false is dropped, and the entry for all providers goes first with -1, the
    // value Build takes as no restriction. "бета" stands before "Яблоко" although a lower-case
    // letter has a higher code than any capital, so the order ignores case.
    const auto list = ExpiryProviderList({{3, "Яблоко", true}, {1, "бета", true}, {2, "Альфа", false}, {4, "Аист", true}});
    EXPECT_EQ(list, (std::vector<TExpiryProvider>{{-1, "<все>"}, {4, "Аист"}, {1, "бета"}, {3, "Яблоко"}}));
}

}  // namespace
}  // namespace warehouse
