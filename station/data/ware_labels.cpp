// Price labels of ware revaluations.
#include "station/data/ware_labels.h"

#include <algorithm>
#include <cmath>

namespace station {

namespace {

// The whole part of the value counts days and the fraction is the time, so floor gives midnight:
// 45000.75 becomes 45000.
rtl::TDateTime Day(rtl::TDateTime t) { return rtl::TDateTime(std::floor(t.Value())); }

}  // namespace

std::optional<TLabelsRange> LabelsRange(TLabelsChoice choice, rtl::TDateTime now,
                                        const std::function<std::optional<TChosenDays>()>& askPeriod)
{
    const rtl::TDateTime today = Day(now);
    switch (choice) {
    case TLabelsChoice::today:
        // With now at 45000.75 this is [45000, 45001): the end is the next midnight and is itself
        // excluded, so adjoining days never share a moment.
        return TLabelsRange{today, today + 1};
    case TLabelsChoice::yesterday:
        return TLabelsRange{today + -1, today};
    case TLabelsChoice::period:
        break;
    }
    // A missing askPeriod counts as a cancelled choice.
    const std::optional<TChosenDays> days = askPeriod ? askPeriod() : std::nullopt;
    if (!days)
        return std::nullopt;
    // The chosen last day counts whole: its revaluations are the ones the
    // operator asked for.
    rtl::TDateTime first = Day(days->first);
    rtl::TDateTime last = Day(days->last);
    // Days chosen in reverse order are swapped, otherwise the range would hold nothing. First
    // 45010.4 and last 45008.2 give [45008, 45011).
    if (last.Value() < first.Value())
        std::swap(first, last);
    return TLabelsRange{first, last + 1};
}

// The comparisons mirror the half-open range. Both literals are pasted in as they are, so they
// must arrive as complete SQL literals, with any quotes they need; distinct lists a ware once even
// if it was revalued several times.
std::string RevaluedWaresSql(const std::string& fromLiteral, const std::string& toLiteral)
{
    return " Select distinct warecode from wareops inner join waresinops on wareops.code=waresinops.wareopcode "
           " where wareops.optype = 2 and wareops.iscomplete=1  and activated_at >= " +
           fromLiteral + " and activated_at < " + toLiteral;
}

std::vector<std::int32_t> ShowRevaluationLabels(TLabelsChoice choice, rtl::TDateTime now,
                                                const std::function<std::optional<TChosenDays>()>& askPeriod,
                                                const TPriceLabelsServices& services)
{
    // Reports the text and yields the empty list, so a caller can return it directly; without an
    // error callback the failure stays silent.
    const auto fail = [&](const char* text) {
        if (services.error)
            services.error(text, "Ошибка");
        return std::vector<std::int32_t>{};
    };
    const std::optional<TLabelsRange> range = LabelsRange(choice, now, askPeriod);
    // Cancelling is no error: it ends quietly, before the shop is looked at.
    if (!range)
        return {};
    if (services.shop == nullptr || !services.shop->IsInitialized() || !services.dateLiteral)
        return fail(kShopNotInitialisedText);
    // The literals are the store's own rendering of our dates: nothing
    // typed reaches the statement.
    const auto rows = services.shop->Query(RevaluedWaresSql(services.dateLiteral(range->from),
                                                            services.dateLiteral(range->to)));
    std::vector<std::int32_t> codes;
    for (const auto& row : rows)
        if (!row.IsEmpty("warecode"))
            codes.push_back(row.AsInt("warecode"));
    // Rows without a ware code were skipped above, so a result made up of such rows also counts as
    // nothing found.
    if (codes.empty())
        return fail(kNoRevaluationsText);
    if (services.showLabels)
        services.showLabels(codes);
    return codes;
}

}  // namespace station
