// The open shop sale's file: what the stock step and the receipts note,
// read back; damaged texts refused and set aside.
#include "station/shop/shop_open_sales.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/os/tests/test_folder.h"

namespace {

using station::OpenShopSaleFromText;
using station::TOpenShopSale;
using station::TShopOpenSales;

TEST(ShopOpenSales, TheFileTellsTheStockAndTheReceiptsUntilTheSaleEnds)
{
    // The test does not create the open subfolder itself, so the class has to cope with a folder
    // that is not there yet.
    const std::string folder = os::testing::FreshTestFolder("shop_open_sales") + "/open";
    TShopOpenSales sales(folder);
    EXPECT_FALSE(sales.IsOpen());
    data::TWareForOp water;
    water.code = 101;
    water.quantity = -2;
    data::TWareForOp part;
    part.code = 205;
    // Both this quantity and the start time 46021.25 are exact in binary, so the trip through text
    // can be compared without a tolerance.
    part.quantity = -0.125;
    part.component = true;
    sales.Begin({water, part}, rtl::TDateTime(46021.25));
    sales.NoteReceipt(7);
    sales.NoteReceipt(8);
    EXPECT_TRUE(sales.IsOpen());
    // A second object on the same folder can know the sale just from disk, so this proves that
    // Begin and both NoteReceipt calls have already written their data.
    const std::vector<TOpenShopSale> left = TShopOpenSales(folder).Left();
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_DOUBLE_EQ(left[0].started.Value(), 46021.25);
    ASSERT_EQ(left[0].stock.size(), 2u);
    EXPECT_EQ(left[0].stock[0].code, 101);
    EXPECT_DOUBLE_EQ(left[0].stock[0].quantity, -2);
    EXPECT_FALSE(left[0].stock[0].component);
    EXPECT_EQ(left[0].stock[1].code, 205);
    EXPECT_DOUBLE_EQ(left[0].stock[1].quantity, -0.125);
    EXPECT_TRUE(left[0].stock[1].component);
    EXPECT_EQ(left[0].receipts, (std::vector<std::int32_t>{7, 8}));
    sales.End();
    EXPECT_FALSE(sales.IsOpen());
    EXPECT_TRUE(TShopOpenSales(folder).Left().empty());
    // A receipt with nothing open is no sale.
    sales.NoteReceipt(9);
    // The late receipt must not create a file: one with a receipt but no start and no stock would
    // later be read as damaged.
    EXPECT_TRUE(TShopOpenSales(folder).Left().empty());
}

TEST(ShopOpenSales, DamagedTextsAreRefused)
{
    // A good text has a numeric start, stock lines of three fields with a component flag of 0 or
    // 1, optional receipts, and end as its last line. The end line is what reveals a write that
    // was cut short. The nan row matters because number parsers commonly accept that word.
    struct Row {
        const char* name;
        const char* text;
    } rows[] = {
        {"empty", ""},
        {"cut short before its end", "started=46021.5\nstock=101;-1;0\n"},
        {"no stock", "started=46021.5\nend\n"},
        {"no start", "stock=101;-1;0\nend\n"},
        {"a start that is no number", "started=x\nstock=101;-1;0\nend\n"},
        {"a stock line of two fields", "started=1\nstock=101;-1\nend\n"},
        {"a component flag of 2", "started=1\nstock=101;-1;2\nend\n"},
        {"a code that is no number", "started=1\nstock=1x1;-1;0\nend\n"},
        {"a receipt that is no number", "started=1\nstock=101;-1;0\nreceipt=\nend\n"},
        {"an unknown key", "started=1\nstock=101;-1;0\nprice=3\nend\n"},
        {"a line without a key", "started=1\nstock=101;-1;0\nhello\nend\n"},
        {"text after the end", "started=1\nstock=101;-1;0\nend\nstock=102;-1;0\n"},
        {"a quantity that is not a number", "started=1\nstock=101;nan;0\nend\n"},
    };
    for (const Row& r : rows) {
        TOpenShopSale sale;
        EXPECT_FALSE(OpenShopSaleFromText(r.text, sale)) << r.name;
    }
    // The counterpart to the rows: a complete text with one receipt is accepted, so the refusals
    // above do not come from a parser that refuses everything.
    TOpenShopSale sale;
    EXPECT_TRUE(OpenShopSaleFromText("started=1\nstock=101;-1;0\nreceipt=3\nend\n", sale));

    const std::string folder = os::testing::FreshTestFolder("shop_open_sales_damaged");
    // Uses the cut-short row by its index, so a row inserted before it changes what is written
    // here.
    std::ofstream(folder + "/a.open") << rows[1].text;
    std::ofstream(folder + "/b.open") << "started=1\nstock=101;-1;0\nend\n";
    int damaged = 0;
    // One damaged file must not hide the others: it is counted through the optional pointer, and
    // the sale in b.open is still returned.
    const std::vector<TOpenShopSale> left = TShopOpenSales(folder).Left(&damaged);
    EXPECT_EQ(damaged, 1);
    ASSERT_EQ(left.size(), 1u);
    // The damaged file gets the extension .bad, so it no longer carries the .open name of the
    // sales that are read.
    EXPECT_TRUE(std::filesystem::exists(folder + "/a.bad")) << "set aside";
}

}  // namespace
