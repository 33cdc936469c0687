/*
 * Answers ware, shift, rights, lock, draft and exchange-folder questions over the database module
 * and a context of callbacks. The constructor fills in the optional callbacks the caller left out
 * and registers the object as the process-wide instance, through which the plain functions at the
 * end work. Trade options are read from the database at each use, while the exchange folders and
 * the one-trade-object flag are kept in the object. CheckIsOneTradeObject must therefore run
 * before DictionaryAccessRights is relied on in a local store. Lock requests go to the main
 * computer when there is a client for it, otherwise to the shop storage.
 */
#include "warehouse/shell/data_services.h"

#include <algorithm>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "core/office/exchange_files.h"
#include "core/office/rud_guid.h"
#include "data/db/db_result_set.h"
#include "data/events/event_record.h"
#include "data/events/record_type_codes.h"
#include "data/firebird/ib_database.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/shop_storage.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/exchange/access_rights.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/skladar_link.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/dictionary_export.h"
#include "warehouse/shell/drafts.h"
#include "warehouse/shell/payment_names.h"
#include "warehouse/shell/ware_lookup.h"

namespace warehouse {
namespace {

using rtl::Variant;

// Not an owner: the constructor sets it as its last step, and the destructor clears it only while
// it still points to the object being destroyed.
TDataServices* g_instance = nullptr;

// Null and Empty are two different variant states. Both count as no value here, so the conversions
// below are never handed either.
bool IsNullish(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
bool BoolOf(const Variant& v) { return !IsNullish(v) && rtl::VarToBool(v); }
std::string TextOf(const Variant& v) { return IsNullish(v) ? std::string() : rtl::VarToStr(v); }

// One field of the TradeConfig row (null without a row).
Variant TradeConfigValue(data::TWarehouseDbm& dbm, const char* field)
{
    // The field name is pasted into the SQL text, so it must be a column name fixed in the code,
    // not text that was typed in.
    const db::TDeskRows rows = dbm.SelectRowsFb(std::string("select ") + field + " from TradeConfig", {}, 1);
    return rows.Rows.empty() ? Variant::Null() : rows.Rows[0][0];
}

// The fixed rights of the document and barcode functions.
struct TFixedRight {
    const char* Path;
    // Number of the right as CanAccess takes it, the same numbering DictionaryAccessRights loops
    // over.
    int Right;
};
// These paths are handed to CanAccess exactly as written, so changing the spelling of one asks
// about a different access object.
constexpr TFixedRight kReorganize{"Нирт/Склад/Документы/Перепроведение документов", 4};
constexpr TFixedRight kEditDocs{"Нирт/Склад/Документы", 2};
constexpr TFixedRight kDeleteDocs{"Нирт/Склад/Документы", 3};
constexpr TFixedRight kProviderReturns{"Нирт/Склад/Документы/Возврат поставщику", 1};
constexpr TFixedRight kEditRequests{"Нирт/Склад/Документы/Заявки на получение товара", 2};
// Shares its path with kEditRequests and differs by the number alone. It is read the other way
// round: holding this right forbids the change.
constexpr TFixedRight kNoRequestChanges{"Нирт/Склад/Документы/Заявки на получение товара", 5};
constexpr TFixedRight kDeleteInventory{"Нирт/Склад/Документы/Инвентаризация", 3};
constexpr TFixedRight kCreateBarcodes{"Нирт/Склад/Справочники/Товары/Штрих-коды", 1};
constexpr TFixedRight kModifyBarcodes{"Нирт/Склад/Справочники/Товары/Штрих-коды", 2};
constexpr TFixedRight kCreateGlobalBarcodes{"Нирт/Склад/Справочники/Товары/Штрих-коды/Глобальные штрих-коды", 1};

// For functions that have no sensible answer without the module; they throw instead of guessing.
TDataServices& RequiredInstance()
{
    if (!g_instance)
        throw rtl::Exception("Модуль данных не создан");
    return *g_instance;
}

}  // namespace

// Reads the four shift fields in one lookup. Without a row the relay goes back as it was built, so
// callers must look at Exists before they use the times.
TStationRelay ReadStationRelay(data::TWarehouseDbm& dbm)
{
    Variant row;
    // The order of the names in this list fixes the offsets low to low + 3 used below; change both
    // together.
    dbm.LookupPx("Relay", "StartTime;EndTime;InProgress;Closing", "WSID = 0", row);
    TStationRelay relay;
    if (!rtl::VarIsArray(row))
        return relay;
    // Offsets are counted from the array's own lower bound, so nothing here depends on it being
    // zero.
    const int low = rtl::VarArrayLowBound(row);
    const Variant start = rtl::VarArrayGet(row, low);
    const Variant end = rtl::VarArrayGet(row, low + 1);
    // One non-null field is enough for the shift to exist. A row holding four nulls is treated
    // like no row at all.
    for (int i = 0; i < 4; ++i)
        relay.Exists = relay.Exists || !IsNullish(rtl::VarArrayGet(row, low + i));
    // A missing time becomes the default TDateTime, the value IsDateTimeInClosedPeriod starts its
    // boundary from, so it cannot move that boundary later.
    relay.StartTime = IsNullish(start) ? rtl::TDateTime() : rtl::VarToDateTime(start);
    relay.EndTime = IsNullish(end) ? rtl::TDateTime() : rtl::VarToDateTime(end);
    relay.InProgress = BoolOf(rtl::VarArrayGet(row, low + 2));
    relay.Closing = BoolOf(rtl::VarArrayGet(row, low + 3));
    return relay;
}

// Three members of the context are mandatory and the callbacks get defaults. ShopStorage may stay
// null here; the lock methods check it when they need it.
TDataServices::TDataServices(TDataServicesContext context) : context_(std::move(context))
{
    if (!context_.Dbm || !context_.IsMainStore || !context_.TradeObjectCode)
        throw rtl::Exception("TDataServices: database module, store mode and trade object code are required");
    if (!context_.DataFolder)
        context_.DataFolder = [] { return core::RudDataDir(); };
    // Captures the database pointer by value, so the module must outlive this object. The row is
    // read anew at each call, so a shift change is seen at once.
    if (!context_.StationRelay)
        context_.StationRelay = [dbm = context_.Dbm] { return ReadStationRelay(*dbm); };
    // The manager and its user are looked up at each call, not captured, so a later login or
    // change of user counts. With nobody logged in the answer is no.
    if (!context_.CanAccess)
        context_.CanAccess = [](const std::string& path, int right) {
            TAccessManager* manager = AccessManager();
            TAccessSubject* user = manager ? manager->CurrentUser() : nullptr;
            return user != nullptr && user->CanAccess(path, right);
        };
    if (!context_.UserIsAdmin)
        context_.UserIsAdmin = [] {
            TAccessManager* manager = AccessManager();
            TAccessSubject* user = manager ? manager->CurrentUser() : nullptr;
            return user != nullptr && user->IsAdmin();
        };
    if (!context_.AllUsersCanEditDicts)
        context_.AllUsersCanEditDicts = [] { return warehouse::AllUsersCanEditDicts(); };
    if (!context_.DisableEditingStoreDocsFromClosedRelays)
        context_.DisableEditingStoreDocsFromClosedRelays = [] {
            return warehouse::DisableEditingStoreDocsFromClosedRelays();
        };
    // A null client tells the lock methods to use the shop storage. The shared pointer keeps the
    // client alive for the length of a call even if the link is replaced meanwhile.
    if (!context_.MainComputerClient)
        context_.MainComputerClient = []() -> std::shared_ptr<TSkladarNetworkClient> {
            if (!ConnectedToMainComputer())
                return nullptr;
            // A local store whose link is being made anew never falls back
            // on its own storage: the locks are the main computer's.
            std::shared_ptr<TSkladarNetworkClient> client = NetworkClient();
            if (!client)
                throw rtl::Exception(kNoLinkToMainComputer);
            return client;
        };
    if (!context_.InstallFolder)
        context_.InstallFolder = [] { return core::RudPath(); };
    // Built at the first request and then kept, so a boxes root changed later is not picked up by
    // this object. The lambda holds this and is valid only while the object stays where it is.
    if (!context_.OfficeBoxes)
        context_.OfficeBoxes = [this]() -> const core::TExchangeFolders* {
            if (!boxes_) {
                // Filled in a local first: if reading the root or setting the paths throws, boxes_
                // stays empty and the next call tries again.
                auto boxes = std::make_unique<core::TExchangeFolders>();
                boxes->InitBoxPaths(core::ReadBoxesRoot(context_.InstallFolder(), context_.DataFolder()));
                boxes_ = std::move(boxes);
            }
            return boxes_.get();
        };
    // Without a callback the database counts as not locked.
    if (!context_.IsFDBLocked)
        context_.IsFDBLocked = [] { return false; };
    // Last on purpose: a constructor that throws leaves no pointer to a half-built object. A
    // second object takes the registration over from the first.
    g_instance = this;
}

TDataServices::~TDataServices()
{
    // With A built first and B second, destroying A must leave B registered; without the test it
    // would cut B off.
    if (g_instance == this)
        g_instance = nullptr;
}

TDataServices* TDataServices::Instance() { return g_instance; }

// ---- ware lookup ----

TBarcodeWare TDataServices::FindWareByBarCodeCheckMulti(const std::string& text)
{
    return LookUpWareByBarcode(Dbm(), text);
}

std::int32_t TDataServices::FindWareByBarCodeCheckMulti(const std::string& text, std::int32_t& groupCode,
                                                        bool& several, bool& byCode, double& multiplier,
                                                        std::int32_t& unitCode)
{
    // One lookup fills all the outputs, and the ware's code is the return value.
    const TBarcodeWare found = LookUpWareByBarcode(Dbm(), text);
    groupCode = found.GroupCode;
    several = found.Several;
    byCode = found.ByCode;
    multiplier = found.Multiplier;
    unitCode = found.UnitCode;
    return found.Code;
}

std::int32_t TDataServices::FindWareByBarCode(const std::string& text, std::int32_t& groupCode, bool& byCode,
                                              double& multiplier, std::int32_t& unitCode)
{
    // The several flag is dropped here; a caller that must know about it has to use
    // FindWareByBarCodeCheckMulti.
    bool several = false;
    return FindWareByBarCodeCheckMulti(text, groupCode, several, byCode, multiplier, unitCode);
}

bool TDataServices::GetWareSnapshot(std::int32_t wareCode, double& quantity, double& price, double& avgSelfPrice)
{
    TWareSnapshot snapshot;
    // The quantity column follows the store mode, mainQty in the main store and amount elsewhere.
    // The outputs are written even when nothing is found, so test the return value before using
    // them.
    const bool found = ReadWareSnapshot(Dbm(), wareCode, QtyFieldName(IsMainStore()), snapshot);
    quantity = snapshot.Quantity;
    price = snapshot.Price;
    avgSelfPrice = snapshot.AvgSelfPrice;
    return found;
}

bool TDataServices::GetWareInfo(std::int32_t wareCode, std::string& name, std::string& unitName)
{
    return ReadWareInfo(Dbm(), wareCode, name, unitName);
}

std::string TDataServices::GetParentsGroupNames(std::int32_t groupCode)
{
    return ReadParentsGroupNames(Dbm(), groupCode);
}

// Gives the highest code in use plus one: 41 leads to 42. Nothing is reserved, so the new row has
// to be inserted before the next code is asked for. All three arguments go into the SQL as text
// and must come from the code.
std::int32_t TDataServices::GetNextCode(const std::string& table, const std::string& field,
                                        const std::string& condition)
{
    std::string sql = "select max(" + field + ") from " + table;
    if (!condition.empty())
        sql += " where " + condition;
    Variant value;
    Dbm().SelectValue(sql, value);
    // max over no rows is null, so the first code of an empty table or of an unmatched condition
    // is 1.
    return IsNullish(value) ? 1 : rtl::VarToInt(value) + 1;
}

// ---- shift and period ----

bool TDataServices::RelayInProgress()
{
    // The main store is not bound to a station shift and counts as open without reading the row.
    if (IsMainStore())
        return true;
    const TStationRelay relay = context_.StationRelay();
    // A shift that is being closed still counts as open, so operations are refused only once both
    // flags are down.
    return relay.InProgress || relay.Closing;
}

void TDataServices::EnsureRelayOpened()
{
    if (!RelayInProgress())
        core::ErrAbort("Операция не возможна при закрытой смене АЗС", "Ошибка");
}

rtl::TDateTime TDataServices::ClosePeriodDate()
{
    // The inner join gives no row when no closing slice is set or the slice no longer exists. The
    // default TDateTime then stands for no closed period.
    const db::TDeskRows rows = Dbm().SelectRowsFb(
        "select s.created_at from TradeConfig t join wslices s on s.code = t.CLOSE_PERIOD_SLICE_CODE", {}, 1);
    if (rows.Rows.empty() || IsNullish(rows.Rows[0][0]))
        return rtl::TDateTime();
    return rtl::VarToDateTime(rows.Rows[0][0]);
}

// The boundary is the later of the shift's limit and the closing slice's time. With a shift
// running since 08:00 and an older slice it is 08:00: a document of 07:59 is closed and one of
// exactly 08:00 is open. Had that shift ended at 20:00, everything before 20:00 would be closed.
bool TDataServices::IsDateTimeInClosedPeriod(rtl::TDateTime moment)
{
    rtl::TDateTime boundary{};
    if (!IsMainStore() && context_.DisableEditingStoreDocsFromClosedRelays()) {
        const TStationRelay relay = context_.StationRelay();
        if (relay.Exists) {
            boundary = relay.StartTime;
            // max, not plain assignment, so an end that is missing or earlier than the start
            // cannot pull the boundary back.
            if (!relay.InProgress)
                boundary = std::max(boundary, relay.EndTime);
        }
    }
    // The closing slice applies in both store modes and whatever the shift option says.
    boundary = std::max(boundary, ClosePeriodDate());
    return moment < boundary;
}

// Lets through only the four shift start and end records; other record types are ignored.
void TDataServices::ForeignEventNotification(const data::TDataRec& record)
{
    using data::RecordType;
    const int type = record.RecType();
    for (RecordType shiftEvent :
         {RecordType::RelayStart, RecordType::RelayEnd, RecordType::ShopRelayStart, RecordType::ShopRelayEnd})
        if (type == static_cast<int>(shiftEvent)) {
            RelayChangeEvent.Notify();
            return;
        }
}

// ---- document numbers ----

std::string TDataServices::AddComplimentDocNo(const std::string& docNo)
{
    const db::TDeskRows rows = Dbm().SelectRowsFb(
        "select AllowComplimentDocNo, ComplimentDocNoStr, ComplimentDocNoPrefix from TradeConfig", {}, 1);
    // The switch is tested first: off, null or without a row, the number comes back unchanged.
    if (rows.Rows.empty() || !BoolOf(rows.Rows[0][0]))
        return docNo;
    const std::string compliment = TextOf(rows.Rows[0][1]);
    // For number 15 and addition A the prefix flag gives A15, and its absence, null included,
    // gives 15A.
    return BoolOf(rows.Rows[0][2]) ? compliment + docNo : docNo + compliment;
}

// No value means the addition is switched off. When it is on but has no name, a placeholder
// caption is returned, so the caller never gets an empty one.
std::optional<std::string> TDataServices::ComplimentDocNoCaption()
{
    const db::TDeskRows rows =
        Dbm().SelectRowsFb("select AllowComplimentDocNo, ComplimentDocNoName from TradeConfig", {}, 1);
    if (rows.Rows.empty() || !BoolOf(rows.Rows[0][0]))
        return std::nullopt;
    const std::string name = TextOf(rows.Rows[0][1]);
    return name.empty() ? std::string("<Дополнительный признак>") : name;
}

// ---- rights ----

bool TDataServices::IsAdmin() { return context_.UserIsAdmin(); }

// The fixed-right questions below all pass through here, so one CanAccess callback decides them
// all.
bool TDataServices::Allowed(const char* path, int right) { return context_.CanAccess(path, right); }

bool TDataServices::IsAllowedToReorganize() { return Allowed(kReorganize.Path, kReorganize.Right); }
bool TDataServices::IsAllowedToEditDocs() { return Allowed(kEditDocs.Path, kEditDocs.Right); }
bool TDataServices::IsAllowedToDeleteDocs() { return Allowed(kDeleteDocs.Path, kDeleteDocs.Right); }
bool TDataServices::IsAllowedToMakeProviderReturns()
{
    return Allowed(kProviderReturns.Path, kProviderReturns.Right);
}
bool TDataServices::IsAllowedToEditRequests() { return Allowed(kEditRequests.Path, kEditRequests.Right); }
bool TDataServices::IsNotAllowedToModifyRequest()
{
    // A granted right means yes to "not allowed": do not align this with its neighbours by
    // negating it.
    return Allowed(kNoRequestChanges.Path, kNoRequestChanges.Right);
}
bool TDataServices::IsAllowedToDeleteInventory()
{
    return Allowed(kDeleteInventory.Path, kDeleteInventory.Right);
}
bool TDataServices::IsAllowedToCreateBarcodes() { return Allowed(kCreateBarcodes.Path, kCreateBarcodes.Right); }
bool TDataServices::IsAllowedToModifyBarcodes() { return Allowed(kModifyBarcodes.Path, kModifyBarcodes.Right); }
bool TDataServices::IsAllowedToCreateGlobalBarcodes()
{
    return Allowed(kCreateGlobalBarcodes.Path, kCreateGlobalBarcodes.Right);
}

// Two gates come before the single rights: the store must be the main one or the only one, and
// either all users may edit dictionaries or the user is an administrator. Failing either returns
// the set untouched, without asking CanAccess.
TAccessRightSet TDataServices::DictionaryAccessRights(const std::string& accessObjectPath)
{
    TAccessRightSet rights;
    if (!(oneTradeObject_ || IsMainStore()))
        return rights;
    if (!(context_.AllUsersCanEditDicts() || IsAdmin()))
        return rights;
    // The position in the set is the right's number, so the loop covers exactly as many rights as
    // the set can hold.
    for (int right = 0; right < static_cast<int>(rights.size()); ++right)
        rights[static_cast<size_t>(right)] = context_.CanAccess(accessObjectPath, right);
    return rights;
}

void TDataServices::CheckIsOneTradeObject()
{
    // A trade database whose TradeObjs has no ObjType column (the schema
    // source makes it without one) cannot tell the kinds apart: there every
    // other object counts, so that a store that may be one of several never
    // gets the dictionaries' rights of a single store by mistake.
    const bool kinds = Dbm().FieldExists("TradeObjs", "ObjType");
    // The own object is left out by its code, so a count of zero means there is no other one.
    const db::TDeskRows rows = Dbm().SelectRowsFb(
        kinds ? "select count(*) from tradeobjs where objtype in (1, 2, 3, 5) and code <> ?"
              : "select count(*) from tradeobjs where code <> ?",
        {Variant(context_.TradeObjectCode())}, 1);
    // No result row counts as not being alone, the cautious answer.
    oneTradeObject_ = !rows.Rows.empty() && rtl::VarToInt(rows.Rows[0][0]) == 0;
}

// ---- locks of ware operations ----

bool TDataServices::LockWareOperations(std::int32_t kind, const std::string& reason, std::string& message)
{
    // Cleared first so that the text of an earlier attempt is not taken for this one's.
    message.clear();
    // When there is a client its answer is final; the local storage is not locked as well.
    if (const std::shared_ptr<TSkladarNetworkClient> client = context_.MainComputerClient())
        return client->LockWareOperations(kind, reason, message);
    if (!context_.ShopStorage)
        throw rtl::Exception("Хранилище магазина не задано");
    // The storage takes the message before the reason, the reverse of the client's order. The kind
    // is narrowed to eight bits, so it must lie within -128 to 127. The workstation number says
    // who holds the lock.
    return context_.ShopStorage->LockWareOperations(Dbm().WSID(), static_cast<std::int8_t>(kind), message, reason);
}

// Same route and same rules as LockWareOperations, for sales.
bool TDataServices::LockWareSells(std::int32_t kind, const std::string& reason, std::string& message)
{
    message.clear();
    if (const std::shared_ptr<TSkladarNetworkClient> client = context_.MainComputerClient())
        return client->LockWareSells(kind, reason, message);
    if (!context_.ShopStorage)
        throw rtl::Exception("Хранилище магазина не задано");
    return context_.ShopStorage->LockWareSells(Dbm().WSID(), static_cast<std::int8_t>(kind), message, reason);
}

// Chooses its route by the same test as the locking call, so the release goes where the lock was
// taken as long as the connection mode is unchanged. No kind is passed, only the workstation.
bool TDataServices::UnlockWareOperations()
{
    if (const std::shared_ptr<TSkladarNetworkClient> client = context_.MainComputerClient())
        return client->UnlockWareOperations();
    if (!context_.ShopStorage)
        throw rtl::Exception("Хранилище магазина не задано");
    return context_.ShopStorage->UnlockWareOperations(Dbm().WSID());
}

bool TDataServices::UnlockWareSells()
{
    if (const std::shared_ptr<TSkladarNetworkClient> client = context_.MainComputerClient())
        return client->UnlockWareSells();
    if (!context_.ShopStorage)
        throw rtl::Exception("Хранилище магазина не задано");
    return context_.ShopStorage->UnlockWareSells(Dbm().WSID());
}

// ---- drafts ----

std::string TDataServices::GetDraftsPath()
{
    // Trimmed so that a setting of blanks counts as unset and leads to the default folder.
    std::string folder = rtl::text::Trim(TextOf(TradeConfigValue(Dbm(), "draftsPath")));
    if (folder.empty())
        folder = PathWithSeparator(context_.DataFolder()) + "drafts";
    folder = PathWithSeparator(folder);
    // Creation is tried only when the folder is missing. Callers can count on a folder that exists
    // and a path that ends in a separator.
    if (!os::DirExists(folder) && !os::ForceFolders(folder))
        throw rtl::Exception("Не удалось создать папку черновиков " + folder);
    return folder;
}

// The main drafts folder is always first, and SaveDraftToFile relies on that. The extra folders
// from draft_paths are listed as configured, without checking or creating them.
std::vector<std::string> TDataServices::DraftFolders()
{
    std::vector<std::string> folders{GetDraftsPath()};
    std::unique_ptr<data::TDBResultSet> rs = Dbm().OpenRecordSet("select path from draft_paths");
    for (std::int32_t r = 0; r < rs->GetRowCount(); ++r) {
        const std::string path = rtl::text::Trim(TextOf(rs->GetRowFieldByIndexOrName(r, Variant(0))));
        if (!path.empty())
            folders.push_back(PathWithSeparator(path));
    }
    return folders;
}

// An auto-save is named after its document kind, which gives one known file per kind for recovery
// to look for. A manual save gets a new GUID, so earlier drafts are not replaced.
void TDataServices::SaveDraftToFile(const std::vector<std::string>& lines, int kind, bool autoSave,
                                    std::string& fileName)
{
    const std::string name =
        autoSave ? DraftKindName(kind)
                 : core::RudGuidToString(core::GenRudGuid(static_cast<std::uint16_t>(context_.TradeObjectCode())));
    // Only an auto-save of an unknown kind gets here with an empty name; a manual save does not
    // look at the kind.
    if (name.empty())
        throw rtl::Exception("Неизвестный вид документа черновика: " + std::to_string(kind));
    SaveDraftToFile(lines, name, autoSave, fileName);
}

void TDataServices::SaveDraftToFile(const std::vector<std::string>& lines, const std::string& name, bool autoSave,
                                    std::string& fileName)
{
    const std::vector<std::string> folders = DraftFolders();
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string written = WriteDraftFile(folders[i], name, autoSave, lines);
        // Reports the copy in the main folder. It is set before the other folders are written, so
        // the caller has it even if one of those writes throws.
        if (i == 0)
            fileName = written;
    }
}

// Relies on GetDraftsPath ending in a separator. That call may create the drafts folder, but this
// subfolder is not created here.
std::string TDataServices::AutoSaveFolder() { return GetDraftsPath() + kAutoSaveFolderName + "/"; }

std::vector<TAutoSavedDocument> TDataServices::FindAutoSavedDocuments()
{
    std::vector<TAutoSavedDocument> found;
    const std::string folder = AutoSaveFolder();
    // Looks in the main folder alone, because the extra folders hold copies of the same saves.
    for (int kind : kAutoSavedKinds) {
        const std::string path = folder + DraftKindName(kind) + kDraftExtension;
        if (os::FileExists(path))
            found.push_back({kind, path});
    }
    return found;
}

void TDataServices::DeleteAutoSaves()
{
    // Every folder the auto-saves were written to, so no stale copy of a
    // finished document is offered for recovery later.
    for (const std::string& folder : DraftFolders())
        for (int kind : kAutoSavedKinds) {
            // Must be put together exactly as in FindAutoSavedDocuments, or files found there
            // would not be deleted here.
            const std::string path = folder + kAutoSaveFolderName + "/" + DraftKindName(kind) + kDraftExtension;
            if (os::FileExists(path))
                os::DeleteFile(path);
        }
}

// ---- other services ----

std::string TDataServices::DatabaseName() const { return context_.Dbm->FireDB().ConnectParams().Path(); }

void TDataServices::ClearTradeObjectsVersion() { Dbm().ExecSQL("update Versions set TrobjsVer = NULL"); }

std::string TDataServices::OutboxSubfolder()
{
    const core::TExchangeFolders* boxes = context_.OfficeBoxes();
    // The qualified name selects the plain function that takes the folders; unqualified, the
    // member of the same name would hide it.
    return boxes ? warehouse::OutboxSubfolder(*boxes) : std::string();
}

std::string TDataServices::InboxSubfolder()
{
    const core::TExchangeFolders* boxes = context_.OfficeBoxes();
    return boxes ? warehouse::InboxSubfolder(*boxes) : std::string();
}

std::string TDataServices::GetPaymentName(std::int32_t paymentType)
{
    return PaymentName(paymentType, [this](std::int32_t id) -> std::optional<std::string> {
        Variant name;
        Dbm().LookupPx("Coupons", "Name", "ID = " + std::to_string(id), name);
        // No value tells PaymentName that this coupon has no usable name. The id enters the
        // condition as digits and needs no quoting.
        if (IsNullish(name))
            return std::nullopt;
        return rtl::text::TrimRight(rtl::VarToStr(name));
    });
}

void TDataServices::ExportTablesToOffice(const std::string& folder) { WriteDictionaryExport(Dbm(), folder); }

// ---- plain functions ----

std::string QtyFieldName(bool mainStore) { return mainStore ? "mainQty" : "amount"; }
// Throws without an instance, since guessing the store mode could pick the wrong quantity column.
std::string QtyFieldName() { return QtyFieldName(RequiredInstance().IsMainStore()); }
bool IsDateTimeInClosedPeriod(rtl::TDateTime moment) { return RequiredInstance().IsDateTimeInClosedPeriod(moment); }
std::string AddComplimentDocNo(const std::string& docNo) { return RequiredInstance().AddComplimentDocNo(docNo); }
// Unlike its neighbours above, it answers no instead of throwing when there is no instance.
bool IsAdmin() { return g_instance != nullptr && g_instance->IsAdmin(); }

// The index is the document kind, 0 to 9; anything outside gives an empty string. The texts are
// also the auto-save file names, so changing or reordering them loses track of saves already on
// disk.
std::string DraftKindName(int kind)
{
    static const char* const kNames[] = {"Инвентаризация",  "Оприходование",      "Списание",
                                         "Переоценка",      "Приход от поставщика", "Возврат поставщику",
                                         "Внутренний приход", "Перемещение",       "Продажи",
                                         "Продажи(текущая смена)"};
    return kind >= 0 && kind < static_cast<int>(std::size(kNames)) ? kNames[kind] : std::string();
}

std::string PathWithSeparator(const std::string& path)
{
    // An empty path stays empty; a slash added to it would turn it into the root folder. An ending
    // backslash is accepted as it is.
    if (path.empty() || path.back() == '/' || path.back() == '\\')
        return path;
    return path + "/";
}

std::string OutboxSubfolder(const core::TExchangeFolders& boxes) { return PathWithSeparator(boxes.UserOutboundDirName()); }
std::string InboxSubfolder(const core::TExchangeFolders& boxes) { return PathWithSeparator(boxes.UserInboundDirName()); }
// Without an instance the folder is empty, the same answer the method gives when there are no
// exchange folders.
std::string OutboxSubfolder() { return g_instance ? g_instance->OutboxSubfolder() : std::string(); }
std::string InboxSubfolder() { return g_instance ? g_instance->InboxSubfolder() : std::string(); }

bool AllDigits(const std::string& text)
{
    // True for an empty string too, so callers that need a number must test for that first. Signs,
    // spaces and decimal points make it false.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Wraps from the inside out: italic next to the text, bold around it, the font tag outermost. The
// tags are closed in reverse order, so they nest correctly whatever the combination.
std::string StyledText(const std::string& text, const std::string& colour, int style, const std::string& size)
{
    std::string body = text;
    if (style & kStyleItalic)
        body = "<i>" + body + "</i>";
    if (style & kStyleBold)
        body = "<b>" + body + "</b>";
    // With neither colour nor size there is no font tag, and plain text without style flags comes
    // back unchanged.
    if (colour.empty() && size.empty())
        return body;
    std::string open = "<font";
    if (!colour.empty())
        open += " color=\"" + colour + "\"";
    if (!size.empty())
        open += " size =\"" + size + "\"";
    return open + ">" + body + "</font>";
}

}  // namespace warehouse
