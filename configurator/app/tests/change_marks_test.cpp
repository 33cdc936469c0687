/*
 * Tracks which lists were changed at the station and decides what may still be edited, using the
 * versions, relay, output and tanks tables of a test database. A local change sets a list's
 * version to 0, and the wares are editable while their version is 0 or null. InspectShift reads
 * the state of the shift, on which the append and code guards then rely, so it has to run before
 * them. Initialising the database resets both the versions and the shift. ScriptedDialogs stands
 * in for the message boxes and records them.
 */
#include "configurator/app/change_marks.h"

#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using testing::ConfigStation;
using testing::ScriptedDialogs;
namespace dbx = data::dbx;

// The value stays a Variant because null and 0 have to be told apart: a reset leaves null, a local
// change writes 0.
rtl::Variant Version(const char* field)
{
    rtl::Variant v;
    dbx::SelectTableValues("versions", field, "", v);
    return v;
}

TEST(ChangeMarks, AListIsMarkedOnceARun)
{
    ConfigStation station("marks_once");
    const bool viewOnly = false;
    TChangeMarks marks(viewOnly);
    dbx::ExecSQL("insert into versions (OperatorsVer, ProdTableVer, WareTableVer) values (5, 7, 9)");
    int refills = 0;
    // The hook is counted to show that the second marking of the same list, which writes nothing,
    // does not announce a change either.
    marks.OnVersionsChanged = [&] { ++refills; };
    marks.MarkListChanged("ProdTableVer");
    EXPECT_EQ(rtl::VarToInt(Version("ProdTableVer")), 0);
    // The office sends the list again meanwhile: a second change in the
    // same run writes nothing.
    dbx::ExecSQL("update versions set ProdTableVer = 8");
    // The 8 written in between would turn back into 0 if the list were marked twice.
    marks.MarkListChanged("ProdTableVer");
    EXPECT_EQ(rtl::VarToInt(Version("ProdTableVer")), 8);
    EXPECT_EQ(refills, 1);
    EXPECT_FALSE(marks.WaresEditable()) << "WareTableVer 9 is the office's";
    marks.MarkListChanged("WareTableVer");
    // Marking the wares as changed here lifts the block at once, with no separate reading of the
    // versions.
    EXPECT_TRUE(marks.WaresEditable());
    EXPECT_EQ(marks.ChangedVersionFields(), (std::vector<std::string>{"ProdTableVer", "WareTableVer"}));
}

TEST(ChangeMarks, WaresEditableFromTheVersionsRow)
{
    // Null and 0 both leave the wares editable; a positive version such as 12 blocks them.
    const struct {
        const char* name;
        const char* insert;
        bool editable;
    } cases[] = {
        {"fresh row: WareTableVer null", "insert into versions (OperatorsVer) values (0)", true},
        {"changed here", "insert into versions (WareTableVer) values (0)", true},
        {"the office's version", "insert into versions (WareTableVer) values (12)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("marks_wares");
        ScriptedDialogs dialogs;
        const bool viewOnly = false;
        TChangeMarks marks(viewOnly);
        dbx::ExecSQL(c.insert);
        // The row is inserted after marks was created, so its version has to be read explicitly.
        marks.ReadListVersions();
        EXPECT_EQ(marks.WaresEditable(), c.editable);
        if (c.editable)
            EXPECT_NO_THROW(marks.CheckWaresEditable());
        else {
            // The refusal has two parts: a box tells the user why, and EAbort stops the edit that
            // was under way.
            EXPECT_THROW(marks.CheckWaresEditable(), rtl::EAbort);
            EXPECT_TRUE(dialogs.Shown(kWaresNotEditableText));
        }
    }
}

TEST(ChangeMarks, ResetLeavesDeletedItemsVersion)
{
    ConfigStation station("marks_reset");
    const bool viewOnly = false;
    TChangeMarks marks(viewOnly);
    dbx::ExecSQL("insert into versions (OperatorsVer, CouponsVer, WareTableVer, DeletedItemsVer, TrobjsVer) values "
                 "(1, 2, 3, 4, 5)");
    marks.ResetListVersions();
    for (const char* f : {"OperatorsVer", "CouponsVer", "WareTableVer", "TrobjsVer"})
        EXPECT_TRUE(Version(f).IsNull()) << f;
    // The version of the deleted items is the one exception to the reset and keeps its 4.
    EXPECT_EQ(rtl::VarToInt(Version("DeletedItemsVer")), 4);
    // The wares had the version 3, which blocks editing; the reset to null opens them again.
    EXPECT_TRUE(marks.WaresEditable());
}

TEST(ChangeMarks, GuardsOfAppendAndCodes)
{
    // The last row has an open shift and still allows appending, so suspended handlers take
    // precedence over the shift check.
    const struct {
        const char* name;
        bool viewOnly, shiftOpen, suspended;
        bool canAppend;
    } appends[] = {
        {"editing, shift closed", false, false, false, true},
        {"view-only", true, false, false, false},
        {"shift open", false, true, false, false},
        {"handlers suspended", false, true, true, true},
    };
    for (const auto& c : appends) {
        SCOPED_TRACE(c.name);
        ConfigStation station("marks_append");
        ScriptedDialogs dialogs;
        if (c.shiftOpen)
            dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress) values (1, 0, true)");
        TChangeMarks marks(c.viewOnly);
        marks.InspectShift();
        EXPECT_EQ(marks.CanAppendRecords(c.suspended), c.canAppend);
    }

    // A code is refused only when it is in use and the shift is open. Code 92 with a closed shift
    // passes, but the shift's sales are no longer valid afterwards. Code 3 is not in the set, so
    // it changes nothing even during a shift.
    const struct {
        const char* name;
        bool shiftOpen;
        int oldCode;
        bool refused;
        bool salesValid;
    } codes[] = {
        {"unused code", true, 3, false, true},
        {"used code, shift open", true, 92, true, true},
        {"used code, shift closed", false, 92, false, false},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(c.name);
        ConfigStation station("marks_codes");
        ScriptedDialogs dialogs;
        dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress) values (1, 0, " +
                     std::string(c.shiftOpen ? "true" : "false") + ")");
        const bool viewOnly = false;
        TChangeMarks marks(viewOnly);
        marks.InspectShift();
        const TCodeSet used{92};
        bool refused = false;
        try {
            marks.GuardCode(used, c.oldCode, "Нельзя удалить");
        } catch (const rtl::EAbort&) {
            // Only EAbort counts as a refusal; another exception would escape and fail the test.
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(marks.ShiftSalesValid(), c.salesValid);
    }
}

TEST(ChangeMarks, ShiftInspection)
{
    ConfigStation station("marks_shift");
    ScriptedDialogs dialogs;
    // Two workstations have an open row for the same shift. Operators 4 and 9 come from
    // workstation 0, and 5 from workstation 1 must stay out of the set.
    dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress, FirstOpID, ThirdOpID) values (1, 0, true, 4, 9)");
    dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress, FirstOpID) values (1, 1, true, 5)");
    // The values sit at the edges of the coupon range: 3 and 65535 are inside, 0 is just below and
    // 65536 just above.
    for (int pt : {0, 3, 65535, 65536, 131075})
        dbx::ExecSQL("insert into output (PaymentType) values (" + std::to_string(pt) + ")");
    dbx::ExecSQL("insert into tanks (TankNo, ProductCode) values (1, 92)");
    const bool viewOnly = false;
    TChangeMarks marks(viewOnly);
    marks.InspectShift();
    EXPECT_TRUE(marks.ShiftOpen());
    EXPECT_EQ(marks.ShiftOperatorIds(), (TCodeSet{4, 9})) << "the main workstation's crew only";
    EXPECT_EQ(marks.UsedCouponCodes(), (TCodeSet{3, 65535})) << "payment types 1..65535 are coupon codes";
    EXPECT_EQ(marks.ShiftProductCodes(), (TCodeSet{92}));
    // Finding the shift open shows one message box, not one for each open workstation.
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST(ChangeMarks, InitialisationKeepsUnsentPackages)
{
    ConfigStation station("marks_init");
    ScriptedDialogs dialogs;
    const std::string data = station.folder.root + "/data/";
    const std::string outbox = data + "outbox/";
    os::ForceFolders(outbox);
    os::ForceFolders(data + "reports/");
    data::testing::WriteTestFile(outbox + "0001.ds", "package one");
    data::testing::WriteTestFile(outbox + "0002.ds", "package two");
    // This file already has the name that outbox/0001.ds will need when it is moved, which forces
    // the suffix.
    data::testing::WriteTestFile(outbox + "unsent/0001.ds", "kept from before");
    data::testing::WriteTestFile(data + "reports/shift.frp", "report");
    data::testing::WriteTestFile(data + "evstat.dat", "stat");
    dbx::ExecSQL("insert into output (PaymentType) values (1)");
    dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress) values (5, 0, true)");
    dbx::ExecSQL("insert into versions (OperatorsVer, DeletedItemsVer) values (3, 4)");
    const bool viewOnly = false;
    TChangeMarks marks(viewOnly);
    marks.InspectShift();
    // The shift must be open before the call, or the closed shift checked at the end would prove
    // nothing.
    ASSERT_TRUE(marks.ShiftOpen());
    marks.InitializeDatabase(data, station.folder.dbDir);

    EXPECT_FALSE(os::FileExists(outbox + "0001.ds"));
    EXPECT_TRUE(os::FileExists(outbox + "unsent/0002.ds")) << "moved aside, not deleted";
    EXPECT_TRUE(os::FileExists(outbox + "unsent/0001.ds.1")) << "a name already there gets a suffix";
    // The file kept earlier retains its name, and the newcomer is the one renamed, so neither
    // package is overwritten.
    EXPECT_TRUE(os::FileExists(outbox + "unsent/0001.ds"));
    EXPECT_FALSE(os::FileExists(data + "reports/shift.frp"));
    EXPECT_FALSE(os::FileExists(data + "evstat.dat"));
    EXPECT_TRUE(dbx::TableIsEmpty("output"));
    EXPECT_EQ(dbx::SelectInt("select count(*) from relay", -1), 1);
    // The relay table is not left empty: the old shift 5 is replaced by a single row for
    // workstation 0, numbered 1.
    EXPECT_EQ(dbx::SelectInt("select RelayID from relay where WSID = 0", -1), 1);
    EXPECT_TRUE(Version("OperatorsVer").IsNull());
    // The versions are reset under the same rule as in ResetListVersions, with the deleted items
    // left alone.
    EXPECT_EQ(rtl::VarToInt(Version("DeletedItemsVer")), 4);
    EXPECT_FALSE(marks.ShiftOpen());
    EXPECT_TRUE(marks.ShiftSalesValid());
    EXPECT_TRUE(dialogs.Shown("База данных проинициализирована успешно"));
}

}  // namespace
}  // namespace configurator
