/*
 * Runs TSyncData against a small station database and checks by row counts how the crew and
 * statistics tables follow the configuration tables. Station fills the tables and reads the shift
 * state. A test then changes the configuration, queues an answer where a question may come, and
 * calls Sync. The checks cover the returned flag, the tables and the messages shown. The answer
 * has to be queued before Sync, because the question comes while it runs.
 */
#include "configurator/app/sync_data.h"

#include <gtest/gtest.h>

#include "configurator/app/change_marks.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::ScriptedDialogs;

// The second argument is a number that no count(*) can return, so a fallback result cannot pass
// for an expected 0.
int Count(const std::string& sql) { return dbx::SelectInt(sql, -1); }

// A closed shift that sold from pump 1 on tank 1 (fuel 92); tank 2 holds
// fuel 95.
struct Station {
    explicit Station(const char* name, bool shiftOpen = false) : station(name)
    {
        dbx::ExecSQL("update afscfg set RelayCount = 3");
        dbx::ExecSQL("insert into operators (OperatorID) values (4)");
        dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress) values (1, 0, " +
                     std::string(shiftOpen ? "true" : "false") + ")");
        dbx::ExecSQL("insert into tanks (TankNo, ProductCode) values (1, 92), (2, 95)");
        dbx::ExecSQL("insert into pumps (PumpNo, TankNo) values (1, 1)");
        dbx::ExecSQL("insert into tankstat (TankNo) values (1), (2)");
        dbx::ExecSQL("insert into pumpstat (PumpNo, OnLine, TankNo) values (1, true, 1)");
        dbx::ExecSQL("insert into prodstat (ProductCode, Price) values (92, 52.4), (95, 56.1)");
        dbx::ExecSQL("insert into output (PumpNo) values (1)");
        // The update at the top changes nothing when afscfg is empty, so a row is inserted here.
        // Either way RelayCount is 3 afterwards.
        if (dbx::SelectInt("select count(*) from afscfg", 0) == 0)
            dbx::ExecSQL("insert into afscfg (RelayCount) values (3)");
        // Comes after the relay row is written, so the shift's state is in the database before
        // marks inspects it.
        marks.InspectShift();
    }
    // Builds a new TSyncData for the call, so two calls in one test share just marks, the database
    // and the dialogs.
    bool Sync() { return TSyncData(marks, false).SyncStatTables(); }

    ScriptedDialogs dialogs;
    ConfigStation station;
    // Must stay above marks, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    bool viewOnly = false;
    TChangeMarks marks{viewOnly};
};

TEST(SyncData, CrewRowsFollowTheShiftPositions)
{
    // The cases cover too many rows, too few, the exact number, and no positions at all, where the
    // table must end up empty.
    const struct {
        int rows, relayCount;
    } cases[] = {{5, 3}, {1, 3}, {3, 3}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows for " + std::to_string(c.relayCount));
        Station s("sync_crew");
        dbx::ExecSQL("update afscfg set RelayCount = " + std::to_string(c.relayCount));
        // Row 0 gets operator 4, which Station inserted; the later rows get operator 9, which has
        // no operators row. With 5 rows for 3 positions, one 4 and no 9 must remain.
        for (int i = 0; i < c.rows; ++i)
            dbx::ExecSQL("insert into relcomp (FirstOp, SecondOp) values (" + std::to_string(i == 0 ? 4 : 9) +
                         ", NULL)");
        EXPECT_TRUE(s.Sync());
        EXPECT_EQ(Count("select count(*) from relcomp"), c.relayCount);
        // With RelayCount 0 no row is left, so there is no first row to look for.
        if (c.relayCount > 0) {
            EXPECT_EQ(Count("select count(*) from relcomp where FirstOp = 4"), 1) << "the first row is kept";
            EXPECT_EQ(Count("select count(*) from relcomp where FirstOp = 9 or SecondOp is not null"), 0)
                << "a deleted operator is cleared, a null stays null";
        }
    }
}

TEST(SyncData, StatisticsFollowTheConfiguration)
{
    // The sales go when a pump's recorded tank is no longer one of its tanks, or when a fuel loses
    // its last tank. Pump 1 is recorded on tank 1: moved to tank 2 with further tanks '1,3' it
    // still reaches tank 1 and pumpstat stays at 1, while with '3' the sales go and pumpstat
    // becomes 2.
    const struct {
        const char* name;
        const char* change;
        bool shiftOpen;
        bool salesDeleted;
        int pumpStatTank;
        int prodStatRows;
    } cases[] = {
        {"nothing changed", "", false, false, 1, 2},
        {"pump moved, its old tank among its further tanks",
         "update pumps set TankNo = 2, ExtraTankNumbersEx = '1,3' where PumpNo = 1", false, false, 1, 2},
        {"pump moved to another tank", "update pumps set TankNo = 2, ExtraTankNumbersEx = '3' where PumpNo = 1", false,
         true, 2, 2},
        {"the last tank of a fuel removed", "delete from tanks where TankNo = 2", false, true, 1, 1},
        {"a tank of a new fuel added", "insert into tanks (TankNo, ProductCode) values (3, 80)", false, false, 1, 3},
        {"a shift open: only the crew", "update pumps set TankNo = 2 where PumpNo = 1", true, false, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Station s("sync_stats", c.shiftOpen);
        if (*c.change)
            dbx::ExecSQL(c.change);
        // Queued in each case, even where no question is expected; the check of
        // kSalesWillBeDeletedText below tells whether it was asked.
        s.dialogs.answers.push_back(1);  // "Да" to the deletion, when asked
        EXPECT_TRUE(s.Sync());
        EXPECT_EQ(s.dialogs.Shown(kSalesWillBeDeletedText), c.salesDeleted) << "asked before, only when it deletes";
        EXPECT_EQ(s.dialogs.Shown(kSalesDeletedText), c.salesDeleted);
        EXPECT_EQ(Count("select count(*) from output"), c.salesDeleted ? 0 : 1);
        EXPECT_EQ(Count("select TankNo from pumpstat where PumpNo = 1"), c.pumpStatTank);
        EXPECT_EQ(Count("select count(*) from prodstat"), c.prodStatRows);
        // With the shift open the statistics are left alone, so they are compared with the
        // configuration just for a closed shift.
        if (!c.shiftOpen) {
            EXPECT_EQ(Count("select count(*) from tankstat"), Count("select count(*) from tanks"));
        }
    }
}

TEST(SyncData, DecliningTheDeletionKeepsEverything)
{
    Station s("sync_declined");
    // Takes away the last tank of fuel 95, which is what raises the question in the table of cases
    // above.
    dbx::ExecSQL("delete from tanks where TankNo = 2");
    s.dialogs.answers.push_back(2);  // "Нет"
    EXPECT_FALSE(s.Sync());
    EXPECT_EQ(Count("select count(*) from output"), 1) << "the sales stay";
    EXPECT_EQ(Count("select count(*) from prodstat"), 2);
    EXPECT_EQ(Count("select count(*) from tankstat"), 2);
    // Station adds no relcomp rows, and a completed sync would have made three for RelayCount 3.
    // Zero therefore shows that the crew was not written either.
    EXPECT_EQ(Count("select count(*) from relcomp"), 0) << "nothing at all is written";
    EXPECT_FALSE(s.dialogs.Shown(kSalesDeletedText));
}

TEST(SyncData, MeasurementsOfRemovedTanksGo)
{
    Station s("sync_measurements");
    // Tank 7 is not in tanks, so its measurement goes and the one of tank 1 stays.
    dbx::ExecSQL("insert into TankMeasurements (TankNo) values (1), (7)");
    EXPECT_TRUE(s.Sync());
    EXPECT_EQ(Count("select count(*) from TankMeasurements"), 1);
    dbx::ExecSQL("delete from pumps");
    dbx::ExecSQL("delete from tanks");
    // No answer is queued in this test. A fuel left in prodstat without a tank would raise the
    // deletion question, so prodstat is emptied along with the tanks.
    dbx::ExecSQL("delete from prodstat");
    EXPECT_TRUE(s.Sync());
    EXPECT_EQ(Count("select count(*) from TankMeasurements"), 1) << "with no tanks none are deleted";
    // Unlike the measurements, the pump statistics are cleared even when the configuration has
    // become empty.
    EXPECT_EQ(Count("select count(*) from pumpstat"), 0);
}

}  // namespace
}  // namespace configurator
