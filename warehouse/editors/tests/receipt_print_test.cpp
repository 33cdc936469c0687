// The receipt's print: the refusals before it, its variables for a new, a
// stored and a just saved receipt, and the prepared pages.
#include <gtest/gtest.h>

#include "data/report/report_templates.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/receipt_print.h"
#include "warehouse/editors/tests/editor_fakes.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

class ReceiptPrint : public warehouse::testing::KindsTest {
protected:
    TExtIncomeEnv Env()
    {
        TExtIncomeEnv env;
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
    EXPECT_EQ(CheckPrintable(e).text, "Документ не содержит позиций");
    EXPECT_EQ(CheckPrintable(e).caption, "Нельзя распечатать документ");
    ASSERT_TRUE(e.AppendWare(101));
    EXPECT_EQ(CheckPrintable(e).text, "Укажите оприходуемое количество");
    e.TypeValue(TTypedField::Quantity, 2);
    EXPECT_EQ(CheckPrintable(e).text, "Укажите цену");
    e.TypeValue(TTypedField::Price, 45);
    EXPECT_EQ(CheckPrintable(e).text, "");
    TReportVariables v = ReceiptVariables(e, false);
    EXPECT_EQ(rtl::VarToStr(v["createdAt"]), "документ не проведён");
    EXPECT_EQ(rtl::VarToStr(v["docCode"]), "");

    RegisterReceiptReportLayouts();
    const auto tmpl = report::ResolveTemplate({}, kExtIncomeDocLayout).tmpl;
    auto prepared = PrepareReceiptReport(tmpl, e, false);
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(prepared->FindText("Товар 101", false).empty());
    EXPECT_FALSE(prepared->FindText("документ не проведён", false).empty());

    ASSERT_TRUE(e.OkButtonClick());
    v = ReceiptVariables(e, true);
    EXPECT_EQ(rtl::VarToInt(v["docCode"]), e.DocCode());
    EXPECT_EQ(rtl::VarToStr(v["createdAt"]).find("редактируется"), std::string::npos);
    EXPECT_NE(rtl::VarToStr(ReceiptVariables(e, false)["createdAt"]).find(", редактируется"), std::string::npos);
    e.SetReadOnly(true);
    EXPECT_EQ(rtl::VarToStr(ReceiptVariables(e, false)["createdAt"]).find("редактируется"), std::string::npos);
}

}  // namespace
}  // namespace warehouse::editors
