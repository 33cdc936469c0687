/*
 * Checks how a client's discount is found for a product and a day, and how a discount's period is
 * confirmed before it is stored. The fixture makes the Discounts table anew for each test, Row
 * fills it, and the tests are tables of cases run in a loop. The period cases also need a user,
 * whom TScriptedUi plays: it hands out prepared answers in order and keeps the texts shown, so a
 * case can compare the whole dialogue as well as the result.
 */
#include "data/db/client_discounts.h"

#include <gtest/gtest.h>

#include <deque>

#include "data/db/tests/desk_store_fixture.h"

namespace station {
namespace {

rtl::TDateTime DiscountDay(int y, int m, int d) { return rtl::EncodeDate(y, m, d); }

// Answers questions from a script and keeps what was shown.
class TScriptedUi final : public IClientDiscountUi {
public:
    // One entry is used up per question, front first; a test can check that none are left over.
    std::deque<bool> answers;
    std::vector<std::string> shown;

    // The text is kept before the script is looked at, so a question without an answer is recorded
    // too. It then throws std::logic_error, which the handler for rtl::EAbort in PeriodChecks
    // doesn't catch, so an unplanned question fails the test and can't pass for an abort.
    bool Confirm(const std::string& text, const std::string& caption) override
    {
        shown.push_back(caption + ": " + text);
        if (answers.empty()) throw std::logic_error("unexpected question: " + text);
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowError(const std::string& text, const std::string& caption) override
    {
        shown.push_back(caption + ": " + text);
    }
};

class ClientDiscountTest : public data::testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        DeskStoreTest::SetUp();
        // RecNo is numbered by the engine in order of insertion. PeriodChecks relies on that when
        // it names its second row as record 2.
        Exec(
            "CREATE TABLE Discounts (RecNo AUTOINC, ClientCode INTEGER, ProductCode INTEGER, DiscountType INTEGER, "
            "Discount FLOAT, StartDate DATE, EndDate DATE)");
    }
    // A null end is written as the SQL word NULL and means a period without an end; any other end
    // goes in as a quoted date. The values become part of the statement text, so they must not
    // hold quotes.
    void Row(int client, int product, int type, double value, const char* start, const char* end)
    {
        Exec("INSERT INTO Discounts (ClientCode, ProductCode, DiscountType, Discount, StartDate, EndDate) VALUES (" +
             std::to_string(client) + ", " + std::to_string(product) + ", " + std::to_string(type) + ", " +
             std::to_string(value) + ", '" + start + "', " + (end ? std::string("'") + end + "'" : "NULL") + ")");
    }
};

TEST_F(ClientDiscountTest, FindsTheDiscountThatApplies)
{
    // For client 1 and product 95 these rows overlap on purpose. On 10 March the first three all
    // cover the day and 8 wins; on 20 March the third has ended and 7 wins; on 2 April just the
    // open one is left and gives 5.
    Row(1, 95, 0, 5, "2026-01-01", nullptr);       // open-ended 5 %
    Row(1, 95, 0, 7, "2026-03-01", "2026-03-31");  // March 7 %
    Row(1, 95, 0, 8, "2026-03-01", "2026-03-15");  // early March 8 %
    Row(1, 0, 1, 2, "2026-01-01", nullptr);        // all products: 2.00 a litre
    Row(2, -1, 0, 4, "2026-01-01", "2026-12-31");  // product code 0 looked up as -1
    // Start and end are the same day. The lookup at 18:00 that day (date + 0.75) must still find
    // the row, though its time lies after the midnight that the bare end date stands for.
    Row(3, 92, 0, 9, "2026-05-10", "2026-05-10");  // one day
    const struct {
        const char* name;
        int client;
        int product;
        rtl::TDateTime date;
        bool found;
        int type;
        double value;
    } rows[] = {
        {"a closed period beats an open one", 1, 95, DiscountDay(2026, 3, 20), true, 0, 7},
        {"of equal starts the earlier end wins", 1, 95, DiscountDay(2026, 3, 10), true, 0, 8},
        {"the open period outside the closed ones", 1, 95, DiscountDay(2026, 4, 2), true, 0, 5},
        {"no row for the product falls back to product 0", 1, 92, DiscountDay(2026, 4, 2), true, 1, 2},
        {"product 0 is looked up as -1", 2, 0, DiscountDay(2026, 6, 1), true, 0, 4},
        {"the last day of a period counts, whatever the time", 3, 92,
         rtl::TDateTime(DiscountDay(2026, 5, 10).Value() + 0.75), true, 0, 9},
        {"the day after does not", 3, 92, DiscountDay(2026, 5, 11), false, 1, 0},
        {"before the start", 1, 95, DiscountDay(2025, 12, 31), false, 1, 0},
        {"another client", 4, 95, DiscountDay(2026, 4, 2), false, 1, 0},
    };
    for (const auto& row : rows) {
        // Starting from -7, a value no case expects, shows that both outputs are written in each
        // case. Without a match they must come back as type 1 and value 0.
        int type = -7;
        double value = -7;
        EXPECT_EQ(FindClientDiscount(*adapter, row.client, row.product, row.date, type, value), row.found) << row.name;
        EXPECT_EQ(type, row.type) << row.name;
        EXPECT_DOUBLE_EQ(value, row.value) << row.name;
    }
}

TEST_F(ClientDiscountTest, CardTerminalWorkersAskToo)
{
    Row(1, 95, 0, 5, "2026-01-01", nullptr);
    int type = 0;
    double value = 0;
    bool found = false;
    // The lookup runs off the main thread. Its results are captured by reference and read right
    // after this call, which therefore has to return only when the lambda is done.
    InWorker([&] { found = FindClientDiscount(*adapter, 1, 95, DiscountDay(2026, 2, 1), type, value); });
    EXPECT_TRUE(found);
    EXPECT_EQ(type, 0);
    EXPECT_DOUBLE_EQ(value, 5);
}

TEST_F(ClientDiscountTest, PeriodChecks)
{
    // These two rows get record numbers 1 and 2, which the cases below refer to.
    Row(1, 95, 0, 5, "2026-01-01", nullptr);
    Row(1, 95, 0, 7, "2026-03-01", "2026-03-31");
    // Noon, not midnight: the case that starts a period today expects the bare date 5 April, so
    // the time of day must be dropped.
    const rtl::TDateTime today = rtl::TDateTime(DiscountDay(2026, 4, 5).Value() + 0.5);
    // The client is 1 in each record, so that the cases can clash with the two stored rows. New
    // records carry number 0.
    auto rec = [](int recNo, int product, rtl::TDateTime start, rtl::TDateTime end) {
        TClientDiscountRec r;
        r.RecNo = recNo;
        r.ClientCode = 1;
        r.ProductCode = product;
        r.StartDate = start;
        r.EndDate = end;
        return r;
    };
    // A default date has the value 0 and stands for a date not set.
    const rtl::TDateTime none;
    // A clash means the same product with the same start and end, not an overlap: April 1 to 30
    // passes although the open period from 1 January covers it. A record doesn't clash with
    // itself, so record 2 may keep its March period, while record 5 may not take the period of row
    // 1. A clash returns false and shows nothing.
    const struct {
        const char* name;
        // The cases use 1 for a new record and 0 for an edited one. With no period at all, a new
        // record leads to a question and an edited one to an error.
        int mode;
        TClientDiscountRec old;
        TClientDiscountRec now;
        std::deque<bool> answers;
        const char* outcome;  // "true", "false", "abort"
        std::vector<std::string> shown;
        // The start date expected in the record after the call.
        rtl::TDateTime start;
    } rows[] = {
        {"an unchanged period passes unchecked",
         0,
         rec(2, 95, DiscountDay(2026, 3, 1), DiscountDay(2026, 3, 31)),
         rec(2, 95, DiscountDay(2026, 3, 1), DiscountDay(2026, 3, 31)),
         {},
         "true",
         {},
         DiscountDay(2026, 3, 1)},
        {"regression: a new record without a period is checked though it equals the blank one",
         1,
         rec(0, 92, none, none),
         rec(0, 92, none, none),
         {false},
         "abort",
         {"Подтвердите: Начать период действия скидки с 5 апр 2026?"},
         none},
        {"an end without a start",
         1,
         rec(0, 95, none, none),
         rec(0, 95, none, DiscountDay(2026, 5, 1)),
         {},
         "abort",
         {"Ошибка: Ошибка: не задано начало периода действия скидки."},
         none},
        {"a new record may start today",
         1,
         rec(0, 92, none, none),
         rec(0, 92, none, none),
         {true},
         "true",
         {"Подтвердите: Начать период действия скидки с 5 апр 2026?"},
         DiscountDay(2026, 4, 5)},
        {"a 'no' aborts silently",
         1,
         rec(0, 92, none, none),
         rec(0, 92, none, none),
         {false},
         "abort",
         {"Подтвердите: Начать период действия скидки с 5 апр 2026?"},
         none},
        {"an edited record needs its period",
         0,
         rec(2, 95, DiscountDay(2026, 3, 1), none),
         rec(2, 95, none, none),
         {},
         "abort",
         {"Ошибка: Ошибка: не задан период действия скидки"},
         none},
        {"an end before the start",
         1,
         rec(0, 95, none, none),
         rec(0, 95, DiscountDay(2026, 5, 2), DiscountDay(2026, 5, 1)),
         {},
         "abort",
         {"Ошибка: Ошибка: дата закрытия периода действия скидки не может быть меньше даты начала."},
         DiscountDay(2026, 5, 2)},
        {"a new record repeating a closed period",
         1,
         rec(0, 95, none, none),
         rec(0, 95, DiscountDay(2026, 3, 1), DiscountDay(2026, 3, 31)),
         {},
         "false",
         {},
         DiscountDay(2026, 3, 1)},
        {"a new record repeating an open period",
         1,
         rec(0, 95, none, none),
         rec(0, 95, DiscountDay(2026, 1, 1), none),
         {},
         "false",
         {},
         DiscountDay(2026, 1, 1)},
        {"an edited record may keep its own period",
         0,
         rec(2, 92, DiscountDay(2026, 3, 1), DiscountDay(2026, 3, 31)),
         rec(2, 95, DiscountDay(2026, 3, 1), DiscountDay(2026, 3, 31)),
         {},
         "true",
         {},
         DiscountDay(2026, 3, 1)},
        {"but not take another row's",
         0,
         rec(5, 95, DiscountDay(2026, 2, 1), none),
         rec(5, 95, DiscountDay(2026, 1, 1), none),
         {},
         "false",
         {},
         DiscountDay(2026, 1, 1)},
        {"another period is free",
         1,
         rec(0, 95, none, none),
         rec(0, 95, DiscountDay(2026, 4, 1), DiscountDay(2026, 4, 30)),
         {},
         "true",
         {},
         DiscountDay(2026, 4, 1)},
    };
    for (const auto& row : rows) {
        TScriptedUi ui;
        ui.answers = row.answers;
        // A copy, because the call may fill in the start date and the case itself is const.
        TClientDiscountRec now = row.now;
        std::string outcome;
        try {
            outcome = ConfirmClientDiscountPeriod(*adapter, ui, row.mode, row.old, now, today) ? "true" : "false";
        } catch (const rtl::EAbort&) {
            outcome = "abort";
        }
        EXPECT_EQ(outcome, row.outcome) << row.name;
        EXPECT_EQ(ui.shown, row.shown) << row.name;
        EXPECT_TRUE(ui.answers.empty()) << row.name << ": every scripted answer was asked for";
        // When no start is expected, the date is compared only after success; for an abort such a
        // case leaves open what the record holds.
        if (row.start.Value() != 0 || outcome == "true") {
            EXPECT_EQ(now.StartDate, row.start) << row.name;
        }
    }
}

}  // namespace
}  // namespace station
