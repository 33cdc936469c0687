// The write-off, posting and revaluation prints: their lines, variables
// and prepared pages for a new and a stored document.
#include <gtest/gtest.h>

#include "data/report/report_templates.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ware_op_print.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// A fixed clock makes the printed time predictable: the revaluation test expects this moment as
// "20.12.2026 09:30:00".
const rtl::TDateTime kPrintNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

class WareOpPrint : public warehouse::testing::KindsTest {
protected:
    TFakePrompts prompts;
    TFakeSlices slices;
};

// Each case takes the table, the variables and the page from one unsaved editor, then saves it and
// loads the document into a second editor to see how its number prints there.
TEST_F(WareOpPrint, WriteOffAndPostingListsAndTheAct)
{
    RegisterWareOpReportLayouts();
    struct TCase {
        TWareOpKind kind;
        bool costPrices;
        const char* layout;
        const char* title;
        double printPrice;  // ware 101: cost 30, retail 50
    };
    // The write-off runs twice: costPrices sets the printed price of ware 101, 50 without it and
    // 30 with it, while the layout comes from the case itself and not from the flag.
    for (const TCase c : {TCase{TWareOpKind::WriteOff, false, kWriteOffReportLayout, "Списание товара № ", 50},
                          TCase{TWareOpKind::WriteOff, true, kWriteOffActLayout, "о списании товаров", 30},
                          TCase{TWareOpKind::Reception, false, kReceptionReportLayout, "Оприходование товара № ", 50}}) {
        TWareOpEnv env;
        env.now = [] { return kPrintNow; };
        env.printCostPrices = c.costPrices;
        env.historyDatabase = db.get();
        TWareOpEditor e(c.kind, prompts, env);
        e.NewDocument();
        e.reason = "бой ";
        ASSERT_TRUE(e.InsertPicked(101));
        ASSERT_TRUE(e.SetQuantity(2));
        TReportTable t = WareOpLinesTable(e);
        ASSERT_EQ(t.rows.size(), 1u);
        // For two pieces column 5 is 2 x 50 = 100 in all three cases, even with cost prices on;
        // columns 7 and 8 follow the flag and give 30 and 60 in the act.
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][5]), 100);  // quantity x retail
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][7]), c.printPrice);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][8]), 2 * c.printPrice);
        EXPECT_EQ(rtl::VarToStr(WareOpVariables(e)["docCode"]), "не проведён");
        const auto tmpl = report::ResolveTemplate({}, c.layout).tmpl;
        auto prepared = PrepareWareOpReport(tmpl, e);
        ASSERT_TRUE(prepared) << c.layout;
        EXPECT_FALSE(prepared->FindText("Товар 101", false).empty()) << c.layout;
        EXPECT_FALSE(prepared->FindText(c.title, false).empty()) << c.layout;

        ASSERT_TRUE(e.SaveDoc()) << ::testing::PrintToString(prompts.shown);
        // The stored document gets an editor of its own: being stored is not enough to show the
        // number, and the same variable turns into the code once that editor is read-only.
        TWareOpEditor shown(c.kind, prompts, env);
        shown.NewDocument();
        shown.LoadFromDB(e.DocCode());
        EXPECT_EQ(rtl::VarToStr(WareOpVariables(shown)["docCode"]), "не проведён") << "editable";
        shown.SetReadOnly(true);
        EXPECT_EQ(rtl::VarToInt(WareOpVariables(shown)["docCode"]), e.DocCode());
    }
}

TEST_F(WareOpPrint, RevaluationListNamesANewDocumentUnposted)
{
    RegisterWareOpReportLayouts();
    TRevalEnv env;
    env.now = [] { return kPrintNow; };
    env.notAutoChangePrice = [](std::int32_t) { return false; };
    env.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
    TRevaluationEditor e(prompts, env);
    e.NewDocument();
    ASSERT_TRUE(e.AppendWareByUser(101));
    ASSERT_TRUE(e.AppendWareByUser(102));
    // Row 0 alone gets a new price, so one table shows both a counted sum and a line whose sum
    // stays blank instead of becoming 0.
    e.SetNewPrice(0, 60.0);
    const TReportTable t = RevaluationLinesTable(e);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][6]), 100);  // (60 - 50) x 10
    EXPECT_TRUE(t.rows[1][6].IsNull() || t.rows[1][6].IsEmpty()) << "no sum without a new price";
    TReportVariables v = RevaluationVariables(e);
    EXPECT_EQ(rtl::VarToStr(v["createdAt"]), "документ не проведён");
    EXPECT_EQ(rtl::VarToStr(v["docCode"]), "");
    auto prepared = PrepareRevaluationReport(report::ResolveTemplate({}, kRevaluationReportLayout).tmpl, e);
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(prepared->FindText("Всего на сумму:", false).empty());
    e.SetNewPrice(1, 25.0);  // 102 stood at 20: a price of its own
    // The answers are queued as yes, then no; OkButtonClick still returns true and the document
    // has its code afterwards.
    prompts.answers = {true, false};
    ASSERT_TRUE(e.OkButtonClick());
    // Built anew, because v was filled before the save and still holds the unposted text.
    v = RevaluationVariables(e);
    EXPECT_EQ(rtl::VarToInt(v["docCode"]), e.DocCode());
    EXPECT_EQ(rtl::VarToStr(v["createdAt"]), "20.12.2026 09:30:00");
}

}  // namespace
}  // namespace warehouse::editors
