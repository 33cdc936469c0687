// The host table and the port table. Every entry catches everything: no
// exception crosses into a library.
#include "station/plugins/plugin_host.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/base/runtime/main_thread_calls.h"
#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "devices/serial/vexa_port.h"
#include "devices/serial/vexa_thread.h"
#include "devices/terminals/shared/host_query_results.h"
#include "devices/terminals/shared/plugin_host_db.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"

struct NrHostPort {
    std::unique_ptr<core::TComPort> port;
    std::int32_t portIndex = -1;  // COM number - 1; -1 on a network multiplexer
    std::int32_t channel = 0;
    bool echo = false;
};

namespace station {

namespace {

std::atomic<IPluginHostStation*> g_station{nullptr};

IPluginHostStation& Station()
{
    static IPluginHostStation none;
    IPluginHostStation* station = g_station.load();
    return station ? *station : none;
}

std::string Utf8(const char* text) { return text ? rtl::codec::ToUtf8(text) : std::string(); }

// Runs the work on the main thread when a dispatcher is installed.
// Copies a 1251 text into a buffer of capacity bytes (zero-terminated).
void CopyText(char* buffer, std::size_t capacity, const std::string& utf8)
{
    if (capacity == 0)
        return;
    const std::string text = rtl::codec::FromUtf8(utf8);
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::mutex g_portsLock;
std::vector<std::unique_ptr<NrHostPort>> g_ports;
// Held from the check that a multiplexer channel is free until its port is
// attached, so two plug-ins cannot both take the same channel. Nothing
// waits for a line a plug-in holds while it is held.
std::mutex g_openLock;

// ---- Host table entries ----

int32_t GetActivePumpID() noexcept
{
    try {
        return Station().ActivePumpId();
    } catch (...) {
        return -1;
    }
}

int32_t GetPumpInfo(int32_t pumpId, int32_t* inService, int32_t* fuelingPoint, int32_t* address, int32_t* nozzle,
                    int32_t* typeCode, NrHostPort** port) noexcept
{
    try {
        TPluginPumpJob job;
        if (!Station().PumpJob(pumpId, job))
            return 0;
        if (inService)
            *inService = -1;
        if (fuelingPoint)
            *fuelingPoint = job.fuelingPoint;
        if (address)
            *address = 0;
        if (nozzle)
            *nozzle = 0;
        if (typeCode)
            *typeCode = -1;
        if (port)
            *port = nullptr;
        return -1;
    } catch (...) {
        return 0;
    }
}

void WriteEventInfo(const char* text) noexcept
{
    try {
        Station().WriteEventInfo(Utf8(text));
    } catch (...) {
    }
}

void WriteEventException(const char* text) noexcept
{
    try {
        Station().WriteEventException(Utf8(text));
    } catch (...) {
    }
}

int32_t GetPumpCount() noexcept
{
    try {
        return static_cast<int32_t>(Station().PumpIds().size());
    } catch (...) {
        return 0;
    }
}

int32_t GetFirstPumpID() noexcept
{
    try {
        const auto ids = Station().PumpIds();
        return ids.empty() ? -1 : ids.front();
    } catch (...) {
        return -1;
    }
}

int32_t GetNextPumpID(int32_t pumpId) noexcept
{
    try {
        const auto ids = Station().PumpIds();
        const auto it = std::find(ids.begin(), ids.end(), pumpId);
        return it == ids.end() || it + 1 == ids.end() ? -1 : *(it + 1);
    } catch (...) {
        return -1;
    }
}

int32_t GetTableFieldValue(const char* table, const char* field, const char* condition, char* buffer,
                           int32_t capacity) noexcept
{
    try {
        return terminals::CopyHostText(rtl::codec::FromUtf8(TableFieldValue(Utf8(table), Utf8(field), Utf8(condition))),
                                       buffer, capacity);
    } catch (...) {
        return 0;
    }
}

int32_t ExecStationSQL(const char* statement) noexcept
{
    try {
        const std::string sql = Utf8(statement);
        terminals::OnHostMain([&] { Station().Exec(sql); });
        return 0;
    } catch (...) {
        return -1;
    }
}

int32_t GetShopStorageState() noexcept { return -1; }

int32_t GetProductCount() noexcept
{
    try {
        return static_cast<int32_t>(Station().Products().size());
    } catch (...) {
        return 0;
    }
}

int32_t GetProducts(NrProductRecord* records, int32_t capacity) noexcept
{
    try {
        const auto products = Station().Products();
        int32_t filled = 0;
        for (const auto& product : products) {
            if (filled >= capacity)
                break;
            NrProductRecord& r = records[filled++];
            r.productCode = product.code;
            CopyText(r.name, sizeof r.name, product.name);
            r.price = product.price;
        }
        return filled;
    } catch (...) {
        return 0;
    }
}

// Writes what the caller's level and size carry; false when the record is
// too small for even the short form.
bool FillJob(const TPluginPumpJob& job, NrPumpJobRecord* record)
{
    if (record == nullptr || record->header.size < offsetof(NrPumpJobRecord, densityFlag) ||
        record->header.level < NR_PUMP_JOB_SHORT)
        return false;
    record->pumpId = job.pumpId;
    record->fuelingPoint = job.fuelingPoint;
    record->productCode = job.productCode;
    record->tankNumber = job.tankNumber;
    record->price = job.price;
    record->hasJob = job.hasJob ? -1 : 0;
    record->prepaid = job.hasJob && job.prepaid ? -1 : 0;
    record->paymentType = job.hasJob ? job.paymentType : 0;
    record->doseMl = job.hasJob ? job.doseMl : 0;
    record->orderedAmount = job.hasJob ? job.orderedAmount : 0;
    record->outputMl = job.hasJob ? job.outputMl : 0;
    record->outputMoney = job.hasJob ? job.outputMoney : 0;
    record->discountType = job.hasJob ? job.discountType : 0;
    record->discountValue = job.hasJob ? job.discountValue : 0;
    CopyText(record->paymentText, sizeof record->paymentText, job.hasJob ? job.paymentText : std::string());
    if (record->header.level >= NR_PUMP_JOB_FULL && record->header.size >= sizeof(NrPumpJobRecord)) {
        record->densityFlag = job.densityFlag ? -1 : 0;
        record->rawOutput = job.rawOutput;
        record->density = job.density;
        CopyText(record->bonusCard, sizeof record->bonusCard, job.hasJob ? job.bonusCard : std::string());
    }
    return true;
}

int32_t EnumPumps(NrPhPumpCallback callback) noexcept
{
    try {
        for (const int32_t id : Station().PumpIds()) {
            TPluginPumpJob job;
            if (!Station().PumpJob(id, job))
                continue;
            NrPumpJobRecord record{};
            record.header = {sizeof record, NR_PUMP_JOB_FULL};
            FillJob(job, &record);
            if (callback(&record) == 0)
                return 0;
        }
        return -1;
    } catch (...) {
        return 0;
    }
}

int32_t GetPumpJobInfo(int32_t pumpId, NrPumpJobRecord* record) noexcept
{
    try {
        TPluginPumpJob job;
        if (!Station().PumpJob(pumpId, job))
            return 0;
        return FillJob(job, record) ? -1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t GetWorkstationNumber() noexcept
{
    try {
        return Station().WorkstationNumber();
    } catch (...) {
        return 0;
    }
}

int32_t StationTableExists(const char* table) noexcept
{
    try {
        const std::string name = Utf8(table);
        return terminals::OnHostMain([&] { return Station().TableExists(name); }) ? -1 : 0;
    } catch (...) {
        return 0;
    }
}

// ---- Queries ----

int32_t Failed(const std::string& message) { return terminals::HostCallFailed(message); }

int32_t FailedCurrent() { return terminals::HostCallFailedCurrent(); }

TQueryTable RunSelect(TPluginDb db, const char* select)
{
    if (select == nullptr || *select == '\0')
        throw std::runtime_error("Пустой запрос");
    const std::string sql = Utf8(select);
    return terminals::OnHostMain([&] { return Station().QueryTable(db, sql); });
}

const NrRecordSet* MakeRecordSet(const TQueryTable& table) { return terminals::MakeHostRecordSet(table); }

const NrPropertyList* MakePropertyLists(const TQueryTable& table) { return terminals::MakeHostPropertyLists(table); }

// One entry per database and result form: the select's result made into
// the form the entry hands out.
template <TPluginDb db, class Result, const Result* (*make)(const TQueryTable&)>
int32_t Select(const Result** result, const char* select) noexcept
{
    if (result == nullptr)
        return Failed("Не задана переменная результата");
    *result = nullptr;
    try {
        *result = make(RunSelect(db, select));
        return 0;
    } catch (...) {
        return FailedCurrent();
    }
}

constexpr auto OpenQueryProvider = Select<TPluginDb::station, NrRecordSet, MakeRecordSet>;
constexpr auto OpenShopQueryProvider = Select<TPluginDb::shop, NrRecordSet, MakeRecordSet>;
constexpr auto FrontOpenQueryProvider = Select<TPluginDb::front, NrRecordSet, MakeRecordSet>;
constexpr auto OpenQuery = Select<TPluginDb::station, NrPropertyList, MakePropertyLists>;
constexpr auto OpenShopQuery = Select<TPluginDb::shop, NrPropertyList, MakePropertyLists>;
constexpr auto FrontOpenQuery = Select<TPluginDb::front, NrPropertyList, MakePropertyLists>;

int32_t FrontExec(const char* statement) noexcept
{
    try {
        if (statement == nullptr || *statement == '\0')
            return Failed("Пустой запрос");
        const std::string sql = Utf8(statement);
        terminals::OnHostMain([&] { Station().FrontExec(sql); });
        return 0;
    } catch (...) {
        return FailedCurrent();
    }
}

void FreeQueryResult(const void* result) noexcept { terminals::FreeHostQueryResult(result); }

void GetFrontDbConnection(const NrHostDatabase** database) noexcept
{
    static const NrHostDatabase front = [] {
        NrHostDatabase d{};
        d.header = {sizeof d, 1};
        d.Exec = FrontExec;
        d.OpenQuery = FrontOpenQuery;
        d.OpenQueryProvider = FrontOpenQueryProvider;
        return d;
    }();
    if (database == nullptr)
        return;
    try {
        *database = Station().HasFrontDb() ? &front : nullptr;
    } catch (...) {
        *database = nullptr;
    }
}

// ---- Port table entries ----


// Gives the made port the caller's line settings, opens it and lists it;
// a port that does not open is freed and the failure is the call's.
NrHostPort* OpenListed(std::unique_ptr<core::TComPort> made, std::int32_t openNumber, std::int32_t portIndex,
                       int32_t channel, int32_t echo, int32_t baud, int32_t parity, int32_t dataBits,
                       int32_t stopBits)
{
    auto port = std::make_unique<NrHostPort>();
    port->port = std::move(made);
    port->portIndex = portIndex;
    port->channel = channel;
    port->echo = echo != 0;
    core::TComPort& p = *port->port;
    p.SetBaudRate(baud);
    p.SetParity(static_cast<std::uint8_t>(parity));
    p.SetDataBits(dataBits);
    p.SetStopBits(static_cast<std::uint8_t>(stopBits));
    p.SetHasMirror(echo != 0);
    p.Open(openNumber);
    NrHostPort* raw = port.get();
    std::lock_guard<std::mutex> lock(g_portsLock);
    g_ports.push_back(std::move(port));
    return raw;
}

NrHostPort* OpenPort(int32_t comNumber, int32_t channel, int32_t echo, int32_t baud, int32_t parity,
                     int32_t dataBits, int32_t stopBits) noexcept
{
    try {
        // Only a COM number: the factory would take a network
        // multiplexer's identifier for a switch.
        std::string error;
        if (!serial::CheckComNumber(comNumber, &error)) {
            Failed(error);
            return nullptr;
        }
        // Only multiplexer channels: opening a shared port waits for its
        // line, which a caller of this table may hold.
        std::unique_lock<std::mutex> opening(g_openLock, std::defer_lock);
        if (channel >= serial::kFirstMuxChannel) {
            opening.lock();
            if (serial::TVexa4Thread::FindVexa4ChannelPort(comNumber - 1, channel) != nullptr) {
                Failed("Определено больше одного порта VEXA4-8");
                return nullptr;
            }
        }
        return OpenListed(serial::CreateChannelPort(comNumber - 1, channel, false), comNumber - 1, comNumber - 1,
                          channel, echo, baud, parity, dataBits, stopBits);
    } catch (...) {
        FailedCurrent();
        return nullptr;
    }
}

int32_t GetPortParams(NrHostPort* port, int32_t* portIndex, int32_t* channel, int32_t* echo, int32_t* baud,
                      int32_t* parity, int32_t* dataBits, int32_t* stopBits) noexcept
{
    if (port == nullptr)
        return Failed("Порт не открыт");
    if (portIndex)
        *portIndex = port->portIndex;
    if (channel)
        *channel = port->channel;
    if (echo)
        *echo = port->echo ? 1 : 0;
    if (baud)
        *baud = port->port->BaudRate();
    if (parity)
        *parity = port->port->Parity();
    if (dataBits)
        *dataBits = port->port->DataBits();
    if (stopBits)
        *stopBits = port->port->StopBits();
    return -1;
}

void Settle() { usleep(3000); }

int32_t WritePort(NrHostPort* port, const void* data, int32_t* length) noexcept
{
    if (port == nullptr || length == nullptr || *length < 0 || (data == nullptr && *length > 0))
        return Failed("Неверные параметры записи в порт");
    const int32_t wanted = *length;
    core::TComPort& p = *port->port;
    // Multiplexer channels drive the line direction themselves and hand no
    // echo back; only a serial line of the computer needs both.
    const bool serialLine = !p.AutoRS485();
    bool failed = false;
    int32_t written = 0;
    try {
        if (serialLine) {
            p.SetRTS();
            Settle();
        }
        // 0 lifts a serial line's write time-out; a multiplexer channel
        // would take it as no time at all and give the bytes up at once, so
        // it keeps its own.
        written = p.Write(data, wanted, serialLine ? 0 : -1);
    } catch (...) {
        failed = true;
        FailedCurrent();
    }
    if (serialLine) {
        try {
            p.ClrRTS();
            Settle();
        } catch (...) {
        }
    }
    *length = written;
    if (failed)
        return NR_PORT_SHORT_WRITE;
    if (port->echo && serialLine && written > 0) {
        std::vector<unsigned char> echo(32768);
        int32_t got = 0;
        try {
            got = p.Read(echo.data(), std::min<int32_t>(written, 32768), 200);
        } catch (...) {
            return NR_PORT_ECHO_SHORT;
        }
        if (got < written)
            return NR_PORT_ECHO_SHORT;
        if (std::memcmp(echo.data(), data, static_cast<std::size_t>(written)) != 0)
            return NR_PORT_ECHO_DIFFERS;
    }
    return written == wanted ? NR_PORT_OK : NR_PORT_SHORT_WRITE;
}

int32_t ReadPort(NrHostPort* port, void* buffer, int32_t count, int32_t timeoutMs) noexcept
{
    if (port == nullptr || buffer == nullptr || count < 0)
        return Failed("Неверные параметры чтения из порта");
    try {
        return port->port->Read(buffer, count, timeoutMs);
    } catch (...) {
        return FailedCurrent();
    }
}

int32_t PortAcquireAccess(NrHostPort* port, int32_t purge) noexcept
{
    try {
        if (port == nullptr)
            return Failed("Порт не открыт");
        port->port->AcquireAccess(purge != 0);
        return 0;
    } catch (...) {
        return FailedCurrent();
    }
}

int32_t PortReleaseAccess(NrHostPort* port) noexcept
{
    try {
        if (port == nullptr)
            return Failed("Порт не открыт");
        port->port->ReleaseAccess();
        return 0;
    } catch (...) {
        return FailedCurrent();
    }
}

int32_t PortCommand(NrHostPort* port, int32_t command) noexcept
{
    try {
        if (port == nullptr)
            return Failed("Порт не открыт");
        core::TComPort& p = *port->port;
        switch (command) {
        case 0: p.SetRTS(); break;
        case 1: p.ClrRTS(); break;
        case 2: p.SetDTR(); break;
        case 3: p.ClrDTR(); break;
        case 4: p.PurgeComm(); break;
        case 5: p.ClearInputBuffer(); break;
        case 6: p.ClearOutputBuffer(); break;
        case 7: p.Flush(); break;
        default: return Failed("Неизвестная команда: " + std::to_string(command));
        }
        return 0;
    } catch (...) {
        return FailedCurrent();
    }
}

int32_t ClosePort(NrHostPort* port) noexcept
{
    std::unique_ptr<NrHostPort> owned;
    {
        std::lock_guard<std::mutex> lock(g_portsLock);
        const auto it = std::find_if(g_ports.begin(), g_ports.end(), [&](const auto& p) { return p.get() == port; });
        if (it == g_ports.end())
            return Failed("Порт не открыт");
        owned = std::move(*it);
        g_ports.erase(it);
    }
    try {
        owned->port->Close();
    } catch (...) {
    }
    return 0;
}

int32_t QueryLineState(NrHostPort* port, int32_t line) noexcept
{
    try {
        if (port == nullptr)
            return Failed("Порт не открыт");
        switch (line) {
        case 0: return port->port->IsCTS() ? 1 : 0;
        case 1: return port->port->IsDSR() ? 1 : 0;
        case 2: return port->port->IsDCD() ? 1 : 0;
        default: return Failed("Неизвестная команда запроса состояния: " + std::to_string(line));
        }
    } catch (...) {
        return FailedCurrent();
    }
}

NrHostPort* OpenVexa7Port(const char* address, int32_t tcpPort, int32_t channel, int32_t echo, int32_t baud,
                          int32_t parity, int32_t dataBits, int32_t stopBits) noexcept
{
    try {
        // The switch's address as a port text: TCP port 0 is the switch's
        // usual 3000; no address at all is refused as the empty text.
        const std::string host = serial::DelBlanks(Utf8(address));
        const std::uint16_t port16 = static_cast<std::uint16_t>(tcpPort);
        const std::string text = host.empty() || port16 == 0 ? host : host + ":" + std::to_string(port16);
        serial::TComPortParams params;
        if (!serial::ExtractComPortParams(text, std::to_string(channel), params)) {
            Failed(params.ErrorText);
            return nullptr;
        }
        // A COM number or the programming endpoint is no switch address.
        if (!params.IsVexa7) {
            Failed(rtl::Format("\"%s\" не является правильным IP-адресом", {host}));
            return nullptr;
        }
        std::lock_guard<std::mutex> opening(g_openLock);
        if (serial::TVexa4Thread::FindVexa7ChannelPort(params.Host, params.Channel) != nullptr) {
            Failed("Определено больше одного порта ВЕКСА7");
            return nullptr;
        }
        return OpenListed(serial::CreateComPort(text, channel), 0, -1, channel, echo, baud, parity, dataBits,
                          stopBits);
    } catch (...) {
        FailedCurrent();
        return nullptr;
    }
}

int32_t LastError(char* buffer, int32_t capacity) noexcept { return terminals::HostLastError(buffer, capacity); }

// The database entries of the table as the built-in card terminals reach them.
class TPluginHostDatabase final : public terminals::IPluginHostDatabase {
public:
    std::int32_t Version() override { return NR_PLUGIN_HOST_VERSION; }
    std::int32_t WorkstationId() override { return Station().WorkstationNumber(); }
    std::vector<data::TDataRow> Query(const std::string& sql) override
    {
        return terminals::OnHostMain([&] { return Station().Query(sql); });
    }
};

}  // namespace

std::vector<data::TDataRow> IPluginHostStation::Query(const std::string&)
{
    throw std::runtime_error("База данных станции не открыта");
}

void IPluginHostStation::Exec(const std::string&) { throw std::runtime_error("База данных станции не открыта"); }

TQueryTable IPluginHostStation::QueryTable(TPluginDb db, const std::string&)
{
    switch (db) {
    case TPluginDb::shop:
        throw std::runtime_error("Модуль работы с товарами не проинициализирован");
    case TPluginDb::front:
        throw std::runtime_error("База данных front.db3 не открыта");
    case TPluginDb::station:
        break;
    }
    throw std::runtime_error("База данных станции не открыта");
}

void IPluginHostStation::FrontExec(const std::string&) { throw std::runtime_error("База данных front.db3 не открыта"); }

TQueryTable QueryTableOf(const db::TDeskRows& rows)
{
    TQueryTable table;
    table.fields = rows.Columns;
    table.rows.reserve(rows.Rows.size());
    for (const auto& row : rows.Rows) {
        auto& values = table.rows.emplace_back();
        values.reserve(row.size());
        for (const auto& value : row)
            values.push_back(value.IsNull() || value.IsEmpty() ? std::nullopt
                                                               : std::optional<std::string>(rtl::VarToStr(value)));
    }
    return table;
}

std::vector<data::TDataRow> TDeskPluginHostStation::Query(const std::string& sql)
{
    const db::TDeskRows rows = connection_.Query(sql);
    std::vector<data::TDataRow> result;
    result.reserve(rows.Rows.size());
    for (const auto& row : rows.Rows) {
        data::TDataRow& r = result.emplace_back();
        for (std::size_t i = 0; i < row.size() && i < rows.Columns.size(); ++i)
            r.Set(rows.Columns[i], row[i]);
    }
    return result;
}

void TDeskPluginHostStation::Exec(const std::string& sql) { connection_.Exec(sql); }

bool TDeskPluginHostStation::TableExists(const std::string& table)
{
    return !connection_
                .Query("select 1 from sqlite_master where type = 'table' and lower(name) = lower(?)",
                       {rtl::Variant(table)})
                .Rows.empty();
}

TQueryTable TDeskPluginHostStation::QueryTable(TPluginDb db, const std::string& sql)
{
    if (db != TPluginDb::station)
        return IPluginHostStation::QueryTable(db, sql);
    return QueryTableOf(connection_.Query(sql));
}

void SetPluginHostStation(IPluginHostStation* station)
{
    static TPluginHostDatabase database;
    g_station.store(station);
    terminals::SetPluginHostDatabase(station ? &database : nullptr);
}

std::string TableFieldValue(const std::string& table, const std::string& field, const std::string& condition)
{
    try {
        if (!terminals::IsPlainSqlName(table) || !terminals::IsPlainSqlName(field))
            throw std::runtime_error("Неверное имя таблицы или поля: " + table + "." + field);
        std::string sql = "select " + field + " from " + table;
        if (!condition.empty())
            sql += " where " + condition;
        const auto rows = terminals::OnHostMain([&] { return Station().Query(sql); });
        if (rows.empty() || rows.front().IsEmpty(field))
            return {};
        return rtl::VarToStr(rows.front().Field(field));
    } catch (const std::exception& e) {
        return std::string("*** EXCEPTION: ") + e.what();
    } catch (...) {
        return "*** EXCEPTION: ";
    }
}

std::size_t OpenPluginPortCount()
{
    std::lock_guard<std::mutex> lock(g_portsLock);
    return g_ports.size();
}

const NrPluginHost* GetPluginCallbackTable()
{
    static const NrPortServices ports = [] {
        NrPortServices p{};
        p.header = {sizeof p, NR_PORT_SERVICES_VERSION};
        p.OpenPort = OpenPort;
        p.GetPortParams = GetPortParams;
        p.WritePort = WritePort;
        p.ReadPort = ReadPort;
        p.PortAcquireAccess = PortAcquireAccess;
        p.PortReleaseAccess = PortReleaseAccess;
        p.PortCommand = PortCommand;
        p.ClosePort = ClosePort;
        p.QueryLineState = QueryLineState;
        p.OpenVexa7Port = OpenVexa7Port;
        p.LastError = LastError;
        return p;
    }();
    static const NrPluginHost table = [] {
        NrPluginHost t{};
        t.header = {sizeof t, NR_PLUGIN_HOST_VERSION};
        t.ports = &ports;
        t.GetActivePumpID = GetActivePumpID;
        t.GetPumpInfo = GetPumpInfo;
        t.WriteEventInfo = WriteEventInfo;
        t.WriteEventException = WriteEventException;
        t.GetPumpCount = GetPumpCount;
        t.GetFirstPumpID = GetFirstPumpID;
        t.GetNextPumpID = GetNextPumpID;
        t.GetTableFieldValue = GetTableFieldValue;
        t.ExecStationSQL = ExecStationSQL;
        t.WriteEventInfo2 = WriteEventInfo;
        t.GetShopStorageState = GetShopStorageState;
        t.GetProductCount = GetProductCount;
        t.GetProducts = GetProducts;
        t.EnumPumps = EnumPumps;
        t.GetPumpJobInfo = GetPumpJobInfo;
        t.CallInMainThread = terminals::HostCallInMainThread;
        t.HostRealloc = terminals::HostRealloc;
        t.GetWorkstationNumber = GetWorkstationNumber;
        t.StationTableExists = StationTableExists;
        t.OpenQueryProvider = OpenQueryProvider;
        t.OpenShopQueryProvider = OpenShopQueryProvider;
        t.OpenQuery = OpenQuery;
        t.OpenShopQuery = OpenShopQuery;
        t.GetFrontDbConnection = GetFrontDbConnection;
        t.FreeQueryResult = FreeQueryResult;
        t.LastError = LastError;
        return t;
    }();
    return &table;
}

}  // namespace station
