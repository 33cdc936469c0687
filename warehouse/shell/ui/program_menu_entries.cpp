/*
 * Supplies the main menu with the actions it can run and the facts its rules are computed from.
 * Registration stores closures in the menu entry registry, each with its own copy of the context
 * where it needs one, so nothing but the null test of the office port happens before a click. An
 * action then works through the data module, the data services and the office link port behind the
 * context's pointers. The office folders and keys are looked up at the click, since the link may
 * not be running, and long work runs under the hourglass.
 */
#include "warehouse/shell/ui/program_menu_entries.h"

#include <QWidget>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/ui/message_dialogs.h"
#include "data/modules/warehouse_dbm.h"
#include "data/office/ui/msg_inbox_form.h"
#include "platform/ui/folder_browse_dialog.h"
#include "warehouse/exchange/access_rights.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/exchange/ui/rights_forms.h"
#include "warehouse/shell/cursor_stack.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/office_link_port.h"
#include "warehouse/shell/settings_file.h"

namespace warehouse {
namespace {

// The hourglass for a scope, back on any way out.
struct TWaitCursor {
    TWaitCursor() { PushCursor(crHourGlass); }
    ~TWaitCursor() { PopCursor(); }
    // A copy would pop the cursor a second time for a single push, so copying is ruled out.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

const core::TExchangeFolders& OfficeFolders(const TOfficeLinkPort& office)
{
    // The keys are tested along with the folders although only the folders are returned:
    // CopyToExternalDisk dereferences Keys() afterwards and relies on this check.
    if (!office.Folders() || !office.Keys())
        throw rtl::Exception(kOfficeLinkNotRunning);
    return *office.Folders();
}

void ExportDictionaries(const TProgramMenuContext& context)
{
    // Only the file name is taken here. Each step below loads the settings file itself, so the
    // closures hold a string and no open settings object.
    const std::string iniFile = context.data->Dbm().IniFileName();
    TDictionaryExportSteps steps;
    steps.exportPath = [iniFile] {
        TSettingsFile ini;
        ini.Load(iniFile);
        return ini.Value("ExportPath");
    };
    steps.storeExportPath = [iniFile](const std::string& folder) {
        TSettingsFile ini;
        // The file is read again right before the change, so saving it writes back the other
        // values as they are on disk now and replaces only ExportPath.
        ini.Load(iniFile);
        ini.SetValue("ExportPath", folder);
        ini.Save(iniFile);
    };
    steps.pickFolder = [](const std::string& start, std::string& chosen) {
        ::ui::FolderBrowseSpec spec;
        spec.title = "Выберите каталог";
        spec.startFolder = start;
        return ::ui::BrowseForFolder(spec, chosen);
    };
    steps.exportTables = [services = context.services](const std::string& folder) {
        TWaitCursor wait;
        services->ExportTablesToOffice(folder);
    };
    steps.inform = [](const std::string& text, const std::string& caption) { core::ShowInfo(text, caption); };
    RunDictionaryExport(steps);
}

void CopyToExternalDisk(const TProgramMenuContext& context)
{
    // Comes first so that a link that is not running ends the operation with its message before
    // the user is asked for a folder.
    const core::TExchangeFolders& folders = OfficeFolders(*context.office);
    ::ui::FolderBrowseSpec spec;
    spec.title = "Внешний диск для данных офиса";
    std::string medium;
    if (!::ui::BrowseForFolder(spec, medium))
        return;
    // Starts after the folder dialog, so a cancel never touches the cursor and the picker is not
    // shown under the hourglass.
    TWaitCursor wait;
    // The store's events go along: packed first, as a session does.
    context.office->PackEvents();
    const core::TOfficeKeyStore& keys = *context.office->Keys();
    const int station = context.data->TradeObjectId();
    // The office's confirmations on the medium free their packages first,
    // so only what the office has not yet read is copied again.
    core::DeleteConfirmedDstreams(medium, false, station, folders, keys,
                                  [](const std::string& text) { core::ShowWarning(text, "Внимание"); });
    // A local copy, because the call below takes the key by address; it has to live until
    // SendDataToExtDisk returns.
    const auto key = keys.Key();
    core::TMediaCopyUi ui;
    ui.error = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    ui.information = [](const std::string& text) { core::ShowInfo(text, "Информация"); };
    // Progress texts are dropped; the hourglass already stands for the whole copy.
    ui.wait = [](const std::string&) {};
    core::SendDataToExtDisk(folders, station, medium, keys.KeyNumber(), &key, ui);
}

}  // namespace

TMenuConditions ProgramMenuConditions(const TProgramMenuContext& context)
{
    TData& data = *context.data;
    TDataServices& services = *context.services;
    TMenuConditions c;
    c.mainStore = data.IsMainStore();
    c.shiftOpen = services.RelayInProgress();
    c.oneTradeObject = services.IsOneTradeObject();
    c.admin = services.IsAdmin();
    // An empty function counts as no terminal; calling it without the first test would throw.
    c.dctAvailable = context.dctAvailable && context.dctAvailable();
    c.options.allowWareRetailPriceChange = AllowWareRetailPriceChange();
    c.options.denyExternalIncome = DenyExternalIncome();
    c.options.cashlessExpenditureEnabled = CashlessExpenditureEnabled();
    c.options.reservingWareEnabled = ReservingWareEnabled();
    c.options.editClientsListEnabled = EditClientsListEnabled();
    c.options.canEditManufacturersList = CanEditManufacturersList();
    c.options.allowPwdChangeOnlyForAdmin = AllowPwdChangeOnlyForAdmin();
    c.options.warecomingOnlyOnProvidersRequest = WarecomingOnlyOnProvidersRequest();
    c.options.disableExternalWareIncomings = DisableExternalWareIncomings();
    // The manager is fixed when the conditions are built, but the current user is asked for at
    // every call, so a change of user shows at once. Without a manager or a user every right is
    // refused.
    c.canAccess = [manager = data.AccessManager()](const std::string& path, int right) {
        TAccessSubject* user = manager ? manager->CurrentUser() : nullptr;
        return user != nullptr && user->CanAccess(path, right);
    };
    c.version = context.version;
    c.databasePath = services.DatabaseName();
    return c;
}

void RegisterProgramMenuEntries(const TProgramMenuContext& context)
{
    // The context is captured by value: the caller's structure may go after registration, while
    // the objects its pointers name must still exist at the click.
    RegisterMenuEntry(TMenuItemId::ExportDictionaries, [context] { ExportDictionaries(context); });
    // The users and rights windows over the access manager the start made.
    RegisterMenuEntry(TMenuItemId::UsersAndGroups, [] { ShowUsersAndGroupsForm(); });
    RegisterMenuEntry(TMenuItemId::AccessTree, [] { ShowAccessTreeForm(); });
    RegisterMenuEntry(TMenuItemId::ChangePassword, [] { ShowChangePasswordForm(); });
    // Tested once, at registration: with a null port the three office entries below are not
    // registered, and their closures can dereference the port without a test of their own.
    if (!context.office)
        return;
    RegisterMenuEntry(TMenuItemId::CopyToExternalDisk, [context] { CopyToExternalDisk(context); });
    RegisterMenuEntry(TMenuItemId::CreateMessage, [context] {
        const core::TExchangeFolders& folders = OfficeFolders(*context.office);
        // The owner is asked for at the click, so the function must be set in the context but need
        // not have a window yet at registration.
        core::ui::TfrmEditMessage::Execute(context.owner(), folders.OutboundMsgDirName(),
                                           context.data->TradeObjectId());
    });
    RegisterMenuEntry(TMenuItemId::ReceivedMessages, [context] {
        // The messages the office link received are unpacked into the
        // messages folder by the inbox check; this shows what is there.
        station::ui::TMsgInboxForm inbox(core::RudDataDir() + "messages", true, context.owner());
        inbox.exec();
    });
}

}  // namespace warehouse
