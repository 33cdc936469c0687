// The income document pickers and the transfer's fill from a receipt: the
// picker's captions, its select by mode, ware filter and period on a trade
// database, the supplier filter, the divisor typed; the line picker's rows
// (0.0004 left out, 0.001 kept), typed codes and ticking; the fill with a
// divisor, whole values and each ware's remainder as the cap; the refusal
// of a file system's root as an exchange folder.
#include "warehouse/editors/transfer_logic.h"

#include <gtest/gtest.h>

#include <map>

#include "warehouse/documents/tests/para_kinds_fixture.h"

namespace warehouse::editors {
namespace {

// The three modes differ in caption, but only the transfer mode shows the quantity panel; the
// neutral mode behaves like the return mode there.
TEST(ComingSelect, CaptionsAndPanelByMode)
{
    EXPECT_EQ(ComingSelectCaption(TComingSelectMode::ForReturn), "Выбор приходной накладной для возврата");
    EXPECT_EQ(ComingSelectCaption(TComingSelectMode::ForTransfer), "Выбор приходной накладной для перемещения");
    EXPECT_EQ(ComingSelectCaption(TComingSelectMode::Any), "Выбор приходной накладной");
    EXPECT_FALSE(ComingSelectShowsQuantityPanel(TComingSelectMode::ForReturn));
    EXPECT_TRUE(ComingSelectShowsQuantityPanel(TComingSelectMode::ForTransfer));
    EXPECT_FALSE(ComingSelectShowsQuantityPanel(TComingSelectMode::Any));
}

TEST(ComingSelect, DivisorAndTypedCodes)
{
    // Only whole numbers from 1 to 99 count as a divisor, with blanks around them ignored.
    // Everything else, including empty text and "2a", falls back to 1, so a typing slip leaves the
    // receipt's quantities undivided.
    const struct {
        const char* text;
        int divisor;
    } divisors[] = {{"3", 3}, {"99", 99}, {"0", 1}, {"100", 1}, {"", 1}, {"-2", 1}, {"2a", 1}, {" 7 ", 7}};
    for (const auto& d : divisors)
        EXPECT_EQ(ComingDivisor(d.text), d.divisor) << d.text;
    EXPECT_EQ(TypedWareCodeError("12a"), std::string(kBadWareCodeText));
    EXPECT_EQ(TypedWareCodeError(""), std::string(kBadWareCodeText));
    // Eleven digits do not fit a 32-bit code, and the result is the same error text as for
    // letters, not a wrapped number.
    EXPECT_EQ(TypedWareCodeError("99999999999"), std::string(kBadWareCodeText)) << "no overflow";
    EXPECT_FALSE(TypedWareCodeError("101"));
    EXPECT_FALSE(ComingLineShown(0.0004));
    EXPECT_TRUE(ComingLineShown(0.001));
    // Ware 101 stands in two rows, which shows that a typed code ticks the first match and leaves
    // the later one alone.
    std::vector<TComingLineRow> rows{{101, "a", 1, false}, {102, "b", 2, false}, {101, "c", 3, false}};
    EXPECT_TRUE(SelectComingLine(rows, 101));
    EXPECT_TRUE(rows[0].selected);
    EXPECT_FALSE(rows[2].selected) << "the first row of the ware";
    EXPECT_FALSE(SelectComingLine(rows, 7));
    EXPECT_EQ(WareMissingFromReceiptText("Сок"), "Товар Сок отсутствует в документе");
}

TEST(TransferFill, DivisorWholeValuesAndRemainderCap)
{
    std::map<std::int32_t, double> stock{{101, 20}, {102, 0}, {103, 5}};
    // The lambda reads the map by reference, and operator[] gives 0 for a ware the map does not
    // hold, so an unknown ware would count as out of stock.
    const TCurrentQty current = [&stock](std::int32_t w) { return stock[w]; };
    // Each line is ware, quantity, price. With divisor 3 ware 101 gives 3.33, ware 102 is dropped
    // for its zero stock, and ware 103 gives 0.67.
    const std::vector<TReceiptLine> receipt{{101, 10, 40}, {102, 4, 10}, {103, 2, 7}};
    std::vector<TTransferFillLine> lines;
    ASSERT_TRUE(FillTransferFromReceipt(lines, receipt, 3, false, current));
    ASSERT_EQ(lines.size(), 2u) << "a ware without stock is not taken";
    EXPECT_NEAR(lines[0].quantity, 10.0 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(lines[0].incPrice, 40);
    std::vector<TTransferFillLine> whole;
    // With whole values the quotient is truncated after the division: 10 / 3 becomes 3, and ware
    // 103 disappears because nothing is left of it.
    ASSERT_TRUE(FillTransferFromReceipt(whole, receipt, 3, true, current));
    ASSERT_EQ(whole.size(), 1u) << "2 / 3 truncates to 0 and is not taken";
    EXPECT_DOUBLE_EQ(whole[0].quantity, 3);
    // A second fill without clearing sums, capped at each ware's own stock.
    std::vector<TTransferFillLine> twice;
    FillTransferFromReceipt(twice, receipt, 1, false, current);
    FillTransferFromReceipt(twice, receipt, 1, false, current);
    // The third fill is the one that reaches the cap for ware 101: 10, 20, then 30 cut to 20. Ware
    // 103 goes 2, 4, then 6 cut to 5.
    FillTransferFromReceipt(twice, receipt, 1, false, current);
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_DOUBLE_EQ(twice[0].quantity, 20);
    EXPECT_DOUBLE_EQ(twice[1].quantity, 5);
    // Nothing in stock: nothing taken.
    std::vector<TTransferFillLine> none;
    // The result is false when the fill took no line at all.
    EXPECT_FALSE(FillTransferFromReceipt(none, {{102, 4, 10}}, 1, false, current));
    // A zero divisor counts as 1.
    std::vector<TTransferFillLine> zero;
    ASSERT_TRUE(FillTransferFromReceipt(zero, {{101, 4, 10}}, 0, false, current));
    EXPECT_DOUBLE_EQ(zero[0].quantity, 4);
}

TEST(TransferTerminal, ReadQuantitiesAddToLinesOrAppendPricedWares)
{
    std::vector<TTransferFillLine> lines{{101, 2, 0, false}};
    const std::map<std::int32_t, double> reads{{101, 3}, {102, 1.5}, {103, 4}};
    const auto priced = [](std::int32_t w) { return w != 103; };
    // True reports that some ware read was skipped for want of a price. The other reads are still
    // applied: 101 goes from 2 to 5, and 102 is appended with its added mark set.
    EXPECT_TRUE(TakeTerminalIntoTransfer(lines, reads, priced)) << "103 has no price";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].quantity, 5);
    EXPECT_FALSE(lines[0].added);
    EXPECT_EQ(lines[1].wareCode, 102);
    EXPECT_DOUBLE_EQ(lines[1].quantity, 1.5);
    EXPECT_TRUE(lines[1].added);
    // Ware 102 is now in the list, so its quantity is summed into the line, 1.5 + 1, and with
    // nothing skipped the result is false.
    EXPECT_FALSE(TakeTerminalIntoTransfer(lines, {{102, 1}}, priced));
    EXPECT_DOUBLE_EQ(lines[1].quantity, 2.5);
}

TEST(OnwardTransfer, CataloguePricesCappedAtTheStock)
{
    // The first number of each entry is the stock that caps the request; the other two are the
    // prices copied to the line.
    const std::map<std::int32_t, TOnwardCatalogue> catalogue{
        {101, {4, 30, 50}}, {102, {10, 7, 9}}, {103, {0.0005, 1, 2}}, {104, {-3, 1, 2}}, {105, {5, 1, 2}}};
    const auto find = [&catalogue](std::int32_t w) -> std::optional<TOnwardCatalogue> {
        const auto it = catalogue.find(w);
        return it == catalogue.end() ? std::nullopt : std::optional<TOnwardCatalogue>(it->second);
    };
    // The cap comes before the threshold: 101 asks for 10 and gets 4, while 103 asks for 1, is
    // capped to 0.0005 and drops out. Ware 105 has stock enough but asks for too little itself.
    EXPECT_EQ(OnwardTransferLines({{101, 10}, {102, 2}, {103, 1}, {104, 1}, {105, 0.0004}}, find),
              (std::vector<TOnwardLine>{{101, 4, 30, 50}, {102, 2, 7, 9}}))
        << "never more than the stock; below a thousandth or a negative stock: no line";
    EXPECT_TRUE(OnwardTransferLines({{103, 1}}, find).empty());
    try {
        // The known ware comes first, so the call must throw even after a line it could have made.
        // The catch is written out because the message with the code is checked too.
        OnwardTransferLines({{101, 1}, {999, 1}}, find);
        ADD_FAILURE() << "a ware missing from the catalogue";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Товар с кодом 999 не найден");
    }
}

TEST(ExchangeFolders, RootOfAFileSystemIsRefused)
{
    // A drive letter counts as a root with or without a slash of either kind, and so does a path
    // of slashes alone. An empty folder does not, nor does "CC:", which has two letters before the
    // colon.
    const struct {
        const char* folder;
        bool root;
    } cases[] = {{"C:\\", true}, {"c:", true}, {"/", true}, {"//", true}, {"D:/", true},
                 {"C:\\Обмен\\", false}, {"/srv/exchange/", false}, {"", false}, {"CC:", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsRootFolder(c.folder), c.root) << c.folder;
}

class ComingsOnDatabase : public warehouse::testing::KindsTest {
protected:
    // Inserts one receipt with its lines. Line codes are code * 10 + n, so receipt 1 gets 10 and
    // 11; more than ten lines would run into the codes of the next receipt.
    void Coming(int code, const char* at, int provider, int internal, int flags, int complete,
                std::vector<std::pair<int, double>> lines)
    {
        Sql("insert into wareComings (code, docNo, dateTime, providerCode, isInternal, flags, isComplete, "
            "fMainStore) values (" +
            std::to_string(code) + ", 'N" + std::to_string(code) + "', '" + at + "', " + std::to_string(provider) +
            ", " + std::to_string(internal) + ", " + std::to_string(flags) + ", " + std::to_string(complete) + ", 0)");
        int n = 0;
        for (const auto& [ware, amount] : lines)
            Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice) values (" +
                std::to_string(code * 10 + n++) + ", " + std::to_string(code) + ", " + std::to_string(ware) + ", " +
                std::to_string(amount) + ", 10)");
    }
    // Keeps order and duplicates, so the comparisons below also check the sorting and the repeated
    // rows.
    static std::vector<std::int32_t> Codes(const std::vector<TComingRow>& rows)
    {
        std::vector<std::int32_t> out;
        for (const auto& r : rows)
            out.push_back(r.code);
        return out;
    }
};

TEST_F(ComingsOnDatabase, ModesWareFilterAndPeriod)
{
    Coming(1, "2026-12-03 10:00:00", 3, 0, 0, 1, {{101, 2}, {101, 3}});
    Coming(2, "2026-12-01 10:00:00", 9, 0, 0, 1, {{102, 1}});  // a supplier missing from Providers
    Coming(3, "2026-12-02 10:00:00", 0, 1, 0, 1, {{101, 1}});  // from another trade object
    Coming(4, "2026-12-02 11:00:00", 3, 0, 1, 1, {{101, 1}});  // a request
    Coming(5, "2026-12-02 12:00:00", 3, 0, 0, 0, {{101, 1}});  // not posted
    Coming(6, "2026-12-20 12:00:00", 3, 0, 0, 1, {{102, 0.0004}, {101, 0.001}});
    // A ware of -1 and empty bounds switch those filters off. The mode alone then drops 3 as
    // internal, 4 for its flag and 5 as not complete.
    const auto all = LoadComings(TComingSelectMode::ForTransfer, -1, std::nullopt, std::nullopt);
    EXPECT_EQ(Codes(all), (std::vector<std::int32_t>{2, 1, 6})) << "ordered by time";
    // This mode lets the internal receipt 3 in, but 4 and 5 stay out.
    EXPECT_EQ(Codes(LoadComings(TComingSelectMode::Any, -1, std::nullopt, std::nullopt)),
              (std::vector<std::int32_t>{2, 3, 1, 6}));
    // Receipt 1 has two lines of ware 101 and appears twice; 6 qualifies through its 0.001 line,
    // and 2 holds only ware 102.
    EXPECT_EQ(Codes(LoadComings(TComingSelectMode::ForReturn, 101, std::nullopt, std::nullopt)),
              (std::vector<std::int32_t>{1, 1, 6}))
        << "once per line of the ware";
    // The bounds equal the times of receipts 2 and 1 to the second. Receipt 3 lies inside the
    // period but is still dropped by the mode.
    EXPECT_EQ(Codes(LoadComings(TComingSelectMode::ForReturn, -1,
                                rtl::EncodeDateTime(2026, 12, 1, 10, 0, 0, 0),
                                rtl::EncodeDateTime(2026, 12, 3, 10, 0, 0, 0))),
              (std::vector<std::int32_t>{2, 1}))
        << "both bounds inclusive";
    // The supplier filter works on the rows already loaded, without another query.
    EXPECT_EQ(Codes(FilterByPartner(all, 3)), (std::vector<std::int32_t>{1, 6}));
    EXPECT_EQ(Codes(FilterByPartner(all, std::nullopt)), Codes(all)) << "a supplier missing from Providers too";
    const auto lines = LoadComingLines(6);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].code, 101);
    EXPECT_EQ(lines[0].name, "Товар 101");
}

TEST(TransferQuantity, TypedQuantityChecks)
{
    // A piece ware tolerates a tiny fraction: 2.00000001 passes and is returned unrounded. A value
    // within about 0.0001 of the stock, on either side, becomes the stock itself, so 4.99995 and
    // 5.00009 give 5. At 5.0002 the typed value comes back unchanged and without an error,
    // although it exceeds the stock.
    const struct {
        std::optional<double> typed;
        double stock;
        bool piece;
        std::optional<std::string> error;
        double quantity;
    } cases[] = {
        {std::nullopt, 5, false, "Не введено количество", 0},
        {0, 5, false, "Неправильное количество", 0},
        {-1, 5, false, "Неправильное количество", 0},
        {1.5, 5, true, "Колличество товара \"Чай\" не может быть дробным", 0},
        {1.5, 5, false, std::nullopt, 1.5},
        {2.00000001, 5, true, std::nullopt, 2.00000001},
        {4.99995, 5, false, std::nullopt, 5},
        {5.00009, 5, false, std::nullopt, 5},
        {5.0002, 5, false, std::nullopt, 5.0002},
    };
    for (const auto& c : cases) {
        const TTypedTransferQuantity r = CheckTypedTransferQuantity(c.typed, c.stock, c.piece, "Чай");
        EXPECT_EQ(r.error, c.error) << c.typed.value_or(-99);
        // The quantity matters only for accepted input. The untyped case has an error, so typed
        // holds a value wherever it is dereferenced here.
        if (!c.error) {
            EXPECT_DOUBLE_EQ(r.quantity, c.quantity) << *c.typed;
        }
    }
}

}  // namespace
}  // namespace warehouse::editors

