// Saved reports, the backup schedule, log archives, revaluation documents
// and the warehouse launch.
#include "station/app/station_commands.h"

#include "platform/rtl/text.h"

#include <fnmatch.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/events/log_archive.h"
#include "platform/os/folders.h"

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
    // With the error code passed, a missing or unreadable folder gives an empty loop instead of an
    // exception, and the caller gets an empty list.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file())
            continue;
        if (name == "LastFuelInv.frp")
            inventory = true;
        else if (ShiftReportName(name))
            names.push_back(name);
    }
    // Sorting through reverse iterators leaves the names in descending order. The names start with
    // the year and use fixed-width fields, so descending text order is newest first.
    std::sort(names.rbegin(), names.rend());
    std::vector<TSavedReportChoice> choices;
    if (inventory)
        choices.push_back({"Последняя инвентаризация", (folder / "LastFuelInv.frp").string()});
    // The offsets rely on the form checked by ShiftReportName. "2024-03-05-07-09.frp" gives "05"
    // at 8, "03" at 5, "2024" at 0, "07" at 11 and "09" at 14, which makes "05.03.2024 07:09".
    for (const auto& n : names)
        choices.push_back({n.substr(8, 2) + "." + n.substr(5, 2) + "." + n.substr(0, 4) + " " + n.substr(11, 2) +
                               ":" + n.substr(14, 2),
                           (folder / n).string()});
    return choices;
}

bool TBackupSchedule::Arm(std::int32_t minutes, bool markerExists, std::int64_t nowMs, bool& startNow)
{
    // Set before the early return, so the caller's flag is defined also when the schedule stays
    // off.
    startNow = false;
    // Four minutes or less, zero and negative values included, switch the schedule off. Both
    // fields become 0, which Enabled and Due read as "off" and "nothing due".
    if (minutes <= 4) {
        intervalMs_ = 0;
        nextDueMs_ = 0;
        return false;
    }
    // Widened before the multiplication, because 60000 times more than 35791 minutes does not fit
    // 32 bits. Five minutes give 300000 ms.
    intervalMs_ = static_cast<std::int64_t>(minutes) * 60000;
    nextDueMs_ = nowMs + intervalMs_;
    startNow = !markerExists;
    return true;
}

bool TBackupSchedule::Due(std::int64_t nowMs, bool backupRunning, bool configInstalling,
                          bool workstationsLocked) const
{
    // A due time of 0 means that none is set, either because the schedule is off or because
    // Started cleared it. A busy state does not move the due time, so an overdue backup starts at
    // the first tick after the obstacle is gone.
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
    // Both passes get the same list, so the caller receives one result for the logs and the
    // traces.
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
    // 5 March 2024, 07:09 gives "LogsAndTrc_202403050709.zip". Seconds are not part of the name,
    // so two archives made within one minute get the same one.
    std::snprintf(name, sizeof name, "LogsAndTrc_%04d%02d%02d%02d%02d.zip", d.year, d.month, d.day, t.hour, t.minute);
    return name;
}

std::vector<std::string> LogArchiveButtons(bool removableDrivePresent)
{
    // The order matters: SaveLogArchive switches on the button's position counted from 1. The
    // flash drive has to stay last, so that its absence does not shift the other two.
    std::vector<std::string> buttons{"Сохранить на жесткий диск", "Сохранить в OutBox"};
    if (removableDrivePresent)
        buttons.emplace_back("Сохранить на flash диск");
    return buttons;
}

bool CopyDataToRemovableDisk(const TMediumCopyPorts& ports)
{
    auto error = [&ports](const std::string& text) {
        if (ports.error)
            ports.error(text);
    };
    // The setting is only tested for being present; its value does not choose the destination.
    // Blanks alone count as unset, and so does a missing port.
    const std::string setting = ports.driveSetting ? rtl::text::Trim(ports.driveSetting()) : std::string();
    if (setting.empty()) {
        error(kNoExchangeDriveText);
        return false;
    }
    const std::string medium = ports.removableDrive ? ports.removableDrive() : std::string();
    if (medium.empty()) {
        error(kNoRemovableMediumText);
        return false;
    }
    // A missing copy port counts as a failed copy, and no message is shown for it here.
    return ports.copy && ports.copy(medium);
}

std::string SaveLogArchive(rtl::TDateTime now, const std::string& outboxDir, const TLogArchivePorts& ports)
{
    // Asked once, before the dialog: the same answer decides whether the third button exists and
    // later where the file goes. Choice 3 therefore always has a drive folder.
    const std::string drive = ports.removableDrive ? ports.removableDrive() : std::string();
    const std::vector<std::string> buttons = LogArchiveButtons(!drive.empty());
    const int choice = core::CustomDlg(core::TMsgDlgKind::Confirmation, "Выберите способ сохранения",
                                       "Сохранение *.log и *.trc", buttons, 0);
    const std::string name = LogArchiveName(now);
    std::string file;
    switch (choice) {
    case 1:
        // Without a save dialog port the name is empty, which ends like a dialog left without a
        // name: an error box, and nothing is archived.
        file = ports.askFile ? ports.askFile(name) : std::string();
        if (file.empty()) {
            core::ShowError("Сохранение логов не выполнено, так как вы не указали имя файла архива.", "Ошибка");
            return {};
        }
        break;
    case 2: file = (fs::path(outboxDir) / name).string(); break;
    case 3: file = (fs::path(drive) / name).string(); break;
    // Any other result, such as a dialog closed without a choice, ends the command silently before
    // anything is written.
    default: return {};
    }
    // Without an archive port the logs are packed directly, from the program log's own folder.
    // Files left out only cause a warning; the archive still counts as saved and its path is
    // returned.
    const std::string skipped = SkippedLogsMessage(ports.archive ? ports.archive(file) : ArchiveLogs(file));
    if (!skipped.empty())
        core::ShowWarning(skipped, "Предупреждение");
    if (choice != 3) {
        core::ShowInfo("Архив с логами сохранен в " + file, "Информация");
        return file;
    }
    // The drive may only be pulled out once it was really ejected.
    if (ports.eject && ports.eject())
        core::ShowInfo("Логи сохранены в " + file + "\r\n" + "Запоминающее устройство можно удалить из компьютера.",
                       "Информация");
    else
        core::ShowWarning("Логи сохранены в " + file + "\r\n" +
                              "Не удалось извлечь запоминающее устройство: извлеките его средствами системы.",
                          "Предупреждение");
    return file;
}

bool ApplyRevaluationDoc(const std::string& path, data::IRevaluationStore& store)
{
    // The guard is created before the document is read, so the file goes away on each way out:
    // stored, already known, or an exception from the store. The error code overload keeps the
    // destructor from throwing when the removal fails.
    struct Remove {
        const std::string& path;
        ~Remove()
        {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } remove{path};
    const std::string id = store.ReadDocument(path);
    // A document delivered twice is recognised by its id. The second copy is deleted but not
    // stored again, and the result is false.
    if (store.HasDocument(id))
        return false;
    store.StoreDocument(id);
    return true;
}

bool TRevaluations::DocReceived(const std::string& path, bool skip)
{
    const bool open = ports_.shiftOpen && ports_.shiftOpen();
    // Refused before the file is touched, so that a later scan can offer it again. This also
    // covers a document that arrives while install is running.
    if (!open || checking_)
        return false;
    if (skip)
        return true;
    const bool atStartOnly = ports_.atShiftStartOnly && ports_.atShiftStartOnly();
    bool stored = false;
    // A failure to read or store is logged and the document still counts as taken, since its file
    // was already deleted by ApplyRevaluationDoc. Returning false would end the scan over a file
    // that no longer exists.
    try {
        stored = ports_.store && ApplyRevaluationDoc(path, *ports_.store);
    } catch (const std::exception& e) {
        // The file is gone already; the next documents are not held up.
        core::Log("APP", "Документ переоценки " + path + " не принят: " + e.what());
    }
    if (stored && !atStartOnly)
        CheckRevaluations();
    // This check also follows a duplicate or a rejected document. The queued call holds this
    // object's address, so the object must stay in place until the call has run.
    if (!atStartOnly) {
        if (ports_.queue)
            ports_.queue([this] { CheckRevaluations(); });
        else
            CheckRevaluations();
    }
    return true;
}

void TRevaluations::CheckRevaluations()
{
    // Guards against re-entry: install or pricesChanged may lead back here while the outer check
    // is still on the stack.
    if (checking_)
        return;
    checking_ = true;
    // The destructor does the closing work, so an exception from a port still clears the flag and
    // restarts the timer. Without it a single failure would leave checking_ set, and DocReceived
    // would refuse every later document.
    struct TEnd {
        TRevaluations& self;
        ~TEnd()
        {
            self.checking_ = false;
            if (!(self.ports_.atShiftStartOnly && self.ports_.atShiftStartOnly()) && self.ports_.checkTimer)
                self.ports_.checkTimer(true);
        }
    } end{*this};
    if (ports_.checkTimer)
        ports_.checkTimer(false);
    // The order of the conditions is the logic: nothing is installed while the shift is closed,
    // and pricesChanged runs only after install reports changed prices.
    if (ports_.shiftOpen && ports_.shiftOpen() && ports_.install && ports_.install() && ports_.pricesChanged)
        ports_.pricesChanged();
}

int ScanReceivedDocuments(const std::string& folder, const std::function<bool(const std::string&)>& handler)
{
    // The names are collected before the first one is handed over, because the handler may delete
    // files and that would disturb a running directory iteration. The extension must be lower-case
    // ".xml".
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    int handed = 0;
    for (const auto& file : files) {
        // Counted before the handler answers, so a refused file is included. With three files and
        // the second refused, the result is 2.
        ++handed;
        if (!handler(file))
            break;
    }
    return handed;
}

namespace {

void LogFailedCheck(const std::exception& e)
{
    core::Log("APP", std::string("Переоценка товаров не выполнена: ") + e.what());
}

// The checks queued for later fail into the log as well.
TRevaluationPorts Guarded(TRevaluationPorts ports)
{
    // An absent queue stays absent, because the later tests of ports_.queue choose between
    // queueing and calling at once. The lambda keeps a copy of the original queue, as the member
    // is about to be replaced by the wrapper.
    if (ports.queue)
        ports.queue = [queue = ports.queue](std::function<void()> call) {
            queue([call = std::move(call)] {
                try {
                    call();
                } catch (const std::exception& e) {
                    LogFailedCheck(e);
                }
            });
        };
    return ports;
}

}  // namespace

// revaluations_ is built from the already guarded ports_, which relies on ports_ being declared
// first in the class. Passing the parameter instead would hand over ports that were moved from.
TRevaluationJoin::TRevaluationJoin(TRevaluationPorts ports, std::string inboundFolder)
    : ports_(Guarded(std::move(ports))), inboundFolder_(std::move(inboundFolder)), revaluations_(ports_)
{
}

void TRevaluationJoin::Start()
{
    if (ports_.atShiftStartOnly && ports_.atShiftStartOnly())
        return;
    if (ports_.queue)
        ports_.queue([this] { Check(); });
    else
        Check();
}

int TRevaluationJoin::ScanDocuments()
{
    if (inboundFolder_.empty())
        return 0;
    int taken = 0;
    ScanReceivedDocuments(inboundFolder_, [this, &taken](const std::string& path) {
        // Stays true when DocReceived throws, so the scan goes on to the next file. Only a plain
        // false, meaning a closed shift or a running check, stops it.
        bool took = true;
        try {
            took = revaluations_.DocReceived(path, false);
        } catch (const std::exception& e) {
            // The document was taken; the check after it failed.
            LogFailedCheck(e);
        }
        // Counted here because the result of ScanReceivedDocuments would include the refused file.
        taken += took ? 1 : 0;
        return took;
    });
    return taken;
}

void TRevaluationJoin::CheckTimerTick() { Check(); }

void TRevaluationJoin::Check()
{
    // Start and the timer tick both come through here, so a failure ends in the log.
    // CheckRevaluations has by then reset its flag and timer.
    try {
        revaluations_.CheckRevaluations();
    } catch (const std::exception& e) {
        LogFailedCheck(e);
    }
}

std::vector<TUserReport> UserReports(const std::string& stationDir)
{
    std::vector<TUserReport> reports;
    const std::string folder = (fs::path(stationDir) / "UserReports").string();
    for (const os::FileInfo& file : os::ListFolder(folder, "*.frf")) {
        if (file.isDir)
            continue;
        reports.push_back({fs::path(file.name).stem().string(), (fs::path(folder) / file.name).string()});
    }
    // All paths share the same folder, so comparing them orders the reports by file name. The
    // comparison is by bytes and therefore case-sensitive.
    std::sort(reports.begin(), reports.end(),
              [](const TUserReport& a, const TUserReport& b) { return a.path < b.path; });
    return reports;
}

std::string WarehouseProgram(const std::string& programDir) { return (fs::path(programDir) / "skladarFB").string(); }

bool WarehouseLaunchShown(bool shopOnFirebird, bool enableWarehouseLaunch, bool dontShowGoodsRest,
                          bool programPresent)
{
    return shopOnFirebird && enableWarehouseLaunch && !dontShowGoodsRest && programPresent;
}

std::vector<std::string> WarehouseCommandLine(const std::string& programDir, const std::vector<std::string>& ownArgs)
{
    std::vector<std::string> argv{WarehouseProgram(programDir), "-WorkAsLocalStore"};
    // Each switch is added at most once, in this order and this spelling, however it was typed:
    // "-sharedbde" is passed on as "-SharedBDE". Other arguments are not forwarded.
    for (const char* sw : {"-SharedBDE", "-1", "-2"}) {
        const bool has = std::any_of(ownArgs.begin(), ownArgs.end(), [&](const std::string& a) {
            // The length is compared first, so that std::equal cannot run past the end of the
            // switch and "-10" is not taken for "-1".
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
    // These pointers borrow the strings of argv, which must stay unchanged until posix_spawn
    // returns. The list has to end with a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn takes the path as given and does not search PATH. It returns the error number
    // itself, so strerror gets rc and not errno.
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
