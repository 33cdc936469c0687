/*
 * Answers the office link's requests from the station database and the callbacks in ports_, and
 * stores what the office sends back. Most database work and several of the callbacks run inside
 * core::DoInUI, while others are called directly on the caller's thread, so a new port has to be
 * placed with that in mind. Ports are optional, and a method whose port is absent does nothing or
 * returns an empty or failing answer. Around a session, PrepareToOfficeSession packs waiting data
 * and calls the hooks, and AfterSession picks up what arrived. The station number and option words
 * are read once, at construction.
 */
#include "data/office/office_station.h"

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/base/runtime/program_options.h"
#include "core/office/config_sections.h"
#include "core/office/exchange_files.h"
#include "core/office/rud_guid.h"
#include "data/configinstall/config_installer.h"
#include "data/events/rud_event_log.h"
#include "platform/db/desk_connection.h"
#include "core/streams/stream_wrapper.h"
#include "platform/os/file_stream.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

// Position matters: entry i holds option word i, both when the constructor reads the row and when
// UpdateAppFlags writes it.
const char* const kFlagColumns[8] = {"Flags", "Flags2", "Flags3", "Flags4", "Flags5", "Flags6", "Flags7", "Flags8"};

std::int32_t IntOf(const rtl::Variant& v) { return v.IsNull() ? 0 : rtl::VarToInt(v); }

// The one configuration row's columns, each 0 when null or missing.
std::vector<std::int32_t> ConfigInts(db::IDeskConnection& connection, const std::vector<std::string>& columns)
{
    // Values come back in the order of the columns asked for, so callers pick them by position.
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
    // RudID goes first, so option word i sits at values[1 + i]. The columns hold signed numbers: a
    // stored -1 becomes the word 0xFFFFFFFF.
    std::vector<std::string> columns{"RudID"};
    columns.insert(columns.end(), std::begin(kFlagColumns), std::end(kFlagColumns));
    const std::vector<std::int32_t> values = ConfigInts(connection_, columns);
    rudId_ = values[0];
    for (int i = 0; i < 8; ++i) storedWords_[i] = static_cast<std::uint32_t>(values[1 + i]);
}

// The first match wins: a card terminal application answers 7 whatever the configuration says, and
// a MainWorkplaceType of 8 outranks the self-service flag. The column is queried anew on each call
// that gets that far.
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
        // A column that is not in the table gives 0 as well. Names are compared exactly here,
        // unlike in TColumns::Index, which ignores case and raises for a missing name.
        source.version = [&](std::string_view column) -> std::int32_t {
            if (versions.Rows.empty()) return 0;
            for (std::size_t i = 0; i < versions.Columns.size(); ++i)
                if (versions.Columns[i] == column) return IntOf(versions.Rows[0][i]);
            return 0;
        };
        source.programVersion = ports_.programVersion;
        // These are the words read at construction; UpdateAppFlags changes the database but not
        // this copy.
        source.optionWords = storedWords_;
        source.workplaceKind = WorkplaceKind();
        // The parameter is a reference to an array, so sizeof covers the whole record; with a
        // plain pointer it would cover only the pointer's size. The station number must follow the
        // clearing, which would wipe it.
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
        // The old time has to be read before the clock is set, since the log entry needs both.
        const rtl::TDateTime before = ports_.clock->Now();
        try {
            ports_.clock->Set(time);
        } catch (const std::exception& e) {
            // A clock that refuses the time is reported through error and false, and no time
            // change is logged.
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
    // Called directly on the caller's thread, unlike the timeSynced port, which goes through
    // core::DoInUI.
    if (ports_.beforeDataExchange) ports_.beforeDataExchange();
}

std::string TOfficeStation::StationState()
{
    if (!ports_.log) return {};
    return core::DoInUI([&]() -> std::string {
        const std::unique_ptr<rtl::TMemoryStream> state = ports_.log->RudStateToStream();
        // A null stream gives the same empty answer as a station without a log.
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
        // The row is updated first: if Exec raises, rudId_ keeps the number it had and does not
        // run ahead of the database.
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
            // The text grows to "Flags" = ?, "Flags2" = ? and so on, and the values are added in
            // the same pass, so each marker meets its own word.
            parts += std::string(i ? ", \"" : "\"") + kFlagColumns[i] + "\" = ?";
            // The word 0xFFFFFFFF is stored as -1, which the constructor's cast turns back.
            values.emplace_back(static_cast<std::int32_t>(words[i]));
        }
        connection_.Exec("UPDATE \"afscfg\" SET " + parts, values);
        // The words in force stay those the program started with.
        if (ports_.optionWordsStored) ports_.optionWordsStored();
        if (ports_.log) ports_.log->LogInfo("Было произведено изменение опций программы.");
    });
}

void TOfficeStation::SetAdminPassword(const std::string& password)
{
    // Without a hash function the password is dropped with a log line, and the stored hash stays
    // as it is.
    if (!ports_.hashPassword) {
        core::Log("APP", "Пароль администратора, присланный офисом, не сохранён");
        return;
    }
    core::DoInUI([&] {
        const std::string hash = ports_.hashPassword(rtl::text::Trim(password));
        const db::TDeskRows rows = connection_.Query("SELECT \"AdmPwHash\" FROM \"afscfg\" LIMIT 1");
        const std::string stored =
            rows.Rows.empty() || rows.Rows[0][0].IsNull() ? std::string() : rtl::VarToStr(rows.Rows[0][0]);
        // An equal hash ends the call, so neither the row nor adminPasswordSet is touched when the
        // same hash comes out again.
        if (hash == stored) return;
        connection_.Exec("UPDATE \"afscfg\" SET \"AdmPwHash\" = ?", {rtl::Variant(hash)});
        if (ports_.adminPasswordSet) ports_.adminPasswordSet();
    });
}

void TOfficeStation::ApplyBalanceStream(const std::string& records)
{
    if (!ports_.applyBalances) return;
    // The stream lives only for this call, so applyBalances must be done with it on return. It
    // runs on the caller's thread.
    rtl::TMemoryStream stream(records);
    ports_.applyBalances(stream);
}

namespace {

// A date-time column as the station database keeps it (text, or a number
// of days); null and unreadable values count as 0.
double DaysOf(const rtl::Variant& v)
{
    if (v.IsNull() || v.IsEmpty()) return 0;
    // Text goes through the database's own date parser, while other types are taken as a count of
    // days, 1.5 being a day and a half.
    if (v.VType() == rtl::varString || v.VType() == rtl::varOleStr) {
        rtl::TDateTime t;
        return db::ParseStoredDateTime(rtl::VarToStr(v), t) ? t.Value() : 0;
    }
    return rtl::VarToDouble(v);
}

}  // namespace

namespace {

// This and the next two turn null and empty variants into a blank value, so a truck row with gaps
// can still be packed.
std::string TextOf(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v); }
bool BoolOf(const rtl::Variant& v) { return !v.IsNull() && !v.IsEmpty() && rtl::VarToBool(v); }
double DoubleOf(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToDouble(v); }

// Column lookup by name in a "select *" result.
struct TColumns {
    // Only a reference is kept, so the query result must outlive this object, as trucks does in
    // DoBuildConfigChanges.
    const db::TDeskRows& rows;
    std::size_t Index(std::string_view name) const
    {
        for (std::size_t i = 0; i < rows.Columns.size(); ++i)
            if (rtl::text::SameText(rows.Columns[i], name)) return i;
        // A missing column raises rather than counting as blank, so the build stops instead of
        // sending empty fields for it.
        throw rtl::Exception("Нет поля " + std::string(name));
    }
    const rtl::Variant& At(const std::vector<rtl::Variant>& row, std::string_view name) const
    {
        return row.at(Index(name));
    }
};

std::int32_t VersionOf(db::IDeskConnection& connection, const char* column)
{
    const db::TDeskRows rows = connection.Query(std::string("SELECT \"") + column + "\" FROM \"versions\" LIMIT 1");
    return rows.Rows.empty() ? 0 : IntOf(rows.Rows[0][0]);
}

}  // namespace

std::string TOfficeStation::ConfigChanges()
{
    std::string out;
    core::DoInUI([&] { out = DoBuildConfigChanges(); });
    return out;
}

std::string TOfficeStation::DoBuildConfigChanges()
{
    rtl::TMemoryStream memory;
    core::TStreamWrapper stream(memory);
    // The version is written even when no section follows, so a station without local changes
    // returns this number alone, not an empty string.
    stream.PutInt(core::kConfigPackageVersion);

    const db::TDeskRows trucks = connection_.Query("SELECT * FROM \"TankTrucks\" WHERE \"ModifiedLocally\" = 1");
    if (!trucks.Rows.empty()) {
        core::TConfigSection section;
        section.SetSectionID(core::kTankTruckSectionId);
        section.version = VersionOf(connection_, "TankTrucksVer");
        const TColumns c{trucks};
        for (const auto& row : trucks.Rows) {
            auto& truck = section.AppendAs<core::TTankTruckConfigBlock>();
            truck.id = IntOf(c.At(row, "Code"));
            truck.name = TextOf(c.At(row, "CarNumber"));
            truck.calibratedVol = IntOf(c.At(row, "CalibratedVol"));
            truck.relativeMeasurementError = DoubleOf(c.At(row, "RelativeMeasurementError"));
            truck.isTrailer = BoolOf(c.At(row, "IsTrailer"));
            truck.sectionCount = IntOf(c.At(row, "SectionCount"));
            truck.model = TextOf(c.At(row, "Model"));
            truck.cbrCertNumber = TextOf(c.At(row, "CbrCertNumber"));
            truck.cbrCertExpireDate = rtl::TDateTime(DaysOf(c.At(row, "CbrCertExpireDate")));
            truck.licenseNumber = TextOf(c.At(row, "LicenseNumber"));
            truck.licenseExpireDate = rtl::TDateTime(DaysOf(c.At(row, "LicenseExpireDate")));
            for (int i = 1; i <= 6; ++i) {
                const std::string n = std::to_string(i);
                const rtl::Variant& volume = c.At(row, "Section" + n + "Vol");
                // Sections count from the first without gaps: with volumes in 1 and 2 and null in
                // 3, two are added and 4 to 6 are not looked at.
                if (volume.IsNull() || volume.IsEmpty()) break;
                const char* diameter = "OrificeDiameter";
                const std::string later = "Section" + n + "OrificeDiameter";
                // The first section's diameter column carries no number; the second's is
                // "Section2OrificeDiameter".
                truck.AppendSection(IntOf(volume), IntOf(c.At(row, i == 1 ? diameter : later.c_str())));
            }
        }
        section.Write(stream, core::kConfigPackageVersion);
    }

    // One modified point selects its client, and the queries below then take all of that client's
    // points, modified or not. DISTINCT folds null codes into one row, so points without a client
    // share one block, whose id is 0.
    const db::TDeskRows clients = connection_.Query(
        "SELECT DISTINCT \"ClientCode\" FROM \"LoadingPoints\" WHERE \"ModifiedLocally\" = 1 ORDER BY 1");
    if (!clients.Rows.empty()) {
        core::TConfigSection section;
        section.SetSectionID(core::kClientSectionId);
        section.version = VersionOf(connection_, "AccountsVer");
        for (const auto& client : clients.Rows) {
            auto& block = section.AppendAs<core::TClientConfigBlock>();
            block.id = IntOf(client[0]);
            // A point without a client has a null code: it is matched as such.
            const db::TDeskRows points =
                client[0].IsNull()
                    ? connection_.Query("SELECT \"ID\", \"GID\", \"IsRrStation\", \"NameAndAddress\" FROM "
                                        "\"LoadingPoints\" WHERE \"ClientCode\" IS NULL ORDER BY \"ID\"")
                    : connection_.Query("SELECT \"ID\", \"GID\", \"IsRrStation\", \"NameAndAddress\" FROM "
                                        "\"LoadingPoints\" WHERE \"ClientCode\" = ? ORDER BY \"ID\"",
                                        {client[0]});
            for (const auto& p : points.Rows)
                block.AppendLoadingPoint(IntOf(p[0]), TextOf(p[1]), BoolOf(p[2]), TextOf(p[3]));
        }
        section.Write(stream, core::kConfigPackageVersion);
    }
    return memory.TakeData();
}

bool TOfficeStation::InstallingConfig() { return data::ConfigInstallInProgress(); }

void TOfficeStation::PrepareToOfficeSession()
{
    if (ports_.folders) {
        // Coupons are packed on the caller's thread, whereas the bonus rows below need the
        // connection and go through core::DoInUI.
        if (!ports_.couponsFile.empty() && core::CheckRedeemedCoupons()) {
            const std::string path =
                core::PackUsedCoupons(*ports_.folders, ports_.couponsFile, static_cast<std::uint16_t>(rudId_.load()));
            if (!path.empty()) core::Log("APP", "Погашенные талоны упакованы для офиса: " + path);
        }
        core::DoInUI([&] { PackDelayedBonusAdds(); });
    }
    // The office session is passed to the hooks as peer 0; PeerSessionStarted passes the peer's
    // own number.
    CallSessionHooks(0);
}

void TOfficeStation::PeerSessionStarted(std::int32_t peer) { CallSessionHooks(peer); }

void TOfficeStation::CallSessionHooks(std::int32_t peer)
{
    // The synchronised hook runs first, and linkSession follows on the caller's thread once it has
    // returned.
    if (ports_.linkSessionSync) core::DoInUI([&] { ports_.linkSessionSync(peer); });
    if (ports_.linkSession) ports_.linkSession(peer);
}

void TOfficeStation::AfterSession(std::int32_t peer, bool succeeded)
{
    core::DoInUI([&] {
        // The outcome is not consulted, so a version that has arrived is stored after a failed
        // session too.
        if (ports_.folders) CheckRevalDocsVersion();
        if (ports_.afterLinkSession) ports_.afterLinkSession(peer, succeeded);
    });
}

// Moves the bonus rows that have waited long enough from the table into one ".bas" file and
// returns its path, or an empty string when none is due.
std::string TOfficeStation::PackDelayedBonusAdds()
{
    if (!ports_.folders) return {};
    const db::TDeskRows cfg = connection_.Query("SELECT \"TimeLimitBeforeSentBonus\" FROM \"afscfg\" LIMIT 1");
    const double limit = cfg.Rows.empty() ? 0 : DaysOf(cfg.Rows[0][0]);
    // A limit of 0.5 puts the boundary twelve hours back; ports_.now replaces the system clock
    // when it is set.
    const double before = (ports_.now ? ports_.now() : rtl::Now()).Value() - limit;
    const db::TDeskRows rows = connection_.Query(
        "SELECT \"RecID\", \"AccountNumber\", \"AddData\", \"AddTime\" FROM \"DelayedBonusAdds\" "
        "WHERE \"GlobalID\" = -1");
    std::string body;
    std::vector<std::int32_t> sent;
    for (const auto& row : rows.Rows) {
        // A row exactly at the boundary still waits. A null or unreadable AddTime counts as 0 and
        // is therefore sent at once.
        if (DaysOf(row[3]) >= before) continue;
        const std::string data = row[2].IsNull() ? std::string() : rtl::VarToStr(row[2]);
        char word[4];
        // A record is the account number, the data's length in bytes and the data, both numbers as
        // 32-bit little-endian: account 5 with three bytes of data takes 11 bytes, starting 05 00
        // 00 00 03 00 00 00.
        rtl::PutU32LE(word, static_cast<std::uint32_t>(IntOf(row[1])));
        body.append(word, 4);
        rtl::PutU32LE(word, static_cast<std::uint32_t>(data.size()));
        body.append(word, 4);
        body += data;
        sent.push_back(IntOf(row[0]));
    }
    if (sent.empty()) return {};
    char count[4];
    // The count is known only after the filter has run, so the records are collected in body first
    // and the count is written ahead of them.
    rtl::PutU32LE(count, static_cast<std::uint32_t>(sent.size()));
    const std::string path = ports_.folders->AppOutboundDirName() + "/" +
                             core::RudGuidToString(core::GenRudGuid(static_cast<std::uint16_t>(rudId_.load()))) + ".bas";
    {
        os::TFileStream file(path, os::fmCreate);
        file.WriteBuffer(count, 4);
        file.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
    }
    // Rows are deleted only after the file is written and closed: if writing raises, they stay for
    // a later session. Deleting by RecID spares the rows held back above.
    for (std::int32_t id : sent)
        connection_.Exec("DELETE FROM \"DelayedBonusAdds\" WHERE \"RecID\" = ?", {rtl::Variant(id)});
    return path;
}

void TOfficeStation::CheckRevalDocsVersion()
{
    if (!ports_.folders) return;
    const std::int64_t version = core::TakeRevalDocsVersion(*ports_.folders);
    // A negative result means there is no version to store.
    if (version < 0) return;
    const rtl::Variant v(static_cast<std::int32_t>(static_cast<std::uint32_t>(version)));
    // The condition lets the number only rise: a stored 7 stays when 5 arrives, while a null takes
    // the new value. The same value is bound twice, once for each marker.
    connection_.Exec("UPDATE \"versions\" SET \"RevaluationDocsVersion\" = ? "
                     "WHERE \"RevaluationDocsVersion\" IS NULL OR \"RevaluationDocsVersion\" < ?",
                     {v, v});
}

}  // namespace station
