// The rules of the workstation's small windows: the log window's level, the
// list prompter's answer, the date and time check's texts, the buyer's data
// for an electronic receipt, and the splash / about window's texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/system/program_instance.h"
#include "platform/rtl/datetime.h"

namespace station {

// ---- log window "Просмотр протокола" ----
inline constexpr const char* kLogLevelNames[] = {"Базовый", "Расширенный", "Подробный", "Полный"};
// The common log's level of a list index (0..3 → 1..4) and back.
int LogLevelOfIndex(int index);
int IndexOfLogLevel(int level);
// Sets the chosen level while the window is open and puts back the level in
// force before it opened when it closes, whatever was chosen meanwhile.
class TLogWindowLevel {
public:
    void Open(int chosenIndex);
    void Choose(int index);
    void Close();
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
    int before_ = 0;
};

// ---- list prompter ----
// The line selected at show: the preselected index when in range, else none.
int ListPrompterSelection(int preselected, std::size_t count);
// The answer: the selected line on OK, else -1.
int ListPrompterResult(bool ok, int selected);

// ---- date and time check ----
std::string CheckDateText(rtl::TDateTime now);  // the locale's date
std::string CheckTimeText(rtl::TDateTime now);  // "hh:nn:ss"

// ---- buyer information ----
struct TBuyerInfo {
    std::string phone, email, name, taxNumber;
};
// The operator's "Вводить данные покупателя" (the register's menu): sales
// ask the buyer's data for an electronic receipt while it is on. Off at
// start.
bool BuyerDataWanted();
void SetBuyerDataWanted(bool on);

// On OK: the trimmed, checked data, or nullopt with the error text.
std::optional<TBuyerInfo> CheckBuyerInfo(const std::string& name, const std::string& taxNumber,
                                         const std::string& email, const std::string& phone, std::string& error);

// ---- splash and about ----
// The build line, shared with the other programs' splash windows.
using core::BuildStampText;
// The version line: "Версия " and the file version, or "ТЕСТОВАЯ ВЕРСИЯ"
// without a version record.
std::string VersionLineText(bool hasRecord, const std::string& fileVersion);

class TSplashLogic {
public:
    explicit TSplashLogic(std::string versionLine) : version_(std::move(versionLine)) {}
    // About mode, the first show only: "fb" for a Firebird shop store, the
    // database version (a reader that throws leaves it out), the folders.
    void FillAbout(bool shopOnFirebird, const std::function<std::string()>& dbVersion, const std::string& rudPath,
                   const std::string& dbDir, const std::string& tmpDir);
    const std::string& Version() const { return version_; }
    const std::string& RudPathLine() const { return rudPath_; }
    const std::string& DbDirLine() const { return dbDir_; }
    const std::string& TmpDirLine() const { return tmpDir_; }
    // The activity line follows the holder's text; anything else empties it.
    static std::string ActivityText(const std::optional<std::string>& value) { return value.value_or(""); }

private:
    std::string version_;
    std::string rudPath_, dbDir_, tmpDir_;
    bool filled_ = false;
};
// No splash in the development environment unless "ForceSplash" is given.
bool ShouldShowSplash(bool developmentEnvironment, bool forceSplash);

}  // namespace station
