// The return's two prints and the cooking document: their lines,
// variables and prepared pages for a new and a stored document.
#include <gtest/gtest.h>

#include "data/report/report_templates.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/return_set_print.h"
#include "warehouse/editors/tests/editor_fakes.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// Fills a provider return and the set documents in their editors and checks what their printed
// forms receive: the table rows, the named variables and the text of the prepared pages. The
// layouts have to be registered before a template can be resolved by name. The return is checked
// before and after saving, as its number and time exist only from then on, and this fixed time
// makes the printed date predictable.
const rtl::TDateTime kPrintAt = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

class ReturnSetPrint : public warehouse::testing::KindsTest {
protected:
    TFakePrompts prompts;
    TFakeSlices slices;
};

TEST_F(ReturnSetPrint, ReturnWaybillAndInternalReturn)
{
    RegisterReturnSetReportLayouts();
    StoredReceipt(500, "00000000000001F4", 30);
    TProviderReturnEnv env;
    env.now = [] { return kPrintAt; };
    TProviderReturnEditor e(prompts, env);
    prompts.answers.push_back(false);
    e.CreateNewReturnByComing(500, -1);
    // Two pieces at 25 without VAT give 50, the VAT adds 10, and the total is 60; the columns are
    // read by position, so their order in the table matters.
    e.TypeQuantity(0, 2);
    const TReportTable t = ProviderReturnLinesTable(e);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][8]), 50);   // 2 x 25 without VAT
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][10]), 10);  // VAT
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][11]), 60);
    TReportVariables v = ProviderReturnVariables(e, "ООО Поставщик", "АЗС 7");
    // Until the document is saved, the number and the time are both replaced by the same
    // placeholder text.
    EXPECT_EQ(rtl::VarToStr(v["docCode"]), "<не проведён>");
    EXPECT_EQ(rtl::VarToStr(v["createdAt"]), "<не проведён>");
    struct TCase {
        const char* layout;
        const char* title;
    };
    for (const TCase c : {TCase{kProviderReturnWaybillLayout, "ТОРГ-12"},
                          TCase{kProviderReturnInternalLayout, "Возврат поставщику № "}}) {
        // Both layouts are filled from the same editor, so ware, title and provider must appear in
        // each of them.
        auto prepared =
            PrepareProviderReturnReport(report::ResolveTemplate({}, c.layout).tmpl, e, "ООО Поставщик", "АЗС 7");
        ASSERT_TRUE(prepared) << c.layout;
        EXPECT_FALSE(prepared->FindText("Товар 101", false).empty()) << c.layout;
        EXPECT_FALSE(prepared->FindText(c.title, false).empty()) << c.layout;
        EXPECT_FALSE(prepared->FindText("ООО Поставщик", false).empty()) << c.layout;
    }
    ASSERT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
    // The variables are a snapshot, so they are built again after the save to pick up the
    // document's code and the time from the clock.
    v = ProviderReturnVariables(e, "", "");
    EXPECT_EQ(rtl::VarToInt(v["docCode"]), e.Hat().docCode);
    EXPECT_EQ(rtl::VarToStr(v["createdAt"]), "20.12.2026 09:30:00");
}

TEST_F(ReturnSetPrint, CookingDocumentListsEachSetWithItsComponents)
{
    RegisterReturnSetReportLayouts();
    TWareSetEnv env;
    env.now = [] { return kPrintAt; };
    struct TCase {
        int kind;
        const char* caption;
        const char* qtyName;
    };
    // The kind chooses the captions: kinds 1 and 2 have different titles but share the quantity
    // label, while kind 0 has both of its own.
    for (const TCase c : {TCase{0, " ' приготовления блюда '", " ' блюда '"},
                          TCase{1, " ' производство промо набора '", " ' промо наборе '"},
                          TCase{2, " ' рсформирования промо набора '", " ' промо наборе '"}}) {
        TWareSetEditor e(prompts, env, c.kind);
        ASSERT_TRUE(e.AppendWare(103));
        // Three sets of 103 with two of 101 in each give 6 for the component row.
        e.SetQuantity(0, 3);
        TReportVariables v = WareSetVariables(e, true);
        EXPECT_EQ(rtl::VarToStr(v["RepDocCaption"]), c.caption);
        EXPECT_EQ(rtl::VarToStr(v["QtyFldName"]), c.qtyName);
        EXPECT_EQ(rtl::VarToStr(v["isComplete"]), "документ не проведён");
        const TReportTable parts = WareSetComponentsTable(e);
        ASSERT_EQ(parts.rows.size(), 1u);
        // Each component row starts with the code of its set, which ties it to the set it belongs
        // to.
        EXPECT_EQ(rtl::VarToInt(parts.rows[0][0]), 103);
        EXPECT_EQ(rtl::VarToInt(parts.rows[0][2]), 101);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(parts.rows[0][6]), 6);  // 2 per set x 3
        auto prepared = PrepareCookingReport(report::ResolveTemplate({}, kCookingDocLayout).tmpl, e, true);
        ASSERT_TRUE(prepared);
        // The set and its component both have to reach the page, not just the tables.
        EXPECT_FALSE(prepared->FindText("Товар 103", false).empty());
        EXPECT_FALSE(prepared->FindText("Товар 101", false).empty());
    }
}

}  // namespace
}  // namespace warehouse::editors
