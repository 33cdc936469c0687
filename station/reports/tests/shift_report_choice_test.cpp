/*
 * Checks how a shift report is put together, from the choice of its main layout to the text
 * version for the card terminals. Template lookups go through a finder function filled from a map,
 * so the choice of layout and the replacement of sub-reports can be tested without real template
 * files. Facts about the shift decide which built-in sub-reports join, and the extra reports
 * follow them in the order given. The extra list itself is read from AddReport.ini in a fresh
 * folder, and the slot test then reuses that folder's template file and finder.
 */
#include "station/reports/shift_report_choice.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"

namespace station::reports {
namespace {

// Template files that exist: by name.
TFindTemplate Files(std::map<std::string, std::string> files)
{
    // The map is captured by copy because the returned finder outlives the parameter; a capture by
    // reference would dangle once Files returns.
    return [files](const std::string& name) -> std::optional<std::string> {
        const auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
}

TEST(ShiftReportChoice, ReportNameChoosesTheMainLayout)
{
    // The standard name has a file here on purpose: the table expects that file to win over the
    // built-in standard layout. The detailed name has none, so its rows show the built-in layouts.
    const TFindTemplate find = Files({{"ReportTemplates\\Mine", "/st/ReportTemplates/Mine.frf"},
                                      {kStandardReportName, "/st/odd.frf"}});
    struct Case {
        const char* name;
        bool depot, mass;
        TShiftLayout layout;
        const char* file;
        const char* warning;
    } const cases[] = {
        {"ReportTemplates\\Mine", false, false, TShiftLayout::File, "/st/ReportTemplates/Mine.frf", ""},
        {"ReportTemplates\\Mine", true, false, TShiftLayout::File, "/st/ReportTemplates/Mine.frf", ""},
        {kDetailedReportName, false, false, TShiftLayout::Detailed, "", ""},
        {kDetailedReportName, false, true, TShiftLayout::DetailedWithMass, "", ""},
        {kDetailedReportName, true, true, TShiftLayout::LoadingPoint, "", ""},
        {kStandardReportName, false, false, TShiftLayout::File, "/st/odd.frf", ""},
        {"Missing", true, false, TShiftLayout::Standard, "",
         "Не найден шаблон отчета \"Missing\". Будет использован стандартный шаблон."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the detailed name, depot outranks mass: both set gives LoadingPoint, mass alone
        // DetailedWithMass. A name that is not found gives Standard with a warning even when depot
        // is set, so "Missing" does not end up as LoadingPoint.
        const TMainTemplate t = ChooseMainTemplate(c.name, c.depot, c.mass, find);
        EXPECT_EQ(t.layout, c.layout);
        EXPECT_EQ(t.file, c.file);
        EXPECT_EQ(t.warning, c.warning);
    }
    // With no file under the standard name the flags decide: depot gives LoadingPoint, while mass
    // alone changes nothing, as it matters for the detailed report.
    EXPECT_EQ(ChooseMainTemplate(kStandardReportName, true, false, Files({})).layout, TShiftLayout::LoadingPoint);
    EXPECT_EQ(ChooseMainTemplate(kStandardReportName, false, true, Files({})).layout, TShiftLayout::Standard);
}

TEST(ShiftReportChoice, SubReportsJoinByOptionAndData)
{
    // Sets the facts that let a sub-report in. noWareMovementInReport works the other way round,
    // so it keeps its default here and is tried separately below.
    TSubReportFacts all;
    all.shopSupport = all.shopReady = all.wareMovementRows = true;
    all.overflowsOption = all.someOverflow = all.techOutOption = all.someTechOutput = true;
    all.listOutAllowed = all.listOutOption = all.cashDiscountOption = all.cashDiscountRows = true;
    all.allDiscountOption = all.allDiscountRows = all.cardDebitOption = all.cardDebitByClientOption = true;
    all.cardCreditOption = all.cardCreditRows = all.returnChecksOption = all.returnChecks = true;
    all.paymentSubtypesOption = true;
    // Eleven built-in reports take places 0 to 10 and the two extras places 11 and 12, which makes
    // 13. An extra has an empty builtIn and carries its name in templateName.
    const std::vector<TSubReport> every = ShiftSubReports(all, {"extra1", "extra2"});
    ASSERT_EQ(every.size(), 13u);
    EXPECT_EQ(every[0].builtIn, "shopReport");
    EXPECT_EQ(every[10].builtIn, "paymentSubtypeReport");
    EXPECT_EQ(every[11].builtIn, "");
    EXPECT_EQ(every[12].templateName, "extra2");

    // Each row off by the one fact that decides it.
    struct Row {
        // A pointer to member lets one loop switch off a different fact for each row.
        bool TSubReportFacts::*fact;
        const char* builtIn;
    } const rows[] = {
        {&TSubReportFacts::wareMovementRows, "shopReport"},
        {&TSubReportFacts::shopReady, "shopReport"},
        {&TSubReportFacts::someOverflow, "overflowReport"},
        {&TSubReportFacts::someTechOutput, "techOutAct"},
        {&TSubReportFacts::listOutAllowed, "frListClientsReport"},
        {&TSubReportFacts::cashDiscountRows, "frDiscountsReport"},
        {&TSubReportFacts::allDiscountRows, "frDiscountsAllTypeReport"},
        {&TSubReportFacts::cardDebitOption, "esCardOutputReport"},
        {&TSubReportFacts::cardDebitByClientOption, "esCardOutputGrouppedReport"},
        {&TSubReportFacts::cardCreditRows, "EsCardCreditReport"},
        {&TSubReportFacts::returnChecks, "retChecksReport"},
        {&TSubReportFacts::paymentSubtypesOption, "paymentSubtypeReport"},
    };
    for (const Row& r : rows) {
        TSubReportFacts f = all;
        // Each pass starts from a fresh copy, so one fact is off at a time. Without extras, 11 - 1
        // = 10 must remain: the count catches a fact that drops two reports, and the name check
        // catches the wrong one being dropped. Turning off cardDebitOption, for example, must
        // leave the grouped card report in.
        f.*(r.fact) = false;
        const std::vector<TSubReport> subs = ShiftSubReports(f, {});
        EXPECT_EQ(subs.size(), 10u) << r.builtIn;
        for (const TSubReport& s : subs) EXPECT_NE(s.builtIn, r.builtIn);
    }
    TSubReportFacts noMovement = all;
    // This fact removes the shop report although its other conditions hold, so the second report
    // moves to the front.
    noMovement.noWareMovementInReport = true;
    EXPECT_EQ(ShiftSubReports(noMovement, {}).front().builtIn, "overflowReport");
    EXPECT_TRUE(ShiftSubReports(TSubReportFacts{}, {}).empty());
}

TEST(ShiftReportChoice, ExtraReportsAndTheirSlots)
{
    const std::string folder = os::testing::FreshTestFolder("shift_report_choice");
    // This path exists on disk but is unknown to the finder, so its acceptance below shows that a
    // list entry may also be a plain file path.
    const std::string own = folder + "/own.frf";
    os::testing::WriteFileBytes(own, "x");
    const TFindTemplate find = Files({{"ReportTemplates\\Overflows", "/st/Overflows.frf"}, {"Second", "/st/Second.frf"}});
    // Has to run before the first write of AddReport.ini, while the folder still lacks it.
    EXPECT_TRUE(LoadAddReportList(folder, find).empty()) << "no AddReport.ini";
    // Four lines give two entries: the unknown name and the blank line are dropped and the order
    // is kept. The result holds the names as written, not the files they resolve to.
    os::testing::WriteFileBytes(folder + "/AddReport.ini", own + "\r\nMissing\r\n\r\nSecond\r\n");
    EXPECT_EQ(LoadAddReportList(folder, find), (std::vector<std::string>{own, "Second"}));
    os::testing::WriteFileBytes(folder + "/AddReport.ini", "Missing\r\nGone\r\n");
    EXPECT_TRUE(LoadAddReportList(folder, find).empty());
    // The file is 1251 text: a template named in Cyrillic is found under
    // its name (it was looked for under the 1251 bytes, and never found).
    const std::string cyrillic = folder + "/Смена.frf";
    os::testing::WriteFileBytes(cyrillic, "x");
    // The spaces around the second name are part of the test: it must come back trimmed, or the
    // finder would not know it.
    os::testing::WriteFileBytes(folder + "/AddReport.ini", rtl::codec::FromUtf8(cyrillic + "\r\n  Итоги \r\n"));
    EXPECT_EQ(LoadAddReportList(folder, Files({{"Итоги", "/st/Итоги.frf"}})), (std::vector<std::string>{cyrillic, "Итоги"}));

    // Two sub-reports replaced by files take two slots; a built-in one none;
    // the next report reuses the slots in order.
    TSubReportSlots slots;
    slots.StartReport();
    EXPECT_EQ(slots.Add({"overflowReport", "ReportTemplates\\Overflows"}, find).slot, 0);
    // No file is found for this template, so the built-in report stays and the answer is -1. The
    // next replaced report therefore gets slot 1, not 2.
    EXPECT_EQ(slots.Add({"techOutAct", "ReportTemplates\\TechOutAct"}, find).slot, -1);
    const TSubReportSlots::TUse second = slots.Add({"", "Second"}, find);
    EXPECT_EQ(second.slot, 1);
    EXPECT_EQ(second.file, "/st/Second.frf");
    EXPECT_EQ(slots.SlotCount(), 2);
    slots.StartReport();
    EXPECT_EQ(slots.Add({"", own}, find).slot, 0);
    EXPECT_EQ(slots.Add({"", "Second"}, find).slot, 1);
    EXPECT_EQ(slots.Add({"overflowReport", "ReportTemplates\\Overflows"}, find).slot, 2);
    // The count is the most slots one report has needed: 2 in the first and 3 in the second give
    // 3, not 5.
    EXPECT_EQ(slots.SlotCount(), 3);
}

TEST(ShiftReportChoice, TheCardTerminalsTextReport)
{
    const rtl::TDateTime start = rtl::EncodeDateTime(2026, 12, 19, 8, 5, 0, 0);
    const rtl::TDateTime end = rtl::EncodeDateTime(2026, 12, 19, 20, 30, 0, 0);
    // 120.456 is shown rounded to two places with a decimal comma, and a zero volume as a bare 0.
    // The last number of a product does not appear in the expected lines.
    const std::vector<TTerminalProduct> products = {{1, "АИ-95", 120.456, 6000}, {2, "ДТ", 0, 0}};
    // The last argument marks the shift as still open: the title says interim and no closing line
    // is added, so three lines are expected. With false the end time becomes the last line.
    const TTerminalReport open = MakeTerminalShiftReport(products, start, end, true);
    EXPECT_EQ(open.title, "Промежуточный отчет");
    EXPECT_EQ(open.lines, (std::vector<std::string>{"Начало смены: 19.12.2026 08:05", "АИ-95: 120,46л", "ДТ: 0л"}));
    const TTerminalReport closed = MakeTerminalShiftReport(products, start, end, false);
    EXPECT_EQ(closed.title, "Сменный отчет");
    EXPECT_EQ(closed.lines.back(), "Окончание смены: 19.12.2026 20:30");
}

}  // namespace
}  // namespace station::reports
