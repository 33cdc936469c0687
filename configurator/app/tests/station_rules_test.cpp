/*
 * Drives the configurator's data module against a throwaway station database and checks which
 * edits its rules accept, which they refuse and what they change besides the edited row. A test
 * opens a station, puts a table in edit or append state, sets fields and posts; the outcome is
 * compared with the expected refusal text, where an empty text means the post went through.
 * Message boxes go to scripted dialogs, which record what was shown and hand out prepared answers.
 * Results are then read back by SQL or from the file system, so that a rule which only looks right
 * in the grid still fails.
 */
#include "configurator/app/station_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "configurator/app/config_dm.h"
#include "configurator/app/main_window_logic.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "data/db/station_demo.h"
#include "platform/db/field.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::Closed;
using testing::PostOutcome;
using testing::ScriptedDialogs;

// Opens one station with its data module for the length of a test. The test name goes to the
// station, and the data and database folders both come from that station's folder, so files and
// rows of a test stay with it.
struct Dm {
    explicit Dm(const char* name) : station(name)
    {
        settings.dataDir = station.folder.root + "/data";
        settings.dbDir = station.folder.dbDir;
        // The outbox has to exist before packages are written: std::ofstream creates a file but no
        // missing folder.
        os::ForceFolders(settings.dataDir + "/outbox");
        dm = std::make_unique<TDM>(station.Station(), settings);
        dm->DMCreate();
    }
    // Dereferences the lookup at once, so it takes only component names the data module knows.
    TConfigTable& T(const char* component) { return *dm->Table(component); }
    // The configuration row in edit with sound values.
    TConfigTable& EditConfig()
    {
        TConfigTable& t = T("tblRudConfig");
        t.First();
        // The row is left in edit state and nothing is stored until the caller posts. A caller can
        // therefore spoil one field after this and be sure that the refusal comes from that field
        // alone.
        t.Edit();
        t.FieldByName("RudID").SetAsInteger(12);
        t.FieldByName("RelayCount").SetAsInteger(1);
        t.FieldByName("OrganizationName").SetAsString("ООО Нефть");
        t.FieldByName("Name").SetAsString("АЗС 12");
        t.FieldByName("ModemTermSpeed").SetAsInteger(14400);
        t.FieldByName("DriveLetter").SetAsString("A");
        t.FieldByName("NextOutDocNo").SetAsInteger(1);
        return t;
    }

    // Members are destroyed in reverse order: the data module goes first, while the settings, the
    // station and the dialogs it may still use are alive. Keep dm last when adding members.
    ScriptedDialogs dialogs;
    ConfigStation station;
    TDMSettings settings;
    std::unique_ptr<TDM> dm;
};

using Setter = std::function<void(TConfigTable&)>;

// The lambda copies the field pointer, not the characters, so the name must outlive the setter.
// String literals do.
Setter Int(const char* field, int value)
{
    return [=](TConfigTable& t) { t.FieldByName(field).SetAsInteger(value); };
}
Setter Text(const char* field, const char* value)
{
    return [=](TConfigTable& t) { t.FieldByName(field).SetAsString(value); };
}
// Clears to NULL, which is a different case from Text(field, ""): the first leaves no value, the
// second assigns an empty string.
Setter Null(const char* field)
{
    return [=](TConfigTable& t) { t.FieldByName(field).Clear(); };
}

// Changes one field of a sound row per case and posts it. The accepted cases mark the edges of the
// rules: a lower-case drive letter, several separators between measure times, and main workplace
// type 8 where type 2 is refused.
TEST(StationRules, ConfigurationPosts)
{
    const struct {
        const char* name;
        Setter set;
        const char* refusal;
    } cases[] = {
        {"sound values", [](TConfigTable&) {}, ""},
        {"no station code", Null("RudID"), "Не задан идентификатор АЗС"},
        {"station code 0", Int("RudID", 0), "Неправильный идентификатор АЗС (меньше 1)"},
        {"no organisation", Null("OrganizationName"), "Не введено наименование организации"},
        {"modem speed 100", Int("ModemTermSpeed", 100), "Неправильная скорость модема"},
        {"drive letter a digit", Text("DriveLetter", "1"), "Диск импорта должен быть буквой от A до Z"},
        {"drive letter in lower case", Text("DriveLetter", "d"), ""},
        {"no drive letter", Text("DriveLetter", ""), "Не введен диск импорта/экспорта"},
        {"next document 0", Int("NextOutDocNo", 0), "Номер следующего исходящего документа должен быть целым больше нуля"},
        {"measure times", Text("TankMeasureTimes", "8:00; 20:30 23:15"), ""},
        {"a bad measure time", Text("TankMeasureTimes", "8:00;25:00"), "Неправильное время измерения в резервуарах: 25:00"},
        {"backup every 4 minutes", Int("BackupIntervalMinutes", 4), "Период фонового архивирования меньше 5-ти минут недопустим."},
        {"light channel 0", Int("CCDLightSwitchChannel", 0), "Неправильный канал управления освещением"},
        {"bind address", Text("OfcLinkBindIP", "192.168.0.10"), ""},
        {"bind address broadcast", Text("OfcLinkBindIP", "255.255.255.255"),
         "Неправильный IP-адрес для привязки: 255.255.255.255"},
        {"bind address short form", Text("OfcLinkBindIP", "10.1"), "Неправильный IP-адрес для привязки: 10.1"},
        {"bind address a name", Text("OfcLinkBindIP", "office"), "Неправильный IP-адрес для привязки: office"},
        {"main workplace a warehouse", Int("MainWorkplaceType", 2), "Неправильный тип основного рабочего места"},
        {"main workplace type 8", Int("MainWorkplaceType", 8), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new station per case keeps a stored row of one case from hiding or causing a refusal
        // in the next.
        Dm dm("station_rules_config");
        TConfigTable& t = dm.EditConfig();
        c.set(t);
        EXPECT_EQ(PostOutcome(dm.dialogs, t), Closed(c.refusal));
        // A refused post leaves the row in edit, so the edit is dropped before the data module is
        // destroyed.
        if (*c.refusal)
            t.Cancel();
        // An accepted post must store the 12 set by EditConfig. Both cases that alter RudID are
        // refusals, so 12 holds for the accepted ones; after a refusal the query must still give
        // -1, the number passed as its second argument.
        EXPECT_EQ(dbx::SelectInt("select RudID from afscfg", -1), *c.refusal ? -1 : 12) << "nothing stored on refusal";
    }
}

// The demo station's data passes every rule the configurator checks: each
// row of each table it opens is stored again as it stands, and the exit
// checks pass, with the shift closed and open. The regression: the demo
// products' choice keys "2", "5" and "Д" were refused at the first edit.
TEST(StationRules, TheDemoStationsRowsPassEveryRule)
{
    for (bool shiftOpen : {false, true}) {
        SCOPED_TRACE(shiftOpen ? "shift open" : "shift closed");
        ScriptedDialogs dialogs;
        ConfigStation station(shiftOpen ? "demo_rules_open" : "demo_rules_closed");
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = shiftOpen;
        // The rows are written before the data module is created, so its tables open over a filled
        // station.
        data::stationdb::FillDemoRows(station.Station(), options);
        TDMSettings settings;
        settings.dataDir = station.folder.root + "/data";
        settings.dbDir = station.folder.dbDir;
        TDM dm(station.Station(), settings);
        dm.DMCreate();
        int rows = 0;
        for (const TConfigTableDef& def : ConfigTableDefs()) {
            TConfigTable* t = dm.Table(def.Component);
            // Tables that are not there, not opened or read-only cannot be posted, so they are
            // passed over instead of counted as failures.
            if (!t || !t->Active() || t->ReadOnly)
                continue;
            for (t->First(); !t->Eof(); t->Next()) {
                SCOPED_TRACE(def.Component);
                // Edit followed by a post with no change still runs the posting rules, which is
                // what tests the row as it stands.
                t->Edit();
                EXPECT_EQ(PostOutcome(dialogs, *t), "");
                // After a refusal the table is not back in browse state. Cancelling lets the walk
                // go on to the next row, so one run reports several bad rows.
                if (t->State() != db::TDataSetState::dsBrowse)
                    t->Cancel();
                ++rows;
            }
        }
        // Guards against an empty pass: if the tables failed to open or the demo had no rows, the
        // loop above would check nothing and still succeed.
        EXPECT_GT(rows, 20);
        TExitCheckFailure failure;
        // Runs while the data module is still open, after the rows have been stored again.
        EXPECT_TRUE(TMainWindowLogic::RunExitChecks(failure)) << failure.Message;
    }
}

// The demo station is where the configurator is tried out: a change to its
// configuration row must be storable as it comes, on a new demo station
// and on one made before the row was checked.
TEST(StationRules, TheDemoStationsConfigurationRowTakesAChange)
{
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "made by an older build" : "new");
        ScriptedDialogs dialogs;
        ConfigStation station("station_rules_demo");
        data::stationdb::FillDemoRows(station.Station());
        if (older) {
            // Puts back values that an earlier demo row could hold. ConfigurationPosts shows that
            // a next document number of 0 is refused, so the post below passes only if
            // UpdateDemoStation has put the row right.
            station.Station().Exec("UPDATE afscfg SET ModemTermSpeed = NULL, DriveLetter = NULL, NextOutDocNo = 0");
            data::stationdb::UpdateDemoStation(station.Station());
        }
        TDMSettings settings;
        settings.dataDir = station.folder.root + "/data";
        settings.dbDir = station.folder.dbDir;
        TDM dm(station.Station(), settings);
        dm.DMCreate();
        TConfigTable& t = *dm.Table("tblRudConfig");
        t.First();
        t.Edit();
        // The changed field has nothing to do with the three repaired ones: posting any change
        // checks the whole row, so an old bad value elsewhere would block it.
        t.FieldByName("DisableRestartTimeout").SetAsInteger(45);
        EXPECT_EQ(PostOutcome(dialogs, t), "");
        EXPECT_EQ(dbx::SelectInt("select DisableRestartTimeout from afscfg", -1), 45);
    }
}

TEST(StationRules, ConfigurationRowIsNeitherAddedNorDeleted)
{
    Dm dm("station_rules_config_row");
    TConfigTable& t = dm.T("tblRudConfig");
    // EAbort is the silent exception: the operation ends without an error of its own. The table
    // has to stay usable afterwards, as First is called on it next.
    EXPECT_THROW(t.Append(), rtl::EAbort);
    t.First();
    EXPECT_THROW(t.Delete(), rtl::EAbort);
    // One row proves both refusals at once: two would mean that the append got through, none that
    // the delete did.
    EXPECT_EQ(dbx::SelectInt("select count(*) from afscfg", -1), 1);
}

TEST(StationRules, ShiftLengthAsHoursAndMinutes)
{
    // Hours and minutes are separate numbers, not decimals: "8:5" is 8 * 60 + 5 = 485. Blanks
    // around either part are allowed, minutes stop at 59, and a lone "8" is refused instead of
    // being read as hours.
    const struct {
        const char* text;
        std::int32_t minutes;  // -1 refused, -2 cleared
    } cases[] = {
        {"8:5", 485}, {" 8 : 05 ", 485}, {"0:0", 0}, {"8:60", -1}, {"8", -1}, {"-1:10", -1}, {"x:10", -1}, {"  ", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RelayDurationMinutes(c.text), c.minutes);
    }
    Dm dm("station_rules_duration");
    TConfigTable& t = dm.EditConfig();
    db::TField& f = t.FieldByName("RelayDurationMinutes");
    // SetText is the way typed text enters, so the parser above is run through the field. The
    // display pads both parts, which turns the typed "8:5" into "08:05".
    f.SetText("8:5");
    EXPECT_EQ(f.AsInteger(), 485);
    EXPECT_EQ(f.DisplayText(), "08:05");
    EXPECT_THROW(f.SetText("8:60"), rtl::EAbort);
    EXPECT_TRUE(dm.dialogs.Shown("Неправильное значение длительности смены"));
    // The refused text must leave the earlier 485 in place, neither cleared nor half parsed.
    EXPECT_EQ(f.AsInteger(), 485);
    f.SetText("");
    EXPECT_TRUE(f.IsNull());
}

TEST(StationRules, ChangedStationCodeRenamesTheOutboxPackages)
{
    Dm dm("station_rules_outbox");
    TConfigTable& t = dm.EditConfig();
    // Stores 12 as the station code first. The rename compares the old code with the new one, so
    // the edit below needs a stored code to start from.
    EXPECT_EQ(PostOutcome(dm.dialogs, t), "");
    const std::string outbox = dm.settings.dataDir + "/outbox/";
    // Each file holds its own name as text, so its content later tells where it came from. Only
    // "12-7.ds" is both eligible and free to move: the others have a non-numeric number, another
    // station code, another extension or a target that is taken.
    for (const char* f : {"12-7.ds", "12-8.ds", "12-x.ds", "120-7.ds", "12-7.txt", "15-8.ds"})
        std::ofstream(outbox + f) << f;
    t.Edit();
    t.FieldByName("RudID").SetAsInteger(15);
    EXPECT_EQ(PostOutcome(dm.dialogs, t), "");
    const struct {
        const char* file;
        bool exists;
    } after[] = {
        {"15-7.ds", true},  {"12-7.ds", false}, {"12-8.ds", true} /* 15-8.ds was taken */,
        {"12-x.ds", true},  {"120-7.ds", true}, {"12-7.txt", true}, {"15-8.ds", true},
    };
    // With the code going from 12 to 15, 12-7.ds becomes 15-7.ds, while 12-8.ds keeps its old name
    // because 15-8.ds exists already.
    for (const auto& a : after)
        EXPECT_EQ(os::FileExists(outbox + a.file), a.exists) << a.file;
    std::ifstream moved(outbox + "15-7.ds");
    std::string text;
    moved >> text;
    // Existence alone would also be satisfied by a newly created file; the old name inside shows
    // that the content was carried over.
    EXPECT_EQ(text, "12-7.ds") << "the package itself moved";
    std::ifstream kept(outbox + "15-8.ds");
    kept >> text;
    EXPECT_EQ(text, "15-8.ds") << "a package of the new code is not overwritten";
}

// The cases share one station and build on each other, so their order matters. A computer name may
// occur once among the cash desks and once among the warehouses, whatever its letter case: type 1
// collides with the stored type 0, the first type 2 does not, the second does.
TEST(StationRules, Workstations)
{
    Dm dm("station_rules_wkst");
    TConfigTable& w = dm.T("tblWorkstations");
    const struct {
        const char* name;
        const char* computer;
        int type;
        const char* refusal;
    } cases[] = {
        {"the main workstation", "kassa1", 0, ""},
        {"a second cash desk on the same computer", "KASSA1", 1, "Рабочее место с таким именем уже есть"},
        {"a warehouse on the same computer", "Kassa1", 2, ""},
        {"a second warehouse there", "kassa1", 2, "Рабочее место с таким именем уже есть"},
        {"no computer name", " ", 0, "Не задано имя компьютера"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.Append();
        w.FieldByName("ComputerName").SetAsString(c.computer);
        w.FieldByName("TradeObjType").SetAsInteger(c.type);
        EXPECT_EQ(PostOutcome(dm.dialogs, w), Closed(c.refusal));
        // Drops the refused new row, so the next Append starts from a clean state and the row
        // count below stays right.
        if (*c.refusal)
            w.Cancel();
    }
    // Two of the five cases are accepted, the main workstation and the first warehouse, and both
    // were typed in other letter case than they are found here.
    EXPECT_EQ(dbx::SelectInt("select count(*) from wkst where ComputerName = 'KASSA1'", -1), 2)
        << "names are stored upper-cased";
    // Posting a workstation also creates its rows in the device and touch screen tables, under the
    // WSID the new row received: 1 for the first, 2 for the warehouse.
    EXPECT_TRUE(dbx::ExistsInTable("Devices", "WSID = 1 and SBCRPort = -1"));
    EXPECT_TRUE(dbx::ExistsInTable("TouchScrSettings", "WSID = 2 and BrushColor = 8388736"));
    // Deleting asks with the large question, default "Нет".
    w.First();
    // No answer is queued, so the question takes its default, the delete aborts and the dependent
    // rows stay.
    EXPECT_THROW(w.Delete(), rtl::EAbort);
    EXPECT_TRUE(dbx::ExistsInTable("Devices", "WSID = 1"));
    // The queued 1 is the answer that agrees to the next question. It has to be in place before
    // Delete, which asks at once.
    dm.dialogs.answers.push_back(1);
    w.Delete();
    // The delete takes the device rows along with the workstation; otherwise they would stay
    // behind under a number no workstation has.
    EXPECT_FALSE(dbx::ExistsInTable("Devices", "WSID = 1"));
    EXPECT_FALSE(dbx::ExistsInTable("wkst", "WSID = 1"));
}

TEST(StationRules, OnlyTheFirstWarehouseGetsTheSettingsFile)
{
    Dm dm("station_rules_warehouse");
    TStationRules& rules = *dm.dm->StationRules();
    // The file waits under number 200 and is looked up by the upper-cased computer name, the form
    // in which the name is stored. It has to exist before the warehouse is posted, since the post
    // is what picks it up.
    std::ofstream(rules.WarehouseSettingsFileName("SKLAD", 200)) << "settings";
    TConfigTable& w = dm.T("tblWorkstations");
    for (const char* computer : {"sklad", "sklad2"}) {
        w.Append();
        w.FieldByName("ComputerName").SetAsString(computer);
        w.FieldByName("TradeObjType").SetAsInteger(2);
        EXPECT_EQ(PostOutcome(dm.dialogs, w), "");
    }
    EXPECT_TRUE(os::FileExists(rules.WarehouseSettingsFileName("SKLAD", 1)));
    std::ofstream(rules.WarehouseSettingsFileName("SKLAD2", 200)) << "settings";
    // The second warehouse was stored before its file was written, so it is posted once more to
    // give the rule a chance to act. The table still stands on it after the loop.
    w.Edit();
    EXPECT_EQ(PostOutcome(dm.dialogs, w), "");
    EXPECT_FALSE(os::FileExists(rules.WarehouseSettingsFileName("SKLAD2", 2))) << "the second warehouse gets none";
}

TEST(StationRules, DeletedSwitchFreesItsPorts)
{
    Dm dm("station_rules_switch");
    TConfigTable& s = dm.T("tblVexa7Devices");
    s.Append();
    // The ID is given on Append, before any post, so it can be read while the row is still being
    // filled in.
    EXPECT_EQ(s.FieldByName("ID").AsInteger(), kFirstEthernetChannelId);
    s.FieldByName("ChannelNumber").SetAsInteger(1);
    s.FieldByName("IpAddress").SetAsString("10.0.0.5");
    EXPECT_EQ(PostOutcome(dm.dialogs, s), "");
    s.Append();
    s.FieldByName("ChannelNumber").SetAsInteger(1);
    s.FieldByName("IpAddress").SetAsString("10.0.0.6");
    EXPECT_EQ(PostOutcome(dm.dialogs, s), Closed("Номера коммутаторов не должны повторяться"));
    // The refused post left the row in edit, so it is corrected and posted again rather than
    // appended anew. A repeated number is an error, a repeated address only brings up a message.
    s.FieldByName("ChannelNumber").SetAsInteger(2);
    s.FieldByName("IpAddress").SetAsString("10.0.0.5");
    EXPECT_EQ(PostOutcome(dm.dialogs, s), "") << "the same address is only a warning";
    EXPECT_TRUE(dm.dialogs.Shown("Коммутатор №1 имеет такой же IP-адрес"));
    const int eth = kFirstEthernetChannelId;
    // Ports refer to a switch by its ID, in the same columns that hold ordinary serial port
    // numbers. Pump 2 on port 3 is the control that must not be touched.
    dbx::ExecSQL("insert into pumps (PumpNo, ComNumber) values (1, " + std::to_string(eth) + ")");
    dbx::ExecSQL("insert into pumps (PumpNo, ComNumber) values (2, 3)");
    dbx::ExecSQL("insert into Devices (WSID, SBCRPort, EcrPort) values (5, " + std::to_string(eth) + ", " +
                 std::to_string(eth) + ")");
    s.First();
    s.Delete();
    EXPECT_TRUE(dbx::ExistsInTable("pumps", "PumpNo = 1 and ComNumber is null"));
    EXPECT_TRUE(dbx::ExistsInTable("pumps", "PumpNo = 2 and ComNumber = 3")) << "a serial port stays";
    // The freed value depends on the column: SBCRPort goes back to -1, while EcrPort and the
    // pump's ComNumber become NULL.
    EXPECT_TRUE(dbx::ExistsInTable("Devices", "WSID = 5 and SBCRPort = -1 and EcrPort is null"));
}

// The postpay hours, the safe shift length and the bonus delay are shown
// and typed as hours and minutes; a time mask left blank clears the field.
TEST(StationRules, TimesOfDayAsHoursAndMinutes)
{
    const struct {
        const char* name;
        const char* typed;
        const char* shown;  // nullptr: refused
        bool cleared;
    } cases[] = {
        {"a time", "08:30", "08:30", false},
        {"one hour digit", "8:05", "08:05", false},
        {"midnight", "00:00", "00:00", false},
        {"blank mask", " : ", "", true},
        {"empty", "", "", true},
        {"hour 25", "25:00", nullptr, false},
        {"not a time", "ab:cd", nullptr, false},
    };
    Dm dm("station_rules_times");
    TConfigTable& t = dm.EditConfig();
    for (const char* field : {"PostpayStartTime", "PostpayEndTime", "SafeRelayTime", "TimeLimitBeforeSentBonus"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(field) + ": " + c.name);
            db::TField& f = t.FieldByName(field);
            // Starts each case from a known time that no case types, so a kept value, a new value
            // and a cleared field can be told apart.
            f.SetText("11:11");
            ASSERT_EQ(f.DisplayText(), "11:11");
            if (!c.shown) {
                // These fields refuse with EConvertError, unlike the shift length, which shows its
                // own message and raises EAbort. A caller that catches only one of them misses the
                // other.
                EXPECT_THROW(f.SetText(c.typed), rtl::EConvertError);
                EXPECT_EQ(f.DisplayText(), "11:11") << "a refused text changes nothing";
                continue;
            }
            f.SetText(c.typed);
            EXPECT_EQ(f.IsNull(), c.cleared);
            EXPECT_EQ(f.DisplayText(), c.shown);
            // The text offered for editing must equal the one displayed, so opening and leaving
            // the field cannot alter the value.
            EXPECT_EQ(f.Text(), c.shown) << "edited as shown";
        }
    t.FieldByName("SafeRelayTime").SetText("10:15");
    EXPECT_EQ(PostOutcome(dm.dialogs, t), "");
    rtl::Variant value;
    dbx::SelectValue("select SafeRelayTime from afscfg", value);
    const rtl::TDateTime stored = rtl::VarToDateTime(value);
    // A TDateTime counts days, with the time as its fraction, so the whole part is removed before
    // comparing. 10:15 is 615 minutes, 615 / 1440 = 0.42708; the tolerance of 1e-6 day is under a
    // tenth of a second.
    EXPECT_NEAR(stored.Value() - std::floor(stored.Value()), (10 * 60 + 15) / 1440.0, 1e-6);
}

TEST(StationRules, ShiftCloseScheduleIsStoredInItsOwnForm)
{
    // The stored form has two-digit hours and semicolons without blanks. " 7:30 ; 19:45; " is
    // split at the semicolons, trimmed and padded, and the empty piece at the end is dropped,
    // which gives "07:30;19:45".
    const struct {
        const char* name;
        const char* typed;
        const char* stored;  // nullptr: refused; "": cleared
    } cases[] = {
        {"two times", "8:00;20:00", "08:00;20:00"},
        {"blanks and a closing separator", " 7:30 ; 19:45; ", "07:30;19:45"},
        {"one time", "23:59", "23:59"},
        // The automatic close is turned off by an empty schedule.
        {"empty clears", "  ", ""},
        {"no colon", "0800", nullptr},
        {"a word", "утром", nullptr},
        {"two times without a separator", "8:00 9:00", nullptr},
    };
    Dm dm("station_rules_close_schedule");
    TConfigTable& t = dm.EditConfig();
    db::TField& f = t.FieldByName("RelayChangeSchedule");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in code rather than typed, this is the value that a refusal must leave and an
        // accepted text must replace.
        f.SetAsString("12:00");
        if (!c.stored) {
            EXPECT_THROW(f.SetText(c.typed), rtl::EAbort);
            EXPECT_TRUE(dm.dialogs.Shown("Неправильное значение расписания закрытия смен"));
            EXPECT_EQ(f.AsString(), "12:00");
            continue;
        }
        f.SetText(c.typed);
        // An empty schedule has to be NULL, not an empty string; the text alone could not show the
        // difference.
        EXPECT_EQ(f.IsNull(), !*c.stored);
        EXPECT_EQ(f.AsString(), c.stored);
    }
}

TEST(StationRules, WorkstationsNameTheirComputerAndType)
{
    Dm dm("station_rules_wkst_names");
    TConfigTable& w = dm.T("tblWorkstations");
    const struct {
        const char* computer;
        int type;
        const char* shown;
    } cases[] = {
        {"kassa1", 1, "KASSA1 (АЗС+Магазин)"},
        {"sklad", 2, "SKLAD (Склад)"},
        {"term", 7, "TERM (Терминал карт)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.computer);
        w.Append();
        w.FieldByName("ComputerName").SetAsString(c.computer);
        w.FieldByName("TradeObjType").SetAsInteger(c.type);
        ASSERT_EQ(PostOutcome(dm.dialogs, w), "");
        // The caption joins the upper-cased name with the name of the type, so it is read after
        // the post, once the name has its stored form.
        EXPECT_EQ(w.FieldByName("CompAndTypeName").AsString(), c.shown);
    }
    TConfigTable& noStore = dm.T("tblWorkstationsWithoutStore");
    // A second table over the same workstations has to find the new rows without the test
    // refreshing it.
    ASSERT_TRUE(noStore.Locate("ComputerName", rtl::Variant("TERM"), {}));
    EXPECT_EQ(noStore.FieldByName("CompAndTypeName").AsString(), "TERM (Терминал карт)");
    EXPECT_FALSE(noStore.Locate("ComputerName", rtl::Variant("SKLAD"), {})) << "the warehouse keeps no devices";
}

TEST(StationRules, WorkstationChangesRebuildTheWindowsList)
{
    Dm dm("station_rules_wkst_list");
    int rebuilt = 0;
    // Counts the calls of the hook; an exact count also catches a list that is rebuilt twice for
    // one change.
    dm.dm->StationRules()->WorkstationsChanged = [&] { ++rebuilt; };
    TConfigTable& w = dm.T("tblWorkstations");
    w.Append();
    w.FieldByName("ComputerName").SetAsString("kassa2");
    ASSERT_EQ(PostOutcome(dm.dialogs, w), "");
    EXPECT_EQ(rebuilt, 1) << "after the post";
    // Agrees to the delete question; without it the delete would abort and the hook would have
    // nothing to report.
    dm.dialogs.answers.push_back(1);
    w.Delete();
    EXPECT_EQ(rebuilt, 2) << "after the delete";
}

TEST(StationRules, RefusalsBringTheirPageForward)
{
    Dm dm("station_rules_pages");
    std::vector<std::string> shown;
    TStationRules& rules = *dm.dm->StationRules();
    // Each step notes how many boxes were up by then: the page comes
    // forward before its message.
    rules.ShowPage = [&](std::string_view page, std::string_view inner) {
        shown.push_back(std::string(page) + "/" + std::string(inner) + " " + std::to_string(dm.dialogs.boxes.size()));
    };
    rules.FocusEdit = [&](std::string_view field) {
        shown.push_back("focus " + std::string(field) + " " + std::to_string(dm.dialogs.boxes.size()));
    };
    TConfigTable& t = dm.EditConfig();
    t.FieldByName("Name").Clear();
    // The count is taken just before the post. Had the message come first, the recorded number
    // would be one higher and the comparison would fail.
    const std::string before = std::to_string(dm.dialogs.boxes.size());
    EXPECT_EQ(PostOutcome(dm.dialogs, t), Closed("Не введено наименование АЗС"));
    EXPECT_EQ(shown, (std::vector<std::string>{"&АЗС/Идентификация " + before}));
    shown.clear();
    t.FieldByName("Name").SetAsString("АЗС 12");
    const std::string boxes = std::to_string(dm.dialogs.boxes.size());
    // This field is checked on assignment, not at the post, so the exception comes from the setter
    // itself. Besides the page, whose inner name is empty here, the rule also asks for the focus
    // on the field.
    EXPECT_THROW(t.FieldByName("MaxDozeDigits").SetAsInteger(0), rtl::EAbort);
    EXPECT_TRUE(dm.dialogs.Shown("Максимальное доза должна быть целым положительным числом"));
    EXPECT_EQ(shown, (std::vector<std::string>{"&АЗС/ " + boxes, "focus MaxDozeDigits " + boxes}));
}

TEST(StationRules, SwitchesWithoutANameShowTheirPortName)
{
    Dm dm("station_rules_switch_caption");
    dbx::ExecSQL("insert into Vexa7Devices (ID, ChannelNumber, IpAddress, Caption) values (16777216, 3, '10.0.0.3', '')");
    dbx::ExecSQL("insert into Vexa7Devices (ID, ChannelNumber, IpAddress, Caption) "
                 "values (16777217, 4, '10.0.0.4', 'Остров 1')");
    TConfigTable& s = dm.T("tblVexa7Devices");
    // The rows were inserted by SQL past the open table, which shows them only after a refresh.
    s.Refresh();
    s.First();
    // The shown name is made from ChannelNumber: 3 gives "ETH-3". It exists for display only, so a
    // later change of the number cannot leave an outdated name in the database.
    EXPECT_EQ(s.FieldByName("Caption").DisplayText(), "ETH-3");
    EXPECT_EQ(s.FieldByName("Caption").AsString(), "") << "nothing is stored for it";
    s.Next();
    EXPECT_EQ(s.FieldByName("Caption").DisplayText(), "Остров 1") << "a name of its own stays";
}

// Ports that named a switch deleted by another program (or an older
// configuration) are cleared when the configurator opens the station.
TEST(StationRules, DanglingPortsAreClearedOnOpen)
{
    Dm dm("station_rules_dangling");
    // No switch is added in this test, so an ID nine above the first one refers to nothing.
    const std::string gone = std::to_string(kFirstEthernetChannelId + 9);
    dbx::ExecSQL("insert into pumps (PumpNo, ComNumber) values (1, " + gone + ")");
    dbx::ExecSQL("insert into pumps (PumpNo, ComNumber) values (2, 3)");
    dbx::ExecSQL("insert into Devices (WSID, SBCRPort) values (6, " + gone + ")");
    // The old data module is destroyed first on purpose: the assignment alone would build the new
    // one while the old one still had the station open.
    dm.dm.reset();
    dm.dm = std::make_unique<TDM>(dm.station.Station(), dm.settings);
    dm.dm->DMCreate();
    EXPECT_TRUE(dbx::ExistsInTable("pumps", "PumpNo = 1 and ComNumber is null"));
    EXPECT_TRUE(dbx::ExistsInTable("pumps", "PumpNo = 2 and ComNumber = 3"));
    EXPECT_TRUE(dbx::ExistsInTable("Devices", "WSID = 6 and SBCRPort = -1"));
    // Looked up again from the new data module; table references taken from the old one ended with
    // it.
    TConfigTable& pumps = *dm.dm->Table("tblPumps");
    ASSERT_TRUE(pumps.Locate("PumpNo", rtl::Variant(1), {}));
    EXPECT_TRUE(pumps.FieldByName("ComNumber").IsNull()) << "the open grid shows it";
}

}  // namespace
}  // namespace configurator
