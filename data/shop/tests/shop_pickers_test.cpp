// The touch picker's cells over a small group tree, where the next pick
// starts, the wares of one barcode, and a label sheet with its EAN-13
// barcodes and the price list checked on the page model.
#include "data/shop/shop_pickers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/report/page_model.h"
#include "data/shop/tests/shop_storage_fixture.h"
#include "platform/os/folders.h"

namespace station {
namespace {

// Tests of the touch picker, the barcode choice and the label report, run over the shop storage
// fixture with a few more groups and wares added in SetUp. The picker is driven as a user would
// drive it: Begin opens a group, Press takes a cell by its index, and the cells and current group
// are read after each step. The picker keeps its group between picks, so the steps of that test
// depend on their order. The report tests look at the prepared pages in memory instead of printed
// output.
class WarePickers : public data::testing::ShopStorageTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the inserts below add to its tables.
        ShopStorageTest::SetUp();
        // 0 ─┬─ 2 (Чай, Кофе, Соль)
        //    ├─ 3 ── 7 (Сахар)
        //    └─ 5 (only a ware without a price)
        Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (3, 'Бакалея', 0), "
             "(7, 'Сладкое', 3), (5, 'Пустая', 0)");
        // Ware 20 can be sold, with a price and stock. Ware 21 has stock but a NULL price, which
        // leaves group 5 without anything to offer under the sales filter.
        Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount) VALUES "
             "(20, 'Сахар', 7, 1, 0, 60, 4), (21, 'Без цены', 5, 1, 0, NULL, 3)");
    }
    std::vector<std::string> Names(const TTouchWarePicker& p)
    {
        std::vector<std::string> out;
        for (const auto& i : p.Items())
            out.push_back(i.name);
        return out;
    }
    TWarePickerOptions pickerOptions;
};

TEST_F(WarePickers, TheFilterOfEachKind)
{
    bool dontControl = false;
    // The callback reads a local variable by reference, so flipping it between rows changes the
    // next filter without new options. Kind 0 alone reacts to it: with remainder control on, a
    // ware needs stock unless it is a service.
    pickerOptions.dontControlWareRemainders = [&dontControl] { return dontControl; };
    struct Row {
        int kind;
        bool dontControl;
        const char* filter;
    } cases[] = {
        {0, false, "(Price is not null) and (Price <> 0) and ((IsService = TRUE) or (Amount is not null and Amount > 0))"},
        {0, true, "(Price is not null) and (Price <> 0)"},
        {1, false, "(Price is not null) and (Price <> 0)"},
        {2, false, ""},
        {5, false, ""},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.kind);
        dontControl = c.dontControl;
        EXPECT_EQ(TouchPickFilter(c.kind, *storage, pickerOptions), c.filter);
    }
}

TEST_F(WarePickers, TheTouchPickerWalksTheTreeAndStartsWhereItLeft)
{
    TTouchWarePicker picker(*storage, pickerOptions);
    picker.Begin("0");
    // Groups come before wares, and a group is offered when something below it passes the filter.
    // Бакалея has no wares of its own but stays because of Сахар in group 7. Мойка is a service in
    // the root and needs no stock.
    EXPECT_EQ(Names(picker), (std::vector<std::string>{"Напитки", "Бакалея", "Мойка"}))
        << "no \"..\" at the root; the empty branch is not offered";
    picker.Press(1);
    EXPECT_EQ(picker.CurrentGroup(), 3);
    EXPECT_EQ(Names(picker), (std::vector<std::string>{"..", "Сладкое"}));
    EXPECT_EQ(picker.Items()[0].code, 0) << "\"..\" leads to the parent";
    // Press returns false when it opens a group and true when it picks a ware. Below the root,
    // cell 0 is "..", so index 1 is the first real entry.
    EXPECT_FALSE(picker.Press(1));
    ASSERT_EQ(Names(picker), (std::vector<std::string>{"..", "Сахар"}));
    const TTouchPickItem& sugar = picker.Items()[1];
    EXPECT_EQ(sugar.CellText(), "Сахар \n\rЦена: 60,00 р. \n\rКол-во: 4,00");
    EXPECT_EQ(sugar.CellColour(), 0x004000u);
    EXPECT_EQ(picker.Items()[0].CellColour(), 0xFF0000u);
    EXPECT_EQ(picker.Items()[0].TextColour(), 0x00FFFFu);
    EXPECT_TRUE(picker.Press(1));
    EXPECT_EQ(picker.Chosen(), 20);
    EXPECT_EQ(picker.CurrentGroup(), 3) << "the next pick starts in the parent of the ware's group";

    // A parameter without a group continues from the remembered group 3 instead of the root.
    // Pressing ".." moves to 0, and Cancel restores the 3 found at Begin and sets the chosen ware
    // to -1.
    picker.Begin("0");
    EXPECT_EQ(picker.CurrentGroup(), 3);
    picker.Press(0);
    EXPECT_EQ(picker.CurrentGroup(), 0);
    picker.Cancel();
    EXPECT_EQ(picker.Chosen(), -1);
    EXPECT_EQ(picker.CurrentGroup(), 3) << "a cancelled pick leaves the group it found";

    // The number after the semicolon sets the starting group and overrides the remembered one.
    picker.Begin("2;2");
    EXPECT_EQ(picker.CurrentGroup(), 2);
    EXPECT_EQ(Names(picker), (std::vector<std::string>{"..", "Чай", "Кофе", "Соль"})) << "kind 2 offers every ware";
    // Group 5 can be opened directly although the root does not offer it; its one ware has no
    // price, so just the way back is left.
    picker.Begin("0;5");
    EXPECT_EQ(Names(picker), (std::vector<std::string>{".."}));
}

TEST_F(WarePickers, TheWaresOfOneBarcode)
{
    Exec("INSERT INTO BarCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('4600000000015', 10, 1, 1, 0), ('4600000000015', 11, 2, 0.5, 0)");
    EXPECT_EQ(MultiBarcodeCaption("4600000000015"), "Выбор товара по штрих-коду 4600000000015");
    // One row comes back per barcode entry, so a shared barcode yields both wares with their own
    // multiplier and unit.
    const auto rows = WaresOfBarcode(*storage, "4600000000015", false, pickerOptions);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].wareCode, 11);
    EXPECT_DOUBLE_EQ(rows[1].multiplier, 0.5);
    EXPECT_EQ(rows[1].barcodeUnit, "кг");
    EXPECT_EQ(rows[1].baseUnit, "кг");
    EXPECT_EQ(rows[0].price, rtl::Currency::FromInt(50));
    // Pasted into the SQL, this text would match all rows; as a plain value it matches none.
    EXPECT_TRUE(WaresOfBarcode(*storage, "' OR 1=1 --", false, pickerOptions).empty());
}

TEST_F(WarePickers, ALabelSheetWithItsBarcodesAndThePriceList)
{
    Exec("INSERT INTO BarCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('4600000000015', 10, 1, 1, 0), ('460000000002', 11, 2, 1, 0)");
    // The order of the codes is kept. Ware 12 has no barcode but still gets a label, with an empty
    // barcode text.
    const auto wares = LoadLabelWares(*storage, {10, 0, 11, 99, 12});
    ASSERT_EQ(wares.size(), 3u) << "missing and empty codes are left out";
    EXPECT_EQ(wares[0].barcode, "4600000000015");
    EXPECT_EQ(wares[2].barcode, "");
    // The placeholder name gives way to the second argument, which is also trimmed. A real name
    // wins over it.
    EXPECT_EQ(ShopOrganisationName("<не задано>", " ООО Ромашка "), "ООО Ромашка");
    EXPECT_EQ(ShopOrganisationName("Магазин", "ООО Ромашка"), "Магазин");

    // A template of the original engine in the program folder counts as absent.
    os::ForceFolders(folder + "/program/Skladar/Reports");
    std::ofstream(folder + "/program/Skladar/Reports/Labels.frf", std::ios::binary) << "FRF\x01\x02";
    TLabelsReportOptions options;
    options.programFolder = folder + "/program";
    options.organisation = "ООО Ромашка";
    auto labels = PrepareWareLabels(*storage, wares, options);
    ASSERT_TRUE(labels);
    ASSERT_EQ(labels->pages.size(), 1u);
    // These pointers refer to items inside the page, so they hold just while labels lives
    // unchanged.
    std::vector<const report::TPageItem*> barcodes;
    for (const auto& item : labels->pages[0].items)
        if (item.kind == report::TItemKind::Barcode)
            barcodes.push_back(&item);
    // The ware without a barcode gets no barcode view on its label.
    ASSERT_EQ(barcodes.size(), 2u);
    EXPECT_EQ(barcodes[0]->data, "4600000000015");
    // The 95 modules are 3 for the start, 42 for the left half, 5 in the middle, 42 for the right
    // half and 3 for the end.
    EXPECT_EQ(barcodes[0]->text.size(), 95u) << "EAN-13: 95 modules";
    // The stored code has 12 digits. The weighted sum is 4 + 3 × (6 + 2) = 28, and 2 more make 30,
    // so the check digit is 2.
    EXPECT_EQ(barcodes[1]->data, "4600000000022") << "the check digit is added";
    EXPECT_EQ(barcodes[1]->text.size(), 95u);
    EXPECT_GT(barcodes[1]->y, barcodes[0]->y) << "the sheet's columns fill down the page";
    EXPECT_FALSE(labels->FindText("Кофе", false).empty());
    EXPECT_FALSE(labels->FindText("50,00 р.", false).empty());
    EXPECT_TRUE(labels->FindText("Прайс-лист", false).empty());

    options.withPriceList = true;
    auto both = PrepareWareLabels(*storage, wares, options);
    ASSERT_TRUE(both);
    EXPECT_FALSE(both->FindText("Прайс-лист", false).empty());
    // Соль is not among the label wares, so the price list must read its rows from the storage and
    // not from the list passed in.
    EXPECT_FALSE(both->FindText("Соль", false).empty()) << "the price list holds every priced ware";
}

}  // namespace
}  // namespace station
