/*
 * Connects the settings part of the program menu to its windows: configuration, alternative
 * groups, discounts, expiry control and dictionary import. RegisterSettingsMenuEntries stores
 * closures over a copy of the menu context. When an entry is chosen, a helper gathers the storage,
 * rights, dialogs and callbacks that the window needs and then opens it, so each opening works
 * with current values. The forms get at the program's data through these contexts, and the
 * closures in them point into the shared TData, which must outlive the windows.
 */
#include "warehouse/catalog/ui/settings_menu_entries.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <memory>

#include "core/base/runtime/folder_browser.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/option_chunks.h"
#include "core/base/runtime/program_options.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/shop_store.h"
#include "data/shop/ware_discounts.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/registry.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/ui/alt_groups_form.h"
#include "warehouse/catalog/ui/config_form.h"
#include "warehouse/catalog/ui/expiry_forms.h"
#include "warehouse/catalog/ui/import_wares_form.h"
#include "warehouse/catalog/ui/ware_discounts_forms.h"
#include "warehouse/exchange/access_rights.h"
#include "warehouse/exchange/skladar_link.h"
#include "warehouse/shell/config_window_seam.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse {
namespace {

constexpr const char* kSkladarRegistryKey = "\\Software\\Nirtek Systems\\Skladar";

// The owner is asked for at the time of use, not at registration; with no supplier the windows get
// no parent.
QWidget* SettingsOwnerOf(const TProgramMenuContext& c) { return c.owner ? c.owner() : nullptr; }

// The answer is no unless a signed-in user is granted the right: a missing access manager or user
// also gives false.
bool SettingsUserCan(const TProgramMenuContext& c, const char* path, int right)
{
    TAccessManager* access = c.data->AccessManager();
    TAccessSubject* user = access ? access->CurrentUser() : nullptr;
    try {
        return user && user->CanAccess(path, right);
    } catch (const std::exception&) {
        return false;  // an access object the database does not know grants nothing
    }
}

// Returns the first row of afscfg keyed by column name. An empty table gives an empty map, which
// makes SettingsWriteStationRow write nothing.
TConfigRow SettingsStationRow(data::TWarehouseDbm& dbm)
{
    TConfigRow row;
    const db::TDeskRows rows = dbm.AFSDB().Query("SELECT * FROM afscfg");
    if (!rows.Rows.empty())
        for (std::size_t i = 0; i < rows.Columns.size(); ++i)
            row[rows.Columns[i]] = rows.Rows[0][i];
    return row;
}

// The station's configuration row in one transaction of its own.
void SettingsWriteStationRow(data::TWarehouseDbm& dbm, const TConfigRow& row)
{
    std::vector<std::string> columns = ConfigStationColumns();
    for (int i = 0; i < core::kProgOptChunkCount; ++i)
        columns.push_back(core::OptionChunkFieldName("Flags", i));
    // The stored row tells which columns this database really has. A column is written only if the
    // caller supplied it and the table knows it, so a database lacking some of the option columns
    // can still be saved.
    const TConfigRow stored = SettingsStationRow(dbm);
    std::string sets;
    std::vector<rtl::Variant> values;
    for (const std::string& c : columns) {
        const auto it = row.find(c);
        if (it == row.end() || !stored.count(c))
            continue;
        // Builds the list and the values in the same order: for columns A and B it gives "A = ?, B
        // = ?" with two values. The names come from the fixed column list, not from the keys of
        // the row.
        sets += (sets.empty() ? "" : ", ") + c + " = ?";
        values.push_back(it->second);
    }
    if (sets.empty())
        return;
    db::TSqliteDeskConnection& station = dbm.AFSDB();
    station.BeginTransaction();
    try {
        // There is no WHERE clause, and the read takes the first row: both rely on afscfg holding
        // a single row.
        station.Exec("UPDATE afscfg SET " + sets, values);
        station.Commit();
    } catch (...) {
        // Undo the update, then let the caller see the original exception.
        station.Rollback();
        throw;
    }
}

// The station's ware providers by name, as the settings and expiry windows list them.
std::vector<TExpiryProvider> SettingsWareProviders(data::TWarehouseDbm& dbm)
{
    std::vector<TExpiryProviderSource> sources;
    const db::TDeskRows rows = dbm.AFSDB().Query(
        "SELECT p.ProviderCode, c.Name, p.IsWareProvider FROM Providers p INNER JOIN Contractors c ON (c.Id = "
        "p.ContractorID)");
    // NULLs from the database become plain defaults: code 0, an empty name, and a flag of false.
    // The flag is true only for a non-zero number.
    for (const auto& r : rows.Rows)
        sources.push_back({r[0].IsNull() ? 0 : rtl::VarToInt(r[0]), r[1].IsNull() ? std::string() : rtl::VarToStr(r[1]),
                           !r[2].IsNull() && !r[2].IsEmpty() && rtl::VarToInt(r[2]) != 0});
    return ExpiryProviderList(sources);
}

// Collects what the settings window reads and the actions it may call back. Simple values are
// snapshots taken now; the closures go to the live data. They capture data and dbm by reference
// but not c, so the menu context need not outlive the returned object.
TConfigFormContext ConfigContextOf(const TProgramMenuContext& c)
{
    TData& data = *c.data;
    c.services->CheckIsOneTradeObject();
    TConfigFormContext x;
    x.trade = data.ShopStorage();
    x.eventLog = data.EventLog();
    x.mainStore = data.IsMainStore();
    x.isAdmin = c.services->IsAdmin();
    x.otherTradeObjects = !c.services->IsOneTradeObject();
    x.ownTradeObject = data.TradeObjectId();
    x.closePeriodDate = [&data] { return data.ClosePeriodDate(); };
    // Entries with a negative code are left out of the window's list; code 0 stays in.
    for (const TExpiryProvider& p : SettingsWareProviders(data.Dbm()))
        if (p.code >= 0)
            x.providers.emplace_back(p.code, p.name);
    data::TWarehouseDbm& dbm = data.Dbm();
    x.readStationRow = [&dbm] { return SettingsStationRow(dbm); };
    x.writeStationRow = [&dbm](const TConfigRow& row) { SettingsWriteStationRow(dbm, row); };
    x.ini.sbcrPort = data.SbcrPort;
    x.ini.sbcrChannel = data.SbcrChannel;
    x.ini.sbcrParams = data.SbcrParams;
    x.ini.exchangePaths = data.ExchangePaths();
    for (std::size_t i = 0; i < data.Scales().Count(); ++i) {
        const TScales& s = data.Scales().At(i);
        TConfigScalesRow r;
        // The window numbers scales from 1 while the collection counts from 0: At(0) becomes id 1.
        r.id = static_cast<std::int32_t>(i) + 1;
        // atoi yields 0 for text that does not start with a number, so an empty driver type is
        // shown as 0.
        r.driverType = std::atoi(s.DriverType.c_str());
        r.params = s.Params;
        r.advStr = s.AdvStr;
        r.description = s.Descr;
        r.tableId = std::atoi(s.WaresTableId.c_str());
        r.isActive = s.Connected;
        x.scales.push_back(r);
    }
    // Changes the values in memory only; writeIniFile is the separate step that saves them, so it
    // has to come after this one. Scales are not copied here, they come in through loadScales.
    x.applyIni = [&data](const TConfigIniValues& v) {
        data.SbcrPort = v.sbcrPort;
        data.SbcrChannel = v.sbcrChannel;
        data.SbcrParams = v.sbcrParams;
        data.ExchangePaths() = v.exchangePaths;
    };
    QWidget* owner = SettingsOwnerOf(c);
    x.loadScales = [&data, owner](const std::string& xml) {
        return data.Scales().LoadScalesFromXMLString(xml, TDictDialogs::Boxes(owner).Error);
    };
    x.writeIniFile = [&data] { data.WriteIniFile(); };
    x.setOwnTradeObject = [&data](std::int32_t) { data.RefreshRudCfg(); };
    x.readRegistry = [](const std::string& name, std::int32_t def) {
        os::TRegistry reg;
        // The caller's default stands both when the key cannot be opened and when the value is not
        // there.
        if (!reg.OpenKey(kSkladarRegistryKey, true) || !reg.ValueExists(name))
            return def;
        return reg.ReadInteger(name);
    };
    x.writeRegistry = [](const std::string& name, std::int32_t value) {
        os::TRegistry reg;
        if (reg.OpenKey(kSkladarRegistryKey, true))
            reg.WriteInteger(name, value);
    };
    x.confirm = TDictDialogs::Boxes(owner).Confirm;
    return x;
}

// Wraps the folder picker, the text prompt, the message boxes and the wait cursor as plain
// functions. The dialogs are copied into both s.dialogs and s.init, so s.dialogs has to be filled
// first.
TConfigFormServices ConfigServicesOf(const TProgramMenuContext& c)
{
    QWidget* owner = SettingsOwnerOf(c);
    TConfigFormServices s;
    s.dialogs = TDictDialogs::Boxes(owner);
    s.browseFolder = [](const std::string& start) -> std::optional<std::string> {
        core::TFolderBrowser browser;
        browser.SetTitle("Укажите каталог:");
        browser.SetFolder(start);
        // No value means the user cancelled, which the caller can tell apart from a chosen folder.
        if (!browser.Execute())
            return std::nullopt;
        return browser.Folder();
    };
    s.init.storage = c.data->ShopStorage();
    s.init.mainStore = c.data->IsMainStore();
    s.init.confirm = s.dialogs.Confirm;
    s.init.input = [owner](const std::string& prompt, const std::string& caption,
                           const std::string& preset) -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(owner, QString::fromStdString(caption), QString::fromStdString(prompt),
                                                   QLineEdit::Normal, QString::fromStdString(preset), &ok);
        // getText returns an empty string on cancel as well, so only the ok flag separates a
        // cancel from an empty answer that was accepted.
        if (!ok)
            return std::nullopt;
        return text.toStdString();
    };
    s.init.error = s.dialogs.Error;
    s.init.info = s.dialogs.Inform;
    // Qt stacks override cursors, so each busy(true) needs its own busy(false), on failure paths
    // too, or the wait cursor stays.
    s.init.busy = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    return s;
}

// Lets the shell open the settings window through IConfigWindow. It holds only a copy of the menu
// context; the form and its contexts are built anew in each ShowModal, so a reopened window starts
// from the current settings.
class TSettingsConfigWindow final : public IConfigWindow {
public:
    explicit TSettingsConfigWindow(TProgramMenuContext context) : context_(std::move(context)) {}
    void ShowModal() override
    {
        // The log line is written only when a user is signed in; the window opens in either case.
        if (TAccessManager* access = context_.data->AccessManager())
            if (TAccessSubject* user = access->CurrentUser())
                core::Log(kConfigLogTag, "Пользователь " + user->name + "(" + user->description + ")" +
                                             " открыл форму настроек склада");
        TConfigForm form(ConfigContextOf(context_), ConfigServicesOf(context_), SettingsOwnerOf(context_));
        form.exec();
    }

private:
    TProgramMenuContext context_;
};

// Owns the window object for the whole run of the program, because SetConfigWindow is given just a
// raw pointer to it.
std::unique_ptr<TSettingsConfigWindow> g_configWindow;

TAltGroupsContext AltGroupsContextOf(const TProgramMenuContext& c)
{
    TAltGroupsContext x;
    x.storage = c.data->ShopStorage();
    x.eventLog = c.data->EventLog();
    // True only for a client computer whose link is up at this moment. Otherwise mainComputer
    // stays unset, and AltGroupsEditable is told that this is not a connected client.
    const bool client = c.data->IsThisComputerAClient() && ConnectedToMainComputer();
    if (client)
        x.mainComputer = [](const data::TAltGroupsOp& op) {
            // The link is fetched again for each operation, since it may have dropped after the
            // window opened. The shared pointer keeps the client object alive until the call
            // returns.
            const std::shared_ptr<TSkladarNetworkClient> link = NetworkClient();
            if (!link)
                throw std::runtime_error("Нет связи с главным компьютером");
            return link->PerformAltGroupsOp(op);
        };
    // The number of trade objects, together with the client state, decides whether the groups may
    // be edited here.
    const std::int32_t objects =
        rtl::VarToInt(x.storage->SelectValue("SELECT COUNT(code) FROM Tradeobjs"));
    x.readOnly = !AltGroupsEditable(objects, client);
    x.confirm = TDictDialogs::Boxes(SettingsOwnerOf(c)).Confirm;
    return x;
}

void ShowDiscountsOn(const TProgramMenuContext& c)
{
    // The store and the model live on this stack frame and the context carries pointers to them,
    // so ShowWareDiscountsForm must not return before the window has finished with them.
    station::TShopStorageStore store(*c.data->ShopStorage());
    station::TWareDiscounts model(store);
    model.Load();
    TWareDiscountsContext x;
    x.storage = c.data->ShopStorage();
    x.model = &model;
    x.store = &store;
    x.readOnly = !c.services->IsAdmin();
    // The right's number is its position in the set: a user with rights 1 and 3 gets positions 1
    // and 3, and position 0 is not set here.
    for (int right : {1, 2, 3})
        if (SettingsUserCan(c, kDiscountsAccessPath, right))
            x.rights.set(static_cast<std::size_t>(right));
    const TDictDialogs dialogs = TDictDialogs::Boxes(SettingsOwnerOf(c));
    x.confirm = dialogs.Confirm;
    x.info = dialogs.Inform;
    ShowWareDiscountsForm(std::move(x), SettingsOwnerOf(c));
}

void ShowExpiryOn(const TProgramMenuContext& c)
{
    TExpiryFormsContext x;
    x.control.storage = c.data->ShopStorage();
    x.isAdmin = c.services->IsAdmin();
    data::TWarehouseDbm& dbm = c.data->Dbm();
    const db::TDeskRows name = dbm.AFSDB().Query("SELECT Name FROM afscfg");
    // With no row or a NULL name, stationName keeps its default.
    if (!name.Rows.empty() && !name.Rows[0][0].IsNull())
        x.stationName = rtl::VarToStr(name.Rows[0][0]);
    x.providers = SettingsWareProviders(dbm);
    // The entry for all groups takes code 0 and comes first; the query below skips groupCode 0, so
    // that code is not listed twice.
    x.groups.emplace_back(0, kExpiryAllProviders);
    for (const auto& r :
         x.control.storage->OpenRecordSet("SELECT groupCode, groupName FROM WareGroups WHERE groupCode <> 0 ORDER BY groupName")
             .Rows)
        x.groups.emplace_back(rtl::VarToInt(r[0]), rtl::VarToStr(r[1]));
    ShowExpiryDateControlForm(std::move(x), SettingsOwnerOf(c));
}

void ImportDictionariesOn(const TProgramMenuContext& c)
{
    QWidget* owner = SettingsOwnerOf(c);
    const TDictDialogs dialogs = TDictDialogs::Boxes(owner);
    // A client is turned away before any question or file dialog appears.
    if (c.data->IsThisComputerAClient()) {
        dialogs.Error("Импорт справочников возможен только на главном компьютере");
        return;
    }
    if (!dialogs.Confirm("Вы действительно хотите произвести импорт справочника товаров и услуг?"))
        return;
    const QString file = QFileDialog::getOpenFileName(owner, "Выбор файла со справочником товаров и услуг");
    // An empty name means the file dialog was cancelled, which ends the import without a message.
    if (file.isEmpty())
        return;
    // log and repaint are left unset because the form's constructor supplies its own.
    TWareImportContext x;
    x.storage = c.data->ShopStorage();
    x.error = dialogs.Error;
    // The closure takes a copy of this pointer rather than a reference to the menu context.
    TDataServices* services = c.services;
    x.resetWaresVer = [services] { services->ResetWaresVer(); };
    TImportWaresForm form(std::move(x), file.toStdString(), owner);
    form.exec();
}

}  // namespace

// Call this once the data and services in the context exist. Each closure keeps its own copy of
// the context, so the argument may be a temporary, but the objects it points to must live as long
// as the menu can be used.
void RegisterSettingsMenuEntries(const TProgramMenuContext& context)
{
    g_configWindow = std::make_unique<TSettingsConfigWindow>(context);
    SetConfigWindow(g_configWindow.get());
    RegisterMenuEntry(TMenuItemId::AltGroups,
                      [context] { ShowAltGroupsForm(AltGroupsContextOf(context), SettingsOwnerOf(context)); });
    RegisterMenuEntry(TMenuItemId::Discounts, [context] { ShowDiscountsOn(context); });
    RegisterMenuEntry(TMenuItemId::ExpiryDateControl, [context] { ShowExpiryOn(context); });
    RegisterMenuEntry(TMenuItemId::ImportDictionaries, [context] { ImportDictionariesOn(context); });
}

}  // namespace warehouse
