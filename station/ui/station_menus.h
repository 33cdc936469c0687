// The main menu's commands whose windows belong to the station itself:
// "Внесение денег", "Перенос денег в сейф", "И&нкассация", "Cчетчики ТРК",
// "Управление стеллой...", "Кредитование счета", the database backup, the
// log archive, the user reports, the warehouse launch, the fiscal register's
// "&ККМ", "Отчет по &кассе", the statistics, the administrator mode, the plug-ins' submenu "Рас&ширения" with
// their hot keys, the card terminals' "Картридер&ы" (built again when the
// shift changes or the terminal list does), the shift information pane, the
// work-time table and the price labels. main() makes one after the shell; its
// items leave the menu registry with it.
//
// Items follow the start rules of the menu (role, options, devices); the
// shell's shift and access updates take them from there. An item whose
// service is missing here (no pylon, no account source, no plug-in item)
// is not registered, so it never shows.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "station/app/admin_mode.h"
#include "station/evview/ev_commands.h"

namespace core {
class TDependent;
}

class QWidget;

namespace data {
class IShopStorage;
}

namespace devices {
class IStellaThread;
class TEcr;
class TRestartDeviceChannel;
class TCCD;
}

namespace station {
class TData;
class TRudPluginManager;
}  // namespace station

namespace station::ui {

class TFuelLogisticsWindows;

inline constexpr const char* kNoReceiptsItem = "Выключить печать чеков";
inline constexpr const char* kPluginSubmenu = "Рас&ширения";
inline constexpr const char* kCardSubmenu = "Картридер&ы";
inline constexpr const char* kCopyToMediumItem = "&Скопировать данные на внешний носитель";

struct TStationMenuParts {
    TData* data = nullptr;
    QWidget* parent = nullptr;
    TAdminMode* admin = nullptr;
    // What entering the administrator mode asks (password, card, record).
    std::function<TAdminModeHooks()> adminHooks;
    // The price pylon while it runs; null: no pylon item.
    devices::IStellaThread* pylon = nullptr;
    // The account the active window offers for a credit (-1 none); absent:
    // no credit item.
    std::function<std::int32_t()> creditableAccount;
    // Loaded plug-ins; null: no plug-in submenu.
    TRudPluginManager* plugins = nullptr;
    // A background backup runs (the manual one waits for it); absent: none.
    std::function<bool()> backupRunning;
    // The Firebird backup's announcement to the warehouse programs (true:
    // locked, false: unlocked), asked as the manual backup starts; absent
    // or empty: nothing announced.
    std::function<std::function<void(bool locked)>()> firebirdBackupLock;
    // The event log's information record.
    std::function<void(const std::string&)> eventRecord;
    // This workstation's fiscal register; null: "&ККМ" hidden.
    devices::TEcr* ecr = nullptr;
    // The restartable device channels of the front devices (none: no item).
    std::vector<devices::TRestartDeviceChannel*> restartChannels;
    // The forecourt's channel controller and its light channel (0: none).
    devices::TCCD* lightController = nullptr;
    std::int32_t lightChannel = 0;
    // The card terminals hear of pumps switched on or off.
    std::function<void()> notifyTerminals;
    // The data folder (saved reports); empty: the station's.
    std::string dataDir;
    // The shop storage (price labels of revaluations on a Firebird store)
    // and the labels report over ware codes; none: no price label items.
    data::IShopStorage* shop = nullptr;
    std::function<std::string(rtl::TDateTime)> shopDateLiteral;
    std::function<void(const std::vector<std::int32_t>&)> showLabels;
    // The station folder (user reports) and the program folder (the
    // warehouse program); empty: the installation's.
    std::string stationDir;
    std::string programDir;
    // The shop store is the Firebird database (the warehouse launch).
    bool shopOnFirebird = false;
    // The journal reports' commands; absent: no journal report items.
    std::function<ev::TEvCommandHost()> evCommands;
    // "События" (the journal viewer) and "События за смену"; absent: no
    // such item.
    std::function<void()> openEventViewer;
    std::function<void()> showCurrentShiftEvents;
    // "Отчет по &кассе"; absent: no such item.
    std::function<void()> showCashReport;
    // "&Статистика" (true: this workstation) and, on the main workstation of
    // a station with workstation rows, "Статистика по всем рабочим местам";
    // absent: neither.
    std::function<void(bool thisWorkstation)> showStatistics;
    // "&Продажа товара" (false) and "&Возврат товара" (true): the shop
    // sale window; absent: neither item.
    std::function<void(bool isReturn)> showShopSale;
    // "&Журнал реализации" (Ctrl+O) and "&Журнал продаж"; absent: no such
    // item.
    std::function<void()> showFuelSellJournal;
    std::function<void()> showWareSellJournal;
    // "&Каталог товаров" and the stock windows "Прием товара" (mode 0),
    // "Перемещение товара" (1) and "Коррекция остатков" (2); absent: no
    // such items.
    std::function<void()> showWareCatalog;
    std::function<void(int mode)> showWareOperation;
    // The fuel deliveries' windows: "&Прием нефтепродукта", "Возврат
    // нефтепродукта" and the tank measurement items; none: no such items.
    TFuelLogisticsWindows* logistics = nullptr;
    // The office link's copy of the station's packages to a removable
    // medium mounted at the folder; absent (no office link): no such item.
    std::function<bool(const std::string& medium)> copyToMedium;
};

class TStationMenus : public QObject {
    Q_OBJECT
public:
    explicit TStationMenus(TStationMenuParts parts);
    ~TStationMenus() override;

    // Ids of the items registered, in order (the card terminals' apart).
    const std::vector<std::string>& Items() const { return ids_; }
    const std::vector<std::string>& CardItems() const { return cardIds_; }
    // The card terminal submenu from the registered manager, built again.
    void RebuildCardMenu();

private:
    void RegisterShiftItems();
    void RegisterLogisticsItems();
    void RegisterDepotItems();
    void RegisterAdminMode();
    void RegisterPlugins();
    void RegisterServiceItems();
    void RegisterEcrItems();
    void RegisterRestartChannels();
    void RegisterLights();
    void RegisterEmulators();
    // The shift information pane, the work-time table, the price labels
    // and the plug-ins' hot keys.
    void RegisterWindowItems();
    void RegisterPriceLabels();
    void RegisterPluginHotKeys();
    // The user reports, the log archive and the warehouse launch
    // (station_menus_files.cpp).
    void RegisterFileCommands();
    // The four journal reports of "&Информация" (station_menus_events.cpp).
    void RegisterEventReports();
    void Register(const std::string& id, const std::string& submenu, const std::string& caption,
                  const std::string& shortcut, bool noBusy, std::function<void()> run, std::int32_t tag = 0);

    TStationMenuParts parts_;
    std::vector<std::string> ids_;
    std::vector<std::string> cardIds_;
    std::vector<std::unique_ptr<core::TDependent>> listeners_;
};

// The caption of a plug-in menu text: "group|name" reads "group: name"
// (the main menu has one level of items), a text without "|" as it is.
std::string PluginItemCaption(const std::string& text);

}  // namespace station::ui
