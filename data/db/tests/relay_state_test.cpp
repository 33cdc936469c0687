// The workstation's shift binding read from its relay row.
#include "data/db/relay_state.h"

#include <gtest/gtest.h>

#include "platform/db/desk_connection.h"

namespace db {
namespace {

// Stands in for the database: a query returns a copy of the preset rows whatever its SQL says, and
// keeps the statement and parameters for the test to look at. The other operations do nothing.
class RelayRows final : public IDeskConnection {
public:
    TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        lastSql = sql;
        lastParams = params;
        return rows;
    }
    TDeskExecResult Exec(const std::string&, const std::vector<rtl::Variant>&) override { return {}; }
    void BeginTransaction() override {}
    void Commit() override {}
    void Rollback() override {}
    int TransactionDepth() const override { return 0; }
    TDeskRows rows;
    std::string lastSql;
    std::vector<rtl::Variant> lastParams;
};

TEST(RelayState, RowOfTheWorkstation)
{
    const rtl::Variant null = rtl::Variant::Null();
    struct Case {
        const char* name;
        // Cells go by position: the in-progress flag, the order number, the start and the end.
        std::vector<std::vector<rtl::Variant>> rows;
        bool noShift, inProgress;
        double start, end;
        std::int32_t order;
    } cases[] = {
        {"no row is no shift", {}, true, false, -1.0, -1.0, -1},
        {"running shift has no end yet",
         {{rtl::Variant(true), rtl::Variant(7), rtl::Variant(rtl::TDateTime(46000.25)), rtl::Variant(rtl::TDateTime(46001.0))}},
         false, true, 46000.25, -1.0, 7},
        {"closed shift keeps its end",
         {{rtl::Variant(false), rtl::Variant(8), rtl::Variant(rtl::TDateTime(46000.5)), rtl::Variant(rtl::TDateTime(46000.75))}},
         false, false, 46000.5, 46000.75, 8},
        {"null fields", {{null, null, null, null}}, false, false, -1.0, -1.0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RelayRows db;
        db.rows.Rows = c.rows;
        // The stub does not filter by the 3, so the test checks only that exactly one parameter
        // was sent.
        const TRelay r = TRelay::Load(db, 3);
        EXPECT_EQ(r.NoShift, c.noShift);
        EXPECT_EQ(r.InProgress, c.inProgress);
        EXPECT_DOUBLE_EQ(r.StartTime.Value(), c.start);
        EXPECT_DOUBLE_EQ(r.EndTime.Value(), c.end);
        EXPECT_EQ(r.RelayOrder, c.order);
        ASSERT_EQ(db.lastParams.size(), 1u);
    }
}

TEST(RelayState, StationRelayId)
{
    RelayRows db;
    // With no rows the answer is -1; otherwise it is the first cell of the first row.
    EXPECT_EQ(StationRelayId(db), -1);
    db.rows.Rows = {{rtl::Variant(42)}};
    EXPECT_EQ(StationRelayId(db), 42);
}

}  // namespace
}  // namespace db
