// What the ware card's window decides: the VAT menu by the day it opens,
// the hot key texts, the fiscal item kinds, the editors the rights and the
// mode leave editable, the alcohol page, the base barcode, the plug-in
// data of a new ware from a test plug-in, and the road of a scanned code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "platform/os/tests/build_paths.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/catalog/ware_card_form_logic.h"
#include "warehouse/shell/barcode_routing.h"

namespace warehouse {
namespace {

using testing::WareCardTest;

// The change of rate falls between 31 December 2018 and 1 January 2019, so both neighbours of the
// boundary are tried, with one far later day. Of the six items, the second alone is expected to
// differ: 18% before the boundary, 20% from it on.
TEST(WareCardFormLogic, TheVatMenuOffers20PercentFrom2019)
{
    struct Case {
        const char* name;
        int y, m, d;
        std::string second;
        int tag;
    } cases[] = {
        {"the last day of 2018", 2018, 12, 31, "18%", 18},
        {"the first day of 2019", 2019, 1, 1, "20%", 20},
        {"later", 2026, 6, 15, "20%", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto items = VatMenuItems(c.y, c.m, c.d);
        // The size is asserted, not just expected, because the lines below index the list and a
        // shorter one would be read past its end.
        ASSERT_EQ(items.size(), 6u);
        EXPECT_EQ(items[0].Text, "0% (без НДС)");
        EXPECT_EQ(items[1].Text, c.second);
        EXPECT_EQ(items[1].Tag, c.tag);
        // Text and tag are joined into one string, such as "16%=16", so a single comparison checks
        // the captions, the rates behind them and their order.
        std::vector<std::string> rest;
        for (std::size_t i = 2; i < items.size(); ++i)
            rest.push_back(items[i].Text + "=" + std::to_string(items[i].Tag));
        EXPECT_EQ(rest, (std::vector<std::string>{"16%=16", "15%=15", "12%=12", "10%=10"}));
    }
}

// The rate is an optional number, so "0%" and "no rate" are two different results: the first
// leaves a stored zero, the second leaves nothing.
TEST(WareCardFormLogic, EveryVatItemSetsItsRate)
{
    for (const TVatMenuItem& item : VatMenuItems(2026, 1, 1)) {
        SCOPED_TRACE(item.Text);
        TWareCardRecord r;
        // The record starts at 7, a rate the menu does not offer, so an item that failed to write
        // its tag would show up as a leftover 7.
        r.NDS = 7.0;
        ApplyVatItem(r, item);
        // This asks whether a rate is present, not whether it is non-zero, so the 0% item passes
        // here and the dereference below has a value to read.
        ASSERT_TRUE(r.NDS);
        EXPECT_EQ(*r.NDS, item.Tag);
    }
    TWareCardRecord r;
    r.NDS = 7.0;
    // The tag -1 stands for no rate: it empties the field instead of storing -1. The item is built
    // by hand, and its empty text plays no part in the expected result.
    ApplyVatItem(r, {"", -1});
    EXPECT_FALSE(r.NDS);
}

TEST(WareCardFormLogic, HotKeyTexts)
{
    // Keys 1 to 12 have a text. An absent key and the numbers just outside the range, 0, 13 and
    // -1, are all shown as an empty string, not as an error.
    struct Shown {
        std::optional<std::int32_t> value;
        std::string text;
    } shown[] = {{std::nullopt, ""}, {1, "F1"}, {12, "F12"}, {0, ""}, {13, ""}, {-1, ""}};
    // An absent key has no number to print, so a failure shows -99 for it, a number that no case
    // uses.
    for (const Shown& s : shown)
        EXPECT_EQ(HotKeyText(s.value), s.text) << s.value.value_or(-99);

    struct Typed {
        const char* name;
        std::string text;
        bool refused;
        // The key expected afterwards: a refused text must leave the earlier key 4 in place, while
        // an empty text is accepted and removes it.
        std::optional<std::int32_t> after;
    } typed[] = {
        {"empty clears", "", false, std::nullopt},
        {"F1", "F1", false, 1},
        {"F12", "F12", false, 12},
        {"F13", "F13", true, 4},
        {"F0", "F0", true, 4},
        {"lower case", "f5", true, 4},
        {"F alone", "F", true, 4},
        {"trailing text", "F5x", true, 4},
        {"a number alone", "5", true, 4},
        {"a sign", "F-1", true, 4},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.name);
        TWareCardRecord r;
        // Key 4 is set first and typed by no case, so the three outcomes can be told apart: 4
        // means untouched, nothing means cleared, another number means replaced.
        r.HotKey = 4;
        const auto stop = SetHotKeyText(r, t.text);
        EXPECT_EQ(stop.has_value(), t.refused);
        // An accepted text returns no message, so the message is read just when there is one;
        // whether there should be one is checked on the line before.
        if (stop) {
            EXPECT_EQ(stop->Text, "Неправильная быстрая клавиша товара.");
            EXPECT_EQ(stop->Caption, "Ошибка");
        }
        EXPECT_EQ(r.HotKey, t.after);
    }
}

TEST(WareCardFormLogic, ListsOfKindsAndFiscalItemKinds)
{
    const auto kinds = WareKindItems();
    // The list is addressed by position below, and entries 2 and 4 carry the codes 2 and 4. The
    // size check comes first so that those reads stay inside the list.
    ASSERT_EQ(kinds.size(), 5u);
    EXPECT_EQ(kinds[2], (std::pair<std::int32_t, std::string>{2, "Комплект"}));
    EXPECT_EQ(kinds[4], (std::pair<std::int32_t, std::string>{4, "Промо набор"}));
    const auto ecr = EcrItemTypeItems();
    ASSERT_EQ(ecr.size(), 34u);
    // The codes are strings that repeat the position, from "0" to "33". The texts checked below by
    // index are therefore also the texts of those codes.
    for (std::size_t i = 0; i < ecr.size(); ++i)
        EXPECT_EQ(ecr[i].first, std::to_string(i));
    EXPECT_EQ(ecr[0].second, "Не указано");
    EXPECT_EQ(ecr[16].second, "Иные платежи и взносы/Страховые взносы");
    EXPECT_EQ(ecr[33].second, "Товар, имеющий КМ, за исключением подакцизного");
    // The page with the components has its own caption for a dish and for a set. It is shown for
    // kinds made of other wares and hidden for goods and services.
    EXPECT_EQ(ComponentsPageOf(wkSet).Caption, "Комплектация");
    EXPECT_EQ(ComponentsPageOf(wkDish).Caption, "Состав");
    EXPECT_TRUE(ComponentsPageOf(wkPromoSet).Visible);
    EXPECT_FALSE(ComponentsPageOf(wkGoods).Visible);
    EXPECT_FALSE(ComponentsPageOf(wkService).Visible);
    EXPECT_EQ(CostCaption(wkSet), "Расчетная себестоимость:");
    EXPECT_EQ(CostCaption(wkGoods), "Средняя себестоимость:");
}

// Reading the table by column gives the rules. A new ware opens the code, the base fields and the
// usage whatever the rights; the create right opens the properties, components, analogs and
// alcohol, and for an existing ware the base fields too; the usage also opens for a single trade
// object, the main store or the workstation option.
TEST(WareCardFormLogic, RightsAndModeDecideWhatIsEditable)
{
    struct Case {
        const char* name;
        // The mode is filled by position. Judging by the rows, the flags are: new ware, create
        // right, administrator, single trade object, main store, workstation option. Inserting a
        // flag in the middle would silently shift the meaning of every row.
        TWareCardMode mode;
        std::int32_t kind;
        bool service;
        // code, code coloured, base, cost, usage, props, components, analogs, alcohol
        std::vector<bool> expected;
    } cases[] = {
        {"an existing ware without the create right", {false, false, false, false, false, false}, wkGoods, false,
         {false, false, false, false, false, false, false, false, false}},
        {"an existing ware with the create right", {false, true, false, false, false, false}, wkGoods, false,
         {false, false, true, false, false, true, true, true, true}},
        {"a new ware without rights", {true, false, false, false, false, false}, wkGoods, false,
         {true, false, true, false, true, false, false, false, false}},
        {"a new ware with the create right", {true, true, false, false, false, false}, wkGoods, false,
         {true, true, true, false, true, true, true, true, true}},
        {"an administrator's service", {false, false, true, false, false, false}, wkService, true,
         {false, false, false, true, false, false, false, false, false}},
        {"an administrator's set: its cost is computed", {false, false, true, false, false, false}, wkSet, true,
         {false, false, false, false, false, false, false, false, false}},
        {"an administrator's plain ware", {false, false, true, false, false, false}, wkGoods, false,
         {false, false, false, false, false, false, false, false, false}},
        {"a single trade object", {false, false, false, true, false, false}, wkGoods, false,
         {false, false, false, false, true, false, false, false, false}},
        {"the main store", {false, false, false, false, true, false}, wkGoods, false,
         {false, false, false, false, true, false, false, false, false}},
        {"the option of the workstations", {false, false, false, false, false, true}, wkGoods, false,
         {false, false, false, false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWareCardRecord r;
        r.WareType = c.kind;
        // The service flag is given apart from the kind because a set carries it as well. An
        // administrator may edit the cost of a service, but not that of a set, so the flag alone
        // cannot decide.
        r.IsService = c.service;
        const TWareCardEditable e = CheckReadOnly(c.mode, r);
        // The flags are gathered in the order of the comment above the expected list, so a failure
        // prints the whole row and shows which of the nine positions differs.
        EXPECT_EQ((std::vector<bool>{e.Code, e.CodeColoured, e.BaseFields, e.AvgCost, e.Usage, e.Properties,
                                     e.Components, e.Analogs, e.AlcoControls}),
                  c.expected);
        // This one follows the create right in every row, whether the ware is new or stored, so it
        // needs no column of its own.
        EXPECT_EQ(e.CreateAnother, c.mode.CreateRight);
        // The minimum remainder, the optimal quantity and the hot key are
        // never locked.
        EXPECT_TRUE(e.MinRemainder && e.OptimalQty && e.HotKey && e.BarCode);
    }
}

// Repeated Enter walks through the grid: from the name to the value, into editing, then on to the
// next row, and from the last row to the OK button. The first case has a value under edit and
// still expects nothing, so the right outweighs the position.
TEST(WareCardFormLogic, EnterInThePropertiesGrid)
{
    struct Case {
        const char* name;
        bool create, valueColumn, editing, lastRow;
        TPropsEnter action;
    } cases[] = {
        {"without the create right", false, true, true, false, TPropsEnter::Nothing},
        {"in the name column", true, false, false, false, TPropsEnter::ToValueColumn},
        {"on a value, browsing", true, true, false, false, TPropsEnter::StartEdit},
        {"on a value being edited", true, true, true, false, TPropsEnter::PostAndEditNext},
        {"on the last value being edited", true, true, true, true, TPropsEnter::PostAndFocusOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropsEnterAction(c.create, c.valueColumn, c.editing, c.lastRow), c.action) << c.name;
}

TEST(WareCardFormLogic, UncheckingAlcoholClearsItsFields)
{
    TWareCardRecord r;
    r.IsAlco = true;
    r.AlcoWareTypeCode = 200;
    r.AlcoVolume = 0.5;
    r.AlcoImporterCode = 3;
    // With the mark set the call must keep the three values; without this first pass, a function
    // that always cleared them would satisfy the test as well.
    CheckAlcoEnables(r);
    EXPECT_TRUE(r.AlcoWareTypeCode && r.AlcoVolume && r.AlcoImporterCode);
    r.IsAlco = false;
    CheckAlcoEnables(r);
    EXPECT_FALSE(r.AlcoWareTypeCode || r.AlcoVolume || r.AlcoImporterCode);
}

// The codes are numbered in the order they are scanned, so the two lists at the end show who was
// listening at each moment. No code may appear in both lists.
TEST(WareCardFormLogic, OneScanReachesOneWindow)
{
    TBarCodeHolder holder;
    std::vector<std::string> card, window;
    TBarCodeScanner scanner(holder, [&](const std::string& s) { card.push_back(s); });
    holder.SetValue("1", true);
    EXPECT_TRUE(card.empty()) << "the card listens only once shown";
    scanner.Start();
    holder.SetValue("2", true);
    // The first function receives the codes while the window is open, the second is the time the
    // window is open. Codes 3 and 4 are scanned inside it and must pass the card by.
    scanner.WithBarcodesWindow([&](const std::string& s) { window.push_back(s); },
                               [&] {
                                   holder.SetValue("3", true);
                                   holder.SetValue("4", false);
                               });
    // Nothing restarts the scanner after the window, so code 5 shows that the card gets its turn
    // back by itself when the call returns.
    holder.SetValue("5", false);
    scanner.Stop();
    holder.SetValue("6", false);
    // The second argument of SetValue varies without changing the route: the card receives 2 with
    // true and 5 with false, and the window receives 3 with true and 4 with false.
    EXPECT_EQ(card, (std::vector<std::string>{"2", "5"}));
    EXPECT_EQ(window, (std::vector<std::string>{"3", "4"}));
    // One dependent is still counted after Stop, although code 6 reached neither list. The window
    // that was opened in between has left no second one behind.
    EXPECT_EQ(holder.DependentCount(), 1u);
}

class WareCardFormDbTest : public WareCardTest {};

TEST_F(WareCardFormDbTest, WhatTheCardDoesWithAScannedCode)
{
    auto stored = Card(5);
    auto fresh = Card(-1);
    auto freshWithoutUnit = Card(-1);
    // A new card comes with the default unit from the trade configuration, so the unit has to be
    // removed to reach the refusal that asks for one.
    freshWithoutUnit->Record().Units.reset();
    // The neighbouring literals form one string in the GS1 layout: 01 with a 14-digit item number,
    // then 21 with a serial number. The item number 04600000000046 is the plain code 4600000000046
    // with a leading zero, so both shapes of one code are tried on the new ware.
    const std::string marking = "0104600000000046" "21" "SERIAL12345";
    struct Case {
        const char* name;
        TWareCard* card;
        std::string scanned;
        // The ware that the code was found to belong to, or -1 for none. The next flag says that
        // the ware's code is carried inside the barcode itself, as in the weight code, and selects
        // a different message for the same ware 6.
        std::int32_t found;
        bool carried;
        TCardScan::TAction action;
        std::string text, caption;
        bool markWarning;
    } cases[] = {
        {"letters", stored.get(), "ABCDEFGH", -1, false, TCardScan::Refused, "неизвестный штрих-код", "Ошибка",
         false},
        {"a new code on a stored ware", stored.get(), "4600000000046", -1, false, TCardScan::OpenBarcodes, "", "",
         false},
        {"a new code on a new ware", fresh.get(), "4600000000046", -1, false, TCardScan::Told,
         "Необходимо завершить создание товара", "Предупреждение", false},
        {"a marking code on a new ware", fresh.get(), marking, -1, false, TCardScan::OpenBarcodes, "", "", true},
        {"a marking code on a new ware without a unit", freshWithoutUnit.get(), marking, -1, false,
         TCardScan::Told, "Должна быть задана базовая единица измерения", "Предупреждение", true},
        {"this ware's own", stored.get(), "4600000000053", 5, false, TCardScan::Told,
         "Товару уже назначен такой штрих-код", "Информация", false},
        {"a weight code", stored.get(), "2000006000000", 6, true, TCardScan::Told,
         "В штрих-коде закодирован код товара 6", "Предупреждение", false},
        {"another ware's", stored.get(), "4600000000039", 6, false, TCardScan::Told,
         "Такой Штрих-код уже имеется у другого товара (код: 6)", "Предупреждение", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result of the search is handed in, so the decision is tested apart from it. A found
        // 5 equals the stored card's own code and gives the information text; a found 6 is another
        // ware and gives a warning.
        const TCardScan scan = CardScanAction(*c.card, c.scanned, c.found, c.carried, 0);
        EXPECT_EQ(scan.Action, c.action);
        EXPECT_EQ(scan.Text, c.text);
        EXPECT_EQ(scan.Caption, c.caption);
        // The marking warning is independent of the action: it is set both when the barcodes
        // window opens and when the missing unit stops the scan.
        EXPECT_EQ(scan.MarkWarning, c.markWarning);
    }
}

TEST_F(WareCardFormDbTest, TheBaseBarcode)
{
    // Ware 6 gets one barcode in its own unit but with a multiplier of 6, so the multiplier is
    // what must disqualify it.
    Exec(*db, "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
              "('4600000000060', 6, 1, 6, 0)");
    auto stored = Card(5);
    EXPECT_EQ(GetBaseBarcode(*stored, *storage), "4600000000053");
    auto boxOnly = Card(6);
    EXPECT_EQ(GetBaseBarcode(*boxOnly, *storage), "") << "a barcode of six pieces is not the base one";
    auto fresh = Card(-1);
    // Both codes have a multiplier of 1, but the first is for unit 2 while the new card's unit is
    // 1. The second must win although it stands later, so the unit decides and not the order.
    // Neither is stored yet; they come from the card's own list.
    fresh->NewBarcodes().push_back({"2000000000011", 2, 1, true});
    fresh->NewBarcodes().push_back({"2000000000028", 1, 1, true});
    EXPECT_EQ(GetBaseBarcode(*fresh, *storage), "2000000000028");
}

TEST_F(WareCardFormDbTest, ANewWareWithoutRightsIsEditableButNotSaved)
{
    context.Rights.reset();
    auto card = Card(-1);
    EXPECT_TRUE(CheckReadOnly({true, false, false, false, false, false}, card->Record()).BaseFields);
    // The name and the fiscal item kind are filled in so that the missing right is what stops the
    // save, and not an incomplete ware.
    card->Record().Name = "Новый";
    card->Record().EcrItemType = 1;
    EXPECT_EQ(SaveText(*card), "Недостаточно прав для создания товара");
}


// A plug-in folder of the test's own holding the test plug-in that knows
// "Молоко Альфа" from "Альфа-Завод", Russia.
std::string PluginInstall(const std::string& name, bool withPlugin)
{
    const char* tmp = std::getenv("NR_TEST_TMP");
    const std::string root = std::string(tmp ? tmp : "/tmp/nrt-ware-card") + "/" + name;
    // A folder left by an earlier run could still hold a plug-in, which would spoil the case that
    // needs none.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/plugins");
    // Folders are created under the process's umask, so the modes are set explicitly to give the
    // same permissions on every machine.
    chmod(root.c_str(), 0755);
    chmod((root + "/plugins").c_str(), 0755);
    if (withPlugin) {
        // The library is installed under a name that differs from the one it was built with. The
        // function returns the root folder, not the plug-in folder inside it.
        const std::string target = root + "/plugins/libSPFalpha.so";
        std::filesystem::copy_file(std::string(nr_testing::BuildPath("NR_TEST_WARE_PLUGIN_DIR")) +
                                       "/test_ware_plugin_Alpha.so",
                                   target);
        std::filesystem::permissions(target, std::filesystem::perms(0755));
    }
    return root;
}

TEST_F(WareCardFormDbTest, ANewWareTakesThePluginsAnswer)
{
    const std::string install = PluginInstall("card_plugin", true);
    TSkPluginManager plugins;
    auto card = Card(-1);
    TWareCardLookups lookups;
    // The names differ from the plug-in's answer in letter case, and the wanted entries are not
    // the first ones. Codes 7 and 2 therefore come from a comparison that ignores case, Cyrillic
    // letters included.
    lookups.Manufacturers = {{3, "Бета"}, {7, "альфа-завод"}};
    lookups.Countries = {{1, "Беларусь"}, {2, "РОССИЯ"}};
    std::vector<std::string> warnings;
    const TPluginFill fill = GetWareInfo(*card, "4600000000077", plugins, install, lookups,
                                         [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(plugins.Loaded()) << "the plug-ins are unloaded after the question";
    ASSERT_FALSE(fill.Names.empty());
    EXPECT_EQ(fill.Names.front(), "Молоко Альфа");
    EXPECT_EQ(card->Record().Name, "Молоко Альфа");
    EXPECT_EQ(card->Record().ManufacturerCode, 7);
    EXPECT_EQ(fill.OriginId, 2);
    EXPECT_EQ(card->Record().OriginId, 2);
    // A list to choose from is offered just when the plug-in gave more than one name; the first
    // name has already gone into the record.
    EXPECT_EQ(fill.DropDownNames, fill.Names.size() > 1);
    EXPECT_TRUE(fill.ShowInfoButton);
    EXPECT_EQ(card->Record().BarCode, "4600000000077");
    // The scanned code lands in two places: the record's own barcode field and the list of
    // barcodes to be stored, there as a local one for a single piece of unit 1.
    ASSERT_EQ(card->NewBarcodes().size(), 1u);
    EXPECT_EQ(card->NewBarcodes()[0].BarCode, "4600000000077");
    EXPECT_TRUE(card->NewBarcodes()[0].Local);
    EXPECT_EQ(card->NewBarcodes()[0].UnitCode, 1);
    EXPECT_EQ(card->NewBarcodes()[0].Multiplier, 1);
    // Saved, the local barcode tells the office nothing.
    card->Record().EcrItemType = 1;
    ASSERT_EQ(SaveText(*card), "");
    // Type 56 is the ware's own event. A barcode that is not local would add type 51, as other
    // saves of the card show.
    EXPECT_EQ(log.Types(), (std::vector<int>{56}));
}

// A missing plug-in is not a failure of the card: the user is warned once, the name stays empty
// for typing, and the scanned barcode is kept in both places as if an answer had come.
TEST_F(WareCardFormDbTest, WithoutAPluginTheCardWarnsAndKeepsTheBarcode)
{
    const std::string install = PluginInstall("card_no_plugin", false);
    TSkPluginManager plugins;
    auto card = Card(-1);
    std::vector<std::string> warnings;
    const TPluginFill fill = GetWareInfo(*card, "4600000000077", plugins, install, {},
                                         [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(warnings, (std::vector<std::string>{"Плагин получения информации о товарах из интернета не подключен"}));
    EXPECT_TRUE(fill.Warned);
    EXPECT_FALSE(fill.ShowInfoButton);
    EXPECT_EQ(card->Record().Name, "");
    EXPECT_EQ(card->Record().BarCode, "4600000000077");
    EXPECT_EQ(card->NewBarcodes().size(), 1u);
}

}  // namespace
}  // namespace warehouse
