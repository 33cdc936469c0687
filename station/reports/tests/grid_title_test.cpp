// The heading over printed grids, read from a small station database.
#include "station/reports/grid_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/datetime.h"

namespace {

TEST(ShiftGridsTitle, StationShiftAndTitle)
{
    // The day is passed in, so the fallback for a shift without a start date is always 18.12.2026,
    // whatever day the test runs.
    const rtl::TDateTime today = rtl::EncodeDate(2026, 12, 18);
    struct TCase {
        const char* name;
        std::vector<std::string> setup;
        std::int32_t wsid;
        std::string title;
        std::string expected;
    };
    // Number and date have separate sources. For workplace 2 the date is its own 16.12.2026, but
    // the number is 14 from the row of WSID 0, not its own 3. Without shift rows the number is 0
    // and the date is today; blank names count as missing, like NULL.
    const std::vector<TCase> cases = {
        {"everything known",
         {"INSERT INTO afscfg VALUES ('ООО Ромашка', 'АЗС 5')",
          "INSERT INTO Relay VALUES (0, 14, '2026-12-17 08:00:00.000')"},
         0, "Резервуары", "ООО Ромашка, АЗС 5. Смена №14 от 17.12.2026. Резервуары"},
        {"a workplace takes its own start but the main order",
         {"INSERT INTO afscfg VALUES ('ООО Ромашка', 'АЗС 5')",
          "INSERT INTO Relay VALUES (0, 14, '2026-12-17 08:00:00.000')",
          "INSERT INTO Relay VALUES (2, 3, '2026-12-16 20:00:00.000')"},
         2, "Смены", "ООО Ромашка, АЗС 5. Смена №14 от 16.12.2026. Смены"},
        {"blank names and no shift rows", {"INSERT INTO afscfg VALUES ('  ', NULL)"}, 0, "Т",
         "<не задано>, <не задано>. Смена №0 от 18.12.2026. Т"},
        {"no configuration row", {}, 1, "Т", "<не задано>, <не задано>. Смена №0 от 18.12.2026. Т"},
        {"no title, no heading", {"INSERT INTO afscfg VALUES ('ООО', 'АЗС')"}, 0, "", ""},
    };
    for (const TCase& c : cases) {
        // Every case gets a new in-memory database, so its rows cannot leak into the next case.
        db::TSqliteDeskConnection db{":memory:"};
        // The cases insert without naming columns, so the column order here must match their
        // values.
        db.Exec("CREATE TABLE afscfg (OrganizationName CHAR(32), Name CHAR(32))");
        db.Exec("CREATE TABLE Relay (WSID SMALLINT, RelayOrder INTEGER, StartTime TIMESTAMP)");
        for (const std::string& sql : c.setup) db.Exec(sql);
        EXPECT_EQ(station::reports::ShiftGridsTitle(db, c.wsid, c.title, today), c.expected) << c.name;
    }
}

}  // namespace
