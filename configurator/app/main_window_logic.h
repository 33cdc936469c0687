// The rules of the configurator's main window: its pages, what the mode
// shows, the exit checks and the close sequence. The window (configurator/
// ui) lays the pages out and forwards to this class.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace configurator {

class TDM;

struct TConfigPage {
    const char* Sheet;    // the sheet's name
    const char* Caption;  // with its "&" accelerator
    std::vector<const char*> SubPages;
};

// The pages in order; the index is the page number the checks use.
const std::vector<TConfigPage>& ConfigPages();

inline constexpr int kStationPage = 0;
inline constexpr int kPumpPage = 5;
inline constexpr int kDevicesPage = 1;
inline constexpr int kTankPage = 3;
inline constexpr int kCalTablePage = 4;
inline constexpr int kProductPage = 2;
inline constexpr int kPersonnelPage = 6;
inline constexpr int kCouponsPage = 7;
inline constexpr int kListsPage = 8;
inline constexpr int kProvidersPage = 9;
inline constexpr int kShopPage = 10;
inline constexpr int kCardsPage = 11;
inline constexpr int kBonusPage = 12;
inline constexpr int kSqlPage = 13;

// A failed exit check: the page, the column to focus and the message.
struct TExitCheckFailure {
    int Page = -1;
    std::string Column;
    std::string Message;
    // The offending row's key (pump, tank or product code).
    int Code = 0;
};

class TMainWindowLogic {
public:
    explicit TMainWindowLogic(bool viewOnly) : viewOnly_(viewOnly) {}

    std::string QuitCaption() const { return viewOnly_ ? "Выйти" : "Сохранить и выйти"; }
    bool ImportVisible() const { return !viewOnly_; }
    std::string Title() const { return "Нирт АЗС Конфигуратор"; }
    bool ViewOnly() const { return viewOnly_; }

    // What the window's caption names besides the title.
    struct TCaptionParts {
        std::string version;    // the program's file version; empty: none known
        std::string dbVersion;  // DBVersionID of the station configuration
        std::string dbPath;     // the station database
        bool shiftOpen = false;
    };
    // "<title> <version> (версия БД: <db version>, путь: <path>)", then
    // " [Смена не закрыта]" while a shift is open and " [Только просмотр]"
    // in view-only mode.
    std::string Caption(const TCaptionParts& parts) const;

    // The checks before closing, in order; the first failure or none.
    // Runs over the process's database adapter.
    static bool RunExitChecks(TExitCheckFailure& failure);

    // PostActivePage of the page with that index, for the pages whose
    // tables the data module holds: posts what the page edits and runs its
    // leave check. A post the table rules refuse raises (the silent abort
    // once the reason was shown); a failed check gives false and the
    // failure. Pages without tables or checks here pass.
    static bool PostPage(TDM& dm, int page, TExitCheckFailure& failure);
    // The key field of the rows a page's failure names (PumpNo, ...);
    // empty for a page without one.
    static const char* PageKeyField(int page);

    // The close steps outside view-only mode, in order: post the active
    // page, save the station parameters, the exit checks, the statistics
    // alignment, the touch settings. Absent steps are skipped.
    struct TCloseSteps {
        std::function<void()> PostActivePage;
        std::function<void()> SaveStationParameters;
        std::function<void()> SyncStatTables;
        std::function<void()> SaveTouchSettings;
        // Shows a failed check (page, column, message); then the close is
        // refused without a second message.
        std::function<void(const TExitCheckFailure&)> ShowCheckFailure;
    };
    // FormCloseQuery: true when the window may close. An exception of a
    // step other than a failed check passes to the caller.
    bool CanClose(const TCloseSteps& steps) const;

private:
    bool viewOnly_;
};

}  // namespace configurator
