// TMainForm: the configurator's main window, one page per area of the
// station; the pages later work fills are empty here. Its rules are
// configurator/app/main_window_logic.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "configurator/app/admin_password.h"
#include "configurator/app/main_window_logic.h"
#include "configurator/app/touch_settings.h"
#include "configurator/app/ui/devices_page.h"
#include "configurator/app/ui/station_lists_sheets.h"
#include "data/modules/sql_console_logic.h"
class QTabWidget;
class QAction;
class QToolButton;

namespace configurator {

class TDM;
class TStationParamsPage;
class TProductsPage;
class TTanksPage;
class TCalTablesPage;
class TPumpsPage;
class TCalTableParamForm;
class TPersonnelPage;
class TCouponsPage;
class TListsPage;
class TDictionaryPage;
class TShopPage;
class TBonusPage;
class TStationServiceSheets;
class TSqlConsolePage;

// What the devices page and the station lists reach beyond the data
// module; every member may stay empty.
struct TMainFormServices {
    TDevicesPageServices devices;
    TStationListsServices lists;
    // The SQL page's target on the Firebird shop database; absent while the
    // configurator has no Firebird shop storage (the page's box hidden).
    TSqlTarget sqlFirebird;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // portsFile: afsports.ini beside the program.
    TMainForm(TDM& dm, TAdminPassword& password, std::string portsFile, QWidget* parent = nullptr,
              TMainFormServices services = {});
    ~TMainForm() override;

    // The caption: title, version, the database's version and path, the
    // shift and view-only marks. At the start and after an initialisation.
    void RefreshCaption();
    QTabWidget* PageControl() const { return pageControl_; }
    QTabWidget* StationSheets() const { return stationSheets_; }
    QToolButton* QuitButton() const { return btnQuit_; }
    QToolButton* ImportButton() const { return btnImport_; }
    QAction* ImportAction() const { return importAction_; }
    TStationParamsPage* StationPage() const { return stationPage_; }
    // The forecourt's pages; nullptr when their tables are not open.
    TProductsPage* ProductsPage() const { return productsPage_; }
    TTanksPage* TanksPage() const { return tanksPage_; }
    TCalTablesPage* CalTablesPage() const { return calTablesPage_; }
    TPumpsPage* PumpsPage() const { return pumpsPage_; }
    TDevicesPage* DevicesPage() const { return devicesPage_; }
    QTabWidget* DeviceSheets() const { return deviceSheets_; }
    TStationListsSheets* StationLists() const { return stationLists_; }
    // The archiving, maintenance and shop parameters sheets.
    TStationServiceSheets* ServiceSheets() const { return serviceSheets_; }
    TSqlConsolePage* SqlPage() const { return sqlPage_; }
    QToolButton* ScheduleButton() const { return btnSchedule_; }
    // The office link schedule (LinkSched.ini of the data folder) in the
    // schedule editor.
    void EditLinkSchedule();
    // The touch-screen settings the station page's button edits and the
    // close stores.
    TTouchConfigLogic* TouchSettings() const { return touch_.get(); }
    // The dictionary pages; nullptr when their tables are not open.
    TPersonnelPage* PersonnelPage() const { return personnelPage_; }
    TCouponsPage* CouponsPage() const { return couponsPage_; }
    TListsPage* ListsPage() const { return listsPage_; }
    TDictionaryPage* ProvidersPage() const { return providersPage_; }
    TShopPage* ShopPage() const { return shopPage_; }
    TDictionaryPage* CardsPage() const { return cardsPage_; }
    TBonusPage* BonusPage() const { return bonusPage_; }
    // The units dialog of calibration imports, made once so that the last
    // choice stays.
    TCalTableParamForm* CalTableParamForm() const { return calTableParamForm_; }
    // Shows the page with that caption ("&НП", ...).
    void ShowPage(const QString& caption);
    // Posts what the active page edits and runs its leave check; false
    // when refused (the reason shown, the user on the row concerned).
    bool PostActivePage();
    // Makes the failure's page active, selects its row, focuses its column
    // and shows its message (nothing for a question answered "Нет").
    void ShowCheckFailure(const TExitCheckFailure& failure);
    // The grid a failure of that page points into; nullptr when none.
    class TConfigGrid* PageGrid(int page) const;
    const TMainWindowLogic& Logic() const { return logic_; }

    // The statistics alignment the close runs; a declined deletion of the
    // last shift's sales ends it with the silent abort (the window stays).
    std::function<void()> SyncStatTables;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // PageControlChanging and PageControlChange: a refused leave brings
    // the left page back.
    void PageChanged(int index);
    // The station row posted, then the station page's options, ports and
    // categories written (raises on a bad port).
    void SaveStationPage();
    void SetPage(int index);

    int shownPage_ = 0;
    bool changingPage_ = false;
    TDM& dm_;
    TAdminPassword& password_;
    TMainWindowLogic logic_;
    QTabWidget* pageControl_ = nullptr;
    QTabWidget* stationSheets_ = nullptr;
    QToolButton* btnQuit_ = nullptr;
    QToolButton* btnImport_ = nullptr;
    QAction* importAction_ = nullptr;
    TStationParamsPage* stationPage_ = nullptr;
    TProductsPage* productsPage_ = nullptr;
    TTanksPage* tanksPage_ = nullptr;
    TCalTablesPage* calTablesPage_ = nullptr;
    TPumpsPage* pumpsPage_ = nullptr;
    TCalTableParamForm* calTableParamForm_ = nullptr;
    TDevicesPage* devicesPage_ = nullptr;
    QTabWidget* deviceSheets_ = nullptr;
    TStationListsSheets* stationLists_ = nullptr;
    TStationServiceSheets* serviceSheets_ = nullptr;
    TSqlConsolePage* sqlPage_ = nullptr;
    QToolButton* btnSchedule_ = nullptr;
    std::unique_ptr<TTouchConfigLogic> touch_;
    TPersonnelPage* personnelPage_ = nullptr;
    TCouponsPage* couponsPage_ = nullptr;
    TListsPage* listsPage_ = nullptr;
    TDictionaryPage* providersPage_ = nullptr;
    TShopPage* shopPage_ = nullptr;
    TDictionaryPage* cardsPage_ = nullptr;
    TBonusPage* bonusPage_ = nullptr;
    // Builds the dictionary page of that index into its sheet.
    QWidget* MakeDictionaryPage(int index, QWidget* sheet);
};

}  // namespace configurator
