/*
 * Carries pumps, tanks, level meters, valve channels, notices and event records between a
 * station's main workstation and its secondary ones. On the main side TStationLinkHost joins a
 * TRudServer to a TMainLinkWindow, which answers clients from the forecourt; on a secondary,
 * TStationLinkClientHost joins a TRudClient to a TClientLinkWindow and remote pump controllers.
 * Start of either host plants raw pointers to its own parts in structures it does not own, and
 * Stop takes them back, so Stop must run while those parts still exist. Tick does the periodic
 * work: the server broadcasts pump records, the client sends posted pump requests, asks for states
 * and delivers its spool.
 */
#include "station/app/station_link_host.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/time/timeutil.h"
#include "core/drivers/nirt_driver.h"
#include "core/link/nw_link_frame.h"
#include "core/streams/ps_mem_stream.h"
#include "data/shop/ware_messages.h"
#include "data/db/desk_table_utils.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/tank.h"
#include "devices/station/channels/ccd.h"
#include "devices/station/front/front_devices.h"
#include "devices/station/tanks/level_meter.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/os/power.h"
#include "core/base/system/install_folders.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/sale_recovery.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/remote_events.h"
#include "station/data/station_data.h"

namespace station {

TStationLinkRole StationLinkRole(bool aux, bool mainComputer, const std::vector<TWsInfo>& workstations)
{
    // The order of the tests decides: a computer marked both aux and main becomes a client. A main
    // computer with an empty workstation list gets None, so a station of one computer has no
    // server role.
    if (aux)
        return TStationLinkRole::Client;
    if (mainComputer && !workstations.empty())
        return TStationLinkRole::Server;
    return TStationLinkRole::None;
}

// Looks columns up by name, because SELECT * fixes neither their number nor their order. A missing
// table or WSID column gives an empty list; a missing ComputerName or TradeObjType column, or a
// null in it, leaves that field of TWsInfo at its default and keeps the row.
std::vector<TWsInfo> ReadWorkstations(db::IDeskConnection& connection)
{
    std::vector<TWsInfo> result;
    if (!data::DeskTableExists(connection, "Wkst"))
        return result;
    const db::TDeskRows rows = connection.Query("SELECT * FROM \"Wkst\" ORDER BY \"WSID\"");
    // Gives -1 for a column the table does not have; each use below has to test for that before
    // indexing a row.
    auto column = [&rows](const char* name) -> int {
        for (std::size_t i = 0; i < rows.Columns.size(); ++i)
            if (rows.Columns[i] == name)
                return static_cast<int>(i);
        return -1;
    };
    const int wsid = column("WSID"), computer = column("ComputerName"), type = column("TradeObjType");
    if (wsid < 0)
        return result;
    for (const auto& row : rows.Rows) {
        if (row[wsid].IsNull())
            continue;
        const std::int32_t n = rtl::VarToInt(row[wsid]);
        // 0 and 255 are kept out because the link uses them for this workstation and for nobody.
        // The test runs on the full integer, so 258 is dropped here and not cut to 2 by the cast
        // below.
        if (n < 1 || n > 254)
            continue;
        TWsInfo info;
        info.Wsid = static_cast<std::uint8_t>(n);
        if (computer >= 0 && !row[computer].IsNull())
            info.ComputerName = rtl::VarToStr(row[computer]);
        if (type >= 0 && !row[type].IsNull())
            info.WorkstationType = rtl::VarToInt(row[type]);
        result.push_back(std::move(info));
    }
    return result;
}

// Folds a number that does not fit the link's byte into 0xFF, the value for nobody: -1 and 300
// both become 255, while 7 stays 7.
std::uint8_t TServerLinkNotices::Origin(std::int32_t wsid)
{
    return wsid < 0 || wsid > 255 ? 0xFF : static_cast<std::uint8_t>(wsid);
}

// The range is tested before the cast, so 257 is not mistaken for workstation 1. An empty
// connected_ callback gives false.
bool TServerLinkNotices::WorkstationConnected(std::int32_t wsid)
{
    // 0 is this workstation, 255 nobody: neither is a client.
    return connected_ && wsid >= 1 && wsid <= 254 && connected_(static_cast<std::uint8_t>(wsid));
}

void TServerLinkNotices::TankSwitchedToClients(std::int32_t pump, std::int32_t origin)
{
    // A pump number the link's one byte cannot carry would reach the
    // clients as another pump.
    if (pump < 1 || pump > 255)
        return;
    broadcasts_.TankSwitched(static_cast<std::uint8_t>(pump), Origin(origin));
}

namespace {

// Searches by Number(), not by ID() or FpID(), and gives the first match or null.
pumps::TPump* FindPump(pumps::TForecourt& forecourt, std::int32_t number)
{
    for (pumps::TPump* p : forecourt.pumps.Items())
        if (p->Number() == number)
            return p;
    return nullptr;
}

}  // namespace

// Gives nothing for an unknown pump and also for one whose controller is not a
// TPumpControllerLocal, since the state record is taken from that class. Callers treat both cases
// alike and leave the pump out.
std::optional<std::string> LinkPumpState(pumps::TForecourt& forecourt, std::int32_t pump)
{
    pumps::TPump* p = FindPump(forecourt, pump);
    auto* local = p ? dynamic_cast<pumps::TPumpControllerLocal*>(p->Controller()) : nullptr;
    if (!local)
        return std::nullopt;
    pumps::PumpStateRec rec;
    local->GetStateRec(rec);
    // The record leaves under the number the caller asked by, whatever GetStateRec wrote there, so
    // the receiver can match it to its request.
    rec.head.number = static_cast<std::uint8_t>(pump);
    const std::vector<std::uint8_t> bytes = pumps::PumpStateRecBytes(rec);
    return std::string(bytes.begin(), bytes.end());
}

// Byte 2 of the record holds the request code and its arguments start at byte 3; byte 1, the pump
// number, was already used by PumpRequest to find the controller. True means the request was
// handed to the controller, not that the pump has carried it out. False covers a short record, an
// unknown code, bad arguments and a pump held by another workstation.
bool RunLinkPumpRequest(pumps::TPumpController& c, std::uint8_t wsid, const std::string& record)
{
    using namespace pumps;
    if (record.size() < 3)
        return false;
    const std::int32_t owner = c.Owner();
    // An owner of -1 is a free pump, which takes requests from any workstation. With owner 5, a
    // request from workstation 3 is refused before its code is even looked at.
    if (owner != -1 && owner != wsid)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data());
    // Reads four bytes with the lowest first: 10 27 00 00 in hex gives 0x2710, which is 10000. It
    // checks no bounds, so each case has to test the record's size before calling it.
    auto u32 = [bytes](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    switch (bytes[2]) {
    case prStart:
    case prStartWithPrice: {
        const auto rec = PumpRequestRecFromBytes(bytes, record.size());
        // The start record is decoded with the full size in hand; an undecodable one or a negative
        // volume is refused before anything is posted to the controller.
        if (!rec || rec->doseVolume < 0)
            return false;
        PumpDose dose;
        dose.volume = Millilitres(rec->doseVolume);
        dose.money = rec->doseMoney;
        dose.byMoney = rec->doseByMoney;
        dose.limited = rec->doseLimited;
        if (bytes[2] == prStart)
            c.PostStart(wsid, dose);
        else
            c.PostStartWithPrice(wsid, dose, rec->newPrice);
        return true;
    }
    case prReStart:
        // Three leading bytes and a four-byte volume make the 7. The size test stands first
        // because u32 would otherwise read past the record. The value is taken as signed, so one
        // with its top bit set counts as negative and is refused.
        if (record.size() < 7 || static_cast<std::int32_t>(u32(3)) < 0)
            return false;
        c.PostRestart(Millilitres(static_cast<std::int32_t>(u32(3))));
        return true;
    case prSetCounter:
        // The counter is 64 bits sent as two halves, the low one at byte 3 and the high one at
        // byte 7, hence 11 bytes. A low half of 5 with a high half of 1 gives 4294967301.
        if (record.size() < 11)
            return false;
        c.PostSetCounter(Millilitres(static_cast<std::int64_t>(static_cast<std::uint64_t>(u32(7)) << 32 | u32(3))));
        return true;
    case prStop: c.PostStop(); return true;
    case prPause: c.PostPause(); return true;
    case prResume: c.PostResume(); return true;
    case prReset: c.Reset(); return true;
    case prStopOverflow: c.StopOverflow(); return true;
    case prStartOverflowTracing: c.StartOverflowTracing(); return true;
    case prForceOutput: c.ForceOutput(); return true;
    case prStartProductInput: c.StartProductInput(); return true;
    case prStopProductInput: c.StopProductInput(); return true;
    case prTurnLightOn: c.TurnLightOn(); return true;
    case prTurnLightOff: c.TurnLightOff(); return true;
    case prAcquireCounter: c.AcquireCounter(); return true;
    default: return false;
    }
}

// Answers with the pump's state after the request, whether or not RunLinkPumpRequest took it; a
// client sees a refusal from the state and not from a code. Nothing is returned when there is no
// such pump, when it has no controller or when its controller is not local.
std::optional<std::string> TMainLinkWindow::PumpRequest(std::uint8_t wsid, const std::string& record)
{
    if (!forecourt_ || record.size() < 2)
        return std::nullopt;
    const std::int32_t pump = static_cast<std::uint8_t>(record[1]);
    pumps::TPump* p = FindPump(*forecourt_, pump);
    if (!p || !p->Controller())
        return std::nullopt;
    RunLinkPumpRequest(*p->Controller(), wsid, record);
    return LinkPumpState(*forecourt_, pump);
}

// Hands out the pump only if it is free or already held by this workstation. A pump without a
// controller has no owner and counts as free.
pumps::TPump* TMainLinkWindow::PumpFor(std::uint8_t wsid, std::int32_t pump)
{
    pumps::TPump* p = forecourt_ ? FindPump(*forecourt_, pump) : nullptr;
    if (!p)
        return nullptr;
    const std::int32_t owner = p->Controller() ? p->Controller()->Owner() : -1;
    return owner == -1 || owner == wsid ? p : nullptr;
}

// Two values travel in one number: the low byte is the pump, anything above it says that the
// operator made the choice. 0x0105 is pump 5 chosen by the operator, 0x0005 the same pump without
// the flag.
void TMainLinkWindow::SelectPump(std::uint8_t wsid, std::int32_t pumpAndFlag)
{
    pumps::TPump* p = PumpFor(wsid, pumpAndFlag & 0xFF);
    if (!p)
        return;
    const bool byOperator = (pumpAndFlag >> 8) != 0;
    // The views get the first chance to select the pump; it is activated directly when there are
    // no views or they report failure.
    if (!views_ || !views_->SelectPumpByNo(p->FpID(), p->ID(), byOperator))
        p->Activate(wsid);
    // Lets the host broadcast the new states at once, without waiting for its next tick.
    if (pumpStatesChanged)
        pumpStatesChanged();
}

// Goes through PumpFor, so a pump held by another workstation is left as it is; without views
// there is nothing to do.
void TMainLinkWindow::UnpinPump(std::uint8_t wsid, std::int32_t pump)
{
    if (pumps::TPump* p = PumpFor(wsid, pump); p && views_)
        views_->CaptureByRemote(p->FpID(), p->ID());
}

// Returns true for a release of any known tank, whatever Release found, while a capture returns
// the tank's own answer. An unknown tank gives false in both directions.
bool ControlLinkTankCapture(pumps::TForecourt& forecourt, std::int32_t tank, std::uint8_t wsid, bool capture)
{
    pumps::TTank* t = forecourt.tanks.Find(tank);
    if (!t)
        return false;
    if (!capture) {
        t->Release(wsid);
        return true;
    }
    return t->Capture(wsid);
}

namespace {

TNetworkHandlerPorts WithTankCapture(TNetworkHandlerPorts ports, pumps::TForecourt* forecourt)
{
    // A handler supplied by the caller wins; the default is added only to an empty one. The
    // default keeps the bare forecourt pointer, so the forecourt must outlive the window that
    // holds these ports.
    if (!ports.ControlTankCapture && forecourt)
        ports.ControlTankCapture = [forecourt](std::uint8_t tank, std::uint8_t wsid, bool capture) {
            return ControlLinkTankCapture(*forecourt, tank, wsid, capture);
        };
    return ports;
}

}  // namespace

TMainLinkWindow::TMainLinkWindow(TNetworkHandlerPorts ports, pumps::TForecourt* forecourt)
    : TNetworkHandlerLogic(WithTankCapture(std::move(ports), forecourt)), forecourt_(forecourt)
{
}

std::optional<std::string> TMainLinkWindow::PumpState(std::int32_t pump)
{
    return forecourt_ ? LinkPumpState(*forecourt_, pump) : std::nullopt;
}

// Collects the picture a client asks for when it starts. Products, tanks and pumps whose numbers
// do not fit a byte are left out, since a cut number would name another one, and pumps without a
// local controller are left out because LinkPumpState has nothing for them.
std::string TMainLinkWindow::SystemState()
{
    TSystemState state;
    if (forecourt_) {
        for (pumps::TProductState* p : forecourt_->products.Items())
            if (p->GetProductCode() >= 0 && p->GetProductCode() <= 255)
                state.Products.push_back({static_cast<std::uint8_t>(p->GetProductCode()), p->GetPrice().Raw()});
        for (pumps::TTank* t : forecourt_->tanks.Items()) {
            if (t->TankNo < 0 || t->TankNo > 255)
                continue;
            // An unlocked tank, or an owner that does not fit the byte, is sent as 0xFF.
            const std::int32_t holder = t->LockOwner();
            state.Tanks.push_back({static_cast<std::uint8_t>(t->TankNo),
                                   static_cast<std::uint8_t>(holder < 0 || holder > 255 ? 0xFF : holder)});
        }
        for (pumps::TPump* p : forecourt_->pumps.Items()) {
            if (p->ID() < 1 || p->ID() > 255)
                continue;
            if (auto record = LinkPumpState(*forecourt_, p->ID()))
                state.Pumps.push_back({static_cast<std::uint8_t>(p->ID()), record->substr(0, kSystemStateRecordLimit)});
        }
    }
    // A station of more than 255 products, tanks or pumps is cut to what
    // the stream can say; the rest come with the changed states.
    state.Products.resize(std::min<std::size_t>(state.Products.size(), 255));
    // The minimum makes resize work only downwards: 300 entries become 255, while 12 stay 12 and
    // are not padded with empty ones.
    state.Tanks.resize(std::min<std::size_t>(state.Tanks.size(), 255));
    state.Pumps.resize(std::min<std::size_t>(state.Pumps.size(), 255));
    return EncodeSystemState(state);
}

std::optional<std::string> TMainLinkWindow::LmState(std::int32_t channel)
{
    devices::TLmChannelMap* map = devices::LmChannelMap();
    devices::TLmChannel* found = map ? map->Find(channel) : nullptr;
    // A remote channel is itself a copy of another computer's state, so it is not passed on. The
    // test also makes the static_cast below valid.
    if (!found || !found->IsLocal())
        return std::nullopt;
    core::TpsMemStream stream;
    static_cast<devices::TLmChannelLocal*>(found)->WriteState(stream);
    return stream.DataAsString();
}

// Without a channel map the payload is a single 0. ReadLinkLmStates takes the first byte as the
// count, so the client reads an empty list and not a broken message.
std::string TMainLinkWindow::LmStates()
{
    core::TpsMemStream stream;
    if (devices::TLmChannelMap* map = devices::LmChannelMap())
        map->WriteStates(stream);
    else
        stream.WriteU8(0);
    return stream.DataAsString();
}

// Sends the channels named by the tanks. Zeros and repeats may be in the list, as LinkCcdStates
// drops them.
std::optional<std::string> TMainLinkWindow::CcdStates()
{
    devices::TCCD* controller = devices::FrontDevices().forecourtController.get();
    if (!controller)
        return std::nullopt;
    std::vector<std::int32_t> channels;
    if (forecourt_)
        for (pumps::TTank* t : forecourt_->tanks.Items())
            channels.push_back(t->CCDChannelNo);
    return LinkCcdStates(*controller, channels);
}

// The byte returned is what the controller reports after the switch, not an echo of the request,
// so it may differ from the state asked for.
std::optional<std::uint8_t> TMainLinkWindow::SetValve(std::uint16_t valve, std::uint8_t state)
{
    devices::TCCD* controller = devices::FrontDevices().forecourtController.get();
    if (!controller)
        return std::nullopt;
    controller->SetChannel(valve, state != 0);
    return controller->GetChannelState(valve);
}

std::string TMainLinkWindow::ProgramFolder() { return core::RudPath(); }

// Writes for each channel a 16-bit number, a state byte and an error text, with no count in front.
// Tanks sharing a valve channel give one entry: channels 12, 0, 12, 15 are sent as 12 and 15.
std::string LinkCcdStates(devices::TCCD& controller, const std::vector<std::int32_t>& channels)
{
    core::TpsMemStream stream;
    std::vector<std::int32_t> sent;
    for (const std::int32_t channel : channels) {
        // The message's 16 bits carry no other number.
        if (channel <= 0 || channel > 0xFFFF || std::find(sent.begin(), sent.end(), channel) != sent.end())
            continue;
        sent.push_back(channel);
        std::string text;
        controller.GetChannelError(channel, text);
        stream.PutWord(static_cast<std::uint16_t>(channel));
        stream.PutByte(controller.GetChannelState(channel));
        stream.PutStr(text);
    }
    return stream.DataAsString();
}

// Returns how many remote channels took a new state. A payload that breaks off is logged and not
// thrown: channels read before the break keep their new values and stay counted, the later ones
// keep their old values.
int ReadLinkLmStates(devices::TLmChannelMap& map, const std::string& payload)
{
    int taken = 0;
    try {
        core::TReadOnlyMemStream stream(payload.data(), static_cast<std::int64_t>(payload.size()));
        const std::uint8_t count = stream.ReadU8();
        for (int i = 0; i < count; ++i) {
            const std::uint8_t tankNo = stream.ReadU8();
            devices::TLmChannel* channel = map.Find(tankNo);
            if (channel && channel->IsRemote()) {
                static_cast<devices::TLmChannelRemote*>(channel)->ReadState(stream);
                ++taken;
            } else {
                // The entry has to be read through even when its tank is unknown or local here.
                // Otherwise the next tank number would be read from the middle of this entry.
                devices::SkipLmState(stream);
            }
        }
    } catch (const std::exception& e) {
        core::Log("NWCLT", std::string("Состояние уровнемеров главного рабочего места не прочитано: ") + e.what());
    }
    return taken;
}

void TClientLinkWindow::LmStates(const std::string& payload)
{
    if (devices::TLmChannelMap* map = devices::LmChannelMap())
        ReadLinkLmStates(*map, payload);
}

void TClientLinkWindow::CcdStates(const std::string& payload)
{
    // The states are loaded only into a remote controller; with another kind, or none, the message
    // is dropped.
    auto* controller = dynamic_cast<devices::TCCDRemote*>(devices::FrontDevices().forecourtController.get());
    if (!controller)
        return;
    try {
        core::TReadOnlyMemStream stream(payload.data(), static_cast<std::int64_t>(payload.size()));
        controller->LoadStates(stream);
    } catch (const std::exception& e) {
        core::Log("NWCLT", std::string("Состояние каналов главного рабочего места не прочитано: ") + e.what());
    }
}

// Returns 0 for an ending the main computer ordered and 1 for any other, after showing the error
// to the operator. When a power off was ordered and fails, that is only logged and the result is
// still 0.
int EndOnLinkEnding(const TNetworkHandlerLogic& window)
{
    if (!window.ShutdownOrdered()) {
        const std::string text = window.ErrorText();
        core::Log("APP", text);
        core::ShowError(text, "Ошибка");
        return 1;
    }
    core::Log("APP", "Работа завершена по команде главного компьютера");
    if (window.Ending() == TNetworkHandlerLogic::TEnding::PowerOff) {
        std::string error;
        if (!os::PowerOffComputer(error))
            core::Log("APP", "Компьютер не выключен: " + error);
    }
    return 0;
}

// Gives one record for each pump with a local controller and silently passes over the rest, so the
// result can be shorter than the pump list.
std::vector<std::string> TMainLinkWindow::PumpStateRecords()
{
    std::vector<std::string> records;
    if (!forecourt_)
        return records;
    for (pumps::TPump* p : forecourt_->pumps.Items())
        if (auto record = LinkPumpState(*forecourt_, p->Number()))
            records.push_back(std::move(*record));
    return records;
}

// The result of Capture is not looked at: the pump's state goes back whether the capture succeeded
// or not. Nothing is returned only when the pump, its controller or a local state is lacking.
std::optional<std::string> TMainLinkWindow::CapturePump(std::uint8_t wsid, std::int32_t pump)
{
    pumps::TPump* p = forecourt_ ? FindPump(*forecourt_, pump) : nullptr;
    if (!p || !p->Controller())
        return std::nullopt;
    p->Controller()->Capture(wsid);
    return LinkPumpState(*forecourt_, pump);
}

void TMainLinkWindow::ReleasePumpCapture(std::uint8_t wsid, std::int32_t pump)
{
    pumps::TPump* p = forecourt_ ? FindPump(*forecourt_, pump) : nullptr;
    if (p && p->Controller())
        p->Controller()->Release(wsid);
}

void TMainLinkWindow::ReleaseCaptures(std::uint8_t wsid)
{
    if (!forecourt_)
        return;
    // A sale the workstation left under way is closed here as nobody's,
    // but booked for that workstation, which took its money: its pumps take
    // its jobs before they are let go.
    if (data::TRudEventLog* log = forecourt_->services.eventLog) {
        // A fault of the event log must not get past this block. The releases below still have to
        // run, or the gone workstation would go on holding its pumps and tanks with nobody to free
        // them.
        try {
            if (auto records = log->Enumeration())
                AdoptJobsOfGoneWorkstation(*forecourt_, *records, static_cast<std::uint8_t>(forecourt_->site.wsid),
                                           wsid);
        } catch (const std::exception& e) {
            core::Log("APP", "Отпуски рабочего места " + std::to_string(wsid) +
                                 " не найдены в журнале событий, они будут учтены за главным: " + e.what());
        }
    }
    // Runs after the jobs were adopted, and touches only what this workstation owns; captures of
    // other workstations stay.
    for (pumps::TPump* p : forecourt_->pumps.Items())
        if (pumps::TPumpController* c = p->Controller(); c && c->Owner() == wsid)
            c->Release(wsid);
    for (pumps::TTank* t : forecourt_->tanks.Items()) {
        if (t->LockOwner() != wsid)
            continue;
        t->Release(wsid);
        // The workstation's delivery into the tank is over with it: the
        // tank's pumps it held for the delivery sell again.
        for (pumps::TPump* p : forecourt_->pumps.Items())
            if (p->TankNo() == t->TankNo && p->GetCtlState() == pumps::psInputProduct)
                p->StopProductInput();
    }
}

// Puts the server behind the ILinkBroadcasts interface, so that TServerLinkNotices depends on the
// interface alone. It keeps a plain reference and must not be called once the server is gone.
class TStationLinkHost::TBroadcasts final : public ILinkBroadcasts {
public:
    explicit TBroadcasts(TRudServer& server) : server_(server) {}
    void PricesUpdated() override { server_.NotifyPricesUpdated(); }
    void TankLimits(std::uint8_t origin) override { server_.NotifyTankLimits(origin); }
    void TankMeasuring(std::uint8_t origin) override { server_.NotifyTankMeasuringEntered(origin); }
    void TankSwitched(std::uint8_t pump, std::uint8_t origin) override { server_.NotifyTankSwitched(pump, origin); }
    void LockWorkstations(const std::string& reason) override { server_.LockWorkstations(reason); }
    void UnlockWorkstations() override { server_.UnlockWorkstations(); }
    // The origin is 0, this workstation's own number, because the request starts here. Requests
    // that came from a client go through WithFinalCashBroadcast with that client's number.
    void FinalCashRemainder() override { server_.BroadcastFinalCashRemainder(0); }
    void PumpsSwitched() override { server_.NotifyPumpsSwitched(); }
    void TableUpdated(const std::string& table, std::uint8_t origin) override
    {
        server_.NotifyTableUpdated(table, origin);
    }
    void AdminModeChanged() override { server_.NotifyAdminModeChanged(); }
    void ClientBalancesReceived() override { server_.NotifyClientBalancesReceived(); }
    void TankCalibrationDue(std::uint8_t tank, std::uint8_t flag) override
    {
        server_.NotifyCollectingGradData(tank, flag);
    }

private:
    TRudServer& server_;
};

namespace {

// A secondary's request for the final cash remainder goes on to the other
// clients through this server.
TNetworkHandlerPorts WithFinalCashBroadcast(TNetworkHandlerPorts ports, const std::unique_ptr<TRudServer>& server)
{
    // The lambda refers to the unique_ptr and not to the server, because the window receives these
    // ports before the server has been made. The null test covers that time. A handler already set
    // by the caller is kept.
    if (!ports.BroadcastFinalCashRemainder)
        ports.BroadcastFinalCashRemainder = [&server](std::uint8_t origin) {
            if (server) server->BroadcastFinalCashRemainder(origin);
        };
    return ports;
}

}  // namespace

TStationLinkHost::TStationLinkHost(TRudServerSettings settings, TNetworkHandlerPorts ports,
                                   rtl::UiDispatcher& dispatcher, pumps::TForecourt* forecourt,
                                   data::IWareOperations* wares)
    : window_(std::make_unique<TMainLinkWindow>(WithFinalCashBroadcast(std::move(ports), server_), forecourt)),
      dispatcher_(dispatcher)
{
    // The window must exist first, since the server takes a reference to it. The broadcasts and
    // notices come after, as both are built on the finished server.
    server_ = std::make_unique<TRudServer>(std::move(settings), *window_, dispatcher, wares);
    // The running_ test keeps a pump selection from sending anything before Start has succeeded or
    // once Stop has begun.
    window_->pumpStatesChanged = [this] {
        if (running_)
            server_->BroadcastPumpStates(window_->PumpStateRecords());
    };
    broadcasts_ = std::make_unique<TBroadcasts>(*server_);
    notices_ = std::make_unique<TServerLinkNotices>(
        *broadcasts_, [server = server_.get()](std::uint8_t wsid) { return server->IsWorkstationConnected(wsid); });
}

TStationLinkHost::~TStationLinkHost()
{
    // Has to come before the moves below: Stop recognises its planted pointers by comparing them
    // with notices_ and server_, and it stops the server through server_.
    Stop();
    // A client that went away just before the stop may have left a call to
    // the window (or the server) in the dispatcher's queue; the last call
    // queued frees both after it. The server goes first: it refers to the
    // window.
    auto parts = std::make_shared<std::pair<std::unique_ptr<TMainLinkWindow>, std::unique_ptr<TRudServer>>>(
        std::move(window_), std::move(server_));
    // The shared_ptr makes the lambda copyable, which unique_ptr members captured directly would
    // not allow.
    dispatcher_.Post([parts] {
        parts->second.reset();
        parts->first.reset();
    });
}

std::string LinkPortTakenText(std::uint16_t port)
{
    return "Порт " + std::to_string(port) +
           " сервера связи станции занят другой программой: дополнительные рабочие места не смогут подключиться. "
           "Завершите программу, занявшую порт, или задайте другой порт (WplBasePort в RudPorts.ini). Программа "
           "завершена.";
}

// Returns the port the server reports. Nothing is planted in notices or logServices until the
// server is up, so an exception leaves both structures and running_ untouched.
std::uint16_t TStationLinkHost::Start(TStationNotices& notices, data::TEventLogServices& logServices)
{
    std::uint16_t port = 0;
    try {
        port = server_->Start();
    } catch (const core::EDriverError& e) {
        // Only a port in use is turned into ELinkPortTaken with a text for the operator; other
        // driver errors go on to the caller unchanged.
        if (e.LastError() != EADDRINUSE)
            throw;
        core::Log("APP", e.Message());
        throw ELinkPortTaken(LinkPortTakenText(server_->Settings().Port));
    }
    running_ = true;
    notices.link = notices_.get();
    installedNotices_ = &notices;
    logServices.linkServer = server_.get();
    installedLog_ = &logServices;
    return port;
}

void TStationLinkHost::Tick()
{
    if (running_)
        server_->BroadcastPumpStates(window_->PumpStateRecords());
}

void TStationLinkHost::EndExchanges()
{
    if (running_)
        server_->EndExchanges();
}

void TStationLinkHost::Stop()
{
    // The link is cleared only if it is still this host's own, so one put there by somebody else
    // in the meantime survives. A second call, such as the destructor's after an explicit Stop,
    // finds the remembered pointers null and running_ false and changes nothing.
    if (installedNotices_ && installedNotices_->link == notices_.get())
        installedNotices_->link = nullptr;
    installedNotices_ = nullptr;
    if (installedLog_ && installedLog_->linkServer == server_.get())
        installedLog_->linkServer = nullptr;
    installedLog_ = nullptr;
    if (running_) {
        // The stop serves the dispatcher while the server's threads end: the
        // link's tick that comes meanwhile sends nothing.
        running_ = false;
        server_->Stop();
    }
}

// Turns table rows into the form used for discovery, with names trimmed and in upper case. A row
// without a name is reported through corrupt, if that is set, and left out, while the other rows
// go on.
std::vector<TDiscoveryWorkstation> DiscoveryWorkstations(const std::vector<TWsInfo>& rows,
                                                         const std::function<void(const std::string&)>& corrupt)
{
    std::vector<TDiscoveryWorkstation> result;
    for (const TWsInfo& row : rows) {
        const std::string name = rtl::text::Upper(rtl::text::Trim(row.ComputerName));
        if (name.empty()) {
            if (corrupt)
                corrupt(kWorkstationWithoutNameText);
            continue;
        }
        // Type 1 is announced as 0 and other types as they are: a row " kassa2 " with number 3 and
        // type 1 becomes KASSA2, 3, 0.
        result.push_back({name, row.Wsid, row.WorkstationType == 1 ? 0 : row.WorkstationType});
    }
    return result;
}

std::string DiscoveryStartedText(const std::vector<TDiscoveryWorkstation>& workstations)
{
    std::string text = "Запущен сервер входящих соединений для компьютеров";
    // Each workstation adds its name, number and type, for example " KASSA2 (3/0)".
    for (const TDiscoveryWorkstation& w : workstations)
        text += " " + w.Name + " (" + std::to_string(w.Wsid) + "/" + std::to_string(w.Type) + ")";
    return text;
}

std::string LinkBroadcastAddress(const std::vector<std::string>& portsLines)
{
    const std::string value = rtl::text::Trim(core::IniLinesValue(portsLines, "BroadcastAddress"));
    in_addr address{};
    // inet_pton returns 1 only for an IPv4 address in dotted form, so a host name is refused too.
    // A missing value falls back silently; one that was set but not understood is logged first.
    if (value.empty() || ::inet_pton(AF_INET, value.c_str(), &address) != 1) {
        if (!value.empty())
            core::Log("APP", "Адрес рассылки не понят, рассылка идет на 255.255.255.255: " + value);
        return "255.255.255.255";
    }
    return value;
}

bool InfoBroadcastNoSale(TData& data)
{
    // One condition is enough: no shift is open, or a shift report is running, even while the
    // shift is still open.
    return !data.Forecourt().site.shiftOpen || data.AnyShiftReportRunning();
}

std::optional<double> InfoOrderKindAmount(const pumps::TPumpJob& job)
{
    // A terminal order was paid on the terminal before the fuel ran: the
    // display shows what the customer paid there, not the dose's value.
    if (job.OrderKind == 2)
        return job.PaidSum.ToDouble();
    return std::nullopt;
}

// Compares each pump's state with the one seen at the last poll and tells the buffer of the
// changes: a start when fuelling begins, a sale when it ends. If polls see 0, then 12500 in
// GetJobOutput, and then an idle pump whose job is gone, the sale is told as 12.5 litres. A
// fuelling that starts and ends between two polls is not noticed.
void TInfoBroadcastFeed::Poll(bool noSale, std::uint16_t minuteOfDay)
{
    for (pumps::TPump* pump : forecourt_.pumps.Items()) {
        const std::int32_t point = pump->FpID();
        if (point < 0 || point > 255)
            continue;
        const std::uint8_t state = pump->GetCtlState();
        // Paused and resuming count as fuelling, so a pause in the middle does not end the sale
        // and start another.
        const bool fuelling = state == pumps::psStarting || state == pumps::psOutput || state == pumps::psPaused ||
                              state == pumps::psPausing || state == pumps::psResuming;
        // The record is kept under ID(), the same number handed to PumpState, while FpID() names
        // the point. The first access creates an entry with default values.
        TSeen& seen = seen_[pump->ID()];
        try {
            if (fuelling && !seen.fuelling) {
                // Clears the figures of the last sale. Without this, a job that ends before it has
                // shown any output would be reported with the previous customer's litres and
                // money.
                seen = {};
                buffer_.PumpState(static_cast<std::uint8_t>(point), pump->ID(), pump->GetProductName(),
                                  pump->GetPrice().ToDouble(), minuteOfDay, InfoOrderKindAmount(pump->Job),
                                  pump->GetOrderedDose() / 1000.0, pump->GetOrderedAmount());
            }
            if (fuelling && pump->HasJob()) {
                // Remembered at each poll while the job exists, because the job may be gone by the
                // poll that sees the fuelling end.
                seen.litres = pump->GetJobOutput() / 1000.0;
                seen.money = pump->GetJobOutputAmount().ToDouble();
            }
            if (!fuelling && seen.fuelling) {
                // The job may be closed by now; its output was seen last
                // while it ran, unless the job still tells.
                if (pump->HasJob()) {
                    seen.litres = pump->GetJobOutput() / 1000.0;
                    seen.money = pump->GetJobOutputAmount().ToDouble();
                }
                buffer_.PumpSale(static_cast<std::uint8_t>(point), seen.litres, seen.money);
            }
        } catch (const std::exception& e) {
            // A point the buffer does not know (added after the start).
            core::Log("APP", std::string("Рассылка состояния ТРК: ") + e.what());
        }
        // Stands outside the try on purpose of order: after a fault the new state is still
        // recorded, so a start or an end that the buffer rejects is attempted once and not again
        // at each poll.
        seen.fuelling = fuelling;
    }
    buffer_.Poll(
        [this](std::int32_t pumpNo, double& litres, double& money) {
            // Looks the pump up without creating an entry; for a number not seen yet, litres and
            // money keep the values the buffer passed in.
            const auto it = seen_.find(pumpNo);
            if (it != seen_.end()) {
                litres = it->second.litres;
                money = it->second.money;
            }
        },
        noSale);
}

// ---- a secondary workstation ----

std::optional<TWsInfo> FindSecondaryWorkstation(const std::vector<TWsInfo>& workstations, const std::string& name)
{
    // The comparison uses the bare computer name: anything from the first dot on is cut, then both
    // sides are trimmed and put in upper case, so "kassa2.station" matches a row "Kassa2". A name
    // that ends up empty matches nothing, so rows without a name cannot be picked by accident.
    std::string wanted = name;
    if (const auto dot = wanted.find('.'); dot != std::string::npos)
        wanted.erase(dot);
    wanted = rtl::text::Upper(rtl::text::Trim(wanted));
    if (wanted.empty())
        return std::nullopt;
    for (const TWsInfo& w : workstations) {
        const std::int32_t t = w.WorkstationType;
        // A row of another type is passed over even when its name matches, and the search goes on,
        // so a later row with the same name and a fitting type is still found. The first fitting
        // row wins.
        const bool fits = t == 0 || t == 1 || t == 3 || t == 4 || t == 21;
        if (fits && rtl::text::Upper(rtl::text::Trim(w.ComputerName)) == wanted)
            return w;
    }
    return std::nullopt;
}

std::string SecondaryNotListedText(const std::string& name)
{
    return "Этот компьютер (" + name +
           ") не внесен в список дополнительных рабочих мест как АЗС, магазин, АЗС+Магазин, ТСА или менеджер АЗС. "
           "Продолжение работы невозможно";
}

// eventLog may be null: RecordEvent then stores nothing and SyncTime sets the clock without an
// entry.
TLinkStationEffects::TLinkStationEffects(TData& data, data::TRudEventLog* eventLog)
    : Now([] { return rtl::Now(); }), data_(data), eventLog_(eventLog)
{
}

// Mostly answers a notice by reloading the data it names from this workstation's own data module,
// as the notice itself carries no values. A fault in the handling is logged and goes no further,
// and a request not listed in the switch is logged and otherwise ignored.
void TLinkStationEffects::Notification(std::uint32_t request, std::uint8_t peer)
{
    core::Log("NWK", "Уведомление " + core::AppRequestName(static_cast<std::uint8_t>(request)) + " от рабочего места " +
                         std::to_string(peer));
    try {
        switch (request) {
        case core::arUpdatePrices: data_.LoadProductPrices(); break;
        case core::arUpdateTankLimits: data_.LoadTankReserveRemainders(peer); break;
        case core::arTankMeasuringEntered: data_.LoadTankStatCorrections(peer); break;
        case core::arEmergencyStop: data_.Forecourt().EmergencyStopAllPumps(); break;
        case core::arClientBalancesReceived: data_.LoadClientBalances(); break;
        case core::arPumpsSwitched:
            data_.SyncPumpOnLineStates([this] {
                // The cards service is used only if it is a TCardReaderManager; with another kind,
                // or null, the cast gives null and nothing is queued.
                if (auto* cards = dynamic_cast<TCardReaderManager*>(data_.Forecourt().services.cards))
                    cards->QueueType53ToAll();
            });
            break;
        case core::arAdminModeChanged:
            if (AdminModeChanged)
                AdminModeChanged();
            break;
        default: break;
        }
    } catch (const std::exception& e) {
        core::Log("NWK", std::string("Ошибка обработки уведомления: ") + e.what());
    }
}

// Splits a payload into a typed message without acting on it. A payload that is empty, too short
// for its kind, or of an unknown kind comes back as Kind None, so the caller needs no length tests
// of its own.
TLinkDataMessage ReadLinkDataMessage(const std::string& payload)
{
    TLinkDataMessage m;
    if (payload.empty())
        return m;
    using TKind = TLinkDataMessage::TKind;
    // The top bit is masked off before the choice: first bytes 0x85 and 0x05 select the same kind.
    switch (static_cast<std::uint8_t>(payload[0]) & 0x7F) {
    case core::arRecordEvent:
        // More than one byte is required, so a record event with nothing behind its code stays
        // None.
        if (payload.size() > 1) {
            m.Kind = TKind::Record;
            m.Record = payload.substr(1);
        }
        break;
    case core::arDataEventNotification:
        // Unlike a plain record, this one names the workstation it came from in byte 1, and the
        // record starts at byte 2.
        if (payload.size() > 2) {
            m.Kind = TKind::OthersRecord;
            m.Origin = static_cast<std::uint8_t>(payload[1]);
            m.Record = payload.substr(2);
        }
        break;
    case core::arSyncTime:
        if (payload.size() >= 9) {
            // The eight bytes start at offset 1, where a double need not be aligned, so they are
            // copied and not read through a pointer. They are taken in this computer's own byte
            // order.
            std::memcpy(&m.Time, payload.data() + 1, 8);
            // A value no clock can take would set the computer to nonsense.
            if (std::isfinite(m.Time) && m.Time >= 1 && m.Time <= 2958465)
                m.Kind = TKind::Clock;
        }
        break;
    case core::arTankSwitched:
        if (payload.size() >= 2) {
            m.Kind = TKind::TankSwitched;
            m.Pump = static_cast<std::uint8_t>(payload[1]);
        }
        break;
    case core::arCollectingGradData:
        if (payload.size() >= 3) {
            m.Kind = TKind::CalibrationDue;
            m.Tank = static_cast<std::uint8_t>(payload[1]);
            m.Flag = static_cast<std::uint8_t>(payload[2]);
        }
        break;
    default: break;
    }
    // A refused clock value has already been written to m.Time. The reset gives the caller a
    // message with all fields at their defaults.
    if (m.Kind == TKind::None)
        m = {};
    return m;
}

// The two record kinds differ in their origin: a plain record belongs to the peer that sent it and
// may also be stored in the main computer's event log, while one passed on for another workstation
// is applied under the origin it carries and is not stored.
void TLinkStationEffects::DataFromPeer(std::uint8_t peer, const std::string& payload)
{
    const TLinkDataMessage m = ReadLinkDataMessage(payload);
    using TKind = TLinkDataMessage::TKind;
    switch (m.Kind) {
    case TKind::Record: RecordEvent(peer, m.Record); break;
    case TKind::OthersRecord: ApplyRecord(m.Origin, m.Record); break;
    case TKind::Clock: SyncTime(m.Time); break;
    case TKind::TankSwitched:
        try {
            NotifyTankSwitched(data_, m.Pump, peer);
        } catch (const std::exception& e) {
            core::Log("NWK", std::string("Ошибка обработки переключения резервуара: ") + e.what());
        }
        break;
    case TKind::CalibrationDue: data_.Forecourt().SetTankCalibrationDue(m.Tank, m.Flag); break;
    case TKind::None: break;
    }
}

void TLinkStationEffects::RecordEvent(std::uint8_t peer, const std::string& record)
{
    if (record.empty())
        return;
    // Only the main computer keeps other workstations' records in its event log. If storing fails,
    // the fault is logged and the record is still applied below, so the data in memory follows the
    // peer even then.
    if (eventLog_ && data_.IsMainComputer()) {
        try {
            eventLog_->StoreRecord(record.data(), record.size(), peer);
        } catch (const std::exception& e) {
            core::Log("NWK", "Запись рабочего места " + std::to_string(peer) + ": " + e.what());
        }
    }
    ApplyRecord(peer, record);
}

// A record that cannot be read or applied is logged with its origin and dropped, so it does not
// stop the handling of later messages.
void TLinkStationEffects::ApplyRecord(std::uint8_t origin, const std::string& record)
{
    try {
        const auto rec = ReadRemoteRecord(reinterpret_cast<const std::uint8_t*>(record.data()), record.size());
        data_.ApplyRemoteEvent(origin, *rec);
    } catch (const std::exception& e) {
        core::Log("NWK", "Запись рабочего места " + std::to_string(origin) + " не применена: " + e.what());
    }
}

void TLinkStationEffects::SyncTime(double dateTime)
{
    // A value no clock can take (not finite, before the calendar's start)
    // would set the computer to nonsense.
    if (!std::isfinite(dateTime) || dateTime < 1 || dateTime > 2958465)
        return;
    // Taken before the clock is set, because the log entry below needs the old time and Now()
    // would give the new one by then.
    const rtl::TDateTime before = Now();
    const rtl::TDateTime wanted(dateTime);
    // Whole milliseconds, so that three seconds stay three seconds.
    if (std::llabs(std::llround((wanted.Value() - before.Value()) * 86400000.0)) <= 3000)
        return;
    if (!core::timeutil::SetLocalDateTime(wanted)) {
        core::Log("APP", "Не удалось синхронизировать время компьютера со временем сервера.");
        return;
    }
    if (eventLog_) {
        try {
            eventLog_->LogTimeChange(wanted, before, "синхронизация с главным рабочим местом");
        } catch (const std::exception& e) {
            core::Log("APP", e.what());
        }
    }
    core::Log("APP", "Время компьютера синхронизировано со временем сервера");
}

namespace {

// Wraps notices that return no answer: a fault of the link becomes a log line and does not reach
// the code that raised the notice. The notice is not kept or repeated here.
void Carried(const char* what, const std::function<void()>& send)
{
    try {
        send();
    } catch (const std::exception& e) {
        core::Log("NWCLT", std::string(what) + " не передано главному рабочему месту: " + e.what());
    }
}

}  // namespace

void TClientLinkNotices::TankLimitsChangedToMain(std::int32_t)
{
    Carried("Изменение лимитов резервуаров", [this] { main_.TankLimits(); });
}

void TClientLinkNotices::TankMeasuringToMain(std::int32_t)
{
    Carried("Замер резервуаров", [this] { main_.TankMeasuring(); });
}

void TClientLinkNotices::TankSwitchedToMain(std::int32_t pump)
{
    // A pump number the link's one byte cannot carry would reach the main
    // workstation as another pump.
    if (pump < 1 || pump > 255)
        return;
    Carried("Переключение резервуара", [this, pump] { main_.TankSwitched(static_cast<std::uint8_t>(pump)); });
}

// A fault of the link counts as a refusal: the caller gets false, and holder carries a text for
// the operator in place of the name of whoever holds the lock.
bool TClientLinkNotices::LockWareSellsOnMain(std::uint8_t kind, const std::string& reason, std::string& holder)
{
    // Cleared first, so that a text left from an earlier call cannot be taken for this call's
    // answer.
    holder.clear();
    try {
        return main_.LockWareSells(kind, reason, holder);
    } catch (const std::exception& e) {
        core::Log("NWCLT", std::string("Блокировка продаж товаров не получена от главного рабочего места: ") + e.what());
        holder = "Нет связи с главным компьютером";
        return false;
    }
}

bool TClientLinkNotices::UnlockWareSellsOnMain()
{
    try {
        return main_.UnlockWareSells();
    } catch (const std::exception& e) {
        // The main workstation lets a gone workstation's locks go itself.
        core::Log("NWCLT", std::string("Снятие блокировки продаж товаров не передано главному рабочему месту: ") +
                               e.what());
        return false;
    }
}

void TClientLinkNotices::UpdateAllTablesOnMain()
{
    Carried("Обновление статистических таблиц", [this] { main_.UpdateAllTables(); });
}

void TClientLinkNotices::UpdateFinalCashRemainderOnMain()
{
    Carried("Обновление остатка наличных", [this] { main_.UpdateFinalCashRemainder(); });
}

bool TClientLinkNotices::OutputBlockedOnMain()
{
    try {
        const bool blocked = main_.OutputBlocked();
        // A successful answer ends the outage, so the next loss of the link is logged again.
        outputBlockUnknown_ = false;
        return blocked;
    } catch (const std::exception& e) {
        // The data module asks twice a second: a link that stays lost is
        // said once, not at every look.
        if (!outputBlockUnknown_)
            core::Log("NWCLT", std::string("Состояние блокировки отпуска не получено от главного рабочего места: ") +
                                   e.what());
        outputBlockUnknown_ = true;
        // An unknown state counts as blocked: while the main workstation cannot be asked, the
        // caller is told not to output.
        return true;
    }
}

namespace {

// Runs an exchange with the main workstation on a worker thread while this
// thread keeps serving the dispatcher: the windows stay alive during the
// wait, and what the main workstation asks of this one meanwhile is
// answered instead of waiting for this one's own answer. A fault of the
// exchange is raised here.
template <class F>
auto WhileServing(rtl::UiDispatcher& dispatcher, F work) -> decltype(work())
{
    using R = decltype(work());
    // The optional spares the result type a default constructor. It still cannot hold void, which
    // is why callers with nothing to return give back true.
    std::optional<R> result;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        // Set after the result or the failure is in place, and before the wake: a wake sent
        // earlier could find the condition still false and leave this thread waiting.
        done = true;
        dispatcher.Wake();
    });
    // Other queued handlers run on this thread inside this call, so state that the caller read
    // before the exchange may have changed by the time it returns.
    dispatcher.WaitUntil([&] { return done.load(); });
    // The join comes before the rethrow as well, since destroying a thread that is still joinable
    // would terminate the program.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

}  // namespace

// Carries the notices to the client. The ware locks and the two table updates wait through
// WhileServing, so handlers can run during them; the other calls go straight to the client on the
// calling thread.
class TStationLinkClientHost::TToMain final : public ILinkToMain {
public:
    TToMain(TRudClient& client, rtl::UiDispatcher& dispatcher) : client_(client), dispatcher_(dispatcher) {}
    void TankLimits() override { client_.NotifyTankLimitsChanged(); }
    void TankMeasuring() override { client_.NotifyTankMeasuringEntered(); }
    void TankSwitched(std::uint8_t pump) override { client_.NotifyTankSwitched(pump); }
    bool LockWareSells(std::uint8_t kind, const std::string& reason, std::string& holder) override
    {
        // The worker writes into this local, and holder is set only after it has finished. If the
        // exchange throws, holder stays as it was and LockWareSellsOnMain fills it.
        std::string refusal;
        const bool granted = WhileServing(dispatcher_, [&] { return client_.LockWareSells(kind, reason, refusal); });
        holder = refusal;
        return granted;
    }
    bool UnlockWareSells() override
    {
        return WhileServing(dispatcher_, [&] { return client_.UnlockWareSells(); });
    }
    bool OutputBlocked() override { return client_.GetOutputBlockStatus(); }
    // The main workstation's main thread answers these, and meanwhile
    // asks this one's: this one keeps serving.
    void UpdateAllTables() override
    {
        // The true is there only because WhileServing needs a value to return; faults of the
        // exchange still come out as exceptions.
        WhileServing(dispatcher_, [&] {
            client_.UpdateAllTables();
            return true;
        });
    }
    void UpdateFinalCashRemainder() override
    {
        WhileServing(dispatcher_, [&] {
            client_.UpdateFinalCashRemainder();
            return true;
        });
    }

private:
    TRudClient& client_;
    rtl::UiDispatcher& dispatcher_;
};

TStationLinkClientHost::TStationLinkClientHost(TRudClientSettings settings, std::string spoolPath,
                                               TNetworkHandlerPorts ports, rtl::UiDispatcher& dispatcher)
    : spoolPath_(std::move(spoolPath)), dispatcher_(dispatcher),
      window_(std::make_unique<TClientLinkWindow>(std::move(ports)))
{
    // The connection attempts are told in the link window's log.
    if (!settings.Status)
        settings.Status = [window = window_.get()](const std::string& line) { window->AddLogLine(line); };
    // Made after the window, because the client takes a reference to it and the Status callback
    // holds its bare pointer. The destructor therefore frees the client first.
    client_ = std::make_unique<TRudClient>(std::move(settings), *window_, dispatcher);
    wareOps_ = std::make_unique<TLinkWareOperations>(*client_, dispatcher);
}

// Sends the operation to the main workstation and waits while the dispatcher keeps running. False
// means that no readable answer came, with the reason in result.errorText. True means only that an
// answer was read; whether the operation itself succeeded is in result.ok.
bool TLinkWareOperations::PerformOnMain(const data::TWareOp& op, data::TWareOpResult& result)
{
    core::TpsMemStream request;
    op.ExportToStream(request);
    // The request is turned into plain bytes before the thread starts, so the worker does not
    // touch op while handlers run on this thread.
    const std::string bytes(request.Memory(), static_cast<std::size_t>(request.Size()));
    std::string answer, failure;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            answer = client_.WareExchange(core::seePerformOp, bytes);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done = true;
        dispatcher_.Wake();
    });
    dispatcher_.WaitUntil([&] { return done.load(); });
    worker.join();
    result = data::TWareOpResult();
    // Covers both a failed exchange and a reply of no bytes; the general text is used when there
    // is no exception text to show.
    if (answer.empty()) {
        result.ok = false;
        result.errorText = failure.empty() ? "Не удалось получить ответ от сервера" : failure;
        return false;
    }
    try {
        core::TReadOnlyMemStream in(answer.data(), static_cast<std::int64_t>(answer.size()));
        result = data::TWareOpResult::CreateFromStream(in);
    } catch (const std::exception& e) {
        result = data::TWareOpResult();
        result.ok = false;
        result.errorText = std::string("Неверный ответ главного компьютера: ") + e.what();
        return false;
    }
    return true;
}

// The channels and the forecourt lights of this workstation are the main
// computer's: a remote channel controller switches them through the link.
class TStationLinkClientHost::TChannelPort final : public devices::IChannelLinkPort {
public:
    explicit TChannelPort(TRudClient& client) : client_(client) {}
    void RequestChannel(std::int32_t channel, bool on) override
    {
        (void)client_.SetValveState(static_cast<std::uint16_t>(channel), on ? 1 : 0);
    }
    void SetPumpLight(bool on) override { client_.SetPumpLight(on); }

private:
    TRudClient& client_;
};

TStationLinkClientHost::~TStationLinkClientHost()
{
    Stop();
    // The client holds a reference to the window, so it goes first, after Stop has detached the
    // pump controllers from it.
    client_.reset();
    // The answer thread may have queued calls to the window just before
    // the stop; the last call queued frees it after them.
    auto window = std::make_shared<std::unique_ptr<TClientLinkWindow>>(std::move(window_));
    dispatcher_.Post([window] { window->reset(); });
}

// Must succeed before Start is of use. The spool is attached before connecting, so the client has
// it from the first exchange. If the connection throws, connected_ stays false and a later Stop
// skips its disconnecting part.
std::uint8_t TStationLinkClientHost::Connect()
{
    spool_ = std::make_unique<TRecordSpool>(spoolPath_);
    client_->SetSpool(spool_.get());
    const std::uint8_t wsid = client_->ConnectToMainComputer();
    connected_ = true;
    return wsid;
}

// Makes the controller on the first request for a pump and gives the same one afterwards, so each
// pump is added to the client once. The host keeps ownership. Controllers should be asked for
// before Start, because the first states are handed only to those that already exist then.
pumps::TPumpController* TStationLinkClientHost::RemoteController(std::int32_t pump)
{
    if (pump < 1 || pump > 255)
        return nullptr;
    auto& controller = pumps_[pump];
    if (!controller) {
        controller = std::make_unique<TPumpControllerRemote>();
        controller->Init(static_cast<std::uint8_t>(pump), client_.get());
        client_->AddPump(controller.get());
    }
    return controller.get();
}

void TStationLinkClientHost::Start(pumps::TForecourt& forecourt, data::TEventLogServices& logServices,
                                   TStationNotices* notices)
{
    // Notices are optional; without them toMain_ and notices_ are not made here and the link still
    // runs.
    if (notices) {
        toMain_ = std::make_unique<TToMain>(*client_, dispatcher_);
        notices_ = std::make_unique<TClientLinkNotices>(*toMain_);
        notices->link = notices_.get();
        installedNotices_ = notices;
    }
    forecourt.services.link = client_.get();
    forecourt.site.linkClient = true;
    installedForecourt_ = &forecourt;
    logServices.linkClient = client_.get();
    installedLog_ = &logServices;
    // Made once and used again if the host is started another time.
    if (!channelPort_)
        channelPort_ = std::make_unique<TChannelPort>(*client_);
    devices::SetChannelLinkPort(channelPort_.get());
    // Set before the first exchange: if GetStats fails, the host still counts as running, and Tick
    // resumes its work when the client is connected.
    running_ = true;
    std::string stream;
    try {
        // Announces this workstation ready and sends the records left from
        // before a restart too.
        stream = client_->GetStats();
    } catch (const std::exception& e) {
        // A failed first exchange does not throw out of Start; it is reported as a lost link, and
        // the pumps go without their first states.
        client_->LinkLost(0, e.what());
        return;
    }
    const std::optional<TSystemState> state = DecodeSystemState(stream);
    if (!state) {
        // The pumps come with the next changed states instead.
        window_->AddLogLine("Состояние системы не прочитано");
        return;
    }
    int taken = 0;
    // A record is passed on only if this workstation has a controller for that pump, and it counts
    // only when the controller accepts it. With 8 pumps in the state and 6 accepted, the log line
    // says 6. Products and tanks are just counted here.
    for (const TSystemState::TPump& p : state->Pumps) {
        const auto it = pumps_.find(p.Number);
        if (it != pumps_.end() && it->second->SetFirstStatus(p.Record.data(), p.Record.size()))
            ++taken;
    }
    window_->AddLogLine("Состояние системы: товаров " + std::to_string(state->Products.size()) + ", резервуаров " +
                        std::to_string(state->Tanks.size()) + ", ТРК " + std::to_string(taken));
}

void TStationLinkClientHost::Tick(std::int64_t nowMs)
{
    if (!running_ || !client_->Connected())
        return;
    // One try spans all the steps: a fault at one pump ends this tick, and the remaining pumps,
    // the state request and the spool wait for the next.
    try {
        // What a pump posted (a start, a stop, a pause...) goes to the main
        // workstation from here: a remote controller has no poller to take
        // its requests, and a posted start nobody carried would leave the
        // job waiting for the dispenser for ever.
        for (auto& [number, controller] : pumps_)
            if (controller->HasRequest())
                controller->WaitRequest();
        client_->RequestAllStates(nowMs);
        // A record the link could not take at once goes again here.
        if (spool_ && spool_->Pending() > 0)
            client_->DeliverSpool();
    } catch (const std::exception&) {
        // The client has reported the lost link to the window.
    }
}

void TStationLinkClientHost::Stop()
{
    if (installedNotices_ && installedNotices_->link == notices_.get())
        installedNotices_->link = nullptr;
    installedNotices_ = nullptr;
    if (installedForecourt_) {
        if (installedForecourt_->services.link == client_.get())
            installedForecourt_->services.link = nullptr;
        installedForecourt_->site.linkClient = false;
    }
    installedForecourt_ = nullptr;
    if (installedLog_ && installedLog_->linkClient == client_.get())
        installedLog_->linkClient = nullptr;
    installedLog_ = nullptr;
    if (channelPort_ && devices::ChannelLinkPort() == channelPort_.get())
        devices::SetChannelLinkPort(nullptr);
    running_ = false;
    // The pointers above are taken back even if the connection was never made. What follows needs
    // a connection, and after an earlier Stop there is none, so the destructor's call ends here.
    if (!connected_)
        return;
    // Cleared before disconnecting, so a second Stop does not try again even if Disconnect throws.
    connected_ = false;
    // The pumps keep their controllers after this; they ask nobody now.
    for (auto& [number, controller] : pumps_)
        controller->Init(static_cast<std::uint8_t>(number), nullptr);
    // The exception is kept in here because the destructor calls Stop, and one leaving a
    // destructor would terminate the program.
    try {
        client_->Disconnect();
    } catch (const std::exception& e) {
        core::Log("NWCLT", e.what());
    }
}

}  // namespace station
