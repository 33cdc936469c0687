// The receipt's print: the refusals before it, its variables for a new, a
// stored and a just saved receipt, and the prepared pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data/report/report_templates.h"
#include "platform/os/registry.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/receipt_print.h"
#include "warehouse/editors/tests/editor_fakes.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// Follows the receipt's print from an editor filled by its own typing calls to prepared pages,
// which are searched for their texts. CheckPrintable decides whether printing may start, the
// variables are read from the editor's state, and a template resolved by layout name turns both
// into pages. The print with extended parameters adds options that depend on the station, are
// asked for in a window and are remembered in the registry. The window is replaced by a callback
// and the registry by a temporary folder, so nothing needs a user or touches real settings.
class ReceiptPrint : public warehouse::testing::KindsTest {
protected:
    TExtIncomeEnv Env()
    {
        TExtIncomeEnv env;
        // The clock is fixed, so the dates the editor takes from it do not depend on the day the
        // tests run.
        env.now = [] { return rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0); };
        return env;
    }
    TFakePrompts prompts;
    TFakeSlices slices;
};

TEST_F(ReceiptPrint, RefusalsVariablesAndPages)
{
    TExtIncomeEditor e(prompts, Env());
    e.NewDocument();
    // The refusals come one at a time, in the order a user fills the receipt: no lines, then no
    // quantity, then no price. Each step below removes one of them and so uncovers the next.
    EXPECT_EQ(CheckPrintable(e).text, "Документ не содержит позиций");
    EXPECT_EQ(CheckPrintable(e).caption, "Нельзя распечатать документ");
    ASSERT_TRUE(e.AppendWare(101));
    EXPECT_EQ(CheckPrintable(e).text, "Укажите оприходуемое количество");
    e.TypeValue(TTypedField::Quantity, 2);
    EXPECT_EQ(CheckPrintable(e).text, "Укажите цену");
    e.TypeValue(TTypedField::Price, 45);
    // An empty text means the receipt may be printed.
    EXPECT_EQ(CheckPrintable(e).text, "");
    // The second argument tells a print right after saving (true) from one asked for while the
    // editor is open (false).
    TReportVariables v = ReceiptVariables(e, false);
    // Until the receipt is stored it has no date to show and no code, so a phrase takes the date's
    // place and the code stays empty.
    EXPECT_EQ(rtl::VarToStr(v["createdAt"]), "документ не проведён");
    EXPECT_EQ(rtl::VarToStr(v["docCode"]), "");

    // The layouts are registered first because the template is then asked for by its layout's
    // name.
    RegisterReceiptReportLayouts();
    const auto tmpl = report::ResolveTemplate({}, kExtIncomeDocLayout).tmpl;
    auto prepared = PrepareReceiptReport(tmpl, e, false);
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(prepared->FindText("Товар 101", false).empty());
    EXPECT_FALSE(prepared->FindText("документ не проведён", false).empty());
    EXPECT_FALSE(prepared->FindText("Наименование товара", false).empty()) << "the columns are named";
    // The supplier by name, not by code.
    e.Hat().Edit();
    e.Hat().FieldByName("providerCode").SetAsInteger(3);
    e.Hat().Post();
    EXPECT_EQ(rtl::VarToStr(ReceiptVariables(e, false)["providerName"]), "ООО Поставщик");
    // Prepared pages do not follow later changes in the editor, so the report is prepared again to
    // show the supplier.
    prepared = PrepareReceiptReport(tmpl, e, false);
    EXPECT_FALSE(prepared->FindText("Поставщик: ООО Поставщик", false).empty());

    ASSERT_TRUE(e.OkButtonClick());
    v = ReceiptVariables(e, true);
    EXPECT_EQ(rtl::VarToInt(v["docCode"]), e.DocCode());
    // The mark of a receipt still being edited is left out when printing right after saving,
    // although the editor is still open. Asked for from the open editor, the same receipt carries
    // the mark, and a read-only editor drops it again.
    EXPECT_EQ(rtl::VarToStr(v["createdAt"]).find("редактируется"), std::string::npos);
    EXPECT_NE(rtl::VarToStr(ReceiptVariables(e, false)["createdAt"]).find(", редактируется"), std::string::npos);
    e.SetReadOnly(true);
    EXPECT_EQ(rtl::VarToStr(ReceiptVariables(e, false)["createdAt"]).find("редактируется"), std::string::npos);
}

// ---- the print with extended parameters ----

struct TChoiceCase {
    bool extIdentifier, alco;
    std::vector<std::string> values;
};

TEST(ExtendedReceiptPrint, TheOptionsOfferedFollowTheStation)
{
    // Hiding the ware's code is offered only together with the additional code. The alcohol option
    // always comes last, whether or not the others are there.
    const TChoiceCase cases[] = {
        {false, false, {}},
        {true, false, {kShowExtIdentifierValue, kHideWareCodeValue}},
        {false, true, {kShowAlcoPropsValue}},
        {true, true, {kShowExtIdentifierValue, kHideWareCodeValue, kShowAlcoPropsValue}},
    };
    for (const TChoiceCase& c : cases) {
        TExtIncomeEnv env;
        env.enableExtIdentifierUsage = c.extIdentifier;
        env.allowAlcoWares = c.alco;
        const TExtendedPrintChoice choice = ExtendedPrintChoice(env);
        EXPECT_EQ(choice.valueNames, c.values) << c.extIdentifier << c.alco;
        // The two lists run in parallel: each caption belongs to the stored value name at the same
        // position, so their lengths must agree.
        EXPECT_EQ(choice.names.size(), c.values.size());
    }
    TExtIncomeEnv env;
    env.enableExtIdentifierUsage = env.allowAlcoWares = true;
    EXPECT_EQ(ExtendedPrintChoice(env).names,
              (std::vector<std::string>{"Отображать дополнительный код", "Не отображать код товара",
                                        "Отображать параметры алкогольной продукции"}));
}

class ExtendedPrintOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name joins the run's random seed and this object's address, so that tests
        // running side by side do not share a registry.
        dir = std::filesystem::temp_directory_path() /
              ("nr_ext_print_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(dir);
        // The registry is redirected before the key is opened; opened earlier, the key would read
        // and write the settings of whoever runs the tests.
        os::SetRegistryFolders((dir / "user").string(), (dir / "machine").string());
        ASSERT_TRUE(key.OpenKey("\\Software\\Nirtek Systems\\Skladar", true));
        // Both switches are on, so all three options are offered and the ticks in the test below
        // match them one to one.
        env.enableExtIdentifierUsage = env.allowAlcoWares = true;
    }
    void TearDown() override
    {
        // The setting does not belong to this fixture and would outlive it, so it must stop naming
        // the folder before the folder is deleted.
        os::SetRegistryFolders("", "");
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    os::TRegistry key{os::RegRoot::CurrentUser};
    TExtIncomeEnv env;
};

TEST_F(ExtendedPrintOptionsTest, AskedFromTheMenuRememberedAndReadAfterSaving)
{
    // After saving with nothing remembered: all off, no question.
    int asked = 0;
    // Stands in for the user: it counts how often it is asked and ticks the first and third
    // options, the additional code and the alcohol properties.
    TCheckBoxParamWindow window = [&asked](TCheckBoxParamState& state) {
        ++asked;
        EXPECT_EQ(state.caption, "Документ приема от поставщика");
        EXPECT_EQ(state.info, "Выберите параметры");
        state.checked = {true, false, true};
        return true;
    };
    // All options start as true, so the check for all off proves that the call overwrites them and
    // does not just leave them alone.
    TExtendedPrintOptions o{true, true, true};
    // The fourth argument says whether the print was asked for from the menu. With false the
    // window stays closed and the remembered values are read.
    ASSERT_TRUE(ChooseExtendedPrintOptions(window, &key, env, false, o));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(o.showExtIdentifier || o.hideWareCode || o.showAlcoProps);

    ASSERT_TRUE(ChooseExtendedPrintOptions(window, &key, env, true, o));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(o.showExtIdentifier);
    EXPECT_FALSE(o.hideWareCode);
    EXPECT_TRUE(o.showAlcoProps);
    EXPECT_EQ(key.ReadInteger(kShowAlcoPropsValue), 1);
    // An unticked option is written as 0 and not skipped, so an earlier 1 cannot survive a later
    // choice.
    EXPECT_EQ(key.ReadInteger(kHideWareCodeValue), 0);

    // A fresh object shows that the choice comes back from the registry and not from the variable
    // filled above.
    TExtendedPrintOptions stored;
    ASSERT_TRUE(ChooseExtendedPrintOptions(window, &key, env, false, stored));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(stored.showExtIdentifier && stored.showAlcoProps && !stored.hideWareCode);

    // Cancelling ends the print and keeps what was remembered.
    const TCheckBoxParamWindow cancel = [](TCheckBoxParamState& state) {
        state.checked = {false, true, false};
        return false;
    };
    EXPECT_FALSE(ChooseExtendedPrintOptions(cancel, &key, env, true, o));
    EXPECT_EQ(key.ReadInteger(kShowAlcoPropsValue), 1);

    // A station offering no option asks nothing, even from the menu; an
    // option the station no longer offers is off whatever was remembered.
    TExtIncomeEnv plain;
    // With nothing to offer the call still succeeds, so the print goes on with all options off and
    // the window's count stays at 1.
    ASSERT_TRUE(ChooseExtendedPrintOptions(window, &key, plain, true, o));
    ASSERT_TRUE(ChooseExtendedPrintOptions(window, &key, plain, false, stored));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(o.showExtIdentifier || o.showAlcoProps || stored.showExtIdentifier || stored.showAlcoProps);
    // A remembered value of another type counts as off.
    key.WriteString(kShowExtIdentifierValue, "yes");
    // The station offers the option here, so only the text stored in place of a number can be what
    // turns it off.
    ASSERT_TRUE(ChooseExtendedPrintOptions(window, &key, env, false, stored));
    EXPECT_FALSE(stored.showExtIdentifier);
}

class ExtendedReceiptReport : public ReceiptPrint {
protected:
    TExtIncomeEnv VatEnv()
    {
        TExtIncomeEnv env = Env();
        env.vatUsage = env.perWareVat = env.useNDS = true;
        return env;
    }
    // Lines of 101 (20 %), 102 (10 %) and 103 (20 %).
    void Fill(TExtIncomeEditor& e)
    {
        // The rates are set before the lines are added, because the lines take them from the
        // wares.
        Sql("update Wares set nds = 20 where code in (101, 103)");
        Sql("update Wares set nds = 10 where code = 102");
        e.NewDocument();
        const double lines[][3] = {{101, 2, 60}, {102, 3, 33}, {103, 1, 120}};
        for (const auto& l : lines) {
            ASSERT_TRUE(e.AppendWare(static_cast<std::int32_t>(l[0])));
            e.TypeValue(TTypedField::Quantity, l[1]);
            e.TypeValue(TTypedField::Price, l[2]);
        }
        // The last line is posted here, so that the readers below find it in the table like the
        // others.
        e.Details().Post();
    }
    // Walks the editor's lines and leaves its cursor on the line found. If the ware is missing,
    // the test is marked as failed and 0 is returned.
    double LineVat(TExtIncomeEditor& e, int ware)
    {
        data::TMemTable& d = e.Details();
        for (d.First(); !d.Eof(); d.Next())
            if (d.FieldByName("wareCode").AsInteger() == ware) return d.FieldByName("incomeNDSSum").AsFloat();
        ADD_FAILURE() << "no line of " << ware;
        return 0;
    }
};

TEST_F(ExtendedReceiptReport, TheVatSummaryHasOneRowPerRate)
{
    TExtIncomeEditor e(prompts, VatEnv());
    Fill(e);
    const double vat101 = LineVat(e, 101), vat102 = LineVat(e, 102), vat103 = LineVat(e, 103);
    // Guards the sums below: if no VAT were calculated, comparing 0 with 0 would pass without
    // proving anything.
    ASSERT_GT(vat101, 0);
    ASSERT_GT(vat102, 0);
    const TReportTable t = VatSummaryTable(e);
    EXPECT_EQ(t.name, "frxDBDSNDS");
    // Three lines make two rows, since 101 and 103 share 20 % and their VAT is added up. The rows
    // go by rising rate, so 10 % comes first although a 20 % line was entered first.
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][0]), 10);
    EXPECT_NEAR(rtl::VarToDouble(t.rows[0][1]), vat102, 1e-9);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[1][0]), 20);
    EXPECT_NEAR(rtl::VarToDouble(t.rows[1][1]), vat101 + vat103, 1e-9);
}

// The three options stand in the order additional code, hidden ware code, alcohol properties. The
// texts that must be absent matter as much as those shown, as they catch a column that stays when
// its option is off.
struct TLayoutCase {
    TExtendedPrintOptions options;
    bool vat;
    std::vector<std::string> shown, absent;
};

TEST_F(ExtendedReceiptReport, TheLandscapeLayoutShowsTheChosenColumns)
{
    const TLayoutCase cases[] = {
        {{}, false, {"Код товара", "Цена", "Сумма розн."}, {"Доп. код", "Ставка НДС", "Импортёр / производитель",
                                                            "В том числе НДС по ставкам:"}},
        {{}, true, {"Код товара", "Ставка НДС", "Сумма НДС", "В том числе НДС по ставкам:", "НДС 10%", "НДС 20%"},
         {"Доп. код", "Импортёр / производитель"}},
        {{true, true, false}, true, {"Доп. код", "Ставка НДС"}, {"Код товара", "Импортёр / производитель"}},
        {{false, false, true}, false, {"Код товара", "Импортёр / производитель", "Дал"}, {"Доп. код"}},
        {{true, false, true}, true, {"Код товара", "Доп. код", "Импортёр / производитель", "Сумма НДС", "НДС 10%"}, {}},
    };
    for (const TLayoutCase& c : cases) {
        TExtIncomeEnv env = VatEnv();
        // The editor's VAT setting and the layout's must agree, as the layout decides which
        // columns exist and the editor supplies their values.
        env.vatUsage = env.perWareVat = c.vat;
        TExtIncomeEditor e(prompts, env);
        Fill(e);
        const std::string layout = ExtendedReceiptLayout(c.options, c.vat);
        const auto tmpl = report::ResolveTemplate({}, layout).tmpl;
        EXPECT_EQ(tmpl.page.orientation, report::TOrientation::Landscape);
        auto prepared = PrepareExtendedReceiptReport(tmpl, e, c.options, false);
        ASSERT_TRUE(prepared);
        // The pages are indexed from here on, so an empty report has to stop the test first.
        ASSERT_FALSE(prepared->pages.empty());
        EXPECT_GT(prepared->pages[0].width, prepared->pages[0].height) << layout;
        // Narrow headers wrap at their spaces; a word cut in two reads as
        // two and is not found.
        std::vector<std::string> texts = prepared->PageTexts(0);
        for (std::string& t : texts) std::replace(t.begin(), t.end(), '\n', ' ');
        // Compares whole items and not parts of them, so a short header such as "Цена" is not
        // found inside a longer text.
        auto has = [&texts](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
        for (const std::string& t : c.shown) EXPECT_TRUE(has(t)) << layout << ": " << t;
        for (const std::string& t : c.absent) EXPECT_FALSE(has(t)) << layout << ": " << t;
        EXPECT_TRUE(has("Товар 101")) << layout;
        // Every item stays inside the page.
        for (const report::TPageItem& item : prepared->pages[0].items)
            EXPECT_LE(item.x + item.width, prepared->pages[0].width - 100) << layout << ": " << item.text;
    }
}

TEST_F(ExtendedReceiptReport, TheVariablesNameTheOptionsAndTheVatUsage)
{
    TExtIncomeEditor e(prompts, VatEnv());
    Fill(e);
    TReportVariables menu = ExtendedReceiptVariables(e, {true, false, true}, false);
    EXPECT_TRUE(rtl::VarToBool(menu["ShowExtIdentifier"]));
    EXPECT_FALSE(rtl::VarToBool(menu["HideWareCode"]));
    EXPECT_TRUE(rtl::VarToBool(menu["ShowAlcoProps"]));
    EXPECT_TRUE(rtl::VarToBool(menu["ByNDS"]));
    // The VAT switch goes under one name when printing from the menu and under another after
    // saving; each print must carry its own name and not the other's.
    EXPECT_EQ(menu.count("VatUsage"), 0u);
    EXPECT_EQ(rtl::VarToStr(menu["createdAt"]), "документ не проведён");
    TReportVariables saved = ExtendedReceiptVariables(e, {}, true);
    EXPECT_TRUE(rtl::VarToBool(saved["VatUsage"]));
    EXPECT_EQ(saved.count("ByNDS"), 0u);
    // Options built with no values are all off, and they are still passed on as variables.
    EXPECT_FALSE(rtl::VarToBool(saved["ShowAlcoProps"]));
}

}  // namespace
}  // namespace warehouse::editors
