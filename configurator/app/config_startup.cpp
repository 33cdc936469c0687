// The configurator's start-up decisions.
#include "configurator/app/config_startup.h"

#include "core/base/system/install_folders.h"
#include "core/base/system/program_instance.h"
#include "data/db/station_db.h"
#include "data/modules/sql_table_scan.h"
#include "platform/db/db_error.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace configurator {

std::string ConfigProgramFolder(const std::string& appDirSwitch, const std::string& programFileFolder)
{
    // The switch wins whenever it is given. An empty folder stays empty and does not turn into
    // "/", which would point at the root; "/opt/azs" becomes "/opt/azs/".
    const std::string& folder = appDirSwitch.empty() ? programFileFolder : appDirSwitch;
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

int ConfigLogSizeMb(std::string_view value)
{
    const std::string text = rtl::text::Trim(std::string(value));
    // Six digits at most keep the sum below at 999999 or less, so the int can't overflow. Longer
    // text gives the default even when it is all digits.
    if (text.empty() || text.size() > 6)
        return kDefaultLogSizeMb;
    int size = 0;
    // A sign, a decimal point or an inner space makes the whole value invalid: "64" gives 64, but
    // "+64" and "64 MB" give the default.
    for (char c : text) {
        if (c < '0' || c > '9')
            return kDefaultLogSizeMb;
        size = size * 10 + (c - '0');
    }
    // Zero passes the digit test, so it is turned into the default here.
    return size > 0 ? size : kDefaultLogSizeMb;
}

TDbDirState DbDirState(const std::string& folder)
{
    // The marker alone once passed a database overwritten with garbage,
    // which then failed at its first table with no restore offered.
    if (core::IsValidDbDir(folder) && data::stationdb::IsStationDbReadable(folder))
        return TDbDirState::Valid;
    return !folder.empty() && os::DirExists(folder) ? TDbDirState::Damaged : TDbDirState::Missing;
}

std::string DbDirStateText(const std::string& folder, TDbDirState state)
{
    return "КАТАЛОГ БАЗЫ ДАННЫХ \"" + folder + "\" " +
           (state == TDbDirState::Missing ? "ОТСУТСТВУЕТ" : "ПОВРЕЖДЕН");
}

std::string RestoreQuestion(const std::string& folder, TDbDirState state)
{
    return DbDirStateText(folder, state) + ". ПРОИЗВЕСТИ ВОССТАНОВЛЕНИЕ?";
}

std::string CannotContinueText(const std::string& folder, TDbDirState state)
{
    return DbDirStateText(folder, state) + ". ПРОДОЛЖЕНИЕ РАБОТЫ НЕВОЗМОЖНО";
}

bool PrepareDbDir(const std::string& dbDir, bool restoreSwitch, const TStartDbServices& services)
{
    // With the switch given, the folder is neither tested nor asked about before the restore.
    bool restore = restoreSwitch;
    if (!restore) {
        const TDbDirState state = DbDirState(dbDir);
        // Without a Confirm service nobody can agree, so restore stays false and the bad folder
        // ends the start below.
        if (state != TDbDirState::Valid && services.Confirm)
            restore = services.Confirm(RestoreQuestion(dbDir, state));
    }
    if (restore && services.RestoreFromBackup)
        services.RestoreFromBackup();
    // Tested again: the restore may have made the folder, or failed.
    const TDbDirState state = DbDirState(dbDir);
    if (state == TDbDirState::Valid)
        return true;
    if (services.ShowBigError)
        services.ShowBigError(CannotContinueText(dbDir, state));
    return false;
}

std::string DbEngineErrorText(int code, std::string_view message)
{
    // The listed codes get a fixed text and the engine's message is dropped. Only the default
    // branch shows the message, together with the code in hexadecimal.
    switch (code) {
    case 0x2601: return "Данные в ключевом столбце не должны повторяться";
    case 0x2602: return "Введенние значение меньше минимального";
    case 0x2603: return "Введенние значение больше максимального";
    case 0x2604: return "Требуется ввести значение";
    case 0x2605: return "Отсутствует ключевое поле";
    case 0x2606: return "Нельзя изменять или удалять поле";
    case 0x2607:
    case 0x2608: return "Выберите значение из списка";
    case 0x2609: return "Не отктыта связанная таблица";
    default: return rtl::Format("Ошибка базы данных $%04x: %s", {code, std::string(message)});
    }
}

std::string ApplicationErrorText(const std::exception& error)
{
    // The pointer form of dynamic_cast gives null for other exceptions instead of throwing, so
    // they fall through to their own text.
    if (const auto* engine = dynamic_cast<const db::EDBEngineError*>(&error))
        return DbEngineErrorText(engine->ErrorCode(), engine->what());
    return error.what();
}

std::vector<std::string> ExtractSqlTableNames(std::string_view sql) { return data::ExtractTablesFromSQL(sql); }

TConfigInstance::~TConfigInstance() { Release(); }

bool TConfigInstance::Acquire()
{
    // A second call while the mutex is kept must not open it again, because Release closes it only
    // once.
    if (opened_)
        return otherRuns_;
    otherRuns_ = mutex_.Open();
    opened_ = true;
    if (otherRuns_) {
        // Nothing of ours to keep: the opening count goes back at once.
        mutex_.Close();
        // With opened_ false again, a later Acquire makes a new attempt, and the destructor does
        // not close the mutex a second time.
        opened_ = false;
    }
    return otherRuns_;
}

bool TConfigInstance::Holds() const { return opened_ && mutex_.Holds(); }

void TConfigInstance::Release()
{
    // This makes repeated calls harmless: the destructor calls Release too, also after an explicit
    // one or when Acquire was never called.
    if (!opened_)
        return;
    opened_ = false;
    mutex_.Close();
}

}  // namespace configurator
