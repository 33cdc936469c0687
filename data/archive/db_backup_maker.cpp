// The station database archiver (see the header).
#include "data/archive/db_backup_maker.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data/archive/zip_file.h"
#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "data/db/desk_table_utils.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/last_error.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

// Handed to posix_spawnp, so the external packer inherits this process's environment.
extern char** environ;

namespace data {

namespace fs = std::filesystem;

namespace {

// A file of exactly this size is still taken; the copying and the internal packing both skip
// larger ones.
constexpr std::uintmax_t kMaxFileSize = 1073741824ULL;  // 1 GiB
// StoreIn makes this folder under each archive folder, and RemoveOld looks for old archives only
// inside it.
constexpr const char* kTreeName = "__RUD__DB__BACKUP__";
constexpr const char* kBaseName = "lastbkp";
constexpr const char* kPackedExt = ".packed";

std::string Mib(std::uintmax_t bytes)
{
    return rtl::Format("%.2f", {static_cast<double>(bytes) / 1048576.0});
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A mask is either "*.ext" or a whole name, compared without regard to ASCII case. For "*.ini" the
// last four characters must be ".ini" and something must precede them: "Station.INI" matches,
// ".ini" alone does not.
bool MatchesMask(const std::string& name, const std::string& mask)
{
    const std::string n = Lower(name), m = Lower(mask);
    if (m.rfind("*.", 0) == 0) return n.size() > m.size() - 1 && n.compare(n.size() - (m.size() - 1), m.size() - 1, m, 1) == 0;
    return n == m;
}

}  // namespace

// The returned function owns its copy of the folder name, so it may outlive the caller's string.
// Its exceptions are turned into a message by BackupFront.
std::function<void(const std::string& folder)> FrontDbFileBackup(std::string dbFolder)
{
    return [dbFolder = std::move(dbFolder)](const std::string& folder) {
        const fs::path source = fs::path(dbFolder) / kFrontDbArchiveName;
        std::error_code ec;
        // No database file is no error: the archive is simply made without it.
        if (!fs::is_regular_file(source, ec))
            return;
        // Made beside and renamed into place: whatever the folder held
        // under the name (an older copy, a part of one) is replaced, and
        // never by a part.
        const fs::path target = fs::path(folder) / kFrontDbArchiveName;
        const fs::path part = target.string() + ".part";
        fs::remove(part, ec);
        try {
            db::TSqliteDeskConnection front(source.string(), false);
            front.BackupTo(part.string());
        } catch (...) {
            fs::remove(part, ec);
            throw;
        }
        // This overload throws, so a failed rename reaches the caller just as a failed copy does.
        fs::rename(part, target);
    };
}

// Splits the command into words first and puts the names in afterwards, so a path with blanks
// stays one argument. Quotes group and are dropped: the command arc "a b" %%A gives three words.
// No shell takes part, so its wildcards and redirections have no meaning here.
std::vector<std::string> PackerCommand(const std::string& command, const std::string& archive, const std::string& list)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            // A pair of quotes with nothing inside still makes a word, an empty argument.
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    for (std::string& w : words) {
        // The search goes on behind the inserted name. Otherwise a name that itself holds the mark
        // would be replaced without end.
        for (std::size_t at = w.find("%%L"); at != std::string::npos; at = w.find("%%L", at + list.size()))
            w.replace(at, 3, list);
        for (std::size_t at = w.find("%%A"); at != std::string::npos; at = w.find("%%A", at + archive.size()))
            w.replace(at, 3, archive);
    }
    return words;
}

// Returns the packer's exit code, leaving it to the caller to judge; whatever prevents getting one
// is an exception. The packer is looked up in PATH when its name has no slash.
int RunPacker(const std::vector<std::string>& command, int timeoutSeconds, const std::string& workingFolder)
{
    if (command.empty()) throw rtl::Exception("Не задана команда архиватора");
    std::vector<char*> argv;
    // The pointers lead into command's own strings, which stay alive and unchanged through the
    // spawn.
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // The folder is changed in the child only; this process, whose other threads may rely on
    // theirs, keeps its own.
    if (!workingFolder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // posix_spawnp returns the error code instead of setting errno, so the texts below are made
    // from rc.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // The system's code goes with the failure: the archive log shows its
    // text on a line of its own.
    if (rc != 0)
        throw rtl::EOSError("Не удалось вызвать архиватор по команде " + command[0] + ": " + std::strerror(rc) + " (" +
                                std::to_string(rc) + ")",
                            rc);
    // The steady clock does not jump when the system time is set, so the limit holds across clock
    // changes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        int status = 0;
        // WNOHANG keeps the wait from blocking, which is what lets the limit below take effect.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A packer ended by a signal has no exit code; WEXITSTATUS would be meaningless for
            // it.
            if (!WIFEXITED(status)) throw EPackerExitUnknown("Не удалось получить код завершения архиватора");
            return WEXITSTATUS(status);
        }
        if (done < 0) throw EPackerExitUnknown("Не удалось получить код завершения архиватора");
        // Tested after the wait, so a packer that finished during the last pause still counts. The
        // killed process is waited for as well, or it would remain a zombie.
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            throw rtl::Exception("Архиватор не завершился за " + std::to_string(timeoutSeconds) + " с и остановлен");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TDBBackupMaker::TDBBackupMaker(std::int32_t relay, TTableStart onTableStart, TTableEnd onTableEnd, TMessage onMessage,
                               bool keepLast, TBackupSources sources)
    : relay_(relay),
      onTableStart_(std::move(onTableStart)),
      onTableEnd_(std::move(onTableEnd)),
      onMessage_(std::move(onMessage)),
      keepLast_(keepLast),
      sources_(std::move(sources))
{
}

void TDBBackupMaker::Message(const std::string& text, int kind)
{
    if (onMessage_) onMessage_(text, kind);
}

// The count decides the closing message of a run. A problem told through Message alone does not
// raise it.
void TDBBackupMaker::Error(const std::string& text, int kind)
{
    ++errors_;
    Message(text, kind);
}

void TDBBackupMaker::AddArchiveDir(const std::string& folder)
{
    // The first folder added replaces the stored parameters as a whole: Params then works from
    // this set and reads neither backup.cfg nor the registry. A free space limit of 0 means no
    // check.
    if (!params_) {
        params_ = TArchivingParams{};
        params_->maxRelayCount = 0;
        params_->minFreeDriveSpace = 0;
        params_->stationFolder = sources_.stationFolder;
        // A limit of 0 would switch archiving off: folders given one by one
        // take an archive and lose none.
        unlimited_ = true;
    }
    params_->AddDir(folder);
}

// Accepts the folder names StoreIn gives to numbered archives: "12" and "12.3" pass, while "0",
// "12.0", "1.2.3" and "restoring" do not. RemoveOld deletes only what passes here, so "restoring"
// folders are kept.
bool TDBBackupMaker::IsBackupDir(const std::string& name)
{
    auto positive = [](const std::string& s) {
        // Nine digits at most, 999999999, fit a long even where it has 32 bits, so stol cannot
        // throw.
        if (s.empty() || s.size() > 9) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return std::stol(s) > 0;
    };
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return positive(name);
    return name.find('.', dot + 1) == std::string::npos && positive(name.substr(0, dot)) &&
           positive(name.substr(dot + 1));
}

// Lists the schema's tables that exist in the database, leaving out those beginning with "ev_".
// The list decides whether there is anything to archive and drives the per-table reports; it does
// not limit what CopyToWorkFolder copies.
bool TDBBackupMaker::PrepareTables()
{
    tables_.clear();
    if (!sources_.station) return false;
    for (const stationdb::TSchemaTable& t : stationdb::StationSchema()) {
        const std::string name = t.Name;
        if (Lower(name).rfind("ev_", 0) == 0) continue;
        if (DeskTableExists(*sources_.station, name)) tables_.push_back(name);
    }
    return !tables_.empty();
}

TArchivingParams TDBBackupMaker::Params()
{
    TArchivingParams p;
    if (params_) {
        p = *params_;
    } else {
        p.dataFolder = sources_.dbFolder;
        p.stationFolder = sources_.stationFolder;
        if (!p.Load()) p.SetDefaults();
    }
    // Must precede the next line, as SetDefaultDirs builds the default folder from stationFolder.
    if (p.stationFolder.empty()) p.stationFolder = sources_.stationFolder;
    if (p.folders.empty()) p.SetDefaultDirs();
    // Only a negative count means "not set" and becomes 7. A 0 is kept, as Execute takes it for
    // archiving switched off.
    if (p.maxRelayCount < 0) p.maxRelayCount = kDefaultMaxRelayCount;
    return p;
}

// Returns the folder with the copies, or an empty string when there is nothing to pack. In that
// case the reason has been reported and counted already, and no cleaning up is left to the caller.
std::string TDBBackupMaker::CopyToWorkFolder()
{
    const fs::path temp = sources_.tempFolder.empty() ? fs::temp_directory_path() : fs::path(sources_.tempFolder);
    std::string work;
    std::error_code ec;
    for (int n = 0; n <= 1000 && work.empty(); ++n) {
        const fs::path candidate = temp / ("bcktmp." + std::to_string(n));
        // A folder left from an earlier run is cleared away and its name reused. If it cannot be
        // removed, the next number is tried, up to 1000.
        if (fs::exists(candidate, ec)) fs::remove_all(candidate, ec);
        if (!fs::exists(candidate, ec)) work = candidate.string();
    }
    if (work.empty() || !fs::create_directories(work, ec)) {
        Error("Не удалось создать временный каталог для архивирования. Код ошибки Win32: " +
                  std::to_string(ec.value()),
              5);
        return {};
    }
    // The tables: one consistent copy of the station database, told table
    // by table once it is made.
    std::string error;
    bool ok = true;
    try {
        stationdb::Archive(*sources_.station, (fs::path(work) / stationdb::kStationDbFileName).string());
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    // There is one copy for all tables, so they share its outcome: when it fails, each is reported
    // with the same text and counted, and 20 tables add 20 errors.
    for (const std::string& t : tables_) {
        if (onTableStart_) onTableStart_(t);
        if (!ok) ++errors_;
        if (onTableEnd_) onTableEnd_(t, ok, error, ok ? 0 : kDeskBackupOtherError);
    }
    if (!ok) {
        // The caller gets an empty name and could not remove the folder itself.
        DeleteDirAndFiles(work);
        return {};
    }
    CopyNonDbFiles(work);
    return work;
}

// Takes files lying directly in the database folder, without its subfolders. One that is too large
// or cannot be copied is reported and the rest go on.
void TDBBackupMaker::CopyNonDbFiles(const std::string& work)
{
    if (sources_.dbFolder.empty()) return;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(sources_.dbFolder, ec))
        if (e.is_regular_file(ec)) files.push_back(e.path());
    // Directory order is arbitrary; sorting makes the order of copying and of the log repeatable
    // within each mask.
    std::sort(files.begin(), files.end());
    for (const char* mask : {"events", "prevents", "*.ini", "*.cfg", "*.dat"}) {
        for (const fs::path& f : files) {
            const std::string name = f.filename().string();
            if (!MatchesMask(name, mask)) continue;
            const std::uintmax_t size = fs::file_size(f, ec);
            if (size > kMaxFileSize) {
                // Skipping is told everywhere (kind 7) but is not counted as an error.
                Message("Пропуск файла " + name + " (слишком большой, " + Mib(size) + "Mb)", 7);
                continue;
            }
            // Opens a window line that the kind 9 message completes.
            Message("Копируется файл " + name + "...", 1);
            const fs::path target = fs::path(work) / name;
            std::error_code copyError;
            // With copy_options::none an existing target is an error, so a file from here cannot
            // overwrite the station database copy already in the work folder.
            if (fs::copy_file(f, target, fs::copy_options::none, copyError))
                Message("ОK", 9);
            else
                Error(rtl::Format("Не удалось скопировать файл %s в %s; ошибка: %s (%d)",
                                  {f.string(), target.string(), copyError.message(), copyError.value()}),
                      7);
        }
    }
}

// A failed copy is counted, but the archive is still made with what there is.
void TDBBackupMaker::BackupFirebird(const std::string& work)
{
    if (!sources_.firebirdBackup) return;
    // The destructor releases the lock on every way out, including an exception thrown by a
    // message callback.
    struct TUnlock {
        const TBackupSources& s;
        ~TUnlock()
        {
            if (s.firebirdLock) s.firebirdLock(false);
        }
    };
    if (sources_.firebirdLock) sources_.firebirdLock(true);
    // Created after the lock call, so a lock that throws is not followed by a release.
    TUnlock unlock{sources_};
    const std::string file = (fs::path(work) / "firebird.backup").string();
    Message("Выполняется архивирование БД Firebird...", 1);
    Message("Вызывается сервис для архивирования БД Firebird в файл " + file, 6);
    std::string log;
    bool ok = false;
    try {
        ok = sources_.firebirdBackup(file, log);
    } catch (const std::exception& e) {
        // The exception's text joins what the service has already logged; ok is still false, so
        // the failure branch reports both.
        log += std::string(log.empty() ? "" : "\r\n") + e.what();
    }
    if (ok) {
        Message("Архивная копия БД Firebird успешно создана", 6);
        Message("ОК", 9);
    } else {
        Error("Ошибка создания архивной копии БД Firebird: \r\n" + log, 7);
        Message("ОШИБКА", 9);
    }
}

void TDBBackupMaker::BackupFront(const std::string& work)
{
    if (!sources_.frontBackup) return;
    try {
        sources_.frontBackup(work);
    } catch (const std::exception& e) {
        // Only a message: errors_ stays as it is, so this failure alone does not make the run end
        // as one with errors.
        Message(std::string("Не удалось создать архив базы данных POS: ") + e.what(), 5);
    }
}

// Replaces the files of the work folder by one archive and returns its path, or an empty string
// once the failure has been reported. Exceptions from packing do not leave it.
std::string TDBBackupMaker::Pack(const TArchivingParams& params, const std::string& work)
{
    Message("Запаковываем архив...", 1);
    std::error_code ec;
    // Listed before the archive exists, so the archive is neither packed into itself nor deleted
    // with the sources.
    std::vector<fs::path> before;
    for (const fs::directory_entry& e : fs::directory_iterator(work, ec))
        if (e.is_regular_file(ec)) before.push_back(e.path());
    std::sort(before.begin(), before.end());
    const std::string base = (fs::path(work) / kBaseName).string();
    std::string current;  // the file being added, for the error text
    try {
        if (params.UsesInternalPacker()) {
            TZipFileWriter writer(base + kPackedExt);
            for (const fs::path& f : before) {
                const std::uintmax_t size = fs::file_size(f, ec);
                if (size > kMaxFileSize) {
                    Message("Пропуск файла " + f.filename().string() + " из-за слишком большого размера " + Mib(size), 7);
                    continue;
                }
                current = f.string();
                writer.AddFile(current, work);
            }
            // From here on an error belongs to the archive as a whole and must not name the last
            // file added.
            current.clear();
            writer.Close();
        } else {
            // The list file lies beside the work folder. Inside it, it would count as a second
            // file in the check at the end.
            const fs::path temp = fs::path(work).parent_path();
            fs::path list;
            for (int n = 0;; ++n) {
                list = temp / ("files" + std::to_string(n) + ".lst");
                if (!fs::exists(list, ec)) break;
            }
            {
                // The inner block closes the stream, so the list is completely on disk before the
                // packer starts.
                std::ofstream out(list, std::ios::binary);
                for (const fs::path& f : before) out << f.string() << "\r\n";
            }
            // Removes the list whether the packer succeeds, fails or throws.
            struct TRemove {
                fs::path p;
                ~TRemove()
                {
                    std::error_code e;
                    fs::remove(p, e);
                }
            } removeList{list};
            Message("Вызывается внешний архиватор: " + params.externalPackCmd + "\r\nИмя архива: " + base +
                        "\r\nИмя списка файлов: " + list.string(),
                    6);
            // The packer gets the name without an extension and may add its own; the archive is
            // then found as the only entry left in the folder.
            const int code = packerRun_(PackerCommand(params.externalPackCmd, base, list.string()), kPackerTimeoutSeconds, work);
            if (code != 0)
                throw rtl::Exception("Ошибка выполнения архиватора: архиватор вернул код " + std::to_string(code));
        }
        // Skipped files go too, since the check below expects the archive alone.
        for (const fs::path& f : before) fs::remove(f, ec);
        Message("OK", 9);
    } catch (const EZipError& e) {
        std::string text = std::string("Ошибка при упаковке: ") + e.what();
        if (!current.empty())
            text += "\r\nФайл: " + current + " (размер: " + std::to_string(fs::file_size(current, ec)) + ")";
        // Kind 6 leaves the window out, as its open line is completed by the short word that
        // follows. The general handlers below use 7 and no such word.
        Error(text, 6);
        Message("Ошибка", 9);
        return {};
    } catch (const rtl::EOSError& e) {
        Error(std::string("Ошибка при упаковке: ") + e.what() + "\r\n       ошибка Win32: " + os::SysErrorMessage(e.Code()),
              6);
        Message("Ошибка", 9);
        return {};
    } catch (const std::exception& e) {
        Error(std::string("ОШИБКА: ") + e.what(), 7);
        return {};
    } catch (...) {
        Error("При архивации возникла неизвестная ошибка", 7);
        return {};
    }
    std::vector<fs::path> after;
    for (const fs::directory_entry& e : fs::directory_iterator(work, ec)) after.push_back(e.path());
    // None means the packer made no archive here; several mean a source could not be deleted or
    // the packer left something extra.
    if (after.size() != 1) {
        Error("ОШИБКА: Не найден архивный файл", 7);
        return {};
    }
    return after[0].string();
}

bool TDBBackupMaker::CheckArchive(const std::string& file, const TArchivingParams& params)
{
    std::error_code ec;
    if (!fs::exists(file, ec) || fs::file_size(file, ec) == 0) return false;
    // An external packer's format is unknown here, so a file that is not empty has to do. An
    // internal archive must open and hold at least one entry.
    if (!params.UsesInternalPacker()) return true;
    try {
        TZipFileReader reader(file);
        reader.Open();
        return reader.Count() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Keeps a copy in the station's own backup folder, apart from the archive folders. The copy made
// at exit has one place of its own and does not push out "cur" or "prev". File errors are ignored
// here.
void TDBBackupMaker::KeepLast(const std::string& archive, bool atExit)
{
    const fs::path backup = fs::path(sources_.stationFolder) / "backup";
    std::error_code ec;
    const std::string name = std::string(kBaseName) + kPackedExt;
    if (atExit) {
        fs::create_directories(backup / "atexit", ec);
        fs::copy_file(archive, backup / "atexit" / name, fs::copy_options::overwrite_existing, ec);
        return;
    }
    fs::create_directories(backup / "cur", ec);
    fs::create_directories(backup / "prev", ec);
    // The previous copy moves to "prev" before the new one is written, so two generations remain.
    if (fs::exists(backup / "cur" / name, ec)) {
        fs::remove(backup / "prev" / name, ec);
        fs::rename(backup / "cur" / name, backup / "prev" / name, ec);
    }
    fs::copy_file(archive, backup / "cur" / name, fs::copy_options::overwrite_existing, ec);
}

// The archive just written is passed as keep: it is never a candidate, whatever its time stamp
// says.
void TDBBackupMaker::RemoveOld(const std::string& root, const std::string& keep, std::int32_t maxArchives)
{
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> archives;
    for (const fs::directory_entry& e : fs::directory_iterator(root, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_directory(ec) || !IsBackupDir(name) || e.path().string() == keep) continue;
        archives.emplace_back(fs::last_write_time(e.path(), ec), e.path());
    }
    // Pairs sort by time first, so the oldest come to the front; equal times fall back to the
    // path.
    std::sort(archives.begin(), archives.end());
    // The new archive is one of the kept ones.
    const long excess = static_cast<long>(archives.size()) + 1 - maxArchives;
    // With a maximum of 7 and 7 older archives, the excess is 7 + 1 - 7 = 1 and the oldest one
    // goes. With 6 it is 0 and nothing is removed.
    for (long i = 0; i < excess && i < static_cast<long>(archives.size()); ++i) {
        Message("Удаляется архив " + archives[static_cast<std::size_t>(i)].second.string(), 6);
        fs::remove_all(archives[static_cast<std::size_t>(i)].second, ec);
    }
}

// Handles one archive folder. Failures here are reported and counted and do not stop Execute from
// trying the next folder.
void TDBBackupMaker::StoreIn(const std::string& folder, const std::string& archive, bool last,
                             const TArchivingParams& params)
{
    std::error_code ec;
    const fs::path root = fs::path(folder) / kTreeName;
    fs::create_directories(root, ec);
    Message("Архивный каталог: " + root.string() + "/", 5);
    if (params.minFreeDriveSpace > 0) {
        std::string text;
        // Too little space is reported and counted, but the copy is still tried.
        switch (IsEnoughSpace(root.string(), params.minFreeDriveSpace, text)) {
        case 1: Error("Недостаточно свободного места на диске: " + text, 7); break;
        case 2: Error("Не удалось определить объём свободного места на диске: " + text, 7); break;
        default: break;
        }
    }
    // Relay 12 gives "12", then "12.1" and "12.2" when those exist. A negative relay gives
    // "restoring", which RemoveOld passes over.
    const std::string base = relay_ < 0 ? std::string("restoring") : std::to_string(relay_);
    fs::path sub;
    bool created = false;
    for (int n = 0; n < 10000 && !created; ++n) {
        sub = root / (n == 0 ? base : base + "." + std::to_string(n));
        std::error_code mk;
        // Creating the folder is also the test for it: an existing one gives false without an
        // error and the next number is tried. A real error would repeat for each number, so it
        // ends the loop.
        if (fs::create_directory(sub, mk)) {
            created = true;
        } else if (mk) {
            Message("Ошибка создания подкаталога в каталоге " + root.string() + ": " + mk.message(), 6);
            break;
        }
    }
    if (!created) {
        Error("Не удалось создать подкаталог для архивирования " + sub.string(), 7);
        return;
    }
    Message("Каталог назначения: " + sub.string(), 7);
    const fs::path target = sub / ("rud_db_" + (relay_ > 0 ? std::to_string(relay_) : std::string("unknown_relay")) +
                                   kPackedExt);
    std::error_code copy;
    if (last) {
        // Only the last folder may take the archive away, as the others copy from it. A rename
        // cannot cross file systems, hence the copy and removal when it fails.
        fs::rename(archive, target, copy);
        if (copy) {
            copy.clear();
            if (fs::copy_file(archive, target, fs::copy_options::overwrite_existing, copy)) fs::remove(archive, ec);
        }
    } else {
        fs::copy_file(archive, target, fs::copy_options::overwrite_existing, copy);
    }
    done_ = true;
    // The copy is checked where it now lies. If it arrived but does not read, the code shown is 0
    // with a text of its own.
    if (copy || !CheckArchive(target.string(), params)) {
        Error("ОШИБКА ПРИ КОПИРОВАНИИ " + archive + " в " + target.string() + "  Код ошибки: " +
                  std::to_string(copy.value()) + "(" + (copy ? copy.message() : std::string("архив не читается")) + ")",
              7);
        return;
    }
    // Only now that the new archive is there and reads back.
    if (params.maxRelayCount > 0 && relay_ > 0) RemoveOld(root.string(), sub.string(), params.maxRelayCount);
}

// Deletes the regular files and then the folder, without going into subfolders. One left inside
// makes the last removal fail, which is reported.
void TDBBackupMaker::DeleteDirAndFiles(const std::string& folder)
{
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec)) continue;
        std::error_code rm;
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, rm);
        if (!fs::remove(e.path(), rm))
            Message("Ошибка при удалении файла " + e.path().string() + ". Сообщение: " + rm.message(), 3);
    }
    std::error_code rm;
    if (!fs::remove(folder, rm)) Message("Ошибка при удалении каталога " + folder + "  Сообщение: " + rm.message(), 3);
}

void TDBBackupMaker::Execute()
{
    result_ = 0;
    errors_ = 0;
    done_ = false;
    if (!PrepareTables()) {
        result_ = 1;
        return;
    }
    const TArchivingParams params = Params();
    // Folders given through AddArchiveDir also carry a count of 0, and unlimited_ tells them from
    // archiving switched off.
    if (params.maxRelayCount == 0 && !unlimited_) {
        result_ = 4;
        return;
    }
    Message("Максимальное число архивов: " + std::to_string(params.maxRelayCount), 4);
    const std::string work = CopyToWorkFolder();
    if (!work.empty()) {
        BackupFirebird(work);
        BackupFront(work);
        const std::string archive = Pack(params, work);
        if (!archive.empty()) {
            // Must come before the loop: the last StoreIn moves the archive out of the work
            // folder.
            if (!keepLast_) KeepLast(archive, false);
            for (int i = 0; i < params.GetDirCount(); ++i)
                StoreIn(params.GetDir(i), archive, i + 1 == params.GetDirCount(), params);
        }
        std::error_code ec;
        // Clears whatever remains, including the archive if no folder took it.
        fs::remove_all(work, ec);
    }
    if (errors_ != 0)
        Message("Архивирование прошло с ошибками.", 5);
    else
        Message("Архивирование успешно завершено.", 4);
}

// Goes through the same copying and packing as Execute, but the result goes only to the station's
// backup folder. The archive folders are not used, and a maximum of 0 does not stop it.
void TDBBackupMaker::MakeLastArchive(bool atExit)
{
    result_ = 0;
    errors_ = 0;
    done_ = false;
    if (!PrepareTables()) {
        result_ = 1;
        return;
    }
    TArchivingParams params = Params();
    const std::string work = CopyToWorkFolder();
    if (!work.empty()) {
        BackupFirebird(work);
        BackupFront(work);
        const std::string archive = Pack(params, work);
        // Checked first, so an archive that does not read never replaces the kept copy.
        if (!archive.empty() && CheckArchive(archive, params)) {
            KeepLast(archive, atExit);
            done_ = true;
        }
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    if (errors_ != 0)
        Message("Архивирование прошло с ошибками.", 5);
    else
        Message("Архивирование успешно завершено.", 4);
}

}  // namespace data
