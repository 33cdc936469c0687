// The statistics window's realization cross table and account output.
#include "station/reports/statistics_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using rtl::Currency;
using station::reports::BuildAccountOutput;
using station::reports::BuildRealizationTable;
using station::reports::TAccountOutputSum;
using station::reports::TRealizationEntry;
using station::reports::TRealizationRow;
using station::reports::TStatProduct;

Currency Rub(std::int64_t n) { return Currency::FromInt(n); }

// Spells the type in decimal, so the card type 0x50000002 shows up below as 1342177282.
std::string PaymentName(std::int32_t type) { return "оплата " + std::to_string(type); }

// The order matters: entry list i in the realization tests belongs to product i here, and the
// volumes and sums of a row use the same index.
const std::vector<TStatProduct> kProducts = {{1, "АИ-92", "л"}, {2, "ДТ", "л"}};

// Reduces a table to its payment types, so one comparison checks both which rows exist and their
// order.
std::vector<std::int32_t> Types(const std::vector<TRealizationRow>& rows)
{
    std::vector<std::int32_t> out;
    for (const TRealizationRow& r : rows)
        out.push_back(r.paymentType);
    return out;
}

TEST(RealizationTable, TitlesRowsTotalsAndSubtotals)
{
    // АИ-92: 10 l cash, 4 l by card; ДТ: 5 l cash with discount, 2 l by card.
    const std::vector<std::vector<TRealizationEntry>> entries = {
        {{0, 10, Rub(500)}, {0x50000002, 4, Rub(200)}},
        {{-3, 5, Rub(300)}, {0x50000002, 2, Rub(120)}},
    };
    // Seven titles: the payment type, two for each of the two products, and two for the totals.
    const auto t = BuildRealizationTable(kProducts, entries, PaymentName, "руб");
    EXPECT_EQ(t.titles, (std::vector<std::string>{"Тип оплаты", "АИ-92|л.", "АИ-92|руб", "ДТ|л.", "ДТ|руб",
                                                  "ИТОГО|Объем", "ИТОГО|Сумма"}));
    // Sorted by payment type: the subtotals come first.
    ASSERT_EQ(Types(t.rows), (std::vector<std::int32_t>{-1001, -1000, -3, 0, 0x50000002}))
        << "one cashless row: no cashless subtotal";
    // Type -1001 sums the cash rows, and -3 counts as cash beside 0: 10 + 5 = 15 litres and 500 +
    // 300 = 800 roubles.
    const TRealizationRow& cashTotal = t.rows[0];
    EXPECT_EQ(cashTotal.name, "Всего за наличные");
    EXPECT_TRUE(cashTotal.Bold());
    EXPECT_EQ(cashTotal.volumes[0], 10.0);
    EXPECT_EQ(cashTotal.sums[1], Rub(300));
    EXPECT_EQ(cashTotal.totalVolume, 15.0);
    EXPECT_EQ(cashTotal.totalSum, Rub(800));
    // Type -1000 sums all payments: 10 + 4 = 14 and 5 + 2 = 7 litres, 500 + 200 + 300 + 120 = 1120
    // roubles. The cash subtotal must not be added in again.
    const TRealizationRow& all = t.rows[1];
    EXPECT_EQ(all.name, "ИТОГО");
    EXPECT_EQ(all.volumes[0], 14.0);
    EXPECT_EQ(all.volumes[1], 7.0);
    EXPECT_EQ(all.totalSum, Rub(1120));
    // A payment row runs across the products: 4 + 2 = 6 litres, 200 + 120 = 320 roubles.
    const TRealizationRow& card = t.rows[4];
    EXPECT_EQ(card.name, "оплата 1342177282");
    EXPECT_FALSE(card.Bold());
    EXPECT_EQ(card.totalVolume, 6.0);
    EXPECT_EQ(card.totalSum, Rub(320));
    const TRealizationRow& discount = t.rows[2];
    EXPECT_FALSE(discount.volumes[0]) << "no АИ-92 with discount: the cell stays empty";
    EXPECT_EQ(discount.volumes[1], 5.0);
}

TEST(RealizationTable, SubtotalsOnlyOverMoreThanOneRow)
{
    const struct {
        const char* name;
        std::vector<std::vector<TRealizationEntry>> entries;
        std::vector<std::int32_t> types;
    } cases[] = {
        {"one payment type only", {{{0, 1, Rub(50)}}, {{0, 2, Rub(90)}}}, {0}},
        {"nothing sold", {{}, {}}, {}},
        {"two cashless types", {{{1, 1, Rub(50)}, {2, 1, Rub(50)}}, {}}, {-1002, -1000, 1, 2}},
        {"one cash and one cashless", {{{0, 1, Rub(50)}}, {{7, 1, Rub(60)}}}, {-1000, 0, 7}},
    };
    // One payment type makes one row even when two products were sold, so not even the grand total
    // appears. Two cashless types bring both their subtotal -1002 and the total -1000; one cash
    // and one cashless row bring just the total.
    for (const auto& c : cases)
        EXPECT_EQ(Types(BuildRealizationTable(kProducts, c.entries, PaymentName, "руб").rows), c.types) << c.name;
}

TEST(RealizationTable, AZeroRowLeavesItsTotalsEmpty)
{
    // A sale of zero volume and zero sum still makes its row, but the totals stay empty instead of
    // showing 0.
    const auto t = BuildRealizationTable(kProducts, {{{0, 0, Rub(0)}}, {}}, PaymentName, "руб");
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_FALSE(t.rows[0].totalVolume);
    EXPECT_FALSE(t.rows[0].totalSum);
}

// An empty answer stands for a client that no longer exists; code 9 below relies on it to get the
// deleted-client name.
std::optional<std::string> Client(std::int32_t code)
{
    static const std::map<std::int32_t, std::string> names = {{5, "Вектор"}, {6, "Альфа"}};
    const auto it = names.find(code);
    return it == names.end() ? std::nullopt : std::optional<std::string>(it->second);
}

TEST(AccountOutput, GoodsFirstInMoneyProductsInLitresAndTheTotal)
{
    // Each entry is client, product, quantity and cost; product 0 stands for goods.
    const std::vector<TAccountOutputSum> sums = {
        {5, 0, 3, Rub(450)},     // goods: the cost, not the quantity
        {5, 1, 20, Rub(1000)},   // АИ-92 litres
        {6, 2, 10, Rub(600)},    // ДТ litres
        {-1, 1, 5, Rub(250)},    // several clients
        {9, 2, 1, Rub(60)},      // a client that is gone
        {6, 1, 0.004, Rub(1)},   // below 0.01: left out
    };
    const auto t = BuildAccountOutput(kProducts, true, sums, Client);
    // Goods, two products and the sum make four columns. The check is an ASSERT because the lines
    // below index into them.
    ASSERT_EQ(t.columns.size(), 4u);
    EXPECT_EQ(t.columns[0].title, "Товары");
    EXPECT_TRUE(t.columns[0].money);
    EXPECT_EQ(t.columns[0].width, 14);
    EXPECT_EQ(t.columns[1].title, "АИ-92, л");
    EXPECT_FALSE(t.columns[1].money);
    EXPECT_EQ(t.columns[3].title, "Сумма");
    EXPECT_EQ(t.columns[3].width, 16);
    std::vector<std::string> names;
    for (const auto& r : t.rows)
        names.push_back(r.clientName);
    // Clients are ordered by name, not by code: "<" sorts before Cyrillic letters, so the two
    // bracketed names lead, and Альфа (6) precedes Вектор (5). The total stays last whatever the
    // names are.
    EXPECT_EQ(names, (std::vector<std::string>{"<Разные>", "<Удаленный клиент №9>", "Альфа", "Вектор", "ИТОГО"}));
    // The goods column holds 450 roubles and the product columns litres, so they cannot be added
    // up across the row; the last value comes from the costs, 450 + 1000 = 1450.
    const auto& vector = t.rows[3];
    EXPECT_EQ(vector.values, (std::vector<double>{450, 20, 0, 1450}));
    const auto& total = t.rows.back();
    EXPECT_TRUE(total.Bold());
    EXPECT_EQ(total.clientCode, 2147483647);
    // Litres are 20 + 5 = 25 and 10 + 1 = 11; the sum is 450 + 1000 + 600 + 250 + 60 = 2360. The
    // entry of 0.004 litres is left out together with its rouble, otherwise the sum would be 2361.
    EXPECT_EQ(total.values, (std::vector<double>{450, 25, 11, 2360}));
}

TEST(AccountOutput, NoGoodsNoRowsAndTooManyProducts)
{
    // Without the goods column the products start at index 0, and the values shift with them.
    const auto noGoods = BuildAccountOutput(kProducts, false, {{5, 1, 2, Rub(100)}}, Client);
    ASSERT_EQ(noGoods.columns.size(), 3u);
    EXPECT_EQ(noGoods.columns[0].title, "АИ-92, л");
    EXPECT_EQ(noGoods.rows.back().values, (std::vector<double>{2, 0, 100}));

    // The aggregate of an empty table: one row without a client.
    EXPECT_TRUE(BuildAccountOutput(kProducts, false, {{std::nullopt, 0, 0, Rub(0)}}, Client).rows.empty());
    EXPECT_TRUE(BuildAccountOutput(kProducts, false, {}, Client).rows.empty());

    // Twenty value fields at most: products beyond them are left out, the
    // sum column stays last and still counts their cost.
    std::vector<TStatProduct> many;
    for (int i = 1; i <= 25; ++i)
        many.push_back({i, "П" + std::to_string(i), "л"});
    // The only sale is of product 25, which gets no column, so its 70 roubles can be seen in the
    // sum alone. The cut flag reports that products were dropped.
    const auto cut = BuildAccountOutput(many, true, {{5, 25, 1, Rub(70)}}, Client);
    EXPECT_TRUE(cut.cut);
    ASSERT_EQ(cut.columns.size(), station::reports::kAccountOutputColumns);
    EXPECT_EQ(cut.columns.back().title, "Сумма");
    EXPECT_EQ(cut.rows.back().values.back(), 70);
}

}  // namespace
