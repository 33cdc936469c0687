/*
 * Answers the main window's questions by forwarding to the data module, its services or free
 * functions, or by running a small SQL statement. Single values from the trade database go through
 * TradeValue, which folds a missing row into a null; the calling method then turns null into its
 * own "nothing there" result, such as nullopt, -1, false, an empty string or the zero date. Writes
 * go straight to the database module, and only the release of the closing slice opens its own
 * transaction here. The object keeps no state beyond its two references, so the answers are
 * fetched anew on each call.
 */
#include "warehouse/shell/main_window_data.h"

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "data/events/external_event_log.h"
#include "data/firebird/ib_transaction.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/os/folders.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/exchange/access_rights.h"
#include "warehouse/exchange/skladar_link.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/templates_loader_seam.h"

namespace warehouse {
namespace {

constexpr const char* kTag = "Main";

// The kind numbers of the drafts whose auto-saves the start looks for.
int AutoSaveKindNumber(TAutoSaveKind kind)
{
    // These numbers are matched against TAutoSavedDocument::Kind in FindAutoSave, so they must
    // stay equal to the kinds the services report. They are not the enum's own values:
    // Revaluation, for example, maps to 3.
    switch (kind) {
        case TAutoSaveKind::Inventory:
            return 0;
        case TAutoSaveKind::Revaluation:
            return 3;
        case TAutoSaveKind::ExternalIncome:
            return 4;
    }
    // Reached only by a value outside the three cases.
    return -1;
}

// Turns null or unassigned into the zero date, so callers compare dates without a separate check
// for "never happened".
rtl::TDateTime AsDateTime(const rtl::Variant& v)
{
    return v.IsNull() || v.IsEmpty() ? rtl::TDateTime(0) : rtl::VarToDateTime(v);
}

}  // namespace

// Both objects are held by reference and must outlive this one.
TMainWindowData::TMainWindowData(TData& data, TDataServices& services) : data_(data), services_(services) {}

// Gives the first column of the first row. No row and a row holding NULL both come back as null,
// so a caller cannot tell them apart.
rtl::Variant TMainWindowData::TradeValue(const std::string& sql, const std::vector<rtl::Variant>& params)
{
    const db::TDeskRows rows = data_.Dbm().SelectRowsFb(sql, params, 1);
    if (rows.Rows.empty() || rows.Rows[0].empty()) return rtl::Variant::Null();
    return rows.Rows[0][0];
}

bool TMainWindowData::IsMainStore() { return data_.IsMainStore(); }
bool TMainWindowData::IsFDBLocked() { return data_.IsDBLocked(); }
bool TMainWindowData::IsAdmin() { return services_.IsAdmin(); }

std::string TMainWindowData::UserName()
{
    // The name is empty both without an access manager and while no user is logged in.
    TAccessManager* access = data_.AccessManager();
    return access && access->CurrentUser() ? access->CurrentUser()->name : std::string();
}

// The namespace qualifier is required: unqualified, the name would find this member first and the
// call would recurse without end. The same holds for the other forwards to functions of the same
// name.
bool TMainWindowData::ConnectedToMainComputer() { return warehouse::ConnectedToMainComputer(); }
void TMainWindowData::DisconnectFromMainComputer() { warehouse::DisconnectFromMainComputer(); }

// The values are filled in by position, so their order must follow the fields of TReaderSettings.
TReaderSettings TMainWindowData::ReaderSettings() { return {data_.SbcrPort, data_.SbcrChannel, data_.SbcrParams}; }

std::int32_t TMainWindowData::TradeObjectCode() { return data_.TradeObjectId(); }
std::string TMainWindowData::DraftsPath() { return services_.GetDraftsPath(); }
bool TMainWindowData::DisableExternalWareIncomings() { return warehouse::DisableExternalWareIncomings(); }
bool TMainWindowData::OfficeLinkOnFilesToSend() { return core::OfficeLinkOnFilesToSend(); }
bool TMainWindowData::IsAllowedToReorganize() { return services_.IsAllowedToReorganize(); }
void TMainWindowData::EnsureRelayOpened() { services_.EnsureRelayOpened(); }

void TMainWindowData::PostEvent(const std::string& name)
{
    // Without a shop storage the event is dropped silently.
    if (data::TWarehouseShopStorage* shop = data_.ShopStorage()) shop->PostEvent(name);
}

rtl::TDateTime TMainWindowData::Now() { return rtl::Now(); }
void TMainWindowData::Log(const std::string& text) { core::Log(kTag, text); }

void TMainWindowData::LogEventError(const std::string& text)
{
    core::Log(kTag, text);
    // The text is already in the program log by now, so it is kept even when there is no event
    // log.
    if (data::TShopEventLog* log = data_.EventLog()) log->LogException(text, {});
}

std::optional<std::int32_t> TMainWindowData::ClosePeriodSliceCode()
{
    const rtl::Variant v = TradeValue("SELECT CLOSE_PERIOD_SLICE_CODE FROM TradeConfig");
    if (v.IsNull() || v.IsEmpty()) return std::nullopt;
    return rtl::VarToInt(v);
}

bool TMainWindowData::SliceActive(std::int32_t code)
{
    const rtl::Variant v = TradeValue("SELECT is_active FROM wslices WHERE code = ?", {rtl::Variant(code)});
    // An unknown slice code and a null flag both count as inactive; any nonzero flag counts as
    // active.
    return !v.IsNull() && !v.IsEmpty() && rtl::VarToInt(v) != 0;
}

std::string TMainWindowData::SliceName(std::int32_t code)
{
    const rtl::Variant v = TradeValue("SELECT name FROM wslices WHERE code = ?", {rtl::Variant(code)});
    return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
}

std::string TMainWindowData::ClosePeriodDateText()
{
    const std::optional<rtl::TDateTime> when = data_.ClosePeriodDate();
    return when ? rtl::DateTimeToStr(*when) : std::string();
}

// Once committed, ClosePeriodSliceCode returns nullopt. The update has no WHERE clause, so it
// clears the code in whatever rows TradeConfig has.
void TMainWindowData::ReleaseClosePeriodSlice()
{
    data::TWarehouseDbm& dbm = data_.Dbm();
    dbm.BeginTran();
    try {
        dbm.ExecSQLFb("UPDATE TradeConfig SET close_period_slice_code = NULL");
        dbm.Commit();
    } catch (...) {
        // The transaction is ended before the error goes on to the caller, which still has to
        // handle it.
        dbm.Rollback();
        throw;
    }
}

void TMainWindowData::ReReadTradeConfig() { data_.ReReadTradeConfig(); }

rtl::TDateTime TMainWindowData::LatestSliceCreated()
{
    // MAX over an empty table yields one row holding NULL, which AsDateTime makes the zero date.
    return AsDateTime(TradeValue("SELECT MAX(Created_At) FROM WSlices"));
}

rtl::TDateTime TMainWindowData::LatestActionTime()
{
    return AsDateTime(TradeValue("SELECT MAX(SMLatestActionTime) FROM TradeConfig"));
}

void TMainWindowData::SetLatestActionTime(rtl::TDateTime when)
{
    // The time is part of the statement as a quoted literal, not a bound parameter, so the text
    // DateTimeToStr produces must be one Firebird reads as a timestamp.
    data_.Dbm().ExecSQLFb("UPDATE TradeConfig SET SMLatestActionTime = '" +
                          data::TWarehouseShopStorage::DateTimeToStr(when) + "'");
}

// Returns -1 when no document has this source id. With several matches the query sets no order, so
// which code comes back is not defined.
std::int32_t TMainWindowData::IntComingBySourceDoc(const std::string& docId)
{
    const rtl::Variant v = TradeValue("SELECT code FROM wareComings WHERE sourceDocID = ?", {rtl::Variant(docId)});
    return v.IsNull() || v.IsEmpty() ? -1 : rtl::VarToInt(v);
}

std::optional<std::string> TMainWindowData::TradeObjectName(std::int32_t code)
{
    const rtl::Variant v = TradeValue("SELECT Name FROM TradeObjs WHERE Code = ?", {rtl::Variant(code)});
    if (v.IsNull() || v.IsEmpty()) return std::nullopt;
    return rtl::VarToStr(v);
}

void TMainWindowData::DeleteFile(const std::string& path) { os::DeleteFile(path); }

void TMainWindowData::CheckInitDct() { StockWindows().CheckInitDct(); }

void TMainWindowData::PrepareDocScanPaths()
{
    // A failed preparation is only logged; the caller gets no sign of it and carries on.
    if (!PrepareDocScanPathsFor(data_.TradeObjectId()))
        core::Log(kTag, "Папки обмена документами не подготовлены: поиск документов не подключён");
}

void TMainWindowData::LogActiveDataSets()
{
    core::Log(kTag, "Активные транзакции и наборы данных:");
    data::TransactionCoordinator().DumpActiveDataSets([](const std::string& line) { core::Log(kTag, line); });
}

void TMainWindowData::ShutdownBroadcastCommunications() { data_.ShutdownBroadcastCommunications(); }
void TMainWindowData::ReleaseAtClose() { data_.ReleaseAtClose(); }

std::string TMainWindowData::FindAutoSave(TAutoSaveKind kind)
{
    const int number = AutoSaveKindNumber(kind);
    // The first document of the kind wins, in the order the services list them; an empty path
    // means there is none.
    for (const TAutoSavedDocument& doc : services_.FindAutoSavedDocuments())
        if (doc.Kind == number) return doc.Path;
    return {};
}

void TMainWindowData::CheckNonZeroVersions() { data_.CheckNonZeroVersions(); }
void TMainWindowData::SetupParaDocs() { data_.SetupParaDocs(); }

std::int32_t TMainWindowData::RelayOrder()
{
    // Starts unassigned, so a query that leaves it untouched gives 0, the same as a null order.
    rtl::Variant v;
    data_.Dbm().SelectValuePx("SELECT \"RelayOrder\" FROM \"Relay\" WHERE \"WSID\" = 0", v);
    return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v);
}

rtl::TDateTime TMainWindowData::LastBackupTime()
{
    return AsDateTime(TradeValue("SELECT last_backup_time FROM TradeConfig"));
}

void TMainWindowData::SetLastBackupTime(rtl::TDateTime when)
{
    data_.Dbm().ExecSQLFb("UPDATE TradeConfig SET last_backup_time = '" +
                          data::TWarehouseShopStorage::DateTimeToStr(when) + "'");
}

void TMainWindowData::DeleteAutoSaves() { services_.DeleteAutoSaves(); }

void TMainWindowData::StoreWsid(std::uint8_t wsid)
{
    // The uint8_t is promoted to int by to_string, so the log shows digits and not a character.
    core::Log("APP", "Главный компьютер назначил рабочему месту номер " + std::to_string(wsid));
    data_.Dbm().SetWSID(wsid);
}

void TMainWindowData::EndProgram(int exitCode) { data_.EndProgram(exitCode); }

// The kind is ignored; only the record is passed on.
void TMainWindowData::ForeignEventNotification(std::uint8_t, const data::TDataRec& record)
{
    services_.ForeignEventNotification(record);
}

}  // namespace warehouse
