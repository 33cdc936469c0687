// Saved reports, the backup schedule, log archives, revaluation documents
// and the warehouse command line.
#include "station/app/station_commands.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string Tmp(const char* name)
{
    const char* root = std::getenv("NR_TEST_TMP");
    const std::string dir = std::string(root ? root : "/tmp/nrt-commands") + "/" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(SavedReportChoices, NewestFirstInventoryBefore)
{
    const std::string data = Tmp("saved");
    fs::create_directories(data + "/reports");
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
        if (s.inventory)
            Touch(data + "/reports/LastFuelInv.frp");
        std::vector<std::string> captions;
        for (const auto& c : station::SavedReportChoices(data))
            captions.push_back(c.caption);
        EXPECT_EQ(captions, s.captions) << s.name;
    }
    EXPECT_EQ(station::SavedReportChoices(data).back().path, data + "/reports/2023-01-02-03-04.frp");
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
        bool startNow = true;
        EXPECT_EQ(schedule.Arm(c.minutes, c.marker, 1000, startNow), c.enabled) << c.name;
        EXPECT_EQ(startNow, c.startNow) << c.name;
        EXPECT_EQ(schedule.Due(1000 + 10 * 60000, false, false, false), c.enabled) << c.name;
    }
    station::TBackupSchedule schedule;
    bool startNow = false;
    schedule.Arm(5, true, 0, startNow);
    EXPECT_FALSE(schedule.Due(299999, false, false, false)) << "not yet";
    EXPECT_TRUE(schedule.Due(300000, false, false, false));
    EXPECT_FALSE(schedule.Due(300000, true, false, false)) << "one runs";
    EXPECT_FALSE(schedule.Due(300000, false, true, false)) << "configuration being installed";
    EXPECT_FALSE(schedule.Due(300000, false, false, true)) << "workstations locked";
    schedule.Started();
    EXPECT_FALSE(schedule.Due(900000, false, false, false)) << "cleared while it runs";
    schedule.Failed(400000);
    EXPECT_EQ(schedule.NextDueMs(), 700000) << "a failed start is re-armed";
    EXPECT_EQ(station::BackupMarkerPath("/st", false), "/st/backup/cur/lastbkp.packed");
}

TEST(LogArchive, NameAndButtons)
{
    EXPECT_EQ(station::LogArchiveName(rtl::EncodeDateTime(2024, 3, 5, 7, 9, 59, 0)), "LogsAndTrc_202403050709.zip");
    EXPECT_EQ(station::LogArchiveButtons(false).size(), 2u);
    EXPECT_EQ(station::LogArchiveButtons(true).back(), "Сохранить на flash диск");
}

struct FakeStore final : station::IRevaluationStore {
    std::vector<std::string> known{"D-1"};
    std::vector<std::string> asked, stored;
    std::string ReadDocument(const std::string& path) override
    {
        std::ifstream in(path);
        std::string id;
        std::getline(in, id);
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
    for (const char* name : {"forecourt.log", "ecr.trc", "notes.txt", "aws/second.log"})
        std::ofstream(dir / "logs" / name) << "line of " << name << '\n';
    const std::string archive = (dir / station::LogArchiveName(rtl::EncodeDate(2026, 12, 17))).string();
    const auto skipped = station::ArchiveLogs(archive, (dir / "logs").string());
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(station::SkippedLogsMessage(skipped), "");
    std::ifstream in(archive, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* name : {"forecourt.log", "ecr.trc", "aws/second.log"})
        EXPECT_NE(bytes.find(name), std::string::npos) << name;
    EXPECT_EQ(bytes.find("notes.txt"), std::string::npos);
    EXPECT_EQ(station::SkippedLogsMessage({"/x/big.log"}),
              "Следующие файлы имеют слишком большой размер и не были добавлены в архив: \r\n/x/big.log\r\n");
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
        EXPECT_FALSE(fs::exists(path)) << c.name;
        if (!c.raises) {
            EXPECT_EQ(store.asked, std::vector<std::string>{c.id}) << c.name;
        }
    }
    EXPECT_EQ(std::string(station::kWareOpsHasDocument).find('\''), std::string::npos);

    for (const char* n : {"b.xml", "a.xml", "c.txt", "d.xml"})
        Touch(inbox + "/" + n);
    std::vector<std::string> seen;
    EXPECT_EQ(station::ScanReceivedDocuments(inbox,
                                             [&](const std::string& p) {
                                                 seen.push_back(fs::path(p).filename().string());
                                                 return seen.size() < 2;  // the second: try again later
                                             }),
              2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.xml", "b.xml"}));
}

TEST(Warehouse, ArgumentListWithoutShell)
{
    struct Case {
        const char* name;
        std::vector<std::string> own;
        std::vector<std::string> argv;
    } cases[] = {
        {"no switches", {"-x"}, {"/opt/afp/SkladarFB", "-WorkAsLocalStore"}},
        {"all three, any case", {"-sharedbde", "-2", "-1"},
         {"/opt/afp/SkladarFB", "-WorkAsLocalStore", "-SharedBDE", "-1", "-2"}},
        {"a switch with a shell character stays one argument", {"-1; rm -rf /"},
         {"/opt/afp/SkladarFB", "-WorkAsLocalStore"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(station::WarehouseCommandLine("/opt/afp", c.own), c.argv) << c.name;
    std::string why;
    EXPECT_EQ(station::StartProgram({"/no/such/SkladarFB", "-WorkAsLocalStore"}, why), -1);
    EXPECT_NE(why.find("/no/such/SkladarFB"), std::string::npos);
}

}  // namespace
