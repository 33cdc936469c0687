#include "station/link/office_station.h"

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "core/base/runtime/main_thread_calls.h"
#include "data/events/rud_event_log.h"
#include "devices/serial/app_utils.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/shift_services.h"
#include "station/data/station_data.h"

namespace station {

namespace {

const char* const kFlagColumns[8] = {"Flags", "Flags2", "Flags3", "Flags4", "Flags5", "Flags6", "Flags7", "Flags8"};

std::int32_t IntOf(const rtl::Variant& v) { return v.IsNull() ? 0 : rtl::VarToInt(v); }

// The one configuration row's columns, each 0 when null or missing.
std::vector<std::int32_t> ConfigInts(db::IDeskConnection& connection, const std::vector<std::string>& columns)
{
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", \"" : "\"") + columns[i] + "\"";
    const db::TDeskRows rows = connection.Query(sql + " FROM \"afscfg\" LIMIT 1");
    std::vector<std::int32_t> values(columns.size(), 0);
    if (!rows.Rows.empty())
        for (std::size_t i = 0; i < columns.size(); ++i) values[i] = IntOf(rows.Rows[0][i]);
    return values;
}

}  // namespace

TOfficeStation::TOfficeStation(db::IDeskConnection& connection, TOfficeStationPorts ports)
    : connection_(connection), ports_(std::move(ports))
{
    std::vector<std::string> columns{"RudID"};
    columns.insert(columns.end(), std::begin(kFlagColumns), std::end(kFlagColumns));
    const std::vector<std::int32_t> values = ConfigInts(connection_, columns);
    rudId_ = values[0];
    for (int i = 0; i < 8; ++i) storedWords_[i] = static_cast<std::uint32_t>(values[1 + i]);
}

std::uint8_t TOfficeStation::WorkplaceKind()
{
    if (ports_.cardTerminalApplication) return 7;
    if (ConfigInts(connection_, {"MainWorkplaceType"})[0] == 8) return 8;
    if (ports_.selfServiceTerminal) return 4;
    return ports_.withShop ? 1 : 0;
}

void TOfficeStation::BuildConnectionRecord(std::uint8_t (&record)[core::kConnectionRecordSize])
{
    core::DoInUI([&] {
        // A station whose "versions" row is missing sends 0 for every list,
        // so the office sends each again.
        const db::TDeskRows versions = connection_.Query("SELECT * FROM \"versions\" LIMIT 1");
        core::TConnectionRecordSource source;
        source.version = [&](std::string_view column) -> std::int32_t {
            if (versions.Rows.empty()) return 0;
            for (std::size_t i = 0; i < versions.Columns.size(); ++i)
                if (versions.Columns[i] == column) return IntOf(versions.Rows[0][i]);
            return 0;
        };
        source.programVersion = ports_.programVersion;
        source.optionWords = storedWords_;
        source.workplaceKind = WorkplaceKind();
        std::memset(record, 0, sizeof record);
        rtl::PutU32LE(record + 8, static_cast<std::uint32_t>(rudId_.load()));
        core::FillConnectionRecord(record, source);
    });
}

bool TOfficeStation::SetLocalTime(rtl::TDateTime time, std::string& error)
{
    if (!ports_.clock) {
        error = "не поддерживается";
        return false;
    }
    return core::DoInUI([&] {
        const rtl::TDateTime before = ports_.clock->Now();
        try {
            ports_.clock->Set(time);
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        if (ports_.log) ports_.log->LogTimeChange(time, before, "синхронизация с офисом");
        return true;
    });
}

void TOfficeStation::TimeSynced()
{
    if (ports_.timeSynced) core::DoInUI([&] { ports_.timeSynced(); });
}

void TOfficeStation::BeforeDataExchange()
{
    if (ports_.beforeDataExchange) ports_.beforeDataExchange();
}

std::string TOfficeStation::StationState()
{
    if (!ports_.log) return {};
    return core::DoInUI([&]() -> std::string {
        const std::unique_ptr<rtl::TMemoryStream> state = ports_.log->RudStateToStream();
        return state ? state->Data() : std::string();
    });
}

std::string TOfficeStation::CurrentEvents()
{
    if (!ports_.log) return {};
    return core::DoInUI([&] {
        rtl::TMemoryStream events;
        ports_.log->CopyEventsTo(events);
        return events.TakeData();
    });
}

void TOfficeStation::InstallNewRudID(std::int32_t rudId)
{
    core::DoInUI([&] {
        connection_.Exec("UPDATE \"afscfg\" SET \"RudID\" = ?", {rtl::Variant(rudId)});
        rudId_ = rudId;
    });
}

void TOfficeStation::UpdateAppFlags(const std::array<std::uint32_t, 8>& words)
{
    core::DoInUI([&] {
        std::string parts;
        std::vector<rtl::Variant> values;
        for (int i = 0; i < 8; ++i) {
            parts += std::string(i ? ", \"" : "\"") + kFlagColumns[i] + "\" = ?";
            values.emplace_back(static_cast<std::int32_t>(words[i]));
        }
        connection_.Exec("UPDATE \"afscfg\" SET " + parts, values);
        // The words in force stay those the program started with.
        SetDispenseLock(5);
        if (ports_.log) ports_.log->LogInfo("Было произведено изменение опций программы.");
    });
}

void TOfficeStation::SetAdminPassword(const std::string& password)
{
    core::DoInUI([&] {
        const std::string hash = serial::HashPass(rtl::text::Trim(password));
        const db::TDeskRows rows = connection_.Query("SELECT \"AdmPwHash\" FROM \"afscfg\" LIMIT 1");
        const std::string stored =
            rows.Rows.empty() || rows.Rows[0][0].IsNull() ? std::string() : rtl::VarToStr(rows.Rows[0][0]);
        if (hash == stored) return;
        connection_.Exec("UPDATE \"afscfg\" SET \"AdmPwHash\" = ?", {rtl::Variant(hash)});
        if (ports_.adminPasswordSet) ports_.adminPasswordSet();
    });
}

void TOfficeStation::ApplyBalanceStream(const std::string& records)
{
    if (!ports_.applyBalances) return;
    rtl::TMemoryStream stream(records);
    ports_.applyBalances(stream);
}

}  // namespace station
