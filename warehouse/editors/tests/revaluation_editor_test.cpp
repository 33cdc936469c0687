// The revaluation editor on a current trade database: creating one empty or
// from a template (a missing file, a template applied before), adding
// groups, pricing with a markup and retail rounding, the checks before the
// save, the save and its posting, and the template files for other trade
// objects in main-store mode.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/xml/xml_document.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "data/tradedocs/trade_doc_xml.h"
#include "platform/os/folders.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/revaluation_editor.h"
#include "warehouse/editors/tests/editor_fakes.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// Runs TRevaluationEditor, CreateRevaluation and SaveRevaluationForTransfer on a trade database
// whose wares are spread over three groups. Most tests put rows in, set new prices, call
// OkButtonClick with queued answers, and then read the ware prices, the stored operations and the
// written files. The environment's callbacks read and fill members of the fixture, such as the
// kept wares, the print counter and the log lines, so a test controls and observes the editor
// through them. This fixed time serves as the current moment throughout.
const rtl::TDateTime kRevalNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

// Prepares the groups and wares the tests rely on and keeps what the editor's callbacks report.
class RevaluationEditor : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        KindsTest::SetUp();
        // Group 1 holds 101 and the service 104; its child 2 holds 102;
        // group 3 (elsewhere) holds 103.
        Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (1, 0, 'Напитки')");
        Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (2, 1, 'Соки')");
        Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (3, 0, 'Прочее')");
        // Ware 104 has price 0, which the tests of wares without prices and of a 0 to 0
        // revaluation depend on.
        AddWare(104, 0, 0, 0);
        Sql("update Wares set IsService = 1 where Code = 104");
        Sql("update Wares set GroupCode = 1 where Code in (101, 104)");
        Sql("update Wares set GroupCode = 2 where Code = 102");
        Sql("update Wares set GroupCode = 3 where Code = 103");
    }
    TRevalEnv Env()
    {
        TRevalEnv env;
        env.now = [] { return kRevalNow; };
        // The code of the own trade object, which gets no transfer file when files go to all the
        // others.
        env.transfer.ownTradeObject = 7;
        // Looks into kept at each call, so a change of the set also reaches editors built earlier.
        env.notAutoChangePrice = [this](std::int32_t ware) { return kept.count(ware) > 0; };
        env.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
        env.log = [this](const std::string& tag, const std::string& line) { logLines.push_back(tag + ": " + line); };
        env.print = [this] { ++printed; };
        return env;
    }
    // Gives the codes in row order and keeps duplicates, so it can show a ware listed twice.
    std::vector<std::int32_t> Wares(TRevaluationEditor& e)
    {
        std::vector<std::int32_t> codes;
        for (const auto& l : e.Lines()) codes.push_back(l.wareCode);
        return codes;
    }
    // Drops order and duplicates, so a test that also cares about duplicates has to compare the
    // number of rows as well.
    std::set<std::int32_t> WareSet(TRevaluationEditor& e)
    {
        const auto codes = Wares(e);
        return {codes.begin(), codes.end()};
    }
    // A revaluation template file of ware 101 at the new price, with the id.
    std::string TemplateFile(const std::string& name, const std::string& docId, double newPrice)
    {
        data::TRevaluationTradeDoc templ;
        templ.docID = docId;
        templ.createdAt = kRevalNow;
        auto& d = templ.GetDetails().AddDetail();
        d.wareCode = 101;
        // Equal to the price ware 101 has in the database, so the template fits the current state.
        d.oldPrice = rtl::Currency::FromDouble(50);
        d.newPrice = rtl::Currency::FromDouble(newPrice);
        const std::string file = folder_ + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its name is returned. Binary mode keeps the bytes as they were encoded.
        std::ofstream(file, std::ios::binary) << data::TradeDocBytes(*templ.ExportTemplateToXML(4));
        return file;
    }
    // Counts by type alone, so a revaluation stored without being posted would be found too.
    int Revaluations() { return Int("select count(*) from wareOps where opType = 2"); }

    // Wares whose price must not be changed automatically; notAutoChangePrice answers from this
    // set.
    std::set<std::int32_t> kept;
    int printed = 0;
    TFakePrompts prompts;
    TFakeSlices slices;
    std::vector<std::string> logLines;
};

// The callback given to CreateRevaluation stands for showing the editor. It runs once the document
// is ready, and its result decides what the creation returns; when the file is missing or already
// applied, it must not run at all.
TEST_F(RevaluationEditor, CreateRefusesAMissingFileAndAnAppliedTemplateAndNumbersAFreshOne)
{
    struct TCase {
        bool priceOrder;
        const char* message;
    };
    for (const TCase c : {TCase{false, "error: Файл шаблона переоценки "}, TCase{true, "error: Файл приказа о переоценки "}}) {
        prompts.shown.clear();
        // Starts at 5, so that the -1 expected below shows the code was really reset.
        std::int32_t code = 5;
        bool ran = false;
        EXPECT_FALSE(CreateRevaluation(folder_ + "/нет.xml", code, c.priceOrder, prompts, Env(),
                                       [&](TRevaluationEditor&) { return ran = true; }));
        EXPECT_FALSE(ran);
        EXPECT_EQ(code, -1);
        ASSERT_EQ(prompts.shown.size(), 1u);
        // The two kinds of creation differ here in how the message names the file, not in the
        // refusal.
        EXPECT_EQ(prompts.shown[0], std::string(c.message) + folder_ + "/нет.xml не найден");
    }

    // A template applied once: the second opening offers to delete it.
    const std::string file = TemplateFile("t1.xml", "00000000000000AB", 60);
    std::int32_t code = -1;
    std::string number;
    ASSERT_TRUE(CreateRevaluation(file, code, false, prompts, Env(), [&](TRevaluationEditor& e) {
        number = e.docNo;
        EXPECT_TRUE(e.FromTemplate());
        EXPECT_EQ(e.TemplateId(), "00000000000000AB");
        EXPECT_EQ(Wares(e), std::vector<std::int32_t>{101});
        // The file gives no amount, so the 10 comes from the database.
        EXPECT_DOUBLE_EQ(e.Lines()[0].amount, 10);  // the current stock
        EXPECT_DOUBLE_EQ(e.Lines()[0].oldPrice, 50);
        prompts.answers = {true, false, false};  // create, keep the draft, no print
        return e.OkButtonClick();
    })) << ::testing::PrintToString(prompts.shown);
    EXPECT_GE(code, 0);
    EXPECT_FALSE(number.empty());
    EXPECT_DOUBLE_EQ(Price(101), 60);
    // The stored operation carries the template's own id, which ties it to the file it came from.
    EXPECT_EQ(rtl::VarToStr(Value("select docID from wareOps where code = ?", {code})), "00000000000000AB");

    bool ran = false;
    // Agrees to delete the file. The creation is refused all the same, and the callback does not
    // run.
    prompts.answers = {true};
    EXPECT_FALSE(CreateRevaluation(file, code, false, prompts, Env(), [&](TRevaluationEditor&) { return ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(prompts.Shown("confirm: Данный шаблон переоценки уже применён. Удалить шаблон переоценки?"));
    EXPECT_FALSE(os::FileExists(file));

    // A new empty one takes the next free number.
    std::string fresh;
    // An empty file name means a revaluation without a template; the false from the callback makes
    // the creation fail, and nothing is stored.
    EXPECT_FALSE(CreateRevaluation("", code, false, prompts, Env(), [&](TRevaluationEditor& e) {
        fresh = e.docNo;
        return false;
    }));
    EXPECT_FALSE(fresh.empty());
    EXPECT_NE(fresh, number);
    // Nothing was stored under the fresh number, so the generator gives the same one again.
    EXPECT_EQ(fresh, data::TRevaluationParaDoc::GenerateNumber());
}

// Adds groups step by step: group 1 alone gives 101 and 104, its subgroup brings 102, and all
// wares add 103. Repeated additions must not create second rows.
TEST_F(RevaluationEditor, GroupsAddEachWareOnceWithServicesAndWithOrWithoutSubgroups)
{
    TRevaluationEditor e(prompts, Env());
    e.NewDocument();
    ASSERT_TRUE(e.AddGroup(1, false));
    EXPECT_TRUE(prompts.Shown("confirm: Добавить товары/услуги группы \"Напитки\"?"));
    EXPECT_EQ(WareSet(e), (std::set<std::int32_t>{101, 104}));
    ASSERT_TRUE(e.AddGroup(1, true));
    EXPECT_TRUE(prompts.Shown("confirm: Добавить товары/услуги группы \"Напитки\", включая товары/услуги подгрупп?"));
    // Succeeds although it has nothing left to add, so the result says that the action was carried
    // out, not that rows appeared.
    ASSERT_TRUE(e.AddGroup(1, true));
    const auto all = Wares(e);
    // The size is taken from the list and not from the set, because a set would hide a ware added
    // twice.
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(std::set<std::int32_t>(all.begin(), all.end()), (std::set<std::int32_t>{101, 102, 104}));
    // Answers the question about adding all the wares with No, after which the three rows must be
    // untouched.
    prompts.answers = {false};
    EXPECT_FALSE(e.AddAllWares());
    EXPECT_EQ(e.Lines().size(), 3u);
    ASSERT_TRUE(e.AddWaresWithoutPrices());
    EXPECT_EQ(e.Lines().size(), 3u);  // 104 is there already, all others priced
    ASSERT_TRUE(e.AddAllWares());
    EXPECT_EQ(e.Lines().size(), 4u);
}

TEST_F(RevaluationEditor, TheCatalogueGivesAGroupWithItsSubgroupsUnaskedOrOneWare)
{
    // Records on which ware the catalogue was opened and whether it was read-only.
    struct TOpened {
        std::int32_t on;
        bool readOnly;
    };
    // ok, ware and group are what the catalogue hands back, with -1 for none; added and after are
    // what the editor should make of it.
    struct TCase {
        const char* name;
        bool readOnly;
        std::vector<std::int32_t> before;  // wares listed, the last one current
        bool ok;
        std::int32_t ware, group;
        bool added;
        std::set<std::int32_t> after;
    };
    // When both a ware and a group come back, the group decides: ware 101 with group 1 brings in
    // 101, 102 and 104. The cancelled and read-only cases return filled codes as well, which must
    // then be ignored.
    const std::vector<TCase> cases{
        {"a group comes in with its subgroups", false, {}, true, -1, 1, true, {101, 102, 104}},
        {"a group beside a listed ware adds each ware once", false, {102}, true, 101, 1, true, {101, 102, 104}},
        {"one ware", false, {}, true, 103, -1, true, {103}},
        {"a listed ware is only located", false, {103, 101}, true, 103, -1, false, {101, 103}},
        {"cancelled", false, {101}, false, 103, 2, false, {101}},
        {"read-only: nothing comes in", true, {}, true, 103, 1, false, {}},
    };
    for (const TCase& c : cases) {
        std::vector<TOpened> opened;
        TRevalEnv env = Env();
        env.showWareCatalog = [&](std::int32_t on, bool readOnly, std::int32_t& ware, std::int32_t& group) {
            opened.push_back({on, readOnly});
            ware = c.ware;
            group = c.group;
            return c.ok;
        };
        TRevaluationEditor e(prompts, env);
        // Each appended ware becomes the current row, so the last one is where the catalogue
        // should open.
        for (std::int32_t w : c.before) ASSERT_TRUE(e.AppendWareByUser(w)) << c.name;
        e.SetReadOnly(c.readOnly);
        prompts.shown.clear();
        EXPECT_EQ(e.ShowCatalogue(), c.added) << c.name;
        EXPECT_EQ(WareSet(e), c.after) << c.name;
        // Compared with the set's size, the number of rows reveals a ware listed twice.
        EXPECT_EQ(Wares(e).size(), c.after.size()) << c.name;
        ASSERT_EQ(opened.size(), 1u) << c.name;
        EXPECT_EQ(opened[0].on, c.before.empty() ? -1 : c.before.back()) << c.name;
        EXPECT_EQ(opened[0].readOnly, c.readOnly) << c.name;
        // Unlike AddGroup, a choice made in the catalogue is not confirmed by a question.
        EXPECT_TRUE(prompts.shown.empty()) << c.name << ": " << ::testing::PrintToString(prompts.shown);
        // A single ware ends up as the current row whether it was just added or was already
        // listed.
        if (c.ok && !c.readOnly && c.group < 0) {
            EXPECT_EQ(e.Lines()[static_cast<std::size_t>(e.Current())].wareCode, c.ware) << c.name;
        }
    }
    // Without a catalogue in the program nothing opens.
    TRevaluationEditor none(prompts, Env());
    EXPECT_FALSE(none.ShowCatalogue());
    EXPECT_TRUE(none.Lines().empty());
}

TEST_F(RevaluationEditor, ScansAndTerminalsAddWaresOnceAndAReadOnlyOneNamesTheMissingWare)
{
    TRevalEnv env = Env();
    // The second value tells that the barcode belongs to several wares; the code is then -1, and
    // the choice goes to pickMultiBarcodeWare.
    env.findWareByBarcode = [](const std::string& barcode) {
        if (barcode == "101") return std::make_pair(101, false);
        if (barcode == "many") return std::make_pair(-1, true);
        if (barcode == "102") return std::make_pair(102, false);
        return std::make_pair(-1, false);
    };
    int picks = 0;
    // The first choice gives ware 103 and later ones give -1, as if the user had closed the
    // choice.
    env.pickMultiBarcodeWare = [&picks](const std::string&) { return ++picks == 1 ? 103 : -1; };
    TRevaluationEditor e(prompts, env);
    e.NewDocument();
    EXPECT_TRUE(e.InputBarcode("101"));
    EXPECT_FALSE(e.InputBarcode("101"));
    EXPECT_TRUE(e.InputBarcode("many"));
    EXPECT_FALSE(e.InputBarcode("many"));  // the choice cancelled
    EXPECT_FALSE(e.InputBarcode("unknown"));
    EXPECT_EQ(Wares(e), (std::vector<std::int32_t>{101, 103}));
    // The result counts added rows: 103 is listed already, 102 and 104 are new, and the second 102
    // is listed by then, which makes 2.
    EXPECT_EQ(e.AddCollected({103, 102, 104, 102}), 2);
    EXPECT_EQ(Wares(e), (std::vector<std::int32_t>{101, 103, 102, 104}));
    EXPECT_TRUE(prompts.shown.empty());
    // Removes the rows of 104 and 102, so that 102 is missing again for the read-only checks.
    e.Lines().pop_back();
    e.Lines().pop_back();
    e.SetReadOnly(true);
    EXPECT_FALSE(e.InputBarcode("102"));
    EXPECT_EQ(prompts.shown.back(), "error: Товар Товар 102 отсутствует в переоценке");
    // Collected wares are left out in read-only mode without adding a row, and the count is 0.
    EXPECT_EQ(e.AddCollected({102}), 0);
    EXPECT_EQ(e.Lines().size(), 2u);
}

// The silver row marks a kept ware. Under the big-way rule a new price of at least the old 50 is
// light green, while a lower or missing one turns yellow and red.
TEST_F(RevaluationEditor, RowColoursFollowTheMarkAndTheBigWayRule)
{
    struct TCase {
        bool bigWay;
        bool kept;
        std::optional<double> newPrice;  // old price 50
        std::optional<std::uint32_t> row, oldPrice, newPriceColour;
    };
    // The boundary is the old price itself: 50 is still green and 49.99 is red. A kept ware is
    // exempt from the rule, so even 10 stays green.
    const std::vector<TCase> cases{
        {false, false, 40.0, std::nullopt, std::nullopt, std::nullopt},
        {false, true, 40.0, kRevalSilver, std::nullopt, std::nullopt},
        {true, false, 60.0, std::nullopt, std::nullopt, kRevalLightGreen},
        {true, false, 50.0, std::nullopt, std::nullopt, kRevalLightGreen},
        {true, false, 49.99, std::nullopt, kRevalYellow, kRevalRed},
        {true, false, std::nullopt, std::nullopt, kRevalYellow, kRevalRed},
        {true, true, 10.0, kRevalSilver, std::nullopt, kRevalLightGreen},
    };
    for (const TCase& c : cases) {
        kept = c.kept ? std::set<std::int32_t>{101} : std::set<std::int32_t>{};
        TRevalEnv env = Env();
        env.changingPriceOnlyBigWay = c.bigWay;
        TRevaluationEditor e(prompts, env);
        e.NewDocument();
        ASSERT_TRUE(e.AppendWareByUser(101));
        e.SetNewPrice(0, c.newPrice);
        const TRevalRowColours got = e.RowColours(0);
        EXPECT_EQ(got.row, c.row) << c.bigWay << c.kept;
        EXPECT_EQ(got.oldPrice, c.oldPrice) << c.bigWay << c.kept;
        EXPECT_EQ(got.newPrice, c.newPriceColour) << c.bigWay << c.kept;
    }
    // Lines from a template are never coloured by the rule.
    TRevalEnv env = Env();
    env.changingPriceOnlyBigWay = true;
    // The last case left ware 101 in the set, which would exempt it from the rule being tested
    // here.
    kept.clear();
    TRevaluationEditor fromFile(prompts, env);
    fromFile.NewDocument();
    // The template's 40 is below the current 50 and would be red if typed by hand, so the missing
    // colour comes from the origin of the line.
    fromFile.LoadFromTemplate(TemplateFile("c.xml", "00000000000000C1", 40));
    EXPECT_FALSE(fromFile.RowColours(0).newPrice.has_value());
}

TEST_F(RevaluationEditor, PricingRaisesOrLowersByTheSignTypedAndRoundsEveryTickedRow)
{
    struct TCase {
        const char* markup;
        const char* step;
        double price101;  // from 50
    };
    // The price is 50 changed by the typed percentage and rounded to the step: 7 gives 53.5, which
    // goes to 54 with a step of 1, and 0,5 gives 50.25 with a step of 0.01. Comma and point both
    // work as the decimal sign. An empty markup still sets a new price, equal to the old one.
    for (const TCase c : {TCase{"10", "1", 55}, TCase{"7", "1", 54}, TCase{"0,5", "0.01", 50.25},
                          TCase{"-0.5", "0.01", 49.75}, TCase{"-10", "1", 45}, TCase{"", "1", 50}}) {
        // Ware 102 is kept from automatic changes, so it must come out of pricing without a new
        // price.
        kept = {102};
        TRevaluationEditor e(prompts, Env());
        e.NewDocument();
        ASSERT_TRUE(e.AppendWareByUser(101));
        ASSERT_TRUE(e.AppendWareByUser(102));
        ASSERT_TRUE(e.StartPricing());
        EXPECT_EQ(e.Title(), "Ценообразование");
        // Ticks the rows to be priced but passes over kept wares, which ToggleTick refuses as
        // well.
        e.TickAll(true);
        EXPECT_FALSE(e.Lines()[1].doPricing) << "a kept ware is never ticked";
        EXPECT_FALSE(e.ToggleTick(1));
        e.DoPricing(c.markup, c.step, false);
        ASSERT_TRUE(e.Lines()[0].newPrice.has_value()) << c.markup;
        EXPECT_NEAR(*e.Lines()[0].newPrice, c.price101, 1e-9) << c.markup;
        // Pricing clears the tick of the row it handled, so a second run would not raise the same
        // row again.
        EXPECT_FALSE(e.Lines()[0].doPricing);
        EXPECT_FALSE(e.Lines()[1].newPrice.has_value());
        // In pricing mode a request to close returns to the normal view and answers false, so the
        // editor stays open.
        EXPECT_FALSE(e.CloseQuery());  // leaves the mode only
        EXPECT_FALSE(e.Pricing());
    }
    TRevaluationEditor empty(prompts, Env());
    empty.NewDocument();
    // Pricing needs at least one row, otherwise the mode is not entered.
    EXPECT_FALSE(empty.StartPricing());
    EXPECT_TRUE(prompts.Shown("error: Нет товаров для ценообразования"));
}

// Each case breaks one rule, and after all of them there must be no stored revaluation and ware
// 101 must still cost 50.
TEST_F(RevaluationEditor, SaveChecksRefuseWithTheirMessagesAndStoreNothing)
{
    struct TCase {
        const char* name;
        // Adjusts the fresh environment of its case, so one case's setting does not reach the
        // next.
        std::function<void(TRevalEnv&)> env;
        std::optional<double> price101;
        const char* message;
    };
    // Prices are compared after rounding to kopecks: 50.004 becomes 50.00, equal to the old price,
    // and so counts as no new price. The last two cases use a valid 60, which leaves the closed
    // shift or period as the reason for the refusal.
    const std::vector<TCase> cases{
        {"lowered with big-way only", [](TRevalEnv& env) { env.changingPriceOnlyBigWay = true; }, 40.0,
         "error: Не допускается снижение цены при переоценке товаров\r\nДля позиции № 1, товара 'Товар 101' новая "
         "цена изменена в меньшую сторону чем текущая цена.\r\nОткорректируйте данную позицию."},
        {"no new price", [](TRevalEnv&) {}, std::nullopt, "error: Укажите новую цену для товара Товар 101"},
        {"new price equal to the old one", [](TRevalEnv&) {}, 50.0,
         "error: Укажите новую цену для товара Товар 101"},
        {"new price that rounds to the old one", [](TRevalEnv&) {}, 50.004,
         "error: Укажите новую цену для товара Товар 101"},
        {"negative price", [](TRevalEnv&) {}, -1.0,
         "error: Укажите цену, которая больше либо равна нулю, для товара Товар 101"},
        {"shift closed", [](TRevalEnv& env) { env.relayInProgress = [] { return false; }; }, 60.0,
         "error: Смена была закрыта. Сохранить документ невозможно."},
        {"closed period", [](TRevalEnv& env) { env.inClosedPeriod = [](rtl::TDateTime) { return true; }; }, 60.0,
         "error: Период закрыт. Не возможно сохранить документ"},
    };
    for (const TCase& c : cases) {
        TRevalEnv env = Env();
        c.env(env);
        TRevaluationEditor e(prompts, env);
        e.NewDocument();
        ASSERT_TRUE(e.AppendWareByUser(101));
        e.SetNewPrice(0, c.price101);
        prompts.shown.clear();
        EXPECT_FALSE(e.OkButtonClick()) << c.name;
        EXPECT_TRUE(prompts.Shown(c.message)) << c.name << ::testing::PrintToString(prompts.shown);
    }
    // A ware at 0 whose new-price cell was left at 0,00: 0 -> 0 is no
    // revaluation, and the refused row becomes current.
    {
        TRevaluationEditor e(prompts, Env());
        e.NewDocument();
        ASSERT_TRUE(e.AppendWareByUser(101));
        ASSERT_TRUE(e.AppendWareByUser(104));
        // A valid price in the first row makes the second one the cause of the refusal.
        e.SetNewPrice(0, 60.0);
        e.SetNewPrice(1, 0.0);
        // Puts the current row on the valid line, so that its move to index 1 can be seen.
        e.SetCurrent(0);
        prompts.shown.clear();
        EXPECT_FALSE(e.OkButtonClick());
        EXPECT_TRUE(prompts.Shown("error: Укажите новую цену для товара ")) << ::testing::PrintToString(prompts.shown);
        EXPECT_EQ(e.Current(), 1);
    }
    EXPECT_EQ(Revaluations(), 0);
    EXPECT_DOUBLE_EQ(Price(101), 50);
}

// Takes a document through the whole save: the past start date is replaced by the clock's time
// with a warning, the prices are rounded and posted, and the document is printed once.
TEST_F(RevaluationEditor, SaveStoresPostsAndMovesAPastCommencementToNow)
{
    TRevalEnv env = Env();
    env.changingPriceOnlyBigWay = true;
    // The big-way rule refuses lower prices, but ware 102 is exempt from it, so its 0 is accepted
    // and posted.
    kept = {102};
    TRevaluationEditor e(prompts, env);
    e.NewDocument();
    ASSERT_TRUE(e.AppendWareByUser(101));
    ASSERT_TRUE(e.AppendWareByUser(102));
    e.SetNewPrice(0, 61.239);  // whole kopecks
    e.SetNewPrice(1, 0.0);     // lowered, but the ware is kept from automatic changes
    e.commencement = rtl::EncodeDateTime(2026, 12, 1, 0, 0, 0, 0);
    // The first answer agrees to the save, the second to the print that the counter checks below.
    prompts.answers = {true, true};
    ASSERT_TRUE(e.OkButtonClick()) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(prompts.Shown("warning: Дата начала действия документа меньше текущей даты и будет изменена."));
    EXPECT_EQ(e.commencement, kRevalNow);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(Revaluations(), 1);
    // 61.239 is rounded to 61.24, and the price is already in force because the posting ran with
    // the save.
    EXPECT_DOUBLE_EQ(Price(101), 61.24);
    EXPECT_DOUBLE_EQ(Price(102), 0);
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {e.DocCode()}), 1);
}

// Transfer files follow a successful posting, so a revaluation that was not applied here does not
// reach other trade objects.
TEST_F(RevaluationEditor, MainStoreWritesFilesOnlyForTheChosenObjectsAndOnlyAfterAPosting)
{
    Sql("insert into TradeObjs (Code, Name) values (5, 'АЗС 5')");
    Sql("insert into TradeObjs (Code, Name) values (6, 'АЗС 6')");
    TRevalEnv env = Env();
    env.transfer.mainStore = true;
    env.transfer.ioLongPath = folder_ + "/out";
    TRevaluationEditor e(prompts, env);
    e.NewDocument();
    ASSERT_TRUE(e.AppendWareByUser(101));
    e.SetNewPrice(0, 70.0);
    // Object 5 exists but is not chosen, which lets the end of the test show that it gets no file.
    e.selectedTradeObjects = {4, 6};

    // A planted posting failure: nothing stored, no file written.
    failOn = "UPDATE Wares SET Price";
    prompts.answers = {true};
    EXPECT_FALSE(e.OkButtonClick());
    failOn.clear();
    EXPECT_TRUE(prompts.Shown("error: Ошибка при сохранении переоценки:\r\n"));
    EXPECT_EQ(Revaluations(), 0);
    // The lines have to go together with their operation; checking wareOps alone would miss
    // orphans.
    EXPECT_EQ(Int("select count(*) from waresInOps"), 0);
    EXPECT_TRUE(e.TransferFiles().empty());
    // The folder itself may have been created before the failure; what matters is that it holds no
    // file.
    EXPECT_FALSE(os::DirExists(folder_ + "/out") && !os::ListFolder(folder_ + "/out", "*").empty());

    // The same editor is saved again, so the failure must leave its rows and selection usable. The
    // second answer declines the print.
    prompts.answers = {true, false};
    ASSERT_TRUE(e.OkButtonClick()) << ::testing::PrintToString(prompts.shown);
    const std::string id = rtl::VarToStr(Value("select docID from wareOps where code = ?", {e.DocCode()}));
    ASSERT_EQ(e.TransferFiles().size(), 2u);
    // A file is named after the document's id with the object's code as its extension, so one
    // document can go to several objects in one folder.
    EXPECT_EQ(e.TransferFiles()[0], folder_ + "/out/" + id + ".4");
    EXPECT_EQ(e.TransferFiles()[1], folder_ + "/out/" + id + ".6");
    for (const int object : {4, 6}) {
        core::TXMLDocument xml;
        ASSERT_TRUE(xml.LoadFromFile(folder_ + "/out/" + id + "." + std::to_string(object)));
        // The files are not plain copies: each names its own destination object and shares the
        // document's id.
        EXPECT_EQ(xml.GetNodeValueByPathDef("tradeDoc/hat/draftDestObjectCode", ""), std::to_string(object));
        EXPECT_EQ(xml.GetNodeValueByPathDef("tradeDoc/hat/docID", ""), id);
    }
    EXPECT_FALSE(os::FileExists(folder_ + "/out/" + id + ".5"));
}

// Calls the writing function directly with a document that was not stored. A null selection means
// every trade object but the own one: with 4, 5 and 7 present and 7 the own, files go to 4 and 5.
TEST_F(RevaluationEditor, TransferFilesGoToEveryOtherObjectWithoutASelectionAndRefuseAnUnsafeIdentifier)
{
    Sql("insert into TradeObjs (Code, Name) values (5, 'АЗС 5')");
    Sql("insert into TradeObjs (Code, Name) values (7, 'Мы')");
    data::TRevaluationTradeDoc doc;
    doc.docID = "00000000000000CD";
    doc.createdAt = kRevalNow;
    TRevalTransferEnv env;
    env.ownTradeObject = 7;
    env.ioLongPath = folder_ + "/io";
    EXPECT_TRUE(SaveRevaluationForTransfer(&doc, nullptr, env).empty()) << "nothing outside the main store";
    env.mainStore = true;
    // A null document gives an empty list and no exception.
    EXPECT_TRUE(SaveRevaluationForTransfer(nullptr, nullptr, env).empty());
    const auto files = SaveRevaluationForTransfer(&doc, nullptr, env);
    EXPECT_EQ(files, (std::vector<std::string>{folder_ + "/io/00000000000000CD.4", folder_ + "/io/00000000000000CD.5"}));
    // With office exchange on, the files go to outboxSubfolder instead of ioLongPath.
    env.useOfficeForDocExchange = true;
    env.outboxSubfolder = folder_ + "/office/";
    EXPECT_EQ(SaveRevaluationForTransfer(&doc, nullptr, env).size(), 2u);
    EXPECT_TRUE(os::FileExists(folder_ + "/office/00000000000000CD.5"));
    // The id becomes part of a file name, so an empty one, or one with a separator or a space,
    // raises an exception before it is used.
    for (const char* bad : {"../x", "a/b", "", "a b"}) {
        doc.docID = bad;
        EXPECT_THROW(SaveRevaluationForTransfer(&doc, nullptr, env), rtl::Exception) << bad;
    }
}

// Writes a draft of three wares, removes one of them from the catalogue and loads the draft into
// an editor that already lists another, so the load has to add, keep and skip at once.
TEST_F(RevaluationEditor, ADraftComesBackWithItsPricesAndSkipsUnknownAndListedWares)
{
    std::vector<std::string> written;
    TRevalEnv env = Env();
    // Stands for the program's draft storage: it writes the given lines, numbers the file by how
    // many came before and returns its path, which the editor then shows.
    env.saveDraftFile = [&](const std::vector<std::string>& lines, bool autoSave) {
        EXPECT_FALSE(autoSave);
        const std::string file = folder_ + "/draft" + std::to_string(written.size()) + ".xml";
        std::ofstream out(file, std::ios::binary);
        for (const auto& l : lines) out << l << "\n";
        written.push_back(file);
        return file;
    };
    TRevaluationEditor e(prompts, env);
    e.NewDocument();
    ASSERT_TRUE(e.AppendWareByUser(101));
    ASSERT_TRUE(e.AppendWareByUser(102));
    ASSERT_TRUE(e.AppendWareByUser(103));
    e.SetNewPrice(0, 55.5);  // 102 without a new price, 103 at 0
    e.SetNewPrice(2, 0.0);
    const std::string file = e.SaveDraft(false, false);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(prompts.Shown("info: Черновик сохранён в файл " + file));
    // Makes ware 103 unknown, so the draft can be loaded only in part.
    Sql("delete from Wares where Code = 103");

    TRevaluationEditor back(prompts, env);
    back.NewDocument();
    ASSERT_TRUE(back.AppendWareByUser(102));
    back.SetNewPrice(0, 21.0);
    prompts.shown.clear();
    // A partial load still succeeds; the user learns of the skipped ware from the message.
    ASSERT_TRUE(back.LoadFromDraftFile(file)) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(prompts.Shown("info: Шаблон загружен не полностью. Некоторые товары не были найдены в справочнике"));
    // Ware 102 keeps its first place, 101 is added after it, and 103 is left out.
    EXPECT_EQ(Wares(back), (std::vector<std::int32_t>{102, 101}));
    EXPECT_DOUBLE_EQ(*back.Lines()[0].newPrice, 21) << "a listed ware keeps its line";
    ASSERT_TRUE(back.Lines()[1].newPrice.has_value());
    EXPECT_DOUBLE_EQ(*back.Lines()[1].newPrice, 55.5);
    EXPECT_EQ(back.DraftFileName(), file);

    // A file that is no revaluation is refused, logged and shown.
    const std::string other = folder_ + "/other.xml";
    // Well-formed XML with the expected root but no revaluation inside, so the refusal comes from
    // its content and not from parsing.
    std::ofstream(other) << "<tradeDoc><hat/></tradeDoc>";
    TRevaluationEditor bad(prompts, env);
    bad.NewDocument();
    prompts.shown.clear();
    EXPECT_FALSE(bad.LoadFromDraftFile(other));
    EXPECT_TRUE(prompts.Shown("error: Не удалось загрузить шаблон переоценки.\r\n"));
    ASSERT_FALSE(logLines.empty());
    // rfind with position 0 tests whether the line starts with this text; the reason after the
    // colon is left open.
    EXPECT_EQ(logLines.back().rfind("APP: не удалось загрузить шаблон переоценки \"" + other + "\": ", 0), 0u);
    EXPECT_TRUE(bad.Lines().empty());
    // A missing file takes the same way to the user, with the reason added after the common first
    // line.
    EXPECT_FALSE(bad.LoadFromDraftFile(folder_ + "/нет.xml"));
    EXPECT_TRUE(prompts.Shown("error: Не удалось загрузить шаблон переоценки.\r\nНе удалось загрузить XML-документ из файла "));
}

}  // namespace
}  // namespace warehouse::editors
