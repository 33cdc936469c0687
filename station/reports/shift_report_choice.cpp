/*
 * Decides what goes into a shift report without building it. The main layout comes from the
 * configured name, the sub-reports from option and data flags, and the extra names from a list in
 * the data folder that is filtered down to templates that can be found. Each sub-report can then
 * be given a slot if a template file exists for it. The text report for terminals is separate and
 * uses none of these choices.
 */
#include "station/reports/shift_report_choice.h"

#include "data/reports/report_appendix.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"

namespace station::reports {

// The look-up runs before the built-in names are compared, so a template file found under a
// built-in name replaces that layout.
TMainTemplate ChooseMainTemplate(const std::string& reportName, bool loadingPoint, bool massRequired,
                                 const TFindTemplate& find)
{
    TMainTemplate out;
    if (find) {
        if (const std::optional<std::string> file = find(reportName)) {
            out.layout = TShiftLayout::File;
            out.file = *file;
            return out;
        }
    }
    if (reportName == kDetailedReportName) {
        // The loading point outranks the mass setting: with both true the result is LoadingPoint,
        // not DetailedWithMass.
        out.layout = loadingPoint ? TShiftLayout::LoadingPoint
                     : massRequired ? TShiftLayout::DetailedWithMass
                                    : TShiftLayout::Detailed;
        return out;
    }
    if (reportName == kStandardReportName) {
        out.layout = loadingPoint ? TShiftLayout::LoadingPoint : TShiftLayout::Standard;
        return out;
    }
    // Only this fallback sets a warning; the report is still made, with the standard layout.
    out.layout = TShiftLayout::Standard;
    out.warning = "Не найден шаблон отчета \"" + reportName + "\". Будет использован стандартный шаблон.";
    return out;
}

// The order of the add calls is the order of the result, and the extra names follow in their own
// order without a built-in layout name.
std::vector<TSubReport> ShiftSubReports(const TSubReportFacts& f, const std::vector<std::string>& extra)
{
    std::vector<TSubReport> out;
    auto add = [&](bool when, const char* builtIn, const char* name) {
        if (when) out.push_back({builtIn, name});
    };
    add(f.shopSupport && !f.noWareRemainderControl && !f.noWareMovementInReport && f.shopReady && f.wareMovementRows,
        "shopReport", "ReportTemplates\\WareMovement");
    add(f.overflowsOption && f.someOverflow, "overflowReport", "ReportTemplates\\Overflows");
    add(f.techOutOption && f.someTechOutput, "techOutAct", "ReportTemplates\\TechOutAct");
    add(f.listOutAllowed && f.listOutOption, "frListClientsReport", "ReportTemplates\\ListOut");
    add(f.cashDiscountOption && f.cashDiscountRows, "frDiscountsReport", "ReportTemplates\\DscOut");
    add(f.allDiscountOption && f.allDiscountRows, "frDiscountsAllTypeReport", "ReportTemplates\\DscOutAllPaymentTypes");
    // The option alone decides here, so this part is listed even for a shift with no such rows,
    // unlike the card credit part below.
    add(f.cardDebitOption, "esCardOutputReport", "ReportTemplates\\EsCardOut");
    add(f.cardDebitByClientOption, "esCardOutputGrouppedReport", "ReportTemplates\\EsCardOutGrp");
    add(f.cardCreditOption && f.cardCreditRows, "EsCardCreditReport", "ReportTemplates\\EsCardCredit");
    add(f.returnChecks && f.returnChecksOption, "retChecksReport", "ReportTemplates\\RetChecks");
    add(f.paymentSubtypesOption, "paymentSubtypeReport", "ReportTemplates\\Subpayments");
    for (const std::string& name : extra) out.push_back({std::string(), name});
    return out;
}

std::vector<std::string> LoadAddReportList(const std::string& dataFolder, const TFindTemplate& find)
{
    // The names are 1251 text: a template named in Cyrillic is found by
    // its name as the file system holds it.
    std::vector<std::string> kept;
    // A name that is neither an existing path nor known to the look-up is dropped silently; the
    // rest keep their order.
    for (const std::string& name : data::ReadReportAppendix(os::JoinPath(dataFolder, data::kReportAppendixFile)))
        if (os::FileExists(name) || (find && find(name))) kept.push_back(name);
    return kept;
}

// A direct path wins over the look-up.
TSubReportSlots::TUse TSubReportSlots::Add(const TSubReport& sub, const TFindTemplate& find)
{
    TUse use;
    std::optional<std::string> file;
    if (os::FileExists(sub.templateName))
        file = sub.templateName;
    else if (find)
        file = find(sub.templateName);
    // Leaving before the counters change means a sub-report without a file takes no slot.
    if (!file) return use;
    // A new slot is counted only when the existing ones are used up: with slots_ 3 and current_ 1,
    // slot 1 is reused and slots_ stays 3; with both at 3, slot 3 is added and both become 4.
    if (current_ == slots_) ++slots_;
    use.slot = current_++;
    use.file = *file;
    return use;
}

TTerminalReport MakeTerminalShiftReport(const std::vector<TTerminalProduct>& products, rtl::TDateTime start,
                                        rtl::TDateTime end, bool open)
{
    TTerminalReport r;
    r.title = open ? "Промежуточный отчет" : "Сменный отчет";
    r.lines.push_back("Начало смены: " + rtl::FormatDateTime("dd.mm.yyyy hh:nn", start));
    // At most two decimals are printed and trailing zeros are dropped, so 40 litres gives "40л".
    for (const TTerminalProduct& p : products) r.lines.push_back(p.name + ": " + rtl::FormatFloat("0.##", p.litres) + "л");
    // An open shift gets no closing line, and end is then ignored.
    if (!open) r.lines.push_back("Окончание смены: " + rtl::FormatDateTime("dd.mm.yyyy hh:nn", end));
    return r;
}

}  // namespace station::reports
