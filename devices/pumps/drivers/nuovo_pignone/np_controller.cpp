// The Nuovo Pignone driver, its connection registry and the classic
// controller; see the header.
#include "devices/pumps/drivers/nuovo_pignone/np_controller.h"
#include "devices/pumps/drivers/nuovo_pignone/np_new_controller.h"

#include <cctype>

#include "core/base/money/ucy.h"

#include "core/base/runtime/log.h"
#include "core/base/system/crash_trace.h"
#include "core/channels/com_port.h"
#include "devices/pumps/port_address_key.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::nuovo_pignone {

namespace {

constexpr const char* kLogTag = "NP";
constexpr std::int32_t kOpenPresetMl = 999990;

TNPConnectionRegistry<TNPConnection>& Connections()
{
    static TNPConnectionRegistry<TNPConnection> registry;
    return registry;
}

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TNPPumpDriver>(port, params);
}

void Log(int level, const std::string& text)
{
    core::Log(level, kLogTag, text);
}

}  // namespace

void ReleaseNPConnection(TNPConnection* connection)
{
    Connections().Release(connection);
}

const PumpDriverClass kNPPumpDriverClass{"TNPPumpDriver", &Create};

int NPConnectionCount()
{
    return Connections().Count();
}

// ---- Driver ----

TNPPumpDriver::TNPPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) return;
    com->SetOwnerDriver(this);
    int baud = 2400;
    const std::string baudText = GetParam("baud", "2400");
    try {
        baud = std::stoi(baudText);
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, std::string("error on handling baud param: ") + e.what() + ". baud rate 2400 assumed");
    }
    com->SetBaudRate(baud);
    const std::string parity = GetParam("p", "o");
    switch (parity.empty() ? 'o' : std::tolower(static_cast<unsigned char>(parity[0]))) {
    case 'e': com->SetParity(core::kParityEven); break;
    case 'm': com->SetParity(core::kParityMark); break;
    case 'n': com->SetParity(core::kParityNone); break;
    case 's': com->SetParity(core::kParitySpace); break;
    default: com->SetParity(core::kParityOdd); break;
    }
    const std::string stop = GetParam("s", "1");
    com->SetStopBits(stop == "1.5" ? core::kStopBitsOnePointFive : stop == "2" ? core::kStopBitsTwo : core::kStopBitsOne);
    com->SetDataBits(8);
    try {
        com->SetReadTotalTimeout(GetIntParam("rto", 300));
    } catch (const core::EDriverError& e) {
        // Every read passes its own time-out as well.
        Log(core::kLogLevelLog, e.what());
    }
    com->SetHasMirror(!HasParam("nm"));
    if (HasParam("sbh")) com->SetLineModeFlag(true);
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
}

TNPPumpDriver::~TNPPumpDriver() = default;

const PumpDriverClass& TNPPumpDriver::Class() const
{
    return kNPPumpDriverClass;
}

void TNPPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TNPConnection* TNPPumpDriver::Connection(int address)
{
    return Connections().Find(MakePortAddressKey(Port(), address));
}

TNPConnection* TNPPumpDriver::AttachConnection(int address)
{
    return Connections().Attach(MakePortAddressKey(Port(), address), Port(), [&] {
        int cd = core::ucy::CurrencyDecimals();
        if (HasParam("cd")) cd = GetIntParam("cd", cd);
        auto connection = std::make_unique<TNPConnection>(Port(), cd, !HasParam("nm"), address);
        connection->readTimeoutMs = GetIntParam("rto", 300);
        return connection;
    });
}

TPumpControllerLocal* TNPPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    const bool newer = HasParam("new");
    const int nozzle = desc.nozzle == 0 ? 1 : desc.nozzle;
    // The price tables and the totals hold five nozzles (six for the newer
    // controller): another nozzle would get no price and no totals.
    const int most = newer ? np3::kNozzles : kNpNozzles;
    if (nozzle < 1 || nozzle > most)
        core::Raise(core::EDriverError(
            rtl::Format("Номер пистолета %d недопустим для ТРК Nuovo Pignone: допустимы номера от 1 до %d", {desc.nozzle, most}),
            kNpErrBadData));
    if (newer) {
        auto controller = std::make_unique<np3::TNuovoPignonePumpController>(this);
        controller->Init(desc, *this);
        return AddController(std::move(controller));
    }
    auto controller = std::make_unique<TNPPumpController>(this);
    controller->Init(desc, AttachConnection(desc.address), *this);
    return AddController(std::move(controller));
}

// ---- Controller ----

TNPPumpController::TNPPumpController(TPumpDriver* driver)
    : TNPControllerBase(driver, {"%d: отпущено %d", "%d: отпущено %d (перелив)", "%d: отпущено %dмл"})
{
}

TNPPumpController::~TNPPumpController()
{
    ReleaseNPConnection(connection_);
}

void TNPPumpController::Init(const PumpControllerDesc& desc, TNPConnection* connection, const TPumpDriver& driver)
{
    TPumpControllerLocal::Init(desc);
    connection_ = connection;
    std::uint32_t flags = kCapQuantum10 | kCapTotaliserTwoDecimals;
    if (driver.HasParam("am")) flags |= kCapMoneyDose;
    connection_->OldProtocol = driver.HasParam("old");
    // The electronic totaliser ("pc", "ctr") is what makes totals
    // readable; the old protocol has none.
    if (!connection_->OldProtocol && (driver.HasParam("pc") || driver.HasParam("ctr"))) flags |= kCapTotaliserReadable;
    Capabilities = flags;
    connection_->Gas = driver.HasParam("gas");
    connection_->NoBlock = driver.HasParam("nb");
    connection_->SetNozzlePrice(NozzleNumber(), desc.price);
    OverflowLimit = driver.GetIntParam("mo", 10);
}

std::int32_t TNPPumpController::GetLiftedNozzle()
{
    return connection_ != nullptr ? connection_->NozzleUp() : 0;
}

void TNPPumpController::Cycle()
{
    TNPConnection& c = *connection_;
    TakeNewPrice();
    if (c.PollConnection()) {
        c.ErrorCount = 0;
        return;
    }
    c.ErrorCount = 0;
    LinkRestored();
    NozzlePosition = c.NozzleStateFor(NozzleNumber());
    std::uint8_t ds = c.DeviceState();
    Log(core::kLogLevelLog, rtl::Format("%d: %s", {Address(), NPLoggedStateName(ds)}));
    if ((ds == psError || ds == psStoppedDueError) && FollowError(ds)) return;
    if (State == psCantStart && c.CanStart()) SetState(psStarting);
    else if (State == psStarting && (c.DoseStage == 0 || c.DoseStage == 1) && !c.CanStart()) SetState(psCantStart);
    switch (State) {
    case psResetting:
    case psIdle:
    case psError:
    case psInputProduct:
        if (State == psResetting) SetState(ProductInput ? psInputProduct : psIdle);
        if (State == psIdle && NozzlePosition == nsUp && c.OldProtocol) NozzlePosition = nsMustDown;
        break;
    case psStarting:
        if (c.DoseStage == 0 || c.DoseStage == 1) {
            Currency price = Shared()->Price;
            if (!Limited && (Dose <= 0 || Dose >= kOpenPresetMl)) {
                c.StartDose(NozzleNumber(), false, Currency::FromDouble(9999.99), kOpenPresetMl);
            } else if (ByMoney) {
                const std::int32_t volume =
                    price.Raw() > 0 ? static_cast<std::int32_t>(DoseAmount.Raw() * 1000 / price.Raw()) : kOpenPresetMl;
                c.StartDose(NozzleNumber(), true, DoseAmount, volume);
            } else {
                c.StartDose(NozzleNumber(), false, Currency::FromRaw((std::int64_t(Dose) * price.Raw() + 500) / 1000), Dose);
            }
        } else {
            FollowStartedPreset(ds);
        }
        break;
    case psCantStart:
        if (NozzlePosition == nsUp) NozzlePosition = nsDown;
        break;
    case psPendingOverflow:
    case psOverflow:
        if ((c.Status & kNpOutput) && !(c.Status & kNpBlocked)) c.Block();
        OverflowVolume = c.ReadTransaction() - Dose;
        break;
    default: FollowDelivery(ds); break;
    }
}

void TNPPumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled || connection_ == nullptr) return;
    CycleOnPort();
}

}  // namespace pumps::nuovo_pignone
