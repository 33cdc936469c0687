// Front device start and stop.
#include "devices/station/front/front_devices.h"

#include <mutex>

#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "devices/station/channels/channel_checks.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace devices {
namespace {

// Starts and stops the station's devices, reading their settings from the station database and
// calling the application's steps for the rest. Objects made at start live in one process-wide
// TFrontDevices, where the stop finds them and releases them. Each stage adds a line to a shared
// trace under this lock, so a start or stop can be followed afterwards. Settings pass through
// TRow, which turns missing columns into defaults, and most device failures are reported without
// ending the start.
std::mutex g_traceLock;
std::vector<std::string> g_trace;

void Trace(const std::string& step)
{
    std::lock_guard<std::mutex> guard(g_traceLock);
    g_trace.push_back(step);
}

// One row as name -> value; a missing column reads as null.
class TRow {
public:
    // A row without columns: Int gives its default, Str an empty string and IsNull true, so
    // callers need no special case for an empty table.
    TRow() = default;
    TRow(const db::TDeskRows& rows, std::size_t index)
    {
        for (std::size_t c = 0; c < rows.Columns.size(); ++c) values_.emplace_back(rows.Columns[c], rows.Rows[index][c]);
    }
    // Names match without regard to case, so "SbcrPort" finds a column "SBCRPort". The first match
    // wins, and the pointer is valid only while this row lives.
    const rtl::Variant* Find(const std::string& name) const
    {
        for (const auto& [n, v] : values_)
            if (n.size() == name.size() &&
                std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return &v;
        return nullptr;
    }
    bool IsNull(const std::string& name) const
    {
        const rtl::Variant* v = Find(name);
        return !v || v->IsNull() || v->IsEmpty();
    }
    // Missing, null, empty and unconvertible values all give def. Where 0 is a real setting, such
    // as a port number, the caller has to ask IsNull as well.
    std::int32_t Int(const std::string& name, std::int32_t def = 0) const
    {
        if (IsNull(name)) return def;
        try {
            return rtl::VarToInt(*Find(name));
        } catch (const std::exception&) {
            return def;
        }
    }
    std::string Str(const std::string& name) const
    {
        const rtl::Variant* v = Find(name);
        return v ? rtl::VarToStr(*v) : std::string();
    }

private:
    std::vector<std::pair<std::string, rtl::Variant>> values_;
};

std::vector<TRow> Rows(db::IDeskConnection& db, const std::string& sql)
{
    const db::TDeskRows rows = db.Query(sql);
    std::vector<TRow> out;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) out.emplace_back(rows, i);
    return out;
}

// The rows of a device table the station may not have yet (older
// databases, and the schema has no PriceDisplays or RestartDeviceChannels):
// a missing table means no such devices, not a failed start.
std::vector<TRow> DeviceRows(db::IDeskConnection& db, const std::string& table, const std::string& sql)
{
    // SQLite's own catalogue is asked first, so sql runs only when its table exists, and an error
    // in it still reaches the caller.
    const db::TDeskRows found =
        db.Query("select 1 from sqlite_master where type = 'table' and lower(name) = lower(?)", {rtl::Variant(table)});
    if (found.Rows.empty()) return {};
    return Rows(db, sql);
}

// A single value of the configuration row; the default when the column or
// the row is missing.
std::int32_t ConfigInt(db::IDeskConnection& db, const std::string& field)
{
    try {
        // A column name cannot be bound as a parameter, so it is joined into the text; callers
        // pass fixed names only.
        const auto rows = Rows(db, "select " + field + " from afscfg");
        return rows.empty() ? 0 : rows.front().Int(field);
    } catch (const std::exception&) {
        // A failed query also reads as 0, which callers take as "not configured".
        return 0;
    }
}

// Shows an activity text for the length of a scope. The destructor clears it on early returns and
// exceptions too. It holds the context by reference, so the context must outlive it.
class TActivity {
public:
    TActivity(const TFrontDeviceContext& c, const std::string& text) : c_(c)
    {
        if (c_.activity) c_.activity(text);
    }
    ~TActivity()
    {
        if (c_.activity) c_.activity("");
    }

private:
    const TFrontDeviceContext& c_;
};

void Report(const TFrontDeviceContext& c, const std::string& text, const std::string& caption = "Ошибка")
{
    if (c.showError) c.showError(text, caption);
}

// A device step that reports its own failure and lets the start go on.
void Guarded(const TFrontDeviceContext& c, const char* step, const std::function<void()>& run, const char* failure)
{
    // An empty step leaves no trace line. One that throws leaves two, such as "level meters" and
    // "level meters failed".
    if (!run) return;
    Trace(step);
    try {
        run();
    } catch (const std::exception& e) {
        Trace(std::string(step) + " failed");
        ReportDeviceInitError(c, failure, e);
    }
}

// One controller per port, shared by everything wired to it. The first caller's kind, channel and
// params create it; later callers on that port get the same object and their own values are not
// used. If creation throws, the slot stays empty and the next call tries again.
std::shared_ptr<TCCD> LocalController(TFrontDevices& f, std::int32_t kind, std::int32_t port, std::int32_t channel,
                                      const std::string& params)
{
    auto& slot = f.controllers[port];
    if (!slot) slot = CreateLocalChannelController(kind, port, channel, params);
    return slot;
}

// Needs forecourtController to be set already. Tank channels are skipped only at 0, while the
// light and alarm channels must be above 0, since ConfigInt gives 0 for an absent setting.
void RegisterCcdChannels(const TFrontDeviceContext& c, TFrontDevices& f)
{
    if (c.tankChannels)
        for (std::int32_t ch : c.tankChannels())
            if (ch != 0) f.forecourtController->RegisterChannel(ch);
    f.lightSwitchChannel = ConfigInt(*c.db, "CCDLightSwitchChannel");
    f.fireAlarm90Channel = ConfigInt(*c.db, "CCDFireAlarm90Channel");
    f.fireAlarm95Channel = ConfigInt(*c.db, "CCDFireAlarm95Channel");
    for (std::int32_t ch : {f.lightSwitchChannel, f.fireAlarm90Channel, f.fireAlarm95Channel})
        if (ch > 0) f.forecourtController->RegisterChannel(ch);
}

void StartChannelControllers(const TFrontDeviceContext& c, TFrontDevices& f)
{
    Trace("channel controllers");
    const auto cfg = Rows(*c.db, "select * from afscfg");
    const TRow row = cfg.empty() ? TRow() : cfg.front();
    if (row.Int("CCDType") > 0) {
        // Only the main computer opens the controller's port itself; other workstations get a
        // remote controller.
        if (c.mainComputer)
            f.forecourtController =
                LocalController(f, row.Int("CCDType"), row.Int("CCDPort"), row.Int("CCDChannel"), row.Str("CCDParams"));
        else
            f.forecourtController = std::shared_ptr<TCCD>(CreateRemoteChannelController());
        RegisterCcdChannels(c, f);
    }
    if (!c.mainComputer) return;
    Trace("restart channels");
    try {
        const auto rows = DeviceRows(*c.db, "RestartDeviceChannels", "select * from RestartDeviceChannels");
        // Returning before TActivity is made keeps the activity line untouched when there is
        // nothing to start.
        if (rows.empty()) return;
        TActivity activity(c, "Инициализация каналов перезапуска внешних устройств...");
        for (const TRow& r : rows) {
            // This uses the same port map as the forecourt controller, so an outlet on that port
            // shares the controller instead of opening the port twice.
            auto controller =
                LocalController(f, r.Int("DriverType"), r.Int("ComNumber"), r.Int("ChannelNumber"), r.Str("AddParams"));
            controller->RegisterChannel(r.Int("OutletNumber"));
            f.restartChannels.push_back(std::make_unique<TRestartDeviceChannel>(
                r.Int("OutletNumber"), r.Int("PowerOffDuration"), controller, r.Str("DisplayName"), c.infoRecord));
        }
    } catch (const std::exception& e) {
        Trace("restart channels failed");
        ReportDeviceInitError(c, "Не удалось проинициализировать каналы перезапуска внешних устройств", e);
    }
}

void StartPriceDisplays(const TFrontDeviceContext& c, TFrontDevices& f)
{
    Trace("price displays");
    TActivity activity(c, "Инициализация дисплеев цен...");
    try {
        for (const TRow& r : DeviceRows(*c.db, "PriceDisplays", "select PriceDispAddr, ComPort, ComChannel, Params from PriceDisplays")) {
            // The inner try limits a failure to one display, and the loop goes on with the next.
            // The outer one covers the query and the price push.
            try {
                f.priceDisplays.Add(std::make_unique<TPriceDisplay>(r.Int("PriceDispAddr"), r.Int("ComPort"),
                                                                    r.Int("ComChannel"), r.Str("Params"), c.showError));
            } catch (const std::exception& e) {
                Report(c, rtl::Format("Оишибка инициализации дисплея цен с адресом %d: %s",
                                      {r.Int("PriceDispAddr"), std::string(e.what())}));
            }
        }
        // Runs once, after the loop, so that the displays are already in the list when prices are
        // pushed.
        if (c.syncPumpPrices) c.syncPumpPrices();
    } catch (const std::exception& e) {
        Trace("price displays failed");
        Report(c, rtl::Format("Ошибка инициализации дисплеев цен: %s", {std::string(e.what())}));
    }
}

void StartStella(const TFrontDeviceContext& c, TFrontDevices& f)
{
    Trace("price sign");
    TActivity activity(c, "Инициализации Стеллы...");
    try {
        const auto rows = Rows(*c.db,
                               "select StellaPort, StellaChannel, StellaParams, StellaParams2, StellaParams3, "
                               "StellaParams4, StellaCtlParams1, StellaCtlParams2 from Devices where WSID=0");
        // The null test is needed beside the range test: Int turns a null port into 0, which would
        // pass as a configured port.
        if (rows.empty() || rows.front().IsNull("StellaPort") || rows.front().Int("StellaPort") < 0) return;
        const TRow& r = rows.front();
        const std::int32_t port = r.Int("StellaPort");
        // The settings are spread over several columns and joined in order with nothing between
        // them, so "ab" and "cd" read as "abcd".
        const std::string units =
            r.Str("StellaParams") + r.Str("StellaParams2") + r.Str("StellaParams3") + r.Str("StellaParams4");
        const std::string control = r.Str("StellaCtlParams1") + r.Str("StellaCtlParams2");
        auto sign = std::make_unique<TStellaThread>(serial::CreateDriverComPort(port, r.Int("StellaChannel")), units,
                                                    control, f.stellaTiming);
        // The port is opened while the local pointer still owns the sign. If that throws, the sign
        // is destroyed and f.stella is left as it was.
        sign->OpenPort(port);
        f.stella = std::move(sign);
        // The move has emptied sign, so the prices go through f.stella. A failure here is
        // reported, but the sign stays in place.
        UpdateStellaPrices(f.stella.get(), c.products ? c.products() : std::vector<TProductPrice>{}, true);
    } catch (const std::exception& e) {
        Trace("price sign failed");
        Report(c, rtl::Format("Ошибка инициализации Стеллы: %s", {std::string(e.what())}));
    }
}

void StartCardReaders(const TFrontDeviceContext& c)
{
    Trace("card readers");
    TActivity activity(c, "Инициализация картридеров...");
    try {
        // Drivers are loaded before the manager's Init; if loading throws, Init is skipped.
        if (c.loadCardDrivers) c.loadCardDrivers();
        if (c.cards) c.cards->Init();
    } catch (const std::exception& e) {
        Trace("card readers failed");
        ReportDeviceInitError(c, "Не удалось проинициализировать картридеры", e);
    }
}

}  // namespace

void IStopWaitForm::ProcessMessages()
{
    // The queue is served only on the UI thread and only when a dispatcher is installed; otherwise
    // this does nothing.
    if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull(); d && rtl::InUiThread()) d->ProcessPending();
}

TFrontDevices& FrontDevices()
{
    static TFrontDevices devices;
    return devices;
}

std::vector<std::string> FrontDeviceTrace()
{
    std::lock_guard<std::mutex> guard(g_traceLock);
    return g_trace;
}

void ReportDeviceInitError(const TFrontDeviceContext& context, const std::string& text, const std::exception& e)
{
    // The box and the event record carry the same text, and the box comes first, so a failing
    // record cannot keep the message from the operator.
    const std::string message = text + ": " + e.what();
    Report(context, message);
    try {
        if (context.exceptionRecord) context.exceptionRecord(message);
    } catch (...) {
        // The event log is not worth losing the start for.
    }
}

void LogEcrMessage(const TFrontDeviceContext& context, const std::string& text)
{
    try {
        if (context.exceptionRecord) context.exceptionRecord(text);
    } catch (...) {
        // A register error is not worth a second failure.
    }
}

void StartFrontDevices(const TFrontDeviceContext& c)
{
    {
        std::lock_guard<std::mutex> guard(g_traceLock);
        // Cleared only at start: a later stop adds its lines after those of the start.
        g_trace.clear();
    }
    TFrontDevices& f = FrontDevices();
    // The main computer reads row 0 whatever its wsid; other workstations read their own row.
    const auto devices = Rows(*c.db, "select * from devices where wsid=" + std::to_string(c.mainComputer ? 0 : c.wsid));
    const TRow row = devices.empty() ? TRow() : devices.front();
    const bool cardTerminalMode = c.appMode == 4;
    if (!cardTerminalMode) {
        // Port 0 counts as configured, so a null column has to be ruled out separately.
        if (!row.IsNull("SbcrPort") && row.Int("SBCRPort") >= 0 && c.startBarcodeReader) {
            TActivity activity(c, "Инициализация считывателя штрих-кода...");
            Guarded(c, "barcode reader", c.startBarcodeReader, "Ошибка инициализации считывателя штрих-кода");
        }
        TActivity activity(c, "Инициализация уровнемеров...");
        Guarded(c, "level meters", c.startLevelMeters, "Не удалось проинициализировать драйвер уровнемера");
    }
    {
        TActivity activity(c, "Инициализация кассового аппарата...");
        Trace("fiscal register");
        // Called without Guarded: an exception leaves this function, and none of the devices below
        // are started.
        if (c.startFiscalRegister) c.startFiscalRegister();
    }
    // Only the low byte decides: 0x0100 gives 0 and starts nothing, 0x0101 gives 1 and starts the
    // acceptor.
    if (c.appMode == 3 && (row.Int("BillAcceptorType") & 0xFF) != 0) {
        TActivity activity(c, "Инициализaция купюроприемника...");
        Guarded(c, "bill acceptor", c.startBillAcceptor, "Не удалось проинициализировать купюроприемник");
    }
    StartCardReaders(c);
    if (!cardTerminalMode) StartChannelControllers(c, f);
    if (!cardTerminalMode && c.mainComputer) {
        StartPriceDisplays(c, f);
        StartStella(c, f);
    }
    if (!cardTerminalMode && c.mainComputer && ConfigInt(*c.db, "TECSType") == 1 && c.startTankAutomation) {
        Trace("tank automation");
        c.startTankAutomation();
    }
    Trace("QR display");
    f.qrDisplay = CreateQrDisplay(row.Int("QrDispType"), row.Int("QrDispPort"), row.Str("QrDispParams"));
}

void StopFrontDevices(const TFrontDeviceContext& c, IStopWaitForm* form)
{
    IStopWaitForm plain;
    // A null form is allowed; the plain one shows no text but still serves the queue.
    IStopWaitForm& wait = form ? *form : plain;
    TFrontDevices& f = FrontDevices();
    // The name is traced even when the application gave no step, unlike Guarded at start.
    auto step = [&wait](const char* name, const std::function<void(IStopWaitForm&)>& stop) {
        Trace(std::string("stop ") + name);
        if (stop) stop(wait);
    };
    Trace("stop customer display");
    step("bill acceptor", c.stopBillAcceptor);
    Trace("stop price sign");
    WaitAndFreeDeviceThread(f.stella, "стелы", wait, c.clockMs);
    Trace("stop channel controllers");
    // A restart still running keeps its controller; the rest go now.
    for (auto& r : f.restartChannels) r->Stop(0);
    // The restart channels go before the controllers they share, and the map goes last. A
    // controller is destroyed when its last shared owner lets go, so resetting forecourtController
    // alone does not free a local one that the map still holds.
    f.restartChannels.clear();
    f.forecourtController.reset();
    f.controllers.clear();
    step("barcode reader", c.stopBarcodeReader);
    step("level meters", c.stopLevelMeters);
    step("tank automation", c.stopTankAutomation);
    step("fiscal register", c.stopFiscalRegister);
    Trace("stop price displays");
    // A false result is only noted in the trace; the stop goes on to the QR display.
    if (!f.priceDisplays.Clear(c.updaterWaitMs)) Trace("price display updater still running");
    Trace("stop QR display");
    f.qrDisplay.reset();
}

// The targets point into the process-wide devices and own nothing. The sign is null when none was
// started, and its pointer must not be kept past a stop, so take fresh targets for each use.
TPriceTargets FrontPriceTargets(const TFrontDeviceContext& context)
{
    TPriceTargets t;
    t.displays = &FrontDevices().priceDisplays;
    t.sign = FrontDevices().stella.get();
    t.cards = context.cards;
    t.report = context.showError;
    return t;
}

}  // namespace devices
