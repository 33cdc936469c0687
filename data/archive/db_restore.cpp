// Restoring the station database (see the header).
#include "data/archive/db_restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "data/archive/zip_file.h"
#include "data/db/station_db.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/exceptions.h"

namespace data {

namespace fs = std::filesystem;

namespace {

// The first name is the folder looked for inside an archive folder, the second the file looked for
// in atexit, cur and prev. Both must stay equal to the names the archiver writes, or existing
// archives drop out of the lists.
constexpr const char* kTreeName = "__RUD__DB__BACKUP__";
constexpr const char* kLastName = "lastbkp.packed";

// Keeps at least one character, so the root folder "/" survives while "/arc//" becomes "/arc".
std::string NoSlash(std::string folder)
{
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

// Chooses the files ReplaceCurrent deletes from the database folder. The name is lowered first, so
// "Events" and "SHOP.INI" match too. station.db3 and front.db3 do not match and are left to the
// other steps.
bool IsStationFile(const std::string& name)
{
    std::string n = name;
    for (char& c : n)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto ends = [&](const char* ext) {
        const std::size_t l = std::char_traits<char>::length(ext);
        // The name must be longer than the extension: "a.ini" matches, a file called just ".ini"
        // does not.
        return n.size() > l && n.compare(n.size() - l, l, ext) == 0;
    };
    return n == "events" || n == "prevents" || ends(".ini") || ends(".cfg") || ends(".dat");
}

// The file's time to the nanosecond the file system keeps: archives made
// within one second (the "restoring" one of a failed restore beside the one
// just before it) are still listed newest first.
std::int64_t CreatedAtNs(const fs::path& p)
{
    struct stat st {};
    // A file whose time cannot be read gets 0 and so sorts behind the dated ones instead of
    // stopping the listing.
    if (::stat(p.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// All the digits of the name as one number.
unsigned long long DigitsOf(const std::string& name)
{
    unsigned long long v = 0;
    // The bound stops the number before it can overflow: a digit is taken while v is below 10^17,
    // so the result stays below 10^18 and further digits are dropped. "rud_db_105.packed" gives
    // 105, a name without digits 0.
    for (char c : name)
        if (c >= '0' && c <= '9' && v < 100000000000000000ULL) v = v * 10 + static_cast<unsigned>(c - '0');
    return v;
}

}  // namespace

std::string LastArchive(const std::string& stationFolder)
{
    // The order of this list decides, not the file times: an archive in atexit wins even over a
    // newer one in cur.
    for (const char* f : {"atexit", "cur", "prev"}) {
        const fs::path p = fs::path(stationFolder) / "backup" / f / kLastName;
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

std::vector<TArchiveFolder> ArchiveFolders(const TArchivingParams& params, const std::string& stationFolder)
{
    std::vector<TArchiveFolder> rows;
    std::error_code ec;
    for (const std::string& f : params.folders) {
        const std::string folder = NoSlash(f);
        const fs::path tree = fs::path(folder) / kTreeName;
        if (fs::is_directory(tree, ec)) rows.push_back({folder, tree.string()});
    }
    const fs::path backup = fs::path(stationFolder) / "backup";
    // The station's own tree is a fallback, taken when none of the configured folders holds one.
    if (rows.empty() && fs::is_directory(backup / kTreeName, ec))
        rows.push_back({backup.string(), (backup / kTreeName).string()});
    // Must come after the fallback test: inserted earlier, this row would make the list non-empty
    // and the fallback would not be taken.
    if (fs::is_directory(backup, ec)) rows.insert(rows.begin(), {kLastArchivesName, backup.string()});
    return rows;
}

std::vector<TArchiveFile> ArchivesIn(const TArchiveFolder& folder)
{
    // The row's display text selects the mode, so a caller has to pass rows on with that text
    // unchanged.
    const bool last = folder.display == kLastArchivesName;
    std::vector<TArchiveFile> files;
    std::error_code ec;
    // Errors go into ec and end the walk, so a missing or unreadable folder gives a short or empty
    // list and no exception.
    for (fs::recursive_directory_iterator it(folder.real, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        // The last-archives row covers the whole backup folder, which may also hold the archive
        // tree; the exact name keeps the tree's rud_db_ files out of it. In other rows the name
        // must begin with "rud_db_".
        if (last ? name != kLastName : name.rfind("rud_db_", 0) != 0) continue;
        TArchiveFile f;
        f.path = it->path().string();
        const std::string parent = it->path().parent_path().string();
        auto under = [&](const char* sub) {
            const std::string tail = std::string("backup/") + sub;
            return parent.size() >= tail.size() && parent.compare(parent.size() - tail.size(), tail.size(), tail) == 0;
        };
        f.display = under("cur") ? "(Последний)" : under("prev") ? "(Предпоследний)" : under("atexit") ? "(При выходе)"
                                                                                                       : it->path().stem().string();
        f.createdNs = CreatedAtNs(it->path());
        f.created = static_cast<std::time_t>(f.createdNs / 1000000000);
        files.push_back(std::move(f));
    }
    // Numbers, not text, break a tie of times: rud_db_12 goes before rud_db_9, which a text
    // comparison would reverse. Files equal in both keep the order in which they were found.
    std::stable_sort(files.begin(), files.end(), [](const TArchiveFile& a, const TArchiveFile& b) {
        if (a.createdNs != b.createdNs) return a.createdNs > b.createdNs;
        return DigitsOf(fs::path(a.path).filename().string()) > DigitsOf(fs::path(b.path).filename().string());
    });
    return files;
}

std::string RefusedArchiveFolder(const std::string& folder)
{
    // The unsigned type matters: where char is signed, the bytes of Cyrillic letters would be
    // negative and the test below would miss them.
    for (unsigned char c : folder)
        if (c >= 128)
            return "Невозможно произвести разархивацию из \"" + folder +
                   "\"\r\nИмя каталога архива должно состоять только из английских букв и цифр";
    return {};
}

TDBRestorer::TDBRestorer(TArchivingParams params, std::string stationFolder, std::string dbFolder,
                         std::string tempFolder, std::string lockFolder, TRestoreHooks hooks)
    : params_(std::move(params)),
      stationFolder_(std::move(stationFolder)),
      dbFolder_(std::move(dbFolder)),
      tempFolder_(std::move(tempFolder)),
      lockFolder_(std::move(lockFolder)),
      hooks_(std::move(hooks))
{
}

void TDBRestorer::Status(const std::string& text)
{
    if (hooks_.status) hooks_.status(text);
}

// Ends in one of three ways: a clean archive returns silently, an archive stored with errors is
// reported through info and the restore goes on, and with no archive the user is asked. Without an
// abortRestore hook the restore goes on in that last case as well.
void TDBRestorer::BackupCurrentDb()
{
    Status("Архивируются текущие файлы БД");
    int result = 0, errors = 0;
    bool done = false, raised = false;
    try {
        std::error_code ec;
        if (!fs::exists(stationdb::StationDbPath(dbFolder_), ec)) {
            result = 1;
        } else {
            // Lives until the end of this block, so it is closed before ReplaceCurrent puts
            // another database in its place. It is declared before the maker that uses it and thus
            // outlives it.
            db::TSqliteDeskConnection connection(stationdb::StationDbPath(dbFolder_), false);
            TBackupSources sources;
            sources.station = &connection;
            sources.dbFolder = dbFolder_;
            sources.stationFolder = stationFolder_;
            sources.tempFolder = tempFolder_;
            sources.frontBackup = FrontDbFileBackup(dbFolder_);
            // The true argument leaves backup/cur and backup/prev alone. The archive to be
            // restored may be one of them, and it is opened by its path after this run, so
            // rotating them here would put another file under that path.
            TDBBackupMaker maker(-1, {}, {}, [this](const std::string& text, int kind) {
                if (kind & bkScreen) Status(text);
            }, true, sources);
            maker.SetParams(params_);
            maker.SetPackerRun(packerRun_);
            maker.Execute();
            result = maker.Result();
            errors = maker.ErrorCount();
            done = maker.Done();
        }
    } catch (const std::exception& e) {
        // An exception leaves result and errors at 0, so this flag is what keeps the run from
        // passing as clean.
        raised = true;
        Status(e.what());
    }
    if (result == 0 && errors == 0 && !raised) return;
    if (done) {
        if (hooks_.info) hooks_.info("Во время архивирования текущего состояния БД возникли ошибки.");
        return;
    }
    // A non-zero result, such as 4 for archiving switched off, picks the first wording; result 0
    // with counted errors or an exception picks the second.
    const std::string question =
        std::string(result != 0 ? "Архивирование текущего состояния БД не было выполнено."
                                : "Во время архивирования текущего состояния БД возникли ошибки.") +
        "\r\nВ случае продолжения у Вас не будет архивной копии текущей БД.\r\n\r\nПрервать восстановление БД из архива?";
    // The question asks whether to abort, so true means stop. Nothing of the current database has
    // been replaced at this point.
    if (hooks_.abortRestore && hooks_.abortRestore(question)) {
        Status("Восстановление прервано");
        throw rtl::EAbort("Восстановление прервано");
    }
}

// Returns the working folder, which the caller has to remove.
std::string TDBRestorer::ExtractArchive(const std::string& archive)
{
    Status("Восстанавливаются архивные файлы");
    Status("Восстанавливаются файлы из " + archive);
    const fs::path temp = tempFolder_.empty() ? fs::temp_directory_path() : fs::path(tempFolder_);
    std::error_code ec;
    fs::path work;
    // Leftovers are deleted first, since an old station.db3 in the folder would satisfy the check
    // at the end of this method. A folder that cannot be cleared or made moves the search on to
    // the next number; work stays empty if all 1001 fail.
    for (int n = 0; n <= 1000; ++n) {
        work = temp / ("rsttmp." + std::to_string(n));
        fs::remove_all(work, ec);
        if (!fs::exists(work, ec) && fs::create_directories(work, ec)) break;
        work.clear();
    }
    if (work.empty()) throw rtl::Exception("Не удалось создать временный каталог для восстановления");
    if (params_.UsesInternalPacker()) {
        Status("Используется встроенный архиватор");
        TZipFileReader reader(archive);
        reader.Open();
        std::string name;
        while (reader.ExtractNext(work.string(), name)) Status(name);
    } else {
        Status("Используется внешний архиватор: " + params_.externalUnpackCmd);
        int code = 0;
        try {
            // The packer is started inside the working folder, so its command needs no target
            // folder. There is no list file when unpacking, hence the empty last argument.
            code = packerRun_(PackerCommand(params_.externalUnpackCmd, archive, {}), TDBBackupMaker::kPackerTimeoutSeconds,
                              work.string());
        } catch (const EPackerExitUnknown&) {
            throw rtl::Exception("Не удалось узнать код завершения процесса архиватора");
        }
        if (code != 0) {
            Status("Ошибка: архиватор вернул код " + std::to_string(code));
            throw rtl::Exception("Ошибка: архиватор вернул код " + std::to_string(code));
        }
    }
    // Tests presence alone, for both packers; the content is checked by stationdb::Restore.
    if (!fs::is_regular_file(work / stationdb::kStationDbFileName, ec))
        throw rtl::Exception("В архиве " + archive + " нет базы данных станции");
    return work.string();
}

void TDBRestorer::ReplaceCurrent(const std::string& work)
{
    // The database first: checked, and refused while another program holds
    // the station lock, before any other file of the folder is touched.
    stationdb::Restore(dbFolder_, (fs::path(work) / stationdb::kStationDbFileName).string(), lockFolder_);
    Status("Удаляются текущие файлы БД");
    std::error_code ec;
    // Files are deleted even when the archive has no counterpart, so settings of two different
    // states do not mix: a current extra.cfg that the archive lacks is gone afterwards.
    for (const fs::directory_entry& e : fs::directory_iterator(dbFolder_, ec)) {
        if (!e.is_regular_file(ec) || !IsStationFile(e.path().filename().string())) continue;
        Status(e.path().string());
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove(e.path(), ec);
    }
    // The station database is already in place and firebird.backup belongs to RestoreFirebird, so
    // both are skipped, as are sub-folders.
    for (const fs::directory_entry& e : fs::directory_iterator(work, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file(ec) || name == stationdb::kStationDbFileName || name == "firebird.backup") continue;
        // The archived front database is whole in itself: the log files of
        // the one it replaces would be read into it.
        if (name == kFrontDbArchiveName)
            for (const char* suffix : {"-wal", "-shm", "-journal"})
                fs::remove(fs::path(dbFolder_) / (name + suffix), ec);
        // Called without an error code, so a failed copy raises and RestoreFirebird is not
        // reached.
        fs::copy_file(e.path(), fs::path(dbFolder_) / name, fs::copy_options::overwrite_existing);
    }
}

void TDBRestorer::RestoreFirebird(const std::string& work)
{
    std::error_code ec;
    // Made before the hook is tested, so the folder is created on stations without Firebird too.
    fs::create_directories(fs::path(stationFolder_) / "FDB", ec);
    const fs::path file = fs::path(work) / "firebird.backup";
    if (!hooks_.firebirdRestore) return;
    // An archive without a shop backup is no failure: the step is skipped with a status line and
    // the restore still ends as successful.
    if (!fs::exists(file, ec)) {
        Status("Архив БД Firebird " + file.string() + " не найден. Восстановление Firebird не будет произведено.");
        return;
    }
    Status("Восстанавливаем БД Firebird из архива " + file.string());
    std::string log;
    if (!hooks_.firebirdRestore(file.string(), log)) {
        const std::string text = "Ошибка восстановления БД Firebird из архива: \r\n" + log;
        Status("Ошибка: " + text);
        throw rtl::Exception(text);
    }
    Status("БД Firebird восстановлена");
}

void TDBRestorer::RestoreArchive(const std::string& archive)
{
    BackupCurrentDb();
    const std::string work = ExtractArchive(archive);
    // Removes the working folder on success and when either of the next two steps raises. The
    // error code form of remove_all is needed here, because an exception leaving a destructor
    // would end the program.
    struct TClean {
        std::string w;
        ~TClean()
        {
            std::error_code ec;
            fs::remove_all(w, ec);
        }
    } clean{work};
    ReplaceCurrent(work);
    RestoreFirebird(work);
    Status("Восстановление успешно завершено");
}

}  // namespace data
