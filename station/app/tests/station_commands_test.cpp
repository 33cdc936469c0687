// Saved reports, the backup schedule, log archives, revaluation documents
// and the warehouse command line.
#include "station/app/station_commands.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"

namespace fs = std::filesystem;

namespace {

// Drives the station's command rules on real files in scratch folders, with the outside world
// replaced by ports: lambdas and a fake store that record each call for later comparison. Tmp
// prepares an empty folder for a test and Touch fills it with small files. The revaluation tests
// follow a document from the inbox scan through the store to the price install, where the order of
// the steps matters because the lambdas read local flags that the test flips between calls. The
// remaining tests mostly run tables of cases against one function.
std::string Tmp(const char* name)
{
    // The environment variable names the root for all scratch folders; without it they go under
    // /tmp.
    const char* root = std::getenv("NR_TEST_TMP");
    const std::string dir = std::string(root ? root : "/tmp/nrt-commands") + "/" + name;
    // Files left by an earlier run would show up in the scans and lists, so the folder is emptied
    // first. Two tests must not share a name, or one would wipe the other's files.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The folder must exist already, since a stream that fails to open reports nothing here. The
// temporary stream closes at the end of the statement, so the file is complete on return.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(SavedReportChoices, NewestFirstInventoryBefore)
{
    const std::string data = Tmp("saved");
    fs::create_directories(data + "/reports");
    // The name holds year, month, day, hour and minute: 2024-03-05-07-09.frp becomes the caption
    // 05.03.2024 07:09. The .txt file and the .frp without a date must not be listed.
    for (const char* n : {"2024-03-05-07-09.frp", "2024-12-31-23-59.frp", "2023-01-02-03-04.frp",
                          "2024-03-05-07-09.txt", "notes.frp"})
        Touch(data + "/reports/" + n);
    struct Step {
        const char* name;
        bool inventory;
        std::vector<std::string> captions;
    } steps[] = {
        {"shift reports newest first", false, {"31.12.2024 23:59", "05.03.2024 07:09", "02.01.2023 03:04"}},
        {"the inventory report first",
         true,
         {"Последняя инвентаризация", "31.12.2024 23:59", "05.03.2024 07:09", "02.01.2023 03:04"}},
    };
    for (const auto& s : steps) {
        // The steps share one folder, so the step without the inventory report has to run first.
        if (s.inventory)
            Touch(data + "/reports/LastFuelInv.frp");
        std::vector<std::string> captions;
        for (const auto& c : station::SavedReportChoices(data))
            captions.push_back(c.caption);
        EXPECT_EQ(captions, s.captions) << s.name;
    }
    // The path belongs to the last caption, the oldest report, and keeps the full file name.
    EXPECT_EQ(station::SavedReportChoices(data).back().path, data + "/reports/2023-01-02-03-04.frp");
    // This folder has no reports subfolder at all, which gives an empty list and no error.
    EXPECT_TRUE(station::SavedReportChoices(Tmp("none")).empty());
}

TEST(BackupSchedule, IntervalsAndMarker)
{
    struct Case {
        const char* name;
        std::int32_t minutes;
        bool marker;
        bool enabled;
        bool startNow;
    } cases[] = {
        {"4 minutes: no background backup", 4, false, false, false},
        {"0 (null)", 0, false, false, false},
        {"5 minutes with the marker", 5, true, true, false},
        {"missing marker starts at once", 5, false, true, true},
    };
    for (const auto& c : cases) {
        station::TBackupSchedule schedule;
        // Starts as true so that the cases expecting false prove that Arm writes the flag itself.
        bool startNow = true;
        EXPECT_EQ(schedule.Arm(c.minutes, c.marker, 1000, startNow), c.enabled) << c.name;
        EXPECT_EQ(startNow, c.startNow) << c.name;
        // Ten minutes after arming at 1000 even the 5 minute interval has passed, so a schedule
        // that is not due here was never armed.
        EXPECT_EQ(schedule.Due(1000 + 10 * 60000, false, false, false), c.enabled) << c.name;
    }
    station::TBackupSchedule schedule;
    bool startNow = false;
    schedule.Arm(5, true, 0, startNow);
    // 5 minutes are 5 * 60000 = 300000 ms from the arming at 0; one millisecond earlier is too
    // soon and the exact moment counts as due.
    EXPECT_FALSE(schedule.Due(299999, false, false, false)) << "not yet";
    EXPECT_TRUE(schedule.Due(300000, false, false, false));
    // Each flag alone holds back a backup whose time has come, and asking does not use up the due
    // time.
    EXPECT_FALSE(schedule.Due(300000, true, false, false)) << "one runs";
    EXPECT_FALSE(schedule.Due(300000, false, true, false)) << "configuration being installed";
    EXPECT_FALSE(schedule.Due(300000, false, false, true)) << "workstations locked";
    schedule.Started();
    EXPECT_FALSE(schedule.Due(900000, false, false, false)) << "cleared while it runs";
    // The interval is counted from the failure, not from the old due time: 400000 + 300000 =
    // 700000.
    schedule.Failed(400000);
    EXPECT_EQ(schedule.NextDueMs(), 700000) << "a failed start is re-armed";
    EXPECT_EQ(station::BackupMarkerPath("/st", false), "/st/backup/cur/lastbkp.packed");
}

TEST(LogArchive, NameAndButtons)
{
    // The name goes down to the minute, so the 59 seconds are dropped and not rounded up.
    EXPECT_EQ(station::LogArchiveName(rtl::EncodeDateTime(2024, 3, 5, 7, 9, 59, 0)), "LogsAndTrc_202403050709.zip");
    EXPECT_EQ(station::LogArchiveButtons(false).size(), 2u);
    EXPECT_EQ(station::LogArchiveButtons(true).back(), "Сохранить на flash диск");
}

// Takes the first line of a file as the document's id and records what it is asked and told to
// store. Storing does not add to the known ids, so HasDocument answers from the initial list
// throughout a test.
struct FakeStore final : data::IRevaluationStore {
    std::vector<std::string> known{"D-1"};
    std::vector<std::string> asked, stored;
    std::string ReadDocument(const std::string& path) override
    {
        std::ifstream in(path);
        std::string id;
        std::getline(in, id);
        // An empty first line stands for a document that cannot be read; the tests make one by
        // writing an empty file or a bare line end.
        if (id.empty())
            throw std::runtime_error("not a revaluation document");
        return id;
    }
    bool HasDocument(const std::string& id) override
    {
        asked.push_back(id);
        return std::find(known.begin(), known.end(), id) != known.end();
    }
    void StoreDocument(const std::string& id) override { stored.push_back(id); }
};

// The log archive takes the logs and traces, nothing else, subfolders
// included.
TEST(LogArchive, LogsAndTracesOnly)
{
    const fs::path dir = fs::path(std::getenv("NR_TEST_TMP") ? std::getenv("NR_TEST_TMP") : "/tmp") / "log_archive";
    fs::remove_all(dir);
    fs::create_directories(dir / "logs" / "aws");
    // The file in the aws subfolder checks that the search goes down into folders, and notes.txt
    // that the extension decides.
    for (const char* name : {"forecourt.log", "ecr.trc", "notes.txt", "aws/second.log"})
        std::ofstream(dir / "logs" / name) << "line of " << name << '\n';
    const std::string archive = (dir / station::LogArchiveName(rtl::EncodeDate(2026, 12, 17))).string();
    const auto skipped = station::ArchiveLogs(archive, (dir / "logs").string());
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(station::SkippedLogsMessage(skipped), "");
    std::ifstream in(archive, std::ios::binary);
    // A zip archive keeps its entry names as plain bytes in the headers, so a search in the raw
    // bytes finds them without unpacking.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* name : {"forecourt.log", "ecr.trc", "aws/second.log"})
        EXPECT_NE(bytes.find(name), std::string::npos) << name;
    EXPECT_EQ(bytes.find("notes.txt"), std::string::npos);
    // The message is checked with a made-up path, which spares the test from writing a really
    // large log.
    EXPECT_EQ(station::SkippedLogsMessage({"/x/big.log"}),
              "Следующие файлы имеют слишком большой размер и не были добавлены в архив: \r\n/x/big.log\r\n");
}

// The operator's side of the log archive: the button chosen, every box
// seen with its caption and buttons.
class ArchiveBoxes : public core::IDialogService {
public:
    // Replaces the process-wide dialog service for the lifetime of the object and keeps the former
    // one. Nested objects must end in reverse order, which local variables do by themselves.
    ArchiveBoxes() : previous_(core::SetDialogService(this)) {}
    ~ArchiveBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.caption + ": " + r.message);
        // Only the box that asks for the target gets the test's choice and has its buttons kept;
        // the messages that follow are simply answered with 1.
        if (r.caption == "Сохранение *.log и *.trc") {
            buttons = r.buttons;
            return choice;
        }
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    // 0 cancels, 1 is the hard disk, 2 the outbox and 3 the flash drive.
    int choice = 0;
    std::vector<std::string> buttons;
    std::vector<std::string> shown;

private:
    core::IDialogService* previous_;
};

TEST(LogArchive, HardDiskOutboxAndFlashDrive)
{
    const std::string root = Tmp("log_targets");
    const rtl::TDateTime now = rtl::EncodeDateTime(2026, 12, 17, 14, 5, 0, 0);
    const std::string name = "LogsAndTrc_202612171405.zip";
    struct Case {
        const char* name;
        // Tells whether a removable drive is mounted; it decides if the third button appears.
        bool drive;
        int choice;
        std::string typed;  // the save dialog's answer
        // The answer of the eject port, which selects between the information and the warning text
        // after the flash drive was written.
        bool ejected;
        std::string written;
        std::vector<std::string> shown;
    } cases[] = {
        {"cancelled", false, 0, "", false, "", {"Сохранение *.log и *.trc: Выберите способ сохранения"}},
        {"hard disk without a name", false, 1, "", false, "",
         {"Сохранение *.log и *.trc: Выберите способ сохранения",
          "Ошибка: Сохранение логов не выполнено, так как вы не указали имя файла архива."}},
        {"hard disk", false, 1, root + "/disk.zip", false, root + "/disk.zip",
         {"Сохранение *.log и *.trc: Выберите способ сохранения",
          "Информация: Архив с логами сохранен в " + root + "/disk.zip."}},
        {"outbox", false, 2, "", false, root + "/outbox/" + name,
         {"Сохранение *.log и *.trc: Выберите способ сохранения",
          "Информация: Архив с логами сохранен в " + root + "/outbox/" + name + "."}},
        {"flash drive ejected", true, 3, "", true, root + "/usb/" + name,
         {"Сохранение *.log и *.trc: Выберите способ сохранения",
          "Информация: Логи сохранены в " + root + "/usb/" + name +
              "\r\nЗапоминающее устройство можно удалить из компьютера."}},
        {"flash drive that stays", true, 3, "", false, root + "/usb/" + name,
         {"Сохранение *.log и *.trc: Выберите способ сохранения",
          "Предупреждение: Логи сохранены в " + root + "/usb/" + name +
              "\r\nНе удалось извлечь запоминающее устройство: извлеките его средствами системы."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so the boxes seen in one case do not count in the next.
        ArchiveBoxes boxes;
        boxes.choice = c.choice;
        std::vector<std::string> archived, offered;
        int ejects = 0;
        station::TLogArchivePorts ports;
        ports.removableDrive = [&] { return c.drive ? root + "/usb" : std::string(); };
        ports.askFile = [&](const std::string& offeredName) {
            offered.push_back(offeredName);
            return c.typed;
        };
        // Only records the path and reports no skipped files, so the choice of target is tested
        // apart from the packing.
        ports.archive = [&](const std::string& file) {
            archived.push_back(file);
            return std::vector<std::string>{};
        };
        // The comma counts the call first and then answers with the case's value.
        ports.eject = [&] { return ++ejects, c.ejected; };
        EXPECT_EQ(station::SaveLogArchive(now, root + "/outbox", ports), c.written);
        EXPECT_EQ(boxes.buttons.size(), c.drive ? 3u : 2u);
        EXPECT_EQ(boxes.shown, c.shown);
        // The path returned to the caller must be the one handed to the archiver; a cancel or an
        // empty file name must not reach the archiver at all.
        EXPECT_EQ(archived, c.written.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.written});
        // The save dialog is opened for the hard disk only and is offered the name made from the
        // time, 14:05 giving 1405 at its end.
        EXPECT_EQ(offered, c.choice == 1 ? std::vector<std::string>{name} : std::vector<std::string>{});
        EXPECT_EQ(ejects, c.choice == 3 ? 1 : 0) << "only the flash drive is ejected";
    }
}

TEST(UserReports, TemplatesOfTheFolderInNameOrder)
{
    // A name in front of :: is looked up among namespaces and types only, so this variable does
    // not hide the station namespace below.
    const std::string station = Tmp("user_reports");
    EXPECT_TRUE(station::UserReports(station).empty()) << "no folder, no submenu";
    fs::create_directories(station + "/UserReports/old.frf");  // a folder is no report
    // The upper-case extension must be accepted too, and the files are made in another order than
    // the one expected.
    for (const char* n : {"Сводка.frf", "Остатки.FRF", "readme.txt"})
        Touch(station + "/UserReports/" + n);
    std::vector<std::string> captions, paths;
    for (const auto& r : station::UserReports(station)) {
        captions.push_back(r.caption);
        paths.push_back(r.path);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Остатки", "Сводка"}));
    // The caption loses the extension, but the path keeps it as written on disk, which matters
    // where file names are case-sensitive.
    EXPECT_EQ(paths.front(), station + "/UserReports/Остатки.FRF");
}

TEST(Warehouse, LaunchOfferedOnlyWithEverythingInPlace)
{
    struct Case {
        const char* name;
        // Every case after the first spoils exactly one condition, so each condition is shown to
        // be enough to withhold the launch. For hideRest the spoiling value is true.
        bool firebird, enabled, hideRest, present, shown;
    } cases[] = {
        {"all in place", true, true, false, true, true},
        {"desktop shop store", false, true, false, true, false},
        {"launch not enabled", true, false, false, true, false},
        {"goods remainders hidden", true, true, true, true, false},
        {"program not installed", true, true, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(station::WarehouseLaunchShown(c.firebird, c.enabled, c.hideRest, c.present), c.shown) << c.name;
    EXPECT_EQ(station::WarehouseProgram("/opt/afp"), "/opt/afp/skladarFB");
}

TEST(RevaluationDocuments, AppliedOnceDeletedAlways)
{
    const std::string inbox = Tmp("inbox");
    struct Case {
        const char* name;
        std::string id;
        bool stored;
        bool raises;
    } cases[] = {
        {"new document", "D-2", true, false},
        {"already in WareOps: only deleted", "D-1", false, false},
        {"an id with a quote is a value, not SQL", "x' or '1'='1", true, false},
        {"unreadable file", "", false, true},
    };
    for (const auto& c : cases) {
        FakeStore store;
        const std::string path = inbox + "/doc.xml";
        // Written again for each case, because the call under test deletes the file whatever the
        // outcome.
        std::ofstream(path) << c.id;
        bool raised = false;
        bool stored = false;
        try {
            stored = station::ApplyRevaluationDoc(path, store);
        } catch (const std::exception&) {
            raised = true;
        }
        EXPECT_EQ(stored, c.stored) << c.name;
        EXPECT_EQ(raised, c.raises) << c.name;
        // Checked after a failure as well: a file left behind would be met again by the next scan.
        EXPECT_FALSE(fs::exists(path)) << c.name;
        if (!c.raises) {
            // The id is looked up once and arrives unchanged, quotes included.
            EXPECT_EQ(store.asked, std::vector<std::string>{c.id}) << c.name;
        }
    }
    // The query text contains no quote character, so no quoted id can be built into it.
    EXPECT_EQ(std::string(data::kWareOpsHasDocument).find('\''), std::string::npos);

    for (const char* n : {"b.xml", "a.xml", "c.txt", "d.xml"})
        Touch(inbox + "/" + n);
    std::vector<std::string> seen;
    // Files come in name order and c.txt is passed over. The callback answers false for b.xml,
    // which ends the scan before d.xml, yet b.xml is counted: the result is 2.
    EXPECT_EQ(station::ScanReceivedDocuments(inbox,
                                             [&](const std::string& p) {
                                                 seen.push_back(fs::path(p).filename().string());
                                                 return seen.size() < 2;  // the second: try again later
                                             }),
              2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.xml", "b.xml"}));
}

TEST(RevaluationDocuments, LoaderHandsOverAndChecksInstallPrices)
{
    const std::string inbox = Tmp("reval_loader");
    // b.xml gets only a line end, so reading its id throws; the other two become D-a and D-c.
    for (const char* n : {"a.xml", "b.xml", "c.xml"})
        std::ofstream(inbox + "/" + n) << (std::string(n) == "b.xml" ? "" : std::string("D-") + n[0]) << "\n";
    FakeStore store;
    // The port lambdas hold references to these variables, so a change made later in the test
    // takes effect at the next call.
    bool open = false, atStartOnly = false, changes = true;
    int installs = 0, signals = 0;
    std::vector<std::string> timer;
    std::vector<std::function<void()>> queued;
    station::TRevaluationPorts ports;
    ports.store = &store;
    ports.shiftOpen = [&] { return open; };
    ports.install = [&] { return ++installs, changes; };
    ports.checkTimer = [&](bool on) { timer.push_back(on ? "on" : "off"); };
    ports.pricesChanged = [&] { ++signals; };
    // Nothing queued runs by itself; the test plays the event loop and calls the functions when it
    // wants to.
    ports.queue = [&](std::function<void()> f) { queued.push_back(std::move(f)); };
    ports.atShiftStartOnly = [&] { return atStartOnly; };
    station::TRevaluations revals(ports);
    auto scan = [&] {
        return station::ScanReceivedDocuments(inbox, [&](const std::string& p) { return revals.DocReceived(p, false); });
    };

    // A closed shift: the first document waits, the scan ends there.
    EXPECT_EQ(scan(), 1);
    EXPECT_TRUE(fs::exists(inbox + "/a.xml"));
    // With the shift closed the store is not even asked about the document, so it can be taken in
    // full later.
    EXPECT_TRUE(store.asked.empty());

    // Open: every file taken and deleted, the unreadable one too; each new
    // document is installed at once and a check is queued per document.
    open = true;
    EXPECT_EQ(scan(), 3);
    EXPECT_EQ(store.stored, (std::vector<std::string>{"D-a", "D-c"}));
    for (const char* n : {"a.xml", "b.xml", "c.xml"})
        EXPECT_FALSE(fs::exists(inbox + "/" + n)) << n;
    // Only the two stored documents install at once, while the unreadable one merely queues a
    // check; hence 2 installs but 3 queued functions.
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(signals, 2);
    EXPECT_EQ(queued.size(), 3u);
    // The timer is stopped around each install and started again after it, one pair for each of
    // the two installs.
    EXPECT_EQ(timer, (std::vector<std::string>{"off", "on", "off", "on"}));
    for (auto& f : queued)
        f();
    // The 2 immediate installs plus the 3 queued checks; each changed prices, so the signals stand
    // at 5 too.
    EXPECT_EQ(installs, 5);

    // A check that finds nothing signals nothing; one that fails still runs
    // the timer again; revaluations at shift start only leave it stopped.
    changes = false;
    timer.clear();
    revals.CheckRevaluations();
    EXPECT_EQ(signals, 5) << "only the checks that changed prices signal";
    ports.install = [&]() -> bool { throw std::runtime_error("shop store gone"); };
    // A separate object is built from the ports with the throwing installer, and revals goes on
    // being used below.
    station::TRevaluations failing(ports);
    EXPECT_THROW(failing.CheckRevaluations(), std::runtime_error);
    // The mark of a running check must be taken back on the way out of an exception as well.
    EXPECT_FALSE(failing.Checking());
    atStartOnly = true;
    revals.CheckRevaluations();
    // The first pair comes from the check without changes, the second from the failing one, and
    // the single off from the check with revaluations at shift start only.
    EXPECT_EQ(timer, (std::vector<std::string>{"off", "on", "off", "on", "off"}));

    // With revaluations at shift start only a document is stored, not installed.
    std::ofstream(inbox + "/d.xml") << "D-d\n";
    queued.clear();
    // The earlier steps have already raised the counter, so the comparison is with its value just
    // before the scan.
    const int before = installs;
    EXPECT_EQ(scan(), 1);
    EXPECT_EQ(store.stored.back(), "D-d");
    EXPECT_EQ(installs, before);
    EXPECT_TRUE(queued.empty());
}

// The revaluations as the program joins them: the first check at start,
// the folder scan and the timer's tick; a failing installer is logged,
// never raised into the event loop, and the timer runs again.
TEST(RevaluationDocuments, JoinedAtStart)
{
    const std::string inbox = Tmp("reval_join");
    FakeStore store;
    // Both flags are read when a port is called, so the test can change the behaviour of a join
    // that already exists.
    bool atStartOnly = false, fails = false;
    int installs = 0;
    std::vector<std::string> timer;
    std::vector<std::function<void()>> queued;
    station::TRevaluationPorts ports;
    ports.store = &store;
    ports.shiftOpen = [] { return true; };
    ports.install = [&]() -> bool {
        ++installs;
        if (fails)
            throw std::runtime_error("shop store gone");
        // Answers that no prices changed; pricesChanged is not set among this test's ports.
        return false;
    };
    ports.checkTimer = [&](bool on) { timer.push_back(on ? "on" : "off"); };
    ports.queue = [&](std::function<void()> f) { queued.push_back(std::move(f)); };
    ports.atShiftStartOnly = [&] { return atStartOnly; };

    {
        // The empty folder name means that documents are not accepted, while checks still work.
        station::TRevaluationJoin join(ports, "");
        atStartOnly = true;
        join.Start();
        EXPECT_TRUE(queued.empty()) << "revaluations wait for a shift start";
        atStartOnly = false;
        join.Start();
        ASSERT_EQ(queued.size(), 1u) << "the first check is queued";
        // Start only queues the check; the installer runs when the queued function is called,
        // between stopping and restarting the timer.
        queued[0]();
        EXPECT_EQ(installs, 1);
        EXPECT_EQ(timer, (std::vector<std::string>{"off", "on"}));
        std::ofstream(inbox + "/a.xml") << "D-a\n";
        EXPECT_EQ(join.ScanDocuments(), 0) << "documents not accepted: the folder is left alone";
        EXPECT_TRUE(fs::exists(inbox + "/a.xml"));
    }

    // Drops the function queued by the join that has just ended, and the timer record, so the
    // checks below see only the second join.
    queued.clear();
    timer.clear();
    // This join is given the inbox, where a.xml still lies because the first one left it alone.
    station::TRevaluationJoin join(ports, inbox);
    fails = true;
    EXPECT_NO_THROW(join.CheckTimerTick());
    EXPECT_EQ(timer, (std::vector<std::string>{"off", "on"})) << "the timer runs again after a failure";
    // The document is taken even though the check after it fails.
    EXPECT_NO_THROW(EXPECT_EQ(join.ScanDocuments(), 1));
    EXPECT_FALSE(fs::exists(inbox + "/a.xml"));
    // The id is stored before the failing install, so the failure does not lose the document.
    EXPECT_EQ(store.stored, (std::vector<std::string>{"D-a"}));
    // A queued check fails into the log as well.
    queued.clear();
    // The queue was emptied just above, so the one entry expected next can only come from this
    // Start.
    join.Start();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NO_THROW(queued[0]());
    // A failure that was only logged must still leave the object ready for another check.
    EXPECT_FALSE(join.Revaluations().Checking());
}

TEST(Warehouse, ArgumentListWithoutShell)
{
    struct Case {
        const char* name;
        // The station's own arguments, from which only the switches known to the warehouse program
        // are passed on: -x disappears. They come out in a fixed order and spelling, so
        // -sharedbde, -2, -1 becomes -SharedBDE, -1, -2.
        std::vector<std::string> own;
        std::vector<std::string> argv;
    } cases[] = {
        {"no switches", {"-x"}, {"/opt/afp/skladarFB", "-WorkAsLocalStore"}},
        {"all three, any case", {"-sharedbde", "-2", "-1"},
         {"/opt/afp/skladarFB", "-WorkAsLocalStore", "-SharedBDE", "-1", "-2"}},
        {"a switch with a shell character stays one argument", {"-1; rm -rf /"},
         {"/opt/afp/skladarFB", "-WorkAsLocalStore"}},
    };
    // Switches are compared as whole arguments, so the one that merely begins with -1 is not
    // passed on.
    for (const auto& c : cases)
        EXPECT_EQ(station::WarehouseCommandLine("/opt/afp", c.own), c.argv) << c.name;
    std::string why;
    // A program that cannot be started gives -1 and a reason that names its path, without an
    // exception.
    EXPECT_EQ(station::StartProgram({"/no/such/skladarFB", "-WorkAsLocalStore"}, why), -1);
    EXPECT_NE(why.find("/no/such/skladarFB"), std::string::npos);
}

}  // namespace

namespace {

// The office's data to a removable medium: the exchange drive must be set
// and a removable drive mounted; only then the copy runs, onto that drive.
TEST(CopyDataToRemovableDisk, NeedsTheDriveSettingAndAMountedDrive)
{
    struct Row {
        const char* name;
        // Setting and drive vary separately; in both cases without a usable setting a drive is
        // mounted, so the error can only be about the setting. A setting of blanks counts as none.
        std::string setting, drive;
        bool copies;
        std::string error;
    } rows[] = {
        {"no exchange drive set", "", "/media/stick", false, station::kNoExchangeDriveText},
        {"a blank setting", "  ", "/media/stick", false, station::kNoExchangeDriveText},
        {"no removable drive", "A", "", false, station::kNoRemovableMediumText},
        {"copied onto the mounted drive", "A", "/media/stick", true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> copiedTo, errors;
        station::TMediumCopyPorts ports;
        ports.driveSetting = [&r] { return r.setting; };
        ports.removableDrive = [&r] { return r.drive; };
        // Records the target and reports success, so any refusal seen here comes from the
        // conditions tested before the copy.
        ports.copy = [&copiedTo](const std::string& medium) {
            copiedTo.push_back(medium);
            return true;
        };
        ports.error = [&errors](const std::string& text) { errors.push_back(text); };
        EXPECT_EQ(station::CopyDataToRemovableDisk(ports), r.copies);
        // A copy goes exactly once and to the mounted drive, not to the drive letter of the
        // setting.
        EXPECT_EQ(copiedTo, r.copies ? std::vector<std::string>{r.drive} : std::vector<std::string>{});
        // Exactly one error is shown for a refusal and none after a copy.
        EXPECT_EQ(errors, r.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.error});
    }
}

}  // namespace
