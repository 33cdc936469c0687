/*
 * Fills the global menu registry with the station's commands and keeps the card terminal submenu
 * in step with the shift and the card readers. The constructor goes through the groups once, and
 * each group adds what the program options, the computer's role and the supplied parts allow. Ids
 * are remembered in ids_, those of the card submenu apart in cardIds_, because that submenu is
 * thrown away and rebuilt on each change. The handlers run much later and hold references to the
 * station data and raw pointers from the parts, so these have to outlive the menu items, which the
 * destructor removes.
 */
#include "station/ui/station_menus.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <cmath>
#include <map>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/top_level_errors.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/transient_message.h"
#include "core/base/system/install_folders.h"
#include "core/drivers/observable_model.h"
#include "data/archive/ui/backup_db_form.h"
#include "data/firebird/fb_archive.h"
#include "data/report/prepared_report.h"
#include "data/report/report_output_service.h"
#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/demo_pump.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/station/channels/channel_checks.h"
#include "devices/station/channels/restart_channel.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/demo_ecr_tape.h"
#include "devices/station/fiscal/ecr_operations.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/db/desk_table.h"
#include "platform/os/usb_storage.h"
#include "platform/rtl/cursor_port.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/card_terminal_menu.h"
#include "station/app/main_menu_logic.h"
#include "station/shop/ui/entry_dialogs.h"
#include "station/logistics/ui/fuel_incoming_form.h"
#include "station/depot/ui/rail_supply_form.h"
#include "station/depot/ui/tank_truck_forms.h"
#include "station/pumppanel/ui/tank_measuring_form.h"
#include "station/logistics/ui/tank_settings_forms.h"
#include "station/app/menu_registry.h"
#include "station/app/pump_switching.h"
#include "station/app/station_commands.h"
#include "station/data/app_mode.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"
#include "station/data/ware_labels.h"
#include "station/plugins/plugin_manager.h"
#include "station/pumppanel/cash_windows.h"
#include "station/pumppanel/counter_correction.h"
#include "station/pumppanel/stella_panel.h"
#include "station/cards/ui/accounts_forms.h"
#include "station/pumppanel/ui/cash_forms.h"
#include "station/pumppanel/ui/relay_info_form.h"
#include "station/ui/operator_windows.h"
#include "station/ui/shell_dialogs.h"
#include "station/pumppanel/ui/panel_forms.h"
#include "station/reports/ui/overflows_form.h"
#include "station/reports/rud_reports.h"
#include "station/shop/ui/entry_dialogs.h"
#include "station/logistics/ui/fuel_incoming_form.h"
#include "station/depot/ui/rail_supply_form.h"
#include "station/pumppanel/ui/tank_measuring_form.h"
#include "station/logistics/ui/tank_settings_forms.h"
#include "station/depot/ui/tank_truck_forms.h"
namespace station::ui {

namespace {

constexpr const char* kStation = "&АЗС";

rtl::Currency RoundedToKopecks(rtl::Currency amount)
{
    // Rounds to two decimals, halves away from zero: 12.346 becomes 1234.6, then 1235, then 12.35.
    return rtl::Currency::FromDouble(std::round(amount.ToDouble() * 100.0) / 100.0);
}

}  // namespace

std::string PluginItemCaption(const std::string& text)
{
    // Only the first bar divides the text: "Сервис | Тест" becomes "Сервис: Тест", and "A|B|C"
    // becomes "A: B|C". A text without a bar is returned as it is, untrimmed.
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos)
        return text;
    return rtl::text::Trim(text.substr(0, bar)) + ": " + rtl::text::Trim(text.substr(bar + 1));
}

// The base class reads parts.parent before the member takes the whole structure by move; base
// classes are initialized first, so the order is fixed by the language.
TStationMenus::TStationMenus(TStationMenuParts parts) : QObject(parts.parent), parts_(std::move(parts))
{
    RegisterShiftItems();
    RegisterLogisticsItems();
    RegisterDepotItems();
    RegisterServiceItems();
    RegisterFileCommands();
    RegisterEventReports();
    RegisterEcrItems();
    RegisterRestartChannels();
    RegisterLights();
    RegisterEmulators();
    RegisterAdminMode();
    RegisterPlugins();
    RegisterWindowItems();
    RebuildCardMenu();
    // The submenu has been built once by now; from here on a shift change or a new reader list
    // rebuilds it. Without an event object there is nothing to listen to, and the submenu stays as
    // first built.
    if (TEvts* evts = Evts()) {
        for (core::TModel* model : {&evts->RelayStateChanged, &evts->CardReaderListChanged}) {
            auto listener = std::make_unique<core::TDependent>();
            listener->OnUpdate = [this](core::TDependent*, void*) { RebuildCardMenu(); };
            listener->SetModel(model);
            listeners_.push_back(std::move(listener));
        }
    }
}

TStationMenus::~TStationMenus()
{
    // The listeners go first, so no notification can rebuild the card menu and register fresh
    // items while the old ones are being removed.
    listeners_.clear();
    for (const std::string& id : ids_)
        MenuRegistry().Unregister(id);
    for (const std::string& id : cardIds_)
        MenuRegistry().Unregister(id);
    // An open handler belongs to the submenu and not to an item, so removing the items does not
    // remove it, and its captures would outlive this object. The station submenu's handler is
    // cleared under the same condition under which RegisterShiftItems set it.
    MenuRegistry().SetOpenHandler(kCardSubmenu, nullptr);
    if (parts_.creditableAccount)
        MenuRegistry().SetOpenHandler(kStation, nullptr);
}

void TStationMenus::RebuildCardMenu()
{
    TMenuRegistry& menu = MenuRegistry();
    // The old items leave before the new ones come, since most ids are the same from one build to
    // the next.
    for (const std::string& id : cardIds_)
        menu.Unregister(id);
    cardIds_.clear();
    // Cleared here and not just replaced at the end: the return for an invisible menu below would
    // otherwise leave a handler working on ids that no longer exist.
    menu.SetOpenHandler(kCardSubmenu, nullptr);
    TData& data = *parts_.data;
    TCardMenuFacts facts;
    facts.shiftOpen = data.IsRelayInProgress();
    facts.DisableCashPayments = core::DisableCashPayments();
    facts.DisableSmartCardCredit = core::DisableSmartCardCredit();
    for (pumps::TProductState* p : data.Forecourt().products.Items())
        facts.products.emplace_back(p->ProductName, p->Code32());
    const TCardMenu built = BuildCardTerminalMenu(CardTerminalMenu().Terminals(), facts);
    // A tag of zero or more means that the submenu stands for that one terminal and may carry its
    // caption. A negative tag means that the built items are themselves terminals, and the submenu
    // goes back to its general name.
    menu.SetCaption(kCardSubmenu, built.tag >= 0 ? built.caption : kCardSubmenu);
    if (!built.visible)
        return;
    // The main menu has one level of items: with several terminals each
    // command's caption leads with its terminal's name.
    // The pending operations' items, with their terminals, for the
    // submenu's opening.
    std::vector<std::pair<std::string, std::int32_t>> pending;
    // Registers one plain command. Separators and items with children are passed over, because the
    // registry's entry holds a single command. For terminal 2 an ordinary item with tag 7 gets the
    // id "card:2:7", and the first driver item gets "card:2:entry:0".
    auto add = [this, &menu, &pending](std::int32_t terminal, const std::string& prefix, const TCardMenuItem& item) {
        if (item.IsSeparator() || !item.items.empty())
            return;
        // A driver item is named by its position: two may share a code.
        const std::string id = "card:" + std::to_string(terminal) +
                               (item.IsDriverEntry() ? ":entry:" + std::to_string(item.entryIndex)
                                                     : ":" + std::to_string(item.tag));
        TCardCommand command;
        command.terminal = terminal;
        // Driver items share one command code; which of them was meant travels in entryIndex and
        // entryCode. The finished command is copied into the handler, so it does not depend on the
        // built menu, which is gone after this function.
        command.code = item.IsDriverEntry() ? cardcmd::kDriverEntry : item.tag;
        if (item.IsDriverEntry()) {
            command.entryIndex = item.entryIndex;
            command.entryCode = item.tag;
        }
        menu.Register({id, kCardSubmenu, prefix + item.caption, "", false,
                       [command] { CardTerminalMenu().Run(command); }, item.tag});
        menu.SetEnabled(id, item.enabled);
        cardIds_.push_back(id);
        // Only the pending operations' ids are collected, since their state is asked anew at each
        // opening and the other items keep the one given here.
        if (!item.IsDriverEntry() && item.tag == cardcmd::kPendingOperations)
            pending.emplace_back(id, terminal);
    };
    // The price submenu's items, one level down like the terminals': the
    // submenu's caption leads, the item's tag is the product.
    auto addPrices = [this, &menu](std::int32_t terminal, const std::string& prefix, const TCardMenuItem& prices) {
        for (const TCardMenuItem& item : prices.items) {
            if (item.IsSeparator())
                continue;
            // The extra word keeps a product's code from colliding with a command's tag: product 5
            // on terminal 2 is "card:2:prices:5", while command 5 is "card:2:5".
            const std::string id = "card:" + std::to_string(terminal) + ":prices:" + std::to_string(item.tag);
            const std::int32_t product = item.tag;
            menu.Register({id, kCardSubmenu, prefix + prices.caption + ": " + item.caption, "", false,
                           [terminal, product] {
                               TCardCommand command;
                               command.terminal = terminal;
                               command.code = cardcmd::kPrices;
                               command.product = product;
                               CardTerminalMenu().Run(command);
                           }, product});
            menu.SetEnabled(id, item.enabled);
            cardIds_.push_back(id);
        }
    };
    // Having children is what marks the price submenu here, so any other item built with children
    // would also be registered as a list of prices.
    auto addItem = [&](std::int32_t terminal, const std::string& prefix, const TCardMenuItem& item) {
        if (item.items.empty())
            add(terminal, prefix, item);
        else
            addPrices(terminal, prefix, item);
    };
    if (built.tag >= 0) {
        for (const TCardMenuItem& item : built.items)
            addItem(built.tag, "", item);
    } else {
        for (const TCardMenuItem& terminal : built.items)
            for (const TCardMenuItem& item : terminal.items)
                addItem(terminal.tag, terminal.caption + ": ", item);
    }
    // Opening the submenu: the pending operations are offered (in an open
    // shift) only while the terminal holds some.
    const bool shiftOpen = facts.shiftOpen;
    // The list and the shift state are copied into the handler. The copied state does not go
    // stale, because a shift change notifies the listener and the whole submenu, this handler
    // included, is rebuilt. In a closed shift the terminal is not even asked, as the test stops at
    // the first operand.
    menu.SetOpenHandler(kCardSubmenu, [pending, shiftOpen] {
        for (const auto& [id, terminal] : pending)
            MenuRegistry().SetEnabled(id, shiftOpen && CardTerminalMenu().HasPendingRefunds(terminal));
    });
}

// The usual way to add an item: the id is remembered for the destructor and is also the key for
// SetShown, SetEnabled and SetChecked. Whoever registers with the registry directly has to add the
// id to one of the two lists.
void TStationMenus::Register(const std::string& id, const std::string& submenu, const std::string& caption,
                             const std::string& shortcut, bool noBusy, std::function<void()> run, std::int32_t tag)
{
    MenuRegistry().Register({id, submenu, caption, shortcut, noBusy, std::move(run), tag});
    ids_.push_back(id);
}

void TStationMenus::RegisterShiftItems()
{
    TData& data = *parts_.data;
    TMenuRegistry& menu = MenuRegistry();
    QWidget* parent = parts_.parent;
    const bool cash = !core::DisableCashPayments();
    const bool main = data.IsMainComputer();

    // Cash deposits: only when cash is taken and deposit kinds exist.
    Register(menu::kCashIncome, kStation, "Внесение денег", "Ctrl+D", false,
             [&data, parent] { ShowCashIncome(data, parent); });
    // One row is enough to know that a deposit kind exists. This is asked once, when the menu is
    // built, so a kind added later shows up after the menu is built again.
    const bool kinds = !data.Connection().Query("SELECT 1 FROM \"cashincom\" LIMIT 1").Rows.empty();
    if (!cash || !kinds)
        menu.SetShown(menu::kCashIncome, false);

    Register("Перенос денег в сейф", kStation, "Перенос денег в сейф", "", false, [&data, parent] {
        TMoneyBoxToSafeTransferForm form(parent);
        // The form gets what the safe already holds and what the drawer holds, the latter rounded
        // so that the operator is offered whole kopecks. Money moves only after acceptance, in the
        // amount the form returns.
        form.Prepare(data.Shift().moneyInSafe, RoundedToKopecks(data.GetCashInDrawer()));
        if (form.exec() == QDialog::Accepted)
            data.MoveMoneyToSafe(form.TransferAmount());
    });
    if (!cash)
        menu.SetShown("Перенос денег в сейф", false);

    // The shop's sale and return window.
    if (auto shop = parts_.showShopSale) {
        // One window serves both items: false opens it for a sale, true for a return. The function
        // is copied into each handler.
        Register(menu::kShopSale, "&Магазин", menu::kShopSale, "Ctrl+V", false, [shop] { shop(false); });
        Register("&Возврат товара", "&Магазин", "&Возврат товара", "", false, [shop] { shop(true); });
    }
    if (auto journal = parts_.showWareSellJournal)
        Register("&Журнал продаж", "&Магазин", "&Журнал продаж", "", false, [journal] { journal(); });
    // Where the shop's store is the warehouse database, the warehouse
    // program keeps its catalogue and stock: the station's own catalogue,
    // stock windows and stock reports would show and change the station
    // database's copy, which nothing there reads.
    const bool firebirdStore =
        parts_.shopOnFirebird || data.shopTrade.onFirebird || (parts_.shop && parts_.shop->WorksOnWarehouseDb());
    if (auto catalog = parts_.showWareCatalog) {
        Register("&Каталог товаров", "&Магазин", "&Каталог товаров", "", false, [catalog] { catalog(); });
        if (firebirdStore)
            menu.SetShown("&Каталог товаров", false);
    }
    if (auto stock = parts_.showWareOperation) {
        // The number selects the kind of stock operation in the one window: 0 receipt, 1 movement,
        // 2 correction of remainders.
        Register("Прием товара", "&Магазин", "Прием товара", "", false, [stock] { stock(0); });
        Register("Перемещение товара", "&Магазин", "Перемещение товара", "", false, [stock] { stock(1); });
        Register("Коррекция остатков", "&Магазин", "Коррекция остатков", "", false, [stock] { stock(2); });
        // These three are registered and then hidden, so their ids still exist in the registry,
        // unlike the two stock reports below, which are not registered at all under the same
        // conditions.
        if (core::DontControlWareRemainders() || firebirdStore)
            for (const char* id : {"Прием товара", "Перемещение товара", "Коррекция остатков"})
                menu.SetShown(id, false);
        // The stock reports read the station's own remainders: none where
        // they are not kept or the warehouse database keeps them.
        if (!core::DontControlWareRemainders() && !firebirdStore) {
            Register(menu::kInventoryReport, "&Магазин", menu::kInventoryReport, "", false,
                     [&data] { reports::GetRudReports().ShowWareInventoryReport(data); });
            Register(menu::kWareMovingReport, "&Магазин", menu::kWareMovingReport, "", false,
                     [&data] { reports::GetRudReports().ShowWareMovingReport(data); });
        }
    }

    // Pumps on and off: main computer with more than one pump.
    if (main && data.Forecourt().pumps.Count() > 1) {
        auto notify = parts_.notifyTerminals;
        Register("Подключение/отключение &ТРК", kStation, "Подключение/отключение &ТРК", "Ctrl+N", false,
                 [&data, parent, notify] {
                     // The pump states are read at the click, not when the menu is built, so the
                     // form starts from the current ones. Nothing is switched unless the operator
                     // accepts.
                     TPumpOnOffForm form(PumpOnOffStates(data), parent);
                     if (form.exec() != QDialog::Accepted)
                         return;
                     TPumpSwitchHooks hooks;
                     hooks.notifyTerminals = notify;
                     ApplyPumpOnOff(data, form.Chosen(), hooks);
                 });
    }

    // Pump counters: main computer, under the data lock.
    if (main) {
        TAdminMode* admin = parts_.admin;
        Register("Cчетчики ТРК", kStation, "Cчетчики ТРК", "Ctrl+T", false, [&data, parent, admin] {
            // Without the lock the command ends here, before any counter is requested or shown.
            if (!data.LockData("Коррекция счетчиков ТРК"))
                return;
            // Releases the lock on each way out, exceptions included. It is declared before the
            // logic and the form, and locals are destroyed in reverse order, so both are gone
            // before the lock is.
            struct TUnlock {
                TData& data;
                ~TUnlock() { data.UnlockData(); }
            } unlock{data};
            data.Forecourt().RequestPumpCounters(true);
            pumppanel::TCorrectionContext context;
            // The mode is read at the click, so a switch to administrator after the menu was built
            // counts. Without an administrator mode object it is false.
            context.adminMode = admin && admin->On();
            context.shiftInProgress = data.IsRelayInProgress();
            context.keepMaxCounterCorrection = core::KeepMaxCounterCorrection();
            context.askKind = core::AskCounterCorrectionType();
            pumppanel::TCounterCorrection logic(data, context);
            logic.Load();
            TCorrectionQuestions questions;
            TCounterCorrectionForm form(logic, questions, parent);
            form.exec();
        });
    }

    // The shift's fuel prices: changed under the data lock "Изменение цен"
    // when the administrator, a closed shift or the option allows it (then
    // the products take them and the information pane follows), otherwise
    // only shown. The main computer keeps the station's prices: a
    // secondary workstation and a loading point have no such item, also
    // after a change of the access mode.
    if (main && data.Forecourt().site.workplaceType != 8) {
        TAdminMode* admin = parts_.admin;
        Register(menu::kPrices, kStation, menu::kPrices, "Ctrl+W", false, [&data, parent, admin] {
            // Mode 0 only shows the prices, so it needs no lock and reloads nothing. The shift and
            // the access mode are asked at each click, and the same item may therefore open either
            // window.
            if (PriceDialogMode(admin && admin->On(), data.IsRelayInProgress(), core::EnableFuelPriceChangeInRelay()) ==
                0) {
                ShowPriceEdit(data.Connection(), parent);
                return;
            }
            if (!data.LockData("Изменение цен"))
                return;
            struct TUnlock {
                TData& data;
                ~TUnlock() { data.UnlockData(); }
            } unlock{data};
            ShowPriceEditMode1(data.Connection(), parent);
            // The order matters: the dialog works on the database, the products then read their
            // prices from it, and the pane is signalled last, or it could draw the old ones. The
            // dialog's result is not looked at, so a cancel leads to the same harmless reload. All
            // of it happens before the lock is released.
            data.LoadProductPrices();
            if (TEvts* evts = Evts())
                evts->MustRefreshMainInfoPane.Signal(nullptr);
        });
    }
    // The tanks' reserve remainders; the tanks take them (and the other
    // workstations hear of them) after the dialog.
    Register("&Резервные остатки", kStation, "&Резервные остатки", "Ctrl+K", false, [&data, parent] {
        ShowReserveRemainders(data.Connection(), parent);
        data.LoadTankReserveRemainders(data.Wsid());
    });

    // The price pylon's panel: main computer with a running pylon.
    if (main && parts_.pylon) {
        devices::IStellaThread* pylon = parts_.pylon;
        Register("Управление стеллой...", kStation, "Управление стеллой...", "", true, [&data, parent, pylon] {
            pumppanel::TStellaPanel logic(data, pylon);
            // The logic is made and loaded anew for each opening, so nothing is carried over from
            // the last time the panel was used.
            logic.Load();
            TStellaControlPanel panel(logic, parent);
            panel.exec();
        });
    }

    // Account credit: the account the active window offers, shift open;
    // the item is enabled as the station submenu opens, by the same rule.
    if (parts_.creditableAccount) {
        auto account = parts_.creditableAccount;
        Register(menu::kCreditAccount, kStation, menu::kCreditAccount, "", false, [&data, account] {
            // A negative number means that the active window offers no account. Account and shift
            // are checked again although the item may be enabled, because its state dates from the
            // last opening of the submenu.
            const std::int32_t number = account();
            if (number < 0 || !data.IsRelayInProgress())
                return;
            data.CreditAccount(number, false);
        });
        menu.SetOpenHandler(kStation, [&data, account] {
            // The state is changed only where the account option is on and the item is wanted
            // visible; otherwise the item keeps the state it had.
            if (core::EnableAccountOutput() && MenuRegistry().WantedVisible(menu::kCreditAccount))
                MenuRegistry().SetEnabled(menu::kCreditAccount, data.IsRelayInProgress() && account() >= 0);
        });
    }

    // Without a link the office's data travels on a removable medium.
    if (auto copy = parts_.copyToMedium)
        Register(kCopyToMediumItem, "&Почта", kCopyToMediumItem, "", false, [&data, copy] {
            // Keeps the wait cursor for the whole copy and puts the former one back when the
            // handler ends, also by an exception.
            rtl::WaitCursorScope hourglass;
            TMediumCopyPorts ports;
            // The setting is read from the database when the copy asks for it, so a changed drive
            // needs no restart. No row gives an empty string.
            ports.driveSetting = [&data] {
                const db::TDeskRows rows = data.Connection().Query("SELECT \"DriveLetter\" FROM \"afscfg\" LIMIT 1");
                return rows.Rows.empty() || rows.Rows[0].empty() ? std::string() : rtl::VarToStr(rows.Rows[0][0]);
            };
            ports.removableDrive = [] { return os::FindRemovableDrive(); };
            ports.copy = copy;
            ports.error = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
            CopyDataToRemovableDisk(ports);
        });

    // Every pump controller stopped at once, with its record; a secondary
    // workstation asks the main one, which drives the pumps.
    Register(menu::kEmergencyStop, kStation, menu::kEmergencyStop, "Ctrl+F", false, [&data] {
        // The shortcut raises only the question; no pump is stopped until the operator confirms.
        if (core::WarnConfirm("ОСТАНОВИТЬ ВСЕ ТРК?", "Подтвердите"))
            data.Forecourt().EmergencyStopAllPumps();
    });
}

void TStationMenus::RegisterLogisticsItems()
{
    TFuelLogisticsWindows* windows = parts_.logistics;
    // Without the logistics windows the whole group is left out, including the items below that do
    // not use them.
    if (!windows)
        return;
    TData& data = *parts_.data;
    QWidget* parent = parts_.parent;
    Register("&Прием нефтепродукта", kStation, "&Прием нефтепродукта", "Ctrl+G", false,
             [windows] { windows->ShowProductIncoming(true); });
    // A return of fuel from a tank only where the station's option allows
    // returns at all, and only once the operator confirms it.
    if (core::EnableProductReturn())
        Register("Возврат нефтепродукта", kStation, "Возврат нефтепродукта", "", false, [windows] {
            // Receipt and return share one window; the argument tells them apart, true for a
            // receipt and false for a return.
            if (core::Confirm("Вы действительно хотите произвести возврат НП?", "Подтвердите"))
                windows->ShowProductIncoming(false);
        });
    Register("Ввод результата ручного замера в резервуарах", kStation, "Ввод результата ручного замера в резервуарах",
             "", false, [&data, parent] { EnterTankMeasuring(data, pumppanel::kMeasureNew, parent); });
    Register("Результаты ручных замеров в резервуарах", kStation, "Результаты ручных замеров в резервуарах", "",
             false, [&data, parent] { ShowTankMeasurements(data, parent); });
    Register("Классы топлива", kStation, "Классы топлива", "", true,
             [&data, parent] { ShowTankFuelClasses(data, parent); });
    // Density factors only where a pump takes one; the administrator or
    // the option may change them (the access rules follow the mode).
    bool densityFactors = false;
    // One pump with the capability bit is enough. With no such pump, or no pumps at all, the item
    // is not registered.
    for (pumps::TPump* pump : data.Forecourt().pumps.Items())
        densityFactors = densityFactors || (pump->GetCtlFlags() & pumps::kCapDensityFactor) != 0;
    if (densityFactors) {
        Register(menu::kDensityFactors, kStation, menu::kDensityFactors, "", true,
                 [&data, parent] { ShowPumpDensityFactors(data, parent); });
        const TAdminMode* admin = parts_.admin;
        // Sets the state at start; later the access rules, applied on each change of the
        // administrator mode, decide on this id.
        MenuRegistry().SetShown(menu::kDensityFactors,
                                (admin && admin->On()) || core::EnableLngDensityFactorChange());
    }
    Register("Ввод погрешности ТРК", kStation, "Ввод погрешности ТРК", "", false,
             [&data, parent] { ShowPumpInaccuracy(data, parent); });
    Register("&Уровнемер", kStation, "&Уровнемер", "Ctrl+E", false, [windows] { windows->ShowLmStatForm(); });
    Register("&Резервуары", "&Информация", "&Резервуары", "Ctrl+H", false, [windows] { windows->ShowTanksForm(); });
    Register("&Переливы", "&Информация", "&Переливы", "", false,
             [&data, parent] { ShowOverflowsForm(data, reports::GetRudReports(), parent); });
}

// A loading point receives fuel by rail and prints its acceptance acts.
void TStationMenus::RegisterDepotItems()
{
    TData& data = *parts_.data;
    if (data.Forecourt().site.workplaceType != 8)
        return;
    QWidget* parent = parts_.parent;
    Register("Прием топлива по ЖД", kStation, "Прием топлива по ЖД", "", false,
             [&data, parent] { OpenRailSupply(data, parent); });
    Register("Печать последнего акта приема по ЖД", kStation, "Печать последнего акта приема по ЖД", "", false,
             [&data, parent] { PrintLastRailSupplyAct(data, parent); });
    Register("Тарировка бензовозов", kStation, "Тарировка бензовозов", "", false,
             [parent] { RunTankTruckChooser(2, -1, parent); });
    Register("Пункты приема/отгрузки", kStation, "Пункты приема/отгрузки", "", false,
             [&data, parent] { ShowLoadingPoints(DepotStationNo(data), parent); });
}

void TStationMenus::RegisterServiceItems()
{
    TData& data = *parts_.data;
    QWidget* parent = parts_.parent;
    // The next lottery ticket's number, kept in this workstation's shift row,
    // while the station runs a lottery.
    const db::TDeskRows lottery = data.Connection().Query("SELECT \"LotteryInProgress\" FROM \"afscfg\"");
    // Each test guards the next: no row, an empty row, an empty value and "0" all mean that no
    // lottery runs, and any other text means that one does. It is read once, so starting a lottery
    // needs the menu built again.
    if (!lottery.Rows.empty() && !lottery.Rows[0].empty() && rtl::VarToStr(lottery.Rows[0][0]) != "" &&
        rtl::VarToStr(lottery.Rows[0][0]) != "0")
        Register("Следующий номер лотерейного билета", kStation, "Следующий номер лотерейного билета", "", false,
                 [&data] {
                     db::TDeskTable& relay = data.tblRelay;
                     if (!relay.Active())
                         relay.Open();
                     // Locate moves the table to this workstation's row, and the reading and the
                     // writing below both work on that current row. Without such a row the command
                     // ends quietly.
                     if (!relay.Locate("WSID", rtl::Variant(data.Wsid()), {}))
                         return;
                     // The stored number is the proposed answer, so confirming the question
                     // unchanged writes the same number back.
                     std::string answer = rtl::VarToStr(relay.FieldByName("NextLotteryTicketNumber").Value());
                     if (!core::DialogService().InputQuery("Номер билета", "Введите номер следующего лотерейного билета",
                                                           answer, false))
                         return;
                     std::string error;
                     const std::optional<std::int64_t> number = ParseLotteryNumber(answer, error);
                     // No number comes in two forms: with an error text, which is shown, and
                     // without one, when the command just ends. The table is untouched in both, as
                     // Edit comes later.
                     if (!number) {
                         if (!error.empty())
                             core::ShowError(error, "Ошибка");
                         return;
                     }
                     // Editing starts only after the operator's answer has been accepted, so the
                     // row is not held in edit state while the question is open; Post is what
                     // stores the new value.
                     relay.Edit();
                     relay.FieldByName("NextLotteryTicketNumber").SetValue(rtl::Variant(*number));
                     relay.Post();
                 });
    Register("И&нкассация", kStation, "И&нкассация", "Ctrl+B", false, [&data] { data.MakeCollection(); });
    Register("Сменить оператора в смене", kStation, "Сменить оператора в смене", "", true, [&data, parent] {
        TOperatorSelDialog dialog(data, parent);
        dialog.exec();
    });
    if (core::DisableCashPayments())
        MenuRegistry().SetShown("И&нкассация", false);

    // The manual backup on the main computer, never beside a background one.
    if (data.IsMainComputer()) {
        auto running = parts_.backupRunning;
        auto record = parts_.eventRecord;
        Register("Произвести архивирование базы данных", "&Информация", "Произвести архивирование базы данных", "",
                 false, [&data, parent, running, record, lock = parts_.firebirdBackupLock] {
                     // Asked at the click, because a background backup may have begun since the
                     // menu was built. A missing function counts as none running.
                     if (running && running()) {
                         core::ShowError("Архивирование в данные момент невозможно -- производится фоновая "
                                         "архивация данных",
                                         "Ошибка");
                         return;
                     }
                     // The other workstations wait while the database is
                     // archived, also when the archiving fails.
                     IStationLinkNotices& link = data.Notices().Link();
                     // Remembered so that the unlocking matches the locking: if the link's server
                     // state changes during a long backup, the clients are still released exactly
                     // when they were locked.
                     const bool held = link.ServerRunning();
                     if (held)
                         link.LockClientWorkstations("Архивирование базы данных");
                     // Works through its destructor, so the workstations are released on an
                     // exception too. Being declared before the form, it acts after the form has
                     // been destroyed.
                     struct TReleased {
                         IStationLinkNotices& link;
                         bool held;
                         ~TReleased()
                         {
                             if (held)
                                 link.UnlockClientWorkstations();
                         }
                     } released{link, held};
                     TBackupDBForm form(data.Connection(), data.Shift().relayOrder, parent);
                     form.record = record;
                     form.sources.dbFolder = core::RudDbDir();
                     form.sources.stationFolder = core::RudPath();
                     form.sources.tempFolder = core::RudTempDir();
                     form.sources.firebirdBackup = data::InstallationFirebirdBackup();
                     form.sources.frontBackup = data::FrontDbFileBackup(core::RudDbDir());
                     // The lock is obtained only now, for this one run, from the function captured
                     // at registration; without that function the form's own default stays.
                     if (lock)
                         form.sources.firebirdLock = lock();
                     // With nobody at the screen the backup runs straight through, with no window
                     // and no event loop waiting for someone to close it.
                     if (IsUnattendedMode()) {
                         form.Run();
                         return;
                     }
                     // exec blocks until the window closes, so Run is queued beforehand and starts
                     // as soon as the dialog's event loop turns. The form is the timer's context,
                     // so the call is dropped if the form is destroyed first.
                     QTimer::singleShot(0, &form, [&form] { form.Run(); });
                     form.exec();
                 });
    }

    // The shift reports saved at each close, newest first.
    const db::TDeskRows keeping = data.Connection().Query("SELECT \"ReportKeepingTime\" FROM \"afscfg\"");
    // No row, an empty value or zero all mean that reports are not kept, and then there is no
    // item. The empty value is tested before the conversion to a number.
    const bool keptReports = !keeping.Rows.empty() && !keeping.Rows[0].empty() &&
                             rtl::VarToStr(keeping.Rows[0][0]) != "" && rtl::VarToInt(keeping.Rows[0][0]) > 0;
    if (keptReports)
        Register("Просмотр сохраненных отчетов...", kStation, "Просмотр сохраненных отчетов...", "", false,
                 [dataDir = parts_.dataDir] {
            // The list is read at each click, so reports saved since the start are in it. An empty
            // folder setting falls back to the program's data folder.
            const std::vector<TSavedReportChoice> choices =
                SavedReportChoices(dataDir.empty() ? core::RudDataDir() : dataDir);
            if (choices.empty()) {
                core::ShowInfo("Сохраненные отчеты не найдены", "Информация");
                return;
            }
            QStringList lines;
            for (const TSavedReportChoice& c : choices)
                lines << QString::fromStdString(c.caption);
            // The lines stand in the order of the choices, so the returned row is directly the
            // index of the report. Nothing is preselected, and a cancel gives -1, which the range
            // test below catches.
            const int chosen = ShowListPrompter("Выберите отчет", lines, -1, 9);
            if (chosen < 0 || chosen >= static_cast<int>(choices.size()))
                return;
            // Loading a saved file can throw, for instance when it has been removed since the list
            // was made. The exception is handed to the common error handling here instead of
            // leaving the menu handler.
            try {
                report::ReportOutput()->Preview(
                    report::LoadPreparedFile(choices[static_cast<std::size_t>(chosen)].path), {});
            } catch (...) {
                core::HandleTopLevelException();
            }
        });

}

void TStationMenus::RegisterEcrItems()
{
    constexpr const char* kEcr = "&ККМ";
    devices::TEcr* ecr = parts_.ecr;
    const bool present = ecr && ecr->IsPresent();
    // Without a register the list stays empty and so do the items made from it. Otherwise the
    // register's capabilities, the option on repeated receipts and the number of drawers decide
    // which commands exist.
    const std::vector<std::string> ids =
        present ? EcrMenuItems(ecr->GetCapabilities(), core::DisableReceiptRepeat(), ecr->DrawerCount())
                : std::vector<std::string>{};
    TData& data = *parts_.data;
    // Fetches the operations object at the moment of use, so the handlers do not hold on to the
    // one that existed when the menu was built.
    auto ops = [] { return &devices::EcrOperations(); };
    // Receipts not printed (the register keeps its documents): the main
    // window's pane says so.
    if (present && !ids.empty()) {
        Register(kNoReceiptsItem, kEcr, kNoReceiptsItem, "", true, [ecr] {
            // The register itself holds the setting; the check mark is read back from it after the
            // change, and the listeners are told last, when both already agree.
            ecr->SetPrintingDisabled(!ecr->PrintingDisabled());
            MenuRegistry().SetChecked(kNoReceiptsItem, ecr->PrintingDisabled());
            if (TEvts* evts = Evts())
                evts->PrintReceiptsStateChanged.Notify();
        });
        MenuRegistry().SetChecked(kNoReceiptsItem, ecr->PrintingDisabled());
    }
    struct TEcrCommand {
        const char* shortcut;
        bool noBusy;
        std::function<void()> run;
    };
    // Gives each command id its shortcut, busy rule and action. The ids have to match those of
    // EcrMenuItems letter for letter, since they are the lookup key.
    const std::map<std::string, TEcrCommand> commands = {
        {"Закрыть смену ККМ",
         {"", false,
          [&data] {
              if (core::WarnConfirm("Вы действительно хотите принудительно закрыть смену ККМ?", "Подтвердите", true))
                  data.PrintZReport();
          }}},
        {"X-&Отчет", {"Ctrl+A", false, [&data] { data.PrintXReport(); }}},
        {"Отчет по &секциям", {"", false, [ops] { ops()->SectionReport(); }}},
        {"Открыть смену ККМ",
         {"", false,
          [ops] {
              if (core::WarnConfirm("ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ НАЧАТЬ СМЕНУ ККМ?", "Подтвердите"))
                  ops()->OpenShift();
          }}},
        {"Продолжить печать чека", {"", false, [ops] { ops()->ContinueCheck(); }}},
        {"Аннулирование чека", {"", false, [ops] { ops()->CancelCheck(); }}},
        {"Установить дату/время", {"", false, [ops] { ops()->SetTime(rtl::TDateTime()); }}},
        {"Напечатать копию последнего чека", {"", false, [ecr] { ecr->DuplicateLastCheck(); }}},
        {kOpenDrawerItem, {"Ctrl+L", true, [ecr] { ecr->OpenCashDrawer(0); }}},
        {"ККМ: Внесение денег", {"", false, [ops] { ops()->CashInOut(false); }}},
        {"ККМ: Выплата денег", {"", false, [ops] { ops()->CashInOut(true); }}},
    };
    for (const std::string& id : ids) {
        // at throws for an id that is not in the table, so a new command in EcrMenuItems needs its
        // entry above as well.
        const TEcrCommand& c = commands.at(id);
        const std::size_t colon = id.find(": ");
        // The caption is what follows a ": " in the id: "ККМ: Внесение денег" is shown as
        // "Внесение денег". The prefix stays in the id, where it keeps this command apart from a
        // station command of the same caption.
        TMenuCommand item{id, kEcr, colon == std::string::npos ? id : id.substr(colon + 2), c.shortcut, c.noBusy,
                          c.run};
        if (IsEcrServiceItem(id))
            item.group = kEcrServiceGroup;
        // Goes to the registry directly because Register has no parameter for the group; hence the
        // id is added to ids_ by hand, or the destructor would leave the item behind.
        MenuRegistry().Register(std::move(item));
        ids_.push_back(id);
    }
    // The demo register's window while the configured register is the demo one.
    if (ecr && dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver()))
        Register("Эмулятор ККМ", "&Окна", "Эмулятор ККМ", "", true, [] { devices::ShowDemoEcrForm(false); });
}

void TStationMenus::RegisterRestartChannels()
{
    // "Перезапуск внешних устройств": one item per channel, a power cycle
    // on a click.
    for (std::size_t i = 0; i < parts_.restartChannels.size(); ++i) {
        devices::TRestartDeviceChannel* channel = parts_.restartChannels[i];
        // The id is the channel's position, "restart:0" for the first, so two channels with the
        // same name remain two items.
        Register("restart:" + std::to_string(i), kStation, "Перезапуск внешних устройств: " + channel->Name(), "",
                 false,
                 [channel] {
                     channel->RestartDeviceChannel();
                     core::ShowTransientMessage("Перезапуск " + channel->Name(), 0);
                 },
                 static_cast<std::int32_t>(i));
    }
}

void TStationMenus::RegisterLights()
{
    // The forecourt lights: the pumps that switch their own lights and the
    // channel controller's light channel, on the main computer.
    TData& data = *parts_.data;
    if (!data.IsMainComputer())
        return;
    bool pumpLights = false;
    // A single pump with the light bit is enough; the option can then still switch off this way of
    // control for all of them.
    for (pumps::TPump* pump : data.Forecourt().pumps.Items())
        pumpLights = pumpLights || (pump->GetCtlFlags() & pumps::kCapLight) != 0;
    pumpLights = pumpLights && !core::DisablePumpLightControl();
    // A channel number below 1 means that the controller has no light channel. With no pump lights
    // either there is nothing to switch, and the items are left out.
    if (!pumpLights && parts_.lightChannel < 1)
        return;
    devices::TLightSwitch lights;
    lights.mainComputer = true;
    // Left empty when pumps take no part, so that only the controller's channel is used. The pumps
    // are gone through at each click, and those disabled at that moment are skipped, for switching
    // on as well as off.
    if (pumpLights)
        lights.switchPumps = [&data](bool on) {
            for (pumps::TPump* pump : data.Forecourt().pumps.Items()) {
                if (!pump->IsEnabled())
                    continue;
                if (on)
                    pump->TurnLightOn();
                else
                    pump->TurnLightOff();
            }
        };
    lights.controller = parts_.lightController;
    lights.lightChannel = parts_.lightChannel;
    // Both handlers carry their own copy of the settings, so the local structure may go. The tag
    // repeats the direction: 1 for on, 0 for off.
    Register("Включить освещение колонок", kStation, "Включить освещение колонок", "", false,
             [lights] { devices::SwitchForecourtLights(lights, true); }, 1);
    Register("Выключить освещение колонок", kStation, "Выключить освещение колонок", "", false,
             [lights] { devices::SwitchForecourtLights(lights, false); }, 0);
}

void TStationMenus::RegisterEmulators()
{
    // The demo controller's window while some pump runs on it.
    bool demoPumps = false;
    // One pump driven by the demo controller is enough; a pump without a controller gives null in
    // the cast and does not count.
    for (pumps::TPump* pump : parts_.data->Forecourt().pumps.Items())
        demoPumps = demoPumps || dynamic_cast<pumps::TDemoPumpController*>(pump->Controller()) != nullptr;
    if (demoPumps)
        Register("Эмулятор ТРК", "&Окна", "Эмулятор ТРК", "", true, [] { pumps::ShowDemoControllerForm(false); });
}

void TStationMenus::RegisterAdminMode()
{
    TAdminMode* admin = parts_.admin;
    if (!admin || !parts_.data->IsMainComputer())
        return;
    auto hooks = parts_.adminHooks;
    TData& data = *parts_.data;
    // Gathers the facts afresh on each call, so the same function serves for the start and after
    // each switch. It captures the pointer by value and the station data by reference, as the
    // handler that keeps it outlives this function.
    auto apply = [admin, &data] {
        ApplyAccessMode(MenuRegistry(), CurrentMenuFacts(data.IsMainComputer(), admin->On(), data.GetRelayState()));
    };
    // The caption follows the mode from the first access update on.
    Register(menu::kAdminMode, kStation, "Перейти в администраторский режим", "", true, [admin, hooks, apply] {
        // When the switch does not take place, for whatever reason, neither the menu nor the
        // listeners are touched.
        if (!admin->Switch(hooks ? hooks() : TAdminModeHooks{}))
            return;
        // The menu is brought in line before the notification, so a listener that looks at the
        // items already finds them in the new mode.
        apply();
        if (Evts())
            Evts()->AccessModeChanged.Notify();
    });
    // Applies the rules once without a switch, so that the items and this command's caption fit
    // the mode in force at the start.
    apply();
}

void TStationMenus::RegisterPlugins()
{
    if (!parts_.plugins)
        return;
    TRudPluginManager* plugins = parts_.plugins;
    std::int32_t n = 0;
    for (const TPluginMenuEntry& e : plugins->GetMenuItems()) {
        const std::int32_t tag = e.tag;
        // The id uses a running number and not the tag, so entries with equal tags do not replace
        // each other; the tag is what the plug-in manager gets back.
        Register("plugin:" + std::to_string(n++), kPluginSubmenu, PluginItemCaption(e.caption), "", false,
                 [plugins, tag] { plugins->MenuFunction(tag); }, tag);
    }
}

}  // namespace station::ui

namespace station::ui {

void TStationMenus::RegisterWindowItems()
{
    TData& data = *parts_.data;
    QWidget* parent = parts_.parent;
    Register("&Информационная панель", "&Информация", "&Информационная панель", "Ctrl+I", false,
             [&data, parent] { ShowRelayInfoPane(data, parent); });
    if (parts_.showCashReport)
        Register("Отчет по &кассе", "&Информация", "Отчет по &кассе", "Ctrl+R", false, parts_.showCashReport);
    if (parts_.showFuelSellJournal)
        Register("&Журнал реализации", "&Информация", "&Журнал реализации", "Ctrl+O", false,
                 parts_.showFuelSellJournal);
    if (auto show = parts_.showStatistics) {
        // The same window with another scope: true for this workstation, and false, in the item
        // below, for all of them.
        Register("&Статистика", "&Информация", "&Статистика", "Ctrl+C", false, [show] { show(true); });
        bool workstations = false;
        if (data.IsMainComputer())
            try {
                workstations = !data.Connection().Query("SELECT 1 FROM \"Wkst\" LIMIT 1").Rows.empty();
            } catch (const std::exception&) {
                // A station database without the table has no other workstations.
            }
        if (workstations)
            Register("Статистика по всем рабочим местам", "&Информация", "Статистика по всем рабочим местам", "",
                     false, [show] { show(false); });
    }
    // Shown always; the shift rule enables it while the shift is open.
    Register("Заполнение табеля рабочего времени", kStation, "Заполнение табеля рабочего времени", "", false,
             [&data, parent] { ShowWorkTimeTable(data, parent); });
    RegisterPriceLabels();
    RegisterPluginHotKeys();
}

void TStationMenus::RegisterPriceLabels()
{
    // Revaluations live in the trade database: only a shop on Firebird, on
    // the main computer, has them.
    data::IShopStorage* shop = parts_.shop;
    // The pointer is tested first because the next condition uses it. All four have to hold,
    // otherwise no label item is registered.
    if (!shop || !shop->WorksOnWarehouseDb() || !parts_.data->IsMainComputer() || !core::ShopSupport())
        return;
    QWidget* parent = parts_.parent;
    TPriceLabelsServices services;
    services.shop = shop;
    services.dateLiteral = parts_.shopDateLiteral;
    services.showLabels = parts_.showLabels;
    services.error = [](const std::string& text, const std::string& caption) { core::ShowError(text, caption); };
    // Asks for the days only when the period choice needs them. Both ends start at today, and a
    // cancel gives no value, which is distinct from any period.
    auto askPeriod = [parent]() -> std::optional<TChosenDays> {
        const rtl::TDateTime today = rtl::DateOf(rtl::Now());
        TPeriodDialog dialog({today, today}, parent);
        dialog.setWindowTitle(QString::fromUtf8("Выбор периода"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const TAccountsPeriod chosen = dialog.Period();
        // The times are cut off, so a choice from 10:15 on one day to 14:30 on another becomes the
        // two whole days.
        return TChosenDays{rtl::DateOf(chosen.Begin), rtl::DateOf(chosen.End)};
    };
    const std::pair<const char*, TLabelsChoice> items[] = {
        {"По переоценкам на сегодня", TLabelsChoice::today},
        {"По переоценкам за вчера", TLabelsChoice::yesterday},
        {"По переоценкам за период", TLabelsChoice::period},
    };
    // The choice is captured with an initializer because a structured binding cannot be captured
    // by name in C++17. The current time is taken at the click, so "today" and "yesterday" are
    // right also after midnight in a program left running.
    for (const auto& [caption, choice] : items)
        Register(caption, "&Магазин", std::string("Ценники: ") + caption, "", false,
                 [services, askPeriod, choice = choice] { ShowRevaluationLabels(choice, rtl::Now(), askPeriod, services); });
}

void TStationMenus::RegisterPluginHotKeys()
{
    // One hidden item per key the plug-ins declare; a key without a name
    // here has no shortcut to answer.
    TRudPluginManager* plugins = parts_.plugins;
    if (!plugins)
        return;
    for (const TPluginHotKey& key : plugins->HotKeys()) {
        if (key.shortcut.empty())
            continue;
        // The key's own index names the item and is what RunHotKey receives, so skipping keys
        // without a shortcut does not shift the numbers of the others.
        const std::int32_t index = key.index;
        Register("pluginkey:" + std::to_string(index), "<Дополнительно>", "<PlugHotKey>", key.shortcut, false,
                 [plugins, index] { plugins->RunHotKey(index); }, index);
    }
}

}  // namespace station::ui
