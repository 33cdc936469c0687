// How `config` comes up, as decisions a test can drive without a display:
// the log size from the command line, the state of the station database
// folder and the texts that name it, the texts the program's exception
// handler shows for desktop-engine errors, and the instance lock.
//
// The lock: the workstation program and the configurator share one
// instance mutex per installation. A configurator that only peeked at it
// would let `forecourt` start while the configuration is being edited, and
// both would then write the same tables. So an editing run keeps the mutex
// for its whole life; a `forecourt` started meanwhile ends with its
// "already running" message. A run that finds the mutex held goes
// view-only and holds nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace core {
class TInstanceMutex;
}

namespace configurator {

inline constexpr int kDefaultLogSizeMb = 32;
inline constexpr const char* kConfigLogFileName = "config.log";
inline constexpr const char* kApplicationTitle = "Нирт АЗС Конфигуратор";

// The folder of the files config keeps beside itself (the office link
// ports of afsports.ini, the fallback backup.cfg): the installation folder
// the switch -AppDir names, so that a run on a station folder never writes
// into the folder the program was built in; else the program's own folder.
// Ends with "/".
std::string ConfigProgramFolder(const std::string& appDirSwitch, const std::string& programFileFolder);

// The value of the LogSize option in megabytes: a whole positive number,
// else 32 (absent, empty or not a number).
int ConfigLogSizeMb(std::string_view value);

enum class TDbDirState { Valid, Damaged, Missing };

// Valid: the folder holds the station marker and a station database that
// reads; Damaged: it exists without either; Missing: no such folder.
TDbDirState DbDirState(const std::string& folder);
// "КАТАЛОГ БАЗЫ ДАННЫХ "<folder>" ПОВРЕЖДЕН" or "... ОТСУТСТВУЕТ".
std::string DbDirStateText(const std::string& folder, TDbDirState state);
// The restore question: the state text and ". ПРОИЗВЕСТИ ВОССТАНОВЛЕНИЕ?".
std::string RestoreQuestion(const std::string& folder, TDbDirState state);
// The end of a start without a usable folder: the state text and
// ". ПРОДОЛЖЕНИЕ РАБОТЫ НЕВОЗМОЖНО".
std::string CannotContinueText(const std::string& folder, TDbDirState state);

// The station database folder before anything opens it. The restore runs
// when the switch `restore` is given (even over a valid folder) or when the
// user agrees to it for a missing or damaged one; the folder is then tested
// again, so a successful restore lets the start go on.
struct TStartDbServices {
    // The Yes/No question "ПОДТВЕРДИТЕ"; true for Yes.
    std::function<bool(const std::string& question)> Confirm;
    // The restore-from-archive window, modal; absent when this build has
    // none (the start then goes on as if it had been closed at once).
    std::function<void()> RestoreFromBackup;
    // The large error box that ends a start without a usable folder.
    std::function<void(const std::string& text)> ShowBigError;
};
// True when the start goes on; false after the "ПРОДОЛЖЕНИЕ РАБОТЫ
// НЕВОЗМОЖНО" box (the program then ends with 0). What the restore raises
// goes to the caller, which ends the program with it.
bool PrepareDbDir(const std::string& dbDir, bool restoreSwitch, const TStartDbServices& services);

// What the application's exception handler shows for a desktop-engine error
// with this code and message.
std::string DbEngineErrorText(int code, std::string_view message);
// The same for any exception reaching the message loop.
std::string ApplicationErrorText(const std::exception& error);

// The table names an SQL text names, in order (the desktop tables to keep
// in step around a statement).
std::vector<std::string> ExtractSqlTableNames(std::string_view sql);

// The instance mutex over the configurator's run.
class TConfigInstance {
public:
    explicit TConfigInstance(core::TInstanceMutex& mutex) : mutex_(mutex) {}
    ~TConfigInstance();
    TConfigInstance(const TConfigInstance&) = delete;
    TConfigInstance& operator=(const TConfigInstance&) = delete;

    // Takes the mutex; true when another station program or configurator
    // holds it (the run is then view-only and holds nothing).
    bool Acquire();
    bool OtherProgramRuns() const { return otherRuns_; }
    // Whether this run holds the mutex (an editing run, until Release).
    bool Holds() const;
    void Release();

private:
    core::TInstanceMutex& mutex_;
    bool opened_ = false;
    bool otherRuns_ = false;
};

}  // namespace configurator
