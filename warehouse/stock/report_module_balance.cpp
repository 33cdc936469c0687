// The report module's balance sheet and the bundling sums it shares with
// the document journal.
#include <memory>

#include "data/db/mem_table.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/cursor_port.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/balance_sheet_report.h"
#include "warehouse/stock/report_maker.h"
#include "warehouse/stock/report_module.h"
#include "warehouse/stock/report_trade_sources.h"

namespace warehouse {

namespace {

// The maker's target: the columns it fills.
void BsOpenBalanceTable(data::TMemTable& t)
{
    // Codes and the service flag are float columns too, like the quantities and sums; only the two
    // names are strings.
    for (const char* f : {"Code", "NDS", "GroupCode", "IsService", "QtyOnStartPeriod", "QtyOnEndPeriod", "IncomeQty",
                          "DebitQty", "SumBegin", "SumEnd", "SumIncome", "SumDebit", "DiscountSum", "DifferenceSum"})
        t.AddField(f, db::TFieldType::ftFloat);
    t.AddField("Name", db::TFieldType::ftString, 100);
    t.AddField("GroupName", db::TFieldType::ftString, 1000);
    t.Open();
}

bool BsUsesNds(data::tradedb::ITradeStatements& db)
{
    // A NULL or empty answer counts as "VAT not used" and is tested before the conversion to a
    // number; any value other than 0 means it is used.
    const rtl::Variant v = db.SelectValue("SELECT useNDS FROM TradeConfig");
    return !v.IsNull() && !v.IsEmpty() && rtl::VarToInt(v) != 0;
}

}  // namespace

TBundlingSums TReportModule::GetBundlingSums(rtl::TDateTime start, rtl::TDateTime end)
{
    if (!services_.db) return {};
    // The function is tested before it is called, since calling an empty std::function throws;
    // when absent, no shift counts as open.
    const bool open = services_.relayInProgress && services_.relayInProgress();
    // The namespace is needed: inside the class the bare name finds this method, which hides the
    // free function.
    return warehouse::GetBundlingSums(*services_.db, open, start, end);
}

void TReportModule::ShowBalanceSheet(std::int32_t groupCode, bool byRetPrice, bool quantitiesOnly)
{
    if (!services_.db) return;
    data::tradedb::ITradeStatements& db = *services_.db;
    const TBalanceVariant variant = BalanceVariantOf(byRetPrice, quantitiesOnly);
    const bool simplified = variant == TBalanceVariant::Simplified;
    rtl::TDateTime start, end;
    if (!AskReportPeriod(start, end)) return;
    const TBalanceOptionList list = BalanceOptionList(variant);
    TCheckParams checked;
    if (!AskOptions(kBalanceSheetCaption, kBalanceSheetPrompt, list.texts, list.values, checked)) return;
    const TBalanceOptions options = BalanceOptionsOf(variant, checked);

    // Starts after both dialogs, so they open with the normal cursor, and lasts until the method
    // returns.
    const rtl::WaitCursorScope busy;
    // The queries and the maker take 0 for the whole tree, so -1 becomes 0 while 12 stays 12. The
    // heading further down tests groupCode itself, because group no longer shows whether all wares
    // were asked for.
    const std::int32_t group = groupCode < 0 ? 0 : groupCode;
    // One ware is enough to know that the branch is not empty, so an empty group is reported
    // before the long computation is started.
    const rtl::Variant anyWare = db.SelectValue(
        "SELECT FIRST 1 w.Code FROM Wares w JOIN GET_WARES_BRANCH(?) gwb ON gwb.GroupCode = w.GroupCode",
        {rtl::Variant(group)});
    if (anyWare.IsNull() || anyWare.IsEmpty()) {
        ports_.ShowError(kBalanceEmptyGroup, kBalanceEmptyGroupCaption);
        return;
    }
    const bool mainStore = services_.isMainStore && services_.isMainStore();
    std::vector<TBalanceGroupRow> groups;
    // Ordered by path, and the heading takes its group name from the first row, so a change of
    // this order can change the name printed.
    for (const std::vector<rtl::Variant>& r :
         db.OpenRecordSet("SELECT wbr.GroupCode, wbr.GroupPath, wbr.GroupName FROM Get_Wares_Branch_Rems(?, ?, 1) wbr "
                          "ORDER BY wbr.GroupPath",
                          {rtl::Variant(group), rtl::Variant(mainStore ? 1 : 0)})
             .Rows)
        groups.push_back({r[0].IsNull() ? 0 : rtl::VarToInt(r[0]), rtl::VarToStr(r[1]), rtl::VarToStr(r[2])});

    data::TMemTable mtBalance;
    BsOpenBalanceTable(mtBalance);
    TTradeReportMakerData makerData(db, {services_.makeWareSlice, services_.isWareABundling, services_.relayInProgress});
    TReportMaker maker(mtBalance, makerData, TReportMakerKind::BalanceSheet);
    // The simplified variant ignores the two options: it never splits by VAT and always groups.
    // The variables byNDS and byGroup below repeat the same expressions and must stay in step, or
    // the layout would not match the computed rows.
    maker.SetBalanceSheetVar(group, byRetPrice, start, end, !simplified && options.byNds,
                             simplified || options.byGroup);
    if (!RunComputation(maker, kBalanceSheetText)) return;
    // The rows are copied out as values, so the table can be emptied at once.
    std::vector<TBalanceRow> rows = BalanceRowsOf(mtBalance);
    mtBalance.EmptyTable();

    std::vector<TBalanceRow> discounts;
    std::string note;
    if (variant == TBalanceVariant::Retail) {
        // Picked before ShownBalanceRows, which takes rows over by move. A ware with discountSum 0
        // and differenceSum 5 is listed; one with both at 0 is not.
        for (const TBalanceRow& r : rows)
            if (r.discountSum != 0 || r.differenceSum != 0) discounts.push_back(r);
        const bool open = services_.relayInProgress && services_.relayInProgress();
        const double diff = GetBundlingDiffSum(db, open, start, end);
        // The bundle discount belongs to no single ware, so it gets a line of its own, and the
        // note is set only along with it.
        if (diff != 0) {
            TBalanceRow line;
            line.name = kBundleDiscountName;
            line.discountSum = diff;
            discounts.push_back(line);
            note = kBundleNote;
        }
        // Sorting comes after the bundle line is added, so that line takes its place by name
        // instead of standing last. Lines of equal name keep their order.
        std::stable_sort(discounts.begin(), discounts.end(),
                         [](const TBalanceRow& a, const TBalanceRow& b) { return a.name < b.name; });
    }
    // Discounts are filled for the retail variant only, so in the other variants this text stays
    // empty.
    const std::string total = byRetPrice && !discounts.empty() ? kBalanceTotalWithDiscounts : "";
    rows = ShownBalanceRows(std::move(rows), variant, options);

    RegisterBalanceSheetLayouts();
    const bool full = !simplified;
    // A template file of ours that cannot be read ends the report here through rtl::EAbort, when
    // the computation has already run.
    report::TResolvedTemplate resolved =
        LdRep(TReportKind::Script, full ? kBalanceSheetFullTemplate : kBalanceSheetTemplate,
              full ? kBalanceSheetFullBuiltin : kBalanceSheetBuiltin);
    // The built-in layout is written for the run: the money columns of
    // the variant, the sections asked and the cost's digits.
    if (resolved.origin == report::TTemplateOrigin::Builtin)
        resolved.tmpl = report::ReadTemplateXml(BalanceSheetLayoutXml(variant, options)).tmpl;

    report::TReportDataSources sources;
    RegisterBalanceSources(sources, rows, discounts, groups, byRetPrice, BsUsesNds(db), total);
    RegisterCommonSources(sources);
    report::TReportEngine engine(resolved.tmpl, sources);
    engine.SetVariable("BeginPeriod", rtl::Variant(start));
    engine.SetVariable("EndPeriod", rtl::Variant(end));
    // The name goes in as a value, not as an expression. For -1 the text is "по всем товарам"; for
    // a group it names the first row of groups, or leaves the brackets empty when there is none.
    engine.SetVariable("GroupStr", rtl::Variant(groupCode < 0 ? std::string("по всем товарам")
                                                              : "по группе товаров <" +
                                                                    (groups.empty() ? std::string() : groups[0].name) +
                                                                    ">, включая подгруппы"));
    engine.SetVariable("byNDS", rtl::Variant(!simplified && options.byNds));
    engine.SetVariable("byGroup", rtl::Variant(simplified || options.byGroup));
    engine.SetVariable("GroupOnNewPage", rtl::Variant(!simplified && options.groupOnNewPage));
    // These variables are set for the full template alone; the simplified one must not refer to
    // them.
    if (full) {
        engine.SetVariable("byRetPrice", rtl::Variant(byRetPrice));
        engine.SetVariable("ShortSelf", rtl::Variant(options.shortSelf));
        engine.SetVariable("NoSumms", rtl::Variant(variant == TBalanceVariant::Quantities));
        engine.SetVariable("Total", rtl::Variant(total));
        engine.SetVariable("setSumNote", rtl::Variant(note));
    }
    ports_.ShowPrepared(std::move(*engine.Prepare()));
}

}  // namespace warehouse
