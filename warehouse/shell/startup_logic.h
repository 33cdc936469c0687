// The warehouse program's start-up decisions that need no window: the server
// type its port numbers are read for, and the progress texts the splash
// shows, in the order the start-up reaches them (the log size is core's
// LogSizeSwitch).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace warehouse {

inline constexpr const char* kSkladarTitle = "Нирт-Склад";
inline constexpr const char* kSkladarLogFileName = "skladarFB.log";
inline constexpr int kDefaultSkladarLogSizeMb = 32;

// The splash texts (each shown only where its stage runs).
inline constexpr const char* kSplashConnectingToMain = "Подключение к главному компьютеру";  // local store, client
inline constexpr const char* kSplashUpgradingDb = "Обновление БД";                          // main store
inline constexpr const char* kSplashLogin = "Авторизация доступа";
inline constexpr const char* kSplashInitApp = "Инициализация приложения";
inline constexpr const char* kSplashBarcodeReader = "Инициализация считывателя штрих-кода";  // serial reader set
inline constexpr const char* kSplashOfficeLink = "Инициализация связи с офисом";            // main store

// The log of one copy of the program: "skladarFB.log" for the copy without
// a workstation name, "skladarFB-<name>.log" for a copy started with
// -wsname, so each copy on a computer has a log of its own to hold. A
// character that could leave the log folder or upset a file name (a path
// separator, a point, a control character, a blank) becomes "_".
std::string SkladarLogFileName(const std::string& wsName);
// The folder where this copy notes the documents it stored and has not
// posted yet: "<data>/pending-postings", with "/<name>" for a copy started
// with -wsname (the name made safe as for the log).
std::string SkladarPendingPostingsFolder(const std::string& dataDir, const std::string& wsName);
// The box of a log that cannot be opened.
std::string SkladarLogOpenFailure(const std::string& path);

// "SHOP" with ForShop, else "RUD" with forRud, else the SrvType setting of
// the installation path file (empty when missing).
std::string SkladarServerType(bool forShop, bool forRud, const std::string& srvTypeSetting);

// The first step of the start: a device driver's error and a malformed XML
// text say what failed in their messages, which the program shows; their
// stacks would only fill the crash traces. Answers the trace entries (for
// core::TraceExceptionsAgain).
std::vector<std::uint64_t> UntraceQuietExceptions();

}  // namespace warehouse
