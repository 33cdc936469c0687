// What a shift change leaves besides the statistics: the closed shift's
// report kept in the reports folder, the shift export file of a station
// without an office link, the one-time tax rate change at an opening, and
// the fuel output block the pump views ask about.
#include <cmath>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/time/monotime.h"
#include "core/base/time/timeutil.h"
#include "data/db/desk_table_utils.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/product_state.h"
#include "data/report/prepared_report.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/relay_export.h"
#include "station/data/station_counters.h"
#include "station/data/station_data.h"

namespace station {

namespace {

std::int32_t IntOf(const db::TDeskRows& rows, std::int32_t fallback)
{
    if (rows.Rows.empty() || rows.Rows.front().empty())
        return fallback;
    const rtl::Variant& v = rows.Rows.front().front();
    if (v.IsNull() || v.IsEmpty())
        return fallback;
    return rtl::VarToInt(v);
}

}  // namespace

void TData::SaveShiftReport(const report::TPreparedReport& prepared)
{
    const std::int32_t keep = IntOf(connection_.Query("SELECT \"ReportKeepingTime\" FROM \"afscfg\""), 0);
    if (keep <= 0 || !shift_.startTime)
        return;
    // The shift is closed already: a report that cannot be kept (a full
    // disk, a folder without rights) is logged, it does not undo the close.
    try {
        const std::string folder = shiftServices_.DataFolder();
        report::SavePreparedFile(prepared, MakeReportFileName(folder, ".frp", *shift_.startTime));
        PurgeOldReports(folder, keep);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Сменный отчет не сохранен: ") + e.what());
        if (data::TRudEventLog* log = forecourt_->services.eventLog)
            log->LogException(e.what(), "SaveShiftReport");
    }
}

std::string TData::ExportRelayData()
{
    const std::int32_t relayId = IntOf(
        connection_.Query("SELECT \"RelayID\" FROM \"Relay\" WHERE \"WSID\" = ?", {rtl::Variant(Wsid())}), 0);
    const db::TDeskRows cfg = connection_.Query("SELECT \"RudID\" FROM \"afscfg\"");
    const std::string rudId =
        cfg.Rows.empty() || cfg.Rows.front().empty() ? std::string() : rtl::VarToStr(cfg.Rows.front().front());
    std::vector<TRelaySection> sections;
    for (const auto& [name, sql] : RelayDataQueries(relayId)) {
        TRelaySection section;
        section.name = name;
        // A journal this station database does not keep (no shop, no fuel
        // incoming journal) exports as an empty section; any other error
        // passes on.
        if (data::DeskTableExists(connection_, name)) {
            db::TDeskRows rows = connection_.Query(sql);
            section.columns = std::move(rows.Columns);
            section.rows = std::move(rows.Rows);
        }
        sections.push_back(std::move(section));
    }
    return station::ExportRelayData(OutboundDirName(shiftServices_.DataFolder()), relayId,
                                    WriteRelayDataXml(rudId, relayId, sections), core::timeutil::NowUTC());
}

bool TData::UpgradeVat18To20()
{
    IShiftHooks& hooks = shiftServices_.Hooks();
    if (!station::UpgradeVat18To20(connection_, shiftServices_.Clock().Now(), [&hooks] { hooks.ShopVatRate18To20(); }))
        return false;
    bool stateChanged = false;
    for (pumps::TProductState* product : forecourt_->products.Items()) {
        if (static_cast<std::int64_t>(std::trunc(product->VAT)) != 18)
            continue;
        product->VAT = 20.0;
        stateChanged = true;
    }
    core::Log("APP", kVatUpgradedText);
    if (data::TRudEventLog* log = forecourt_->services.eventLog)
        log->LogInfo(kVatUpgradedText);
    if (stateChanged)
        core::ShowInfo(kVatUpgradedText, "Информация");
    return true;
}

bool TData::IsFuelOutputBlocked(bool force)
{
    const std::uint8_t reason = GetDispenseLock();
    if (IsMainComputer())
        return reason != kDispenseLockNone;
    const auto now = static_cast<std::uint32_t>(core::monotime::TickCount());
    return AuxOutputBlocked(reason, force, outputBlockCache_, now,
                            [this] { return notices_.Link().OutputBlockedOnMain(); });
}

}  // namespace station
