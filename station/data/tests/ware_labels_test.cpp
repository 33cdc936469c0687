// Price labels of revaluations: the day ranges and the shop store's answer.
#include "station/data/ware_labels.h"

#include <gtest/gtest.h>

namespace {

using rtl::EncodeDateTime;

// The shop store answers with the prepared rows whatever the SQL says and keeps each query text in
// order. A case can so check the handling of the rows and the wording of the query apart from each
// other.
struct LabelsShop final : data::IShopStorage {
    bool initialised = true;
    std::vector<data::TDataRow> rows;
    std::vector<std::string> queries;
    bool IsInitialized() const override { return initialised; }
    void HandleDataRec(const void*, std::size_t) override {}
    std::vector<data::TDataRow> Query(std::string_view sql) override
    {
        queries.emplace_back(sql);
        return rows;
    }
};

// Gives the day as its plain number in quotes. The tested code and the expected SQL both go
// through it, so the texts match when the days do.
std::string Literal(rtl::TDateTime t) { return "'" + std::to_string(t.Value()) + "'"; }

TEST(PriceLabels, RangesOfTheThreeCommands)
{
    // The clock stands at 13:45 so that a bound carrying the time of day would fail: today must
    // run from midnight of the 17th to midnight of the 18th.
    const rtl::TDateTime now = EncodeDateTime(2026, 12, 17, 13, 45, 0, 0);
    const rtl::TDateTime d16 = rtl::EncodeDate(2026, 12, 16), d17 = rtl::EncodeDate(2026, 12, 17),
                         d18 = rtl::EncodeDate(2026, 12, 18), d10 = rtl::EncodeDate(2026, 12, 10);
    struct Case {
        const char* name;
        station::TLabelsChoice choice;
        std::optional<station::TChosenDays> chosen;
        std::optional<station::TLabelsRange> range;
    } cases[] = {
        {"today", station::TLabelsChoice::today, std::nullopt, station::TLabelsRange{d17, d18}},
        {"yesterday", station::TLabelsChoice::yesterday, std::nullopt, station::TLabelsRange{d16, d17}},
        {"a period includes its last day", station::TLabelsChoice::period,
         station::TChosenDays{d10 + 0.5, d16 + 0.25}, station::TLabelsRange{d10, d17}},
        {"a period given backwards", station::TLabelsChoice::period, station::TChosenDays{d16, d10},
         station::TLabelsRange{d10, d17}},
        {"the period cancelled", station::TLabelsChoice::period, std::nullopt, std::nullopt},
    };
    // The callback hands over the chosen days. For a period the times are dropped and the end
    // moves one day on: the 10th at 12:00 to the 16th at 06:00 becomes the 10th up to, not
    // including, the 17th.
    for (const auto& c : cases) {
        const auto range = station::LabelsRange(c.choice, now, [&] { return c.chosen; });
        // Stops here when only one side has a range, since the lines below read both.
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.name;
        if (range) {
            EXPECT_DOUBLE_EQ(range->from.Value(), c.range->from.Value()) << c.name;
            EXPECT_DOUBLE_EQ(range->to.Value(), c.range->to.Value()) << c.name;
        }
    }
}

TEST(PriceLabels, CodesToTheReportOrAnError)
{
    const rtl::TDateTime now = EncodeDateTime(2026, 12, 17, 9, 0, 0, 0);
    struct Case {
        const char* name;
        bool initialised;
        std::vector<data::TDataRow> rows;
        std::vector<std::int32_t> shown;
        std::string error;
    } cases[] = {
        {"two wares", true,
         {data::TDataRow{{"warecode", rtl::Variant(std::int32_t(12))}},
          data::TDataRow{{"warecode", rtl::Variant(std::int32_t(40))}}},
         {12, 40},
         ""},
        {"no revaluations", true, {}, {}, station::kNoRevaluationsText},
        {"a null code only", true, {data::TDataRow{{"warecode", rtl::Variant()}}}, {}, station::kNoRevaluationsText},
        {"no shop store", false, {}, {}, station::kShopNotInitialisedText},
    };
    // Each case gets a new shop, so its query count starts from zero.
    for (const auto& c : cases) {
        LabelsShop shop;
        shop.initialised = c.initialised;
        shop.rows = c.rows;
        std::vector<std::int32_t> shown;
        std::string error;
        station::TPriceLabelsServices services;
        services.shop = &shop;
        services.dateLiteral = Literal;
        services.showLabels = [&](const std::vector<std::int32_t>& codes) { shown = codes; };
        services.error = [&](const std::string& text, const std::string& caption) {
            error = text;
            EXPECT_EQ(caption, "Ошибка");
        };
        EXPECT_EQ(station::ShowRevaluationLabels(station::TLabelsChoice::today, now, {}, services), c.shown) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // The query is checked just where the store is initialised. The ASSERT on the count comes
        // first because the next check reads element 0; at 09:00 on the 17th the bounds are the
        // 17th and the 18th.
        if (c.initialised) {
            ASSERT_EQ(shop.queries.size(), 1u) << c.name;
            EXPECT_EQ(shop.queries[0],
                      station::RevaluedWaresSql(Literal(rtl::EncodeDate(2026, 12, 17)),
                                                Literal(rtl::EncodeDate(2026, 12, 18))))
                << c.name;
        }
    }
    // The match is letter for letter, the two spaces before "and activated_at" included, so a
    // change of spacing in the SQL fails it too.
    EXPECT_NE(station::RevaluedWaresSql("A", "B").find("wareops.optype = 2 and wareops.iscomplete=1  and activated_at >= A "
                                                       "and activated_at < B"),
              std::string::npos);
}

}  // namespace
