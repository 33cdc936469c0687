// Saved reports, the backup schedule, log archives, revaluation documents
// and the warehouse launch.
#include "station/app/station_commands.h"

#include <fnmatch.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "data/events/log_archive.h"

namespace station {

namespace fs = std::filesystem;

namespace {

bool ShiftReportName(const std::string& name)
{
    return fnmatch("\?\?\?\?-\?\?-\?\?-\?\?-\?\?.frp", name.c_str(), FNM_PERIOD) == 0;
}

}  // namespace

std::vector<TSavedReportChoice> SavedReportChoices(const std::string& dataDir)
{
    const fs::path folder = fs::path(dataDir) / "reports";
    std::vector<std::string> names;
    bool inventory = false;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file())
            continue;
        if (name == "LastFuelInv.frp")
            inventory = true;
        else if (ShiftReportName(name))
            names.push_back(name);
    }
    std::sort(names.rbegin(), names.rend());
    std::vector<TSavedReportChoice> choices;
    if (inventory)
        choices.push_back({"Последняя инвентаризация", (folder / "LastFuelInv.frp").string()});
    for (const auto& n : names)
        choices.push_back({n.substr(8, 2) + "." + n.substr(5, 2) + "." + n.substr(0, 4) + " " + n.substr(11, 2) +
                               ":" + n.substr(14, 2),
                           (folder / n).string()});
    return choices;
}

bool TBackupSchedule::Arm(std::int32_t minutes, bool markerExists, std::int64_t nowMs, bool& startNow)
{
    startNow = false;
    if (minutes <= 4) {
        intervalMs_ = 0;
        nextDueMs_ = 0;
        return false;
    }
    intervalMs_ = static_cast<std::int64_t>(minutes) * 60000;
    nextDueMs_ = nowMs + intervalMs_;
    startNow = !markerExists;
    return true;
}

bool TBackupSchedule::Due(std::int64_t nowMs, bool backupRunning, bool configInstalling,
                          bool workstationsLocked) const
{
    return nextDueMs_ != 0 && nowMs >= nextDueMs_ && !backupRunning && !configInstalling && !workstationsLocked;
}

std::string BackupMarkerPath(const std::string& stationDir, bool atExit)
{
    return (fs::path(stationDir) / "backup" / (atExit ? "atexit" : "cur") / "lastbkp.packed").string();
}

std::vector<std::string> ArchiveLogs(const std::string& archiveFile, const std::string& logsFolder)
{
    std::vector<std::string> skipped;
    data::TLogsArchivator archive(archiveFile, logsFolder);
    archive.CollectFiles("*.log", &skipped);
    archive.CollectFiles("*.trc", &skipped);
    archive.Close();
    return skipped;
}

std::string SkippedLogsMessage(const std::vector<std::string>& skipped)
{
    if (skipped.empty())
        return {};
    std::string text = "Следующие файлы имеют слишком большой размер и не были добавлены в архив: \r\n";
    for (const std::string& path : skipped)
        text += path + "\r\n";
    return text;
}

std::string LogArchiveName(rtl::TDateTime time)
{
    const rtl::DateParts d = rtl::DecodeDate(time);
    const rtl::TimeParts t = rtl::DecodeTime(time);
    char name[48];
    std::snprintf(name, sizeof name, "LogsAndTrc_%04d%02d%02d%02d%02d.zip", d.year, d.month, d.day, t.hour, t.minute);
    return name;
}

std::vector<std::string> LogArchiveButtons(bool removableDrivePresent)
{
    std::vector<std::string> buttons{"Сохранить на жесткий диск", "Сохранить в OutBox"};
    if (removableDrivePresent)
        buttons.emplace_back("Сохранить на flash диск");
    return buttons;
}

bool ApplyRevaluationDoc(const std::string& path, IRevaluationStore& store)
{
    struct Remove {
        const std::string& path;
        ~Remove()
        {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } remove{path};
    const std::string id = store.ReadDocument(path);
    if (store.HasDocument(id))
        return false;
    store.StoreDocument(id);
    return true;
}

int ScanReceivedDocuments(const std::string& folder, const std::function<bool(const std::string&)>& handler)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    int handed = 0;
    for (const auto& file : files) {
        ++handed;
        if (!handler(file))
            break;
    }
    return handed;
}

std::vector<std::string> WarehouseCommandLine(const std::string& programDir, const std::vector<std::string>& ownArgs)
{
    std::vector<std::string> argv{(fs::path(programDir) / "SkladarFB").string(), "-WorkAsLocalStore"};
    for (const char* sw : {"-SharedBDE", "-1", "-2"}) {
        const bool has = std::any_of(ownArgs.begin(), ownArgs.end(), [&](const std::string& a) {
            return a.size() == std::strlen(sw) &&
                   std::equal(a.begin(), a.end(), sw, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
        });
        if (has)
            argv.emplace_back(sw);
    }
    return argv;
}

std::int32_t StartProgram(const std::vector<std::string>& argv, std::string& why)
{
    if (argv.empty()) {
        why = "Не указана программа";
        return -1;
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        why = "Не удалось запустить " + argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    // Reaped when it ends, so no finished child lingers.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return pid;
}

}  // namespace station
