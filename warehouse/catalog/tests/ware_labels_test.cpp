// Price labels and the catalogue's printouts on a current trade database,
// checked on the page model: one label per row, the barcode views (the
// shop barcode of the code for a ware without one), the quantities
// dialog's counts, the rows of a group's labels at every depth, the
// remembered style, a template file of ours beating the built-in layout,
// the single label and the group's ware list.
#include "warehouse/catalog/ware_labels.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/report/common_functions.h"
#include "data/report/page_model.h"
#include "data/report/report_templates.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/catalog/group_ops.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/catalog/ware_cat_logic.h"

namespace warehouse {
namespace {

rtl::Currency Money(double v) { return rtl::Currency::FromDouble(v); }

// The pointers lead into the report's own pages, so the report has to outlive the returned vector.
// Items come page by page in the order the page holds them, and the tests rely on that when they
// take entry i for label row i.
std::vector<const report::TPageItem*> Barcodes(const report::TPreparedReport& r)
{
    std::vector<const report::TPageItem*> out;
    for (const auto& page : r.pages)
        for (const auto& item : page.items)
            if (item.kind == report::TItemKind::Barcode)
                out.push_back(&item);
    return out;
}

// True as soon as FindText has one hit in the report. Tests that care how often a text is printed
// count the FindText hits themselves.
bool HasText(const report::TPreparedReport& r, const std::string& text)
{
    return !r.FindText(text, false).empty();
}

// Adds a folder for template files and a print context to the ware card fixture, which brings the
// database, the storage and the Exec helper used here.
class WareLabelsTest : public testing::WareCardTest {
public:
    // The base SetUp has to run first: the inserts below need its database, and the context takes
    // the raw pointer of its storage, so the context is usable only while that storage lives.
    void SetUp() override
    {
        WareCardTest::SetUp();
        // The slash is appended because the tests and the context build paths by plain
        // concatenation, as in folder + "mine.frf".
        folder = os::testing::FreshTestFolder("ware_labels") + "/";
        // Groups 10 and 12 hang under 3, and 11 under 10, which gives a tree of two levels below
        // 3. Ware 22 is disabled, 23 is inserted without a disabled flag and 24 without a price,
        // so each stands for one filter case of the group labels. The stock 2.7 of ware 6 is
        // fractional to show truncation, and the eight digits of 46000007 give ware 7 a short
        // barcode.
        for (const char* sql : {
                 "UPDATE TradeConfig SET max_ware_code_length = 6",
                 "UPDATE Wares SET Price = 45, Amount = 2.7 WHERE Code = 6",
                 "INSERT INTO Barcodes (BarCode, WareCode, UnitCode) VALUES ('46000007', 7, 1)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (10, 'Соки', 3)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (11, 'Нектары', 10)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (12, 'Квасы', 3)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, Price, Is_Disabled) VALUES (21, 'Нектар', 11, 1, 70, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, Price, Is_Disabled) VALUES (22, 'Нектар старый', 11, 1, 60, 1)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, Price) VALUES (23, 'Квас', 12, 1, 30)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units) VALUES (24, 'Квас без цены', 12, 1)",
             })
            Exec(*db, sql);
        context.storage = storage.get();
        context.programFolder = folder;
        context.orgName = "ООО Ромашка";
        context.stationName = "АЗС 7";
        context.today = rtl::EncodeDate(2026, 12, 29);
    }
    std::string folder;
    TLabelsPrintContext context;
};

// The numbers come from two places: the quantity of the operation is the last field of a row,
// while the stock is read from the database by LabelConfigRows. RecalcFinalQuantity then mixes the
// two according to the dialog's choices.
TEST_F(WareLabelsTest, TheQuantitiesDialogCountsLabelsByStock)
{
    Exec(*db, "UPDATE Wares SET Amount = -1 WHERE Code = 7");
    // Ware 23 gets a positive stock together with a zero price, so in the last case only the price
    // can bring its count to zero.
    Exec(*db, "UPDATE Wares SET Amount = 4, Price = 0 WHERE Code = 23");
    const std::vector<TLabelSourceRow> rows{
        {6, "Вода", Money(45), 3}, {7, "Мойка", Money(0), 5}, {23, "Квас", Money(0), 1}, {5, "Сок", Money(90), 1}};
    struct Case {
        const char* name;
        bool setQty;
        int item;
        bool setZero;
        // The order is that of the rows above, not of the ware codes.
        std::vector<std::int32_t> counts;  // for 6 (stock 2.7), 7 (-1), 23 (4, price 0), 5 (3)
    };
    // Ware 6 has quantity 3 and stock 2.7: the stock alone gives 2, the sum 3 + 2 = 5. Ware 7 has
    // stock -1 and stays at its operation quantity 5 in both stock cases, so a negative stock
    // neither replaces nor lowers the number. Ware 23 goes from 1 to 4 by stock and to 1 + 4 = 5
    // by the sum.
    const Case cases[] = {
        {"nothing checked: the operation's quantity", false, -1, false, {3, 5, 1, 1}},
        {"the current stock, truncated; none for a negative stock", true, 1, false, {2, 5, 4, 3}},
        {"quantity plus stock", true, 2, false, {5, 5, 5, 4}},
        {"a fixed number for wares in stock", true, 7, false, {5, 5, 5, 5}},
        {"no item chosen leaves the numbers", true, -1, false, {3, 5, 1, 1}},
        {"zero for zero stock or a zero price", false, -1, true, {3, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The rows are built anew for every case, because RecalcFinalQuantity changes
        // finalQuantity in place and one case would otherwise start from the result of the last.
        std::vector<TLabelConfigRow> config = LabelConfigRows(*storage, rows);
        // Truncation has already happened here, 2.7 giving 2, while -1 is still passed through.
        // The handling of a negative stock therefore belongs to RecalcFinalQuantity, not to the
        // reading of the rows.
        ASSERT_EQ(config[0].curQuantity, 2);
        ASSERT_EQ(config[1].curQuantity, -1);
        RecalcFinalQuantity(config, c.setQty, c.item, c.setZero);
        std::vector<std::int32_t> counts;
        for (const auto& r : config)
            counts.push_back(r.finalQuantity);
        EXPECT_EQ(counts, c.counts) << c.name;
        // LabelsFromConfig turns counts into repeated rows: the first case must give 3 + 5 + 1 + 1
        // = 10 of them, and a count of 0 adds none.
        int total = 0;
        for (std::int32_t n : c.counts)
            total += n;
        EXPECT_EQ(static_cast<int>(LabelsFromConfig(config).size()), total) << c.name << ": one row per label";
    }
}

// PrepareLabels prints one label for a row and ignores its quantity, shown by the 7 in the first
// row. Repeating a label is the work of LabelsFromConfig or WareLabelRows before the call.
TEST_F(WareLabelsTest, OneLabelPerRowWithItsBarcodeView)
{
    const std::vector<TLabelSourceRow> rows{{5, "Сок яблочный", Money(90), 7}, {6, "Вода", Money(45), 1},
                                            {7, "Мойка", Money(10), 1}};
    // The last two arguments are the label style, counted from 0, and whether barcodes are
    // printed.
    const auto labels = PrepareLabels(context, rows, 0, true);
    ASSERT_NE(labels, nullptr);
    const auto bars = Barcodes(*labels);
    // An assertion and not an expectation, since the lines below index the first three entries.
    ASSERT_EQ(bars.size(), 3u) << "one label per row, whatever its quantity";
    EXPECT_EQ(bars[0]->data, "4600000000053");
    // The second 6 is the code length, the same value SetUp stores in max_ware_code_length.
    // Changing it there without changing it here would make the two barcodes differ.
    EXPECT_EQ(bars[1]->data, report::MakeShopBarcode(6, 6)) << "no barcode: the shop barcode of the code";
    EXPECT_EQ(bars[2]->data, "46000007") << "an 8-character barcode takes the EAN-8 view";
    EXPECT_LT(bars[2]->width, bars[0]->width);
    EXPECT_TRUE(HasText(*labels, "ООО Ромашка"));
    EXPECT_TRUE(HasText(*labels, "код 6"));
    EXPECT_TRUE(HasText(*labels, "Напитки")) << "the ware's group";
    EXPECT_FALSE(HasText(*labels, "Цена:")) << "with barcodes the price needs no caption";

    // The same rows without barcodes: the price now gets its caption and the ware code is printed
    // as text, which leaves the ware identifiable.
    const auto plain = PrepareLabels(context, rows, 1, false);
    EXPECT_TRUE(Barcodes(*plain).empty());
    EXPECT_TRUE(HasText(*plain, "Цена:"));
    EXPECT_TRUE(HasText(*plain, "Код товара: 7"));
}

// Ware 5 has both properties and ware 6 neither, so one sheet shows the replaced name and the
// fallback side by side. WareProps does not hold the text itself but the code of a row in
// WARE_PROP_VALUES.
TEST_F(WareLabelsTest, PropertiesNameTheLabel)
{
    Exec(*db, "INSERT INTO PropsForWares (Code, Name) VALUES (3, 'Ценник')");
    Exec(*db, "INSERT INTO PropsForWares (Code, Name) VALUES (4, 'Страна-производитель')");
    Exec(*db, "INSERT INTO WARE_PROP_VALUES (Code, Prop_Value) VALUES (901, 'Сок из яблок')");
    Exec(*db, "INSERT INTO WARE_PROP_VALUES (Code, Prop_Value) VALUES (902, 'Россия')");
    Exec(*db, "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (5, 3, 901)");
    Exec(*db, "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (5, 4, 902)");
    const auto labels = PrepareLabels(context, {{5, "Сок яблочный", Money(90), 1}, {6, "Вода", Money(45), 1}}, 0, false);
    EXPECT_TRUE(HasText(*labels, "Сок из яблок"));
    EXPECT_TRUE(HasText(*labels, "Россия"));
    // Two labels are printed and the caption is found once, so a ware without the property gets no
    // empty caption line.
    EXPECT_EQ(labels->FindText("Страна-производитель", false).size(), 1u) << "only where the property is set";
    EXPECT_TRUE(HasText(*labels, "Вода")) << "without the property, the name";
}

// Guards the printing of many rows at once: whatever a ware's label shows when printed alone must
// also be found on the sheet, with the same barcode at the same position.
TEST_F(WareLabelsTest, ASheetOfManyLabelsReadsWhatASingleOneReads)
{
    Exec(*db, "INSERT INTO PropsForWares (Code, Name) VALUES (3, 'Ценник')");
    Exec(*db, "INSERT INTO WARE_PROP_VALUES (Code, Prop_Value) VALUES (901, 'Особый ценник')");
    // Makes 80 wares, codes 100 to 179, each priced at its own code. Even codes get a barcode of
    // 46 and the code padded to 11 digits, so 100 gives 4600000000100. Odd codes get none and must
    // fall back to the shop barcode, which puts both kinds next to each other on the sheet.
    Exec(*db, "EXECUTE BLOCK AS DECLARE I INTEGER = 100; BEGIN WHILE (I < 180) DO BEGIN "
              "INSERT INTO Wares (Code, Name, GroupCode, Units, Price) VALUES (:I, 'Товар ' || :I, 10, 1, :I); "
              "IF (MOD(:I, 2) = 0) THEN INSERT INTO Barcodes (BarCode, WareCode, UnitCode) VALUES "
              "('46' || LPAD(:I, 11, '0'), :I, 1); I = I + 1; END END");
    Exec(*db, "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (101, 3, 901)");
    std::vector<TLabelSourceRow> many;
    for (std::int32_t code = 100; code < 180; ++code)
        many.push_back({code, "Товар " + std::to_string(code), Money(code), 1});
    const auto sheet = PrepareLabels(context, many, 0, true);
    const auto bars = Barcodes(*sheet);
    ASSERT_EQ(bars.size(), many.size());
    // The odd step 13 makes the samples alternate between even and odd codes: 100, 113, 126, 139,
    // 152, 165 and 178. Both barcode sources are covered without printing 80 single labels.
    for (std::size_t i = 0; i < many.size(); i += 13) {
        const auto one = PrepareLabels(context, {many[i]}, 0, true);
        EXPECT_EQ(Barcodes(*one).at(0)->data, bars[i]->data) << many[i].code;
        for (const std::string& text : one->PageTexts(0))
            EXPECT_FALSE(sheet->FindText(text, false).empty()) << many[i].code << ": " << text;
    }
    EXPECT_EQ(bars[0]->data, "4600000000100");
    EXPECT_EQ(bars[1]->data, report::MakeShopBarcode(101, 6));
    // Ware 101, the only one with a label text of its own, is not among the samples of the loop,
    // so its text is looked for separately.
    EXPECT_TRUE(HasText(*sheet, "Особый ценник"));
    // All 80 wares belong to group 10, and its name is expected once a page, not once a label.
    EXPECT_EQ(sheet->FindText("Соки", false).size(), sheet->pages.size()) << "the group's name on every page";
}

// Styles 0 and 1 have a built-in layout that a file in the program folder may replace. Style 2
// depends wholly on the file the user chose and gives a null report when it cannot be read, so
// callers have to test the result.
TEST_F(WareLabelsTest, AFileOfOursBeatsTheLayoutAndAChosenFileMustRead)
{
    // An output stream creates the file but not its folders.
    std::filesystem::create_directories(folder + "Skladar/Reports");
    {
        // The inner block closes the stream, so the text is on disk before PrepareLabels reads the
        // template. The same holds for the two other files written below.
        std::ofstream f(folder + "Skladar/Reports/Labels.frf");
        // A minimal template: one data band fed by the label rows, whose [code] is replaced by the
        // row's ware code, giving "Свой 5" for ware 5.
        f << R"(<nr-report version="1" name="Labels"><page/><data name="frds" source="frds" height="50">)"
             R"(<text left="0" top="0" width="900" height="50" text="Свой [code]"/></data></nr-report>)";
    }
    const std::vector<TLabelSourceRow> rows{{5, "Сок яблочный", Money(90), 1}};
    EXPECT_TRUE(HasText(*PrepareLabels(context, rows, 0, true), "Свой 5"));
    EXPECT_FALSE(HasText(*PrepareLabels(context, rows, 1, true), "Свой 5")) << "the second style has its own file";

    const std::string chosen = folder + "mine.frf";
    {
        std::ofstream f(chosen);
        f << R"(<nr-report version="1" name="Mine"><page/><data name="frds" source="frds" height="50">)"
             R"(<text left="0" top="0" width="900" height="50" text="Выбранный [name]"/></data></nr-report>)";
    }
    EXPECT_EQ(PrepareLabels(context, rows, 2, false), nullptr) << "no file chosen, nothing printed";
    const auto mine = PrepareLabels(context, rows, 2, false, chosen);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(HasText(*mine, "Выбранный Сок яблочный"));
    {
        // The file exists and can be opened, but its content is not in the report format. It must
        // end like the missing file below, with null and no exception.
        std::ofstream f(folder + "foreign.frf");
        f << "object frReport: TfrReport";
    }
    EXPECT_EQ(PrepareLabels(context, rows, 2, false, folder + "foreign.frf"), nullptr) << "a file that does not read";
    EXPECT_EQ(PrepareLabels(context, rows, 2, false, folder + "missing.frf"), nullptr);
}

TEST_F(WareLabelsTest, GroupLabelsTakeEveryDepthAndOnlyPricedWares)
{
    // Only the storage is supplied; the subgroup query needs nothing else from the context.
    TWareGroupOps ops(TWareGroupOpsContext{storage.get(), nullptr, {}});
    // SubgroupCodes leaves out the group it is asked about, so 3 is put in by hand.
    std::vector<std::int32_t> groups{3};
    for (std::int32_t g : ops.SubgroupCodes(3))
        groups.push_back(g);
    // The order is level by level: both children of 3 come before 11, the child of 10.
    EXPECT_EQ(groups, (std::vector<std::int32_t>{3, 10, 12, 11}));
    struct Case {
        TWareActivity activity;
        std::vector<std::int32_t> codes;
    };
    // Wares follow the order of the groups passed in, which is why 23 from group 12 stands before
    // 21 from group 11. Ware 23 counts as active although no flag was given on insertion, and the
    // unpriced 24 is missing even from ShowAll.
    const Case cases[] = {
        {TWareActivity::OnlyActive, {5, 6, 23, 21}},
        {TWareActivity::ShowAll, {5, 6, 23, 21, 22}},
        {TWareActivity::OnlyInactive, {22}},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> codes;
        for (const TLabelSourceRow& r : GroupLabelRows(*storage, groups, c.activity))
            codes.push_back(r.code);
        EXPECT_EQ(codes, c.codes) << static_cast<int>(c.activity);
    }
    // For one ware the quantity turns into that many equal rows, and zero gives an empty list, not
    // a single row.
    EXPECT_EQ(WareLabelRows(5, "Сок", Money(90), 3).size(), 3u);
    EXPECT_TRUE(WareLabelRows(5, "Сок", Money(90), 0).empty());
    EXPECT_EQ(LabelsCount("3"), 3);
    // Text that is not a number is reported by an exception, so it cannot be mistaken for a count
    // of zero.
    EXPECT_THROW(LabelsCount("три"), std::exception);
}

// Works on the user's registry key itself, so the values are removed first; otherwise the defaults
// could not be told from what an earlier run had stored.
TEST_F(WareLabelsTest, TheStyleIsRememberedAcrossRuns)
{
    {
        // The block ends the life of the first registry object, so the reads further down use an
        // object that knows nothing of the writes but what was stored.
        os::TRegistry registry;
        registry.OpenKey(kSkladarUserKey, true);
        registry.DeleteValue("CatLabelsStyle.GroupAndSubgroups");
        registry.DeleteValue("CatLabelsStyle.LabelStyle");
        registry.DeleteValue("CatLAbelsStyle.Barcodes");
        const TLabelStyleChoice fresh = ReadLabelStyle(registry);
        EXPECT_FALSE(fresh.groupAndSubgroups);
        EXPECT_EQ(fresh.labelStyle, 0);
        EXPECT_FALSE(fresh.barcodes);
        WriteLabelStyle(registry, {true, 2, true});
        WriteUserPriceTagDir(registry, folder);
    }
    os::TRegistry again;  // another run reads what the last one stored
    // No key has been opened on this object yet: ReadLabelStyle finds the key without the caller's
    // help. ValueExists below is a direct call and needs OpenKey first.
    const TLabelStyleChoice stored = ReadLabelStyle(again);
    EXPECT_TRUE(stored.groupAndSubgroups);
    EXPECT_EQ(stored.labelStyle, 2);
    EXPECT_TRUE(stored.barcodes);
    EXPECT_EQ(ReadUserPriceTagDir(again), folder);
    ASSERT_TRUE(again.OpenKey(kSkladarUserKey, false));
    EXPECT_TRUE(again.ValueExists("CatLAbelsStyle.Barcodes")) << "the stored name keeps its capital A";
}

// The barcode of a single label is chosen in steps: the one given by the list if the list shows
// barcodes, else the ware's own from the database, and in print the shop barcode when both are
// empty.
TEST_F(WareLabelsTest, TheSingleLabelAndTheGroupList)
{
    TSingleLabelWare ware{6, "Вода", Money(45), "", false};
    // The empty result means that ware 6 has no barcode in the database. The substitute is not
    // made here but in PrepareSingleLabel, as the next lines show.
    EXPECT_EQ(SingleLabelBarcode(*storage, ware), "");
    const auto label = PrepareSingleLabel(context, ware);
    ASSERT_EQ(Barcodes(*label).size(), 1u);
    EXPECT_EQ(Barcodes(*label)[0]->data, report::MakeShopBarcode(6, 6));
    EXPECT_TRUE(HasText(*label, "Код товара: 6"));
    EXPECT_EQ(SingleLabelBarcode(*storage, {5, "Сок", Money(90), "", false}), "4600000000053")
        << "the list shows no barcodes: the ware's own";
    const auto juice = PrepareSingleLabel(context, {5, "Сок", Money(90), "4600000000053", true});
    EXPECT_EQ(Barcodes(*juice)[0]->data, "4600000000053");

    // The path is joined to the group name as it is, so it has to end with a slash. The fifth
    // field of a row counts the ware's barcodes: 0 prints "нет", and 2 prints the one given with a
    // star before it to tell that there are more.
    const auto list = PrepareGroupList(context, "Все/", "Напитки",
                                       {{5, "Сок", Money(90), 3, 1, "4600000000053"}, {6, "Вода", Money(45), 2.5, 0, ""},
                                        {7, "Мойка", Money(0), 0, 2, "46000007"}});
    EXPECT_TRUE(HasText(*list, "Товары в группе Все/Напитки"));
    EXPECT_TRUE(HasText(*list, "нет"));
    EXPECT_TRUE(HasText(*list, "*46000007"));
    EXPECT_TRUE(HasText(*list, "Торговый объект: АЗС 7"));
    EXPECT_TRUE(HasText(*list, "стр. 1"));
    // An empty barcode prints "нет" even when the count says 1, so the text decides and not the
    // count alone.
    EXPECT_EQ(GroupListBarcodeText(1, ""), "нет");
}

}  // namespace
}  // namespace warehouse
