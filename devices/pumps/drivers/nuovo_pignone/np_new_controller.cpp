// The newer Nuovo Pignone controller; see the header.
#include "devices/pumps/drivers/nuovo_pignone/np_new_controller.h"

#include <map>
#include <memory>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/port_address_key.h"
#include "platform/rtl/format.h"

namespace pumps::nuovo_pignone::np3 {

namespace {

// Runs the newer command set for the nozzles at one port and address, whose controllers share a
// TNPConnection from the registry. Cycle first lets PollConnection identify the dispenser, load
// prices, read Status and move DoseStage, and acts on its own State only if that returns false. A
// preset sent by Cycle sets stage 1, PollConnection releases it and notes its output, and
// FinishTransaction reads the volume and clears it. DoseNozzle and NozzleUp tell the controllers
// whose nozzle is concerned.
constexpr const char* kLogTag = "NP";
constexpr std::int32_t kAckTimeoutMs = 1000;
constexpr std::int32_t kIdentifyEveryMs = 20000;
// Unless Limited is set, Cycle takes a dose of this size or more as open. It is also the largest
// volume ReadTransaction can return: six BCD digits in units of 10 ml.
constexpr std::int64_t kOpenDoseMl = 9999990;

TNPConnectionRegistry<TNPConnection>& Connections()
{
    static TNPConnectionRegistry<TNPConnection> registry;
    return registry;
}

void Log(int level, const std::string& text)
{
    core::Log(level, kLogTag, text);
}

[[noreturn]] void Fail(const std::string& text)
{
    throw core::EDriverError(text, kNpErrBadData);
}

std::int64_t Tick()
{
    return CurrentLineTiming().TickMs();
}

}  // namespace

int NPNewConnectionCount()
{
    return Connections().Count();
}

// ---- Connection ----

TNPConnection::TNPConnection(core::TComChannel* port, int cd, bool echo, int address)
    : TNPConnectionState(port, cd, echo, address)
{
}

void TNPConnection::Acknowledge(bool blockOnSilence)
{
    try {
        const std::string answer = Transfer(NpComplemented(address_, 5), 1, kAckTimeoutMs);
        if (static_cast<std::uint8_t>(answer[0]) != NpCommandByte(address_, 5)) Fail("Неправильный ответ");
    } catch (const core::EDriverError& e) {
        // Only presets pass blockOnSilence. One whose acknowledgement is lost may still have been
        // accepted, so BlockPending is set before the error goes on.
        if (blockOnSilence && e.ErrorCode() == kNpErrNoAnswer) BlockPending = true;
        throw;
    }
}

void TNPConnection::WriteCommand(int sub, const std::string& data, bool blockOnSilence)
{
    const std::string request = NpWrite(address_, sub, data);
    // The answer must equal the request without its first byte: 10 bytes of prices bring back 12.
    // LastReadTime is updated before the comparison, so a wrong answer still counts as an answer
    // in time.
    const std::string answer = Transfer(request, static_cast<int>(data.size()) + 2, readTimeoutMs);
    LastReadTime = Tick();
    if (answer != request.substr(1)) Fail("Несовпадение принятых данных");
    Acknowledge(blockOnSilence);
}

std::string TNPConnection::ReadCommand(int sub, int count)
{
    const std::string answer = Transfer(NpRead(address_, sub), 2 + 2 * count, readTimeoutMs);
    LastReadTime = Tick();
    std::string data;
    std::string error;
    if (!NpPairsAnswer(answer, NpCommandByte(address_, 2), NpSub(sub), count, data, error)) Fail("Неправильный ответ");
    ErrorCount = 0;
    return data;
}

std::string TNPConnection::Query(int code)
{
    const int pairs = code == 6 ? 2 : 1;
    const std::string answer = Transfer(NpRequest(address_, code), 1 + 2 * pairs, readTimeoutMs);
    LastReadTime = Tick();
    const std::uint8_t c = NpCommandByte(address_, code);
    if (static_cast<std::uint8_t>(answer[0]) != c) Fail("Неправильный ответ");
    std::string data;
    for (int i = 0; i < pairs; ++i) {
        const auto b = static_cast<std::uint8_t>(answer[1 + 2 * static_cast<size_t>(i)]);
        // Each value is followed by its complement, 0x21 by 0xDE. The cast on ~b is needed because
        // ~ yields a negative int, which would never equal a byte.
        if (static_cast<std::uint8_t>(answer[2 + 2 * static_cast<size_t>(i)]) != static_cast<std::uint8_t>(~b)) Fail("Неправильный ответ");
        data += static_cast<char>(b);
    }
    return data;
}

void TNPConnection::QueryStatus()
{
    Status = static_cast<std::uint8_t>(Query(DoseStage != 0 ? 3 : 1)[0]);
}

void TNPConnection::ReadStatus()
{
    QueryStatus();
    if (!(Status & kNpNozzleUp)) LiftedNozzle = 0;
    if (core::WillLog(core::kLogLevelLog)) {
        const int channel = [this] {
            const auto* com = dynamic_cast<const core::TComPort*>(port_);
            return com != nullptr ? com->GetChannelNumber() : 0;
        }();
        Log(core::kLogLevelLog, rtl::Format("%d.%d: ", {channel, address_}) + NpStatusText(Status, LiftedNozzle).substr(1));
    }
    if (Status & kNpError) return;
    if (Status & kNpNozzleUp) {
        if (DoseStage == 4) {
            LiftedNozzle = DoseNozzle;
        } else if (Variant == 1) {
            LiftedNozzle = 1;
        } else if (NozzleQueryMode == 0 || LiftedNozzle == 0) {
            // Bit 5 of byte k is nozzle 2k+1, bit 1 nozzle 2k+2.
            const std::string bytes = Variant == 2 ? Query(6) : ReadCommand(11, 3);
            int found = 0;
            // Bytes 00 02 give k = 1 and bit 1, so nozzle 4. The first hit wins, and with none the
            // previous LiftedNozzle stays.
            for (size_t k = 0; k < bytes.size() && found == 0; ++k) {
                const auto b = static_cast<std::uint8_t>(bytes[k]);
                if (b & 0x20) found = static_cast<int>(2 * k + 1);
                else if (b & 0x02) found = static_cast<int>(2 * k + 2);
            }
            if (found != 0) LiftedNozzle = found;
            else Log(core::kLogLevelLog, rtl::Format("%d: no up nozzle", {address_}));
        }
    }
    if (DeferPrices) PriceHold = (Status & kNpBlocked) && !PriceHold;
}

void TNPConnection::Identify()
{
    const std::string answer = Transfer(NpComplemented(address_, 7), 3, readTimeoutMs);
    LastReadTime = Tick();
    std::string error;
    std::uint8_t x = 0;
    if (!NpPairAnswer(answer, NpCommandByte(address_, 7), x, error)) Fail("Неправильный ответ");
    ErrorCount = 0;
    NozzleCount = x >> 4;
}

void TNPConnection::IdentifyVariant()
{
    Identify();
    // An identify byte of 0x52 means 5 nozzles and so variant 3. A count of 0 falls to variant 2
    // along with 2 to 4.
    Variant = NozzleCount == 1 ? 1 : NozzleCount > 4 ? 3 : 2;
    for (int n = 1; n <= NozzleCount && n <= kNozzles; ++n) {
        if (Prices[static_cast<size_t>(n)].Raw() == 0) Prices[static_cast<size_t>(n)] = Currency::FromDouble(1.0);
    }
}

void TNPConnection::Block()
{
    Log(core::kLogLevelLog, rtl::Format("%d: блокировка...", {address_}));
    WriteCommand(kSubBlock, {});
    PriceHold = true;
}

void TNPConnection::Unblock()
{
    Log(core::kLogLevelLog, rtl::Format("%d: разблокировка...", {address_}));
    WriteCommand(kSubUnblock, {});
}

void TNPConnection::SendPrices()
{
    // Slots of absent nozzles are filled with zero to keep the block length fixed. Variant 2 sends
    // five prices, so a three-nozzle pump gets zeros in slots 4 and 5.
    const auto price = [this](int n) { return NpBcd(n <= NozzleCount ? MoneyUnits(Prices[static_cast<size_t>(n)]) : 0, 2); };
    std::string data;
    switch (Variant) {
    case 1: WriteCommand(9, price(1)); return;
    case 3:
        for (int n = 1; n <= 6; ++n) data += price(n);
        WriteCommand(5, data);
        return;
    default:
        for (int n = 1; n <= 5; ++n) data += price(n);
        WriteCommand(11, data);
        return;
    }
}

void TNPConnection::Preset(int nozzle, Currency money)
{
    const std::string bcd = NpBcd(MoneyUnits(money), 3);
    // Variants 2 and 3 add a fourth byte with PresetCode in the high half and the nozzle in the
    // low one: code 6 and nozzle 2 make 0x62.
    if (Variant == 1) WriteCommand(8, bcd, true);
    else WriteCommand(3, bcd + static_cast<char>((PresetCode << 4) | (nozzle & 0x0F)), true);
}

std::int32_t TNPConnection::ReadTransaction()
{
    const std::string data = ReadCommand(2, 3);
    std::int64_t tens = 0;
    // The first three bytes hold the volume in units of 10 ml: digits 001234 mean 12340 ml.
    if (!NpFromBcd(data, 0, 3, tens)) Fail("Неправильный ответ");
    return static_cast<std::int32_t>(tens * 10);
}

std::int32_t TNPConnection::FinishTransaction()
{
    // If the read throws, ClearDose is not reached, so the stage is kept and the volume can be
    // asked for again. Stages 0 and 1 read nothing and give 0.
    const std::int32_t volume = DoseStage >= 2 && DoseStage <= 4 ? ReadTransaction() : 0;
    ClearDose();
    return volume;
}

std::int64_t TNPConnection::GetTotal(int nozzle)
{
    if (!TotalsRead) {
        if (NozzleCount == 1) {
            std::int64_t tens = 0;
            if (!NpFromBcd(ReadCommand(7, 6), 0, 6, tens)) Fail("Неправильный ответ");
            Totals[1] = tens * 10;
        } else {
            std::vector<std::int64_t> totals;
            // The multi-nozzle answer is always 36 values, 6 for each of 6 nozzles, and only the
            // first count totals are stored. TotalsRead then spares further reads until a new
            // start or a lost link clears it.
            const int count = std::max(0, std::min(NozzleCount, kNozzles));
            if (!NpTotals(ReadCommand(13, 36), count, totals)) Fail("Неправильный ответ");
            for (int i = 0; i < count; ++i) Totals[static_cast<size_t>(i + 1)] = totals[static_cast<size_t>(i)];
        }
        TotalsRead = true;
    }
    return nozzle >= 1 && nozzle <= kNozzles ? Totals[static_cast<size_t>(nozzle)] : 0;
}

bool TNPConnection::CustomerStartAllowed(int nozzle) const
{
    return !CustomerStartSuppressed() && CustomerStartNozzles.count(nozzle) != 0 && !(DeferPrices && PriceHold);
}

bool TNPConnection::PollConnection(TNuovoPignonePumpController& controller)
{
    if (NozzleCount == -1) {
        // Under FalseStartGuard an unidentified dispenser is asked at most once in 20 seconds. The
        // next time is set before asking, so an attempt that throws has to wait as well.
        if (!FalseStartGuard || Tick() > NextIdentifyTime) {
            NextIdentifyTime = Tick() + kIdentifyEveryMs;
            IdentifyVariant();
        }
        if (NozzleCount == -1) return true;
    }
    // A preset under way (a delivery the link lost and found again among
    // them) keeps its prices: blocking it here would cut the delivery.
    if (!PricesLoaded && DoseStage == 0) {
        ReadStatus();
        if (Status & kNpError) return false;
        if (Status & kNpInit) return true;
        if (!(Status & kNpBlocked) && !DeferPrices) Block();
        // Prices wait while a nozzle is up. Returning true with PricesLoaded still false makes
        // Cycle report nsMustDown.
        if (Status & kNpNozzleUp) return true;
        if (DeferPrices && (Status & kNpBlocked)) {
            PriceHold = true;
        } else {
            SendPrices();
            QueryStatus();
            if (Status & kNpError) return false;
            PricesLoaded = true;
        }
    }
    if (!NPReadStatusAndPendingBlock(*this)) return false;
    const bool output = Status & kNpOutput;
    if (output) {
        // Output at stage 2 means the release worked although Unblock did not finish normally.
        // Full service stays at stage 1 until output is seen.
        if (DoseStage == 2 || DoseStage == 3 || (FullService && DoseStage == 1)) {
            StartedByCustomer = false;
            DoseStage = 4;
        } else if (DoseStage != 4) {
            // Output without a released preset is either a permitted customer start, which goes
            // straight to stage 4, or gets blocked. DoseNozzle may already hold the nozzle noted
            // when the idle pump was released below.
            if (CustomerStartAllowed(NozzleUp())) {
                TotalsRead = false;
                DoseStage = 4;
                StartedByCustomer = true;
                if (DoseNozzle <= 0) DoseNozzle = NozzleUp();
                Log(core::kLogLevelDefault, rtl::Format("%d: started by customer %d", {controller.Address(), NozzleUp()}));
            } else if (!(Status & kNpBlocked)) {
                Block();
            }
        }
        if ((Status & kNpBlocked) && NozzleUp() == 0) {
            const std::string answer = Transfer(NpComplemented(address_, 7), 3, readTimeoutMs);
            (void)answer;
        }
    } else {
        if (NozzleUp() == DoseNozzle && (DoseStage == 1 || DoseStage == 2)) {
            if (FullService) {
                Unblock();
            } else if (DoseStage == 1 && ReadTransaction() != 0) {
                return false;
            } else {
                // Stage 2 is set before Unblock: if that throws, a later pass repeats the release
                // without reading the transaction again, or goes to stage 4 if output has begun.
                DoseStage = 2;
                Unblock();
                DoseStage = 3;
            }
        } else if (DoseStage == 0 && NozzleUp() != 0 && CustomerStartAllowed(NozzleUp()) && controller.State == psIdle) {
            Log(core::kLogLevelDefault, rtl::Format("%d: starting by customer %d", {controller.Address(), NozzleUp()}));
            // This only releases the pump and notes the nozzle. The stage stays 0 and becomes 4
            // when a later pass sees output.
            Unblock();
            DoseNozzle = NozzleUp();
        }
        // Output has ended with the nozzle still up. Stage 4 keeps the release below, which wants
        // stage 0, from undoing this block.
        if (FalseStartGuard && DoseStage == 4 && NozzleUp() != 0 && !(Status & kNpBlocked)) Block();
    }
    if ((Status & kNpBlocked) && !output && DoseStage == 0) {
        if (FullService) {
            const std::string answer = Transfer(NpComplemented(address_, 7), 3, readTimeoutMs);
            (void)answer;
        }
        Unblock();
        return true;
    }
    if (DeferPrices && PriceHold && DoseStage == 0) {
        if (NozzleUp() != 0 || (Status & (kNpBlocked | kNpOutput))) return true;
        SendPrices();
        ReadStatus();
        if (Status & kNpError) return false;
        PriceHold = false;
        PricesLoaded = true;
        return false;
    }
    return false;
}

void TNPConnection::ResetError()
{
    Log(core::kLogLevelLog, rtl::Format("%d: сброс ошибки", {address_}));
    ClearDose();
    IdentifyVariant();
    QueryStatus();
}

std::uint8_t TNPConnection::NozzleStateFor(int nozzle) const
{
    if (NozzleUp() == 0 || NozzleUp() != nozzle) return nsDown;
    // A raised nozzle must go back on an error or block, after output has ended at stage 4, or
    // while deferred prices are pending.
    if ((Status & (kNpError | kNpBlocked)) || (!(Status & kNpOutput) && DoseStage == 4) || (DeferPrices && PriceHold)) return nsMustDown;
    return nsUp;
}

bool TNPConnection::CountError()
{
    if (!CountFailure()) return false;
    // DoseStage is kept, so a delivery can be picked up when the link returns. NextIdentifyTime
    // delays the new attempt only under FalseStartGuard.
    NozzleCount = -1;
    Variant = 0;
    PricesLoaded = false;
    TotalsRead = false;
    NextIdentifyTime = Tick() + kIdentifyEveryMs;
    return true;
}

// ---- Controller ----

TNuovoPignonePumpController::TNuovoPignonePumpController(TPumpDriver* driver)
    : TNPControllerBase(driver, {"%d: отпущено %dмл", "%d: отпущено %dмл (перелив)", "%d: отпущено %d"})
{
}

TNuovoPignonePumpController::~TNuovoPignonePumpController()
{
    Connections().Release(connection_);
}

void TNuovoPignonePumpController::Init(const PumpControllerDesc& desc, const TPumpDriver& driver)
{
    PumpControllerDesc d = desc;
    if (d.nozzle == 0) d.nozzle = 1;
    TPumpControllerLocal::Init(d);
    std::uint32_t flags = 0x411;
    if (driver.HasParam("am")) flags |= kCapMoneyDose;
    if (driver.HasParam("pc") || driver.HasParam("ctr")) flags |= kCapTotaliserReadable;
    Capabilities = flags;
    // The parameters cd and nm are read inside the factory, so they apply only when a connection
    // is created.
    connection_ = Connections().Attach(MakePortAddressKey(driver.Port(), d.address), driver.Port(), [&] {
        int cd = core::ucy::CurrencyDecimals();
        if (driver.HasParam("cd")) cd = driver.GetIntParam("cd", cd);
        return std::make_unique<TNPConnection>(driver.Port(), cd, !driver.HasParam("nm"), d.address);
    });
    TNPConnection& c = *connection_;
    // These settings belong to the shared connection. The flags are only switched on here, so one
    // controller's Init never clears what another has set, while rto is overwritten by the latest.
    c.readTimeoutMs = driver.GetIntParam("rto", 300);
    c.SetNozzlePrice(Nozzle(), desc.price);
    if (driver.HasParam("cm")) c.FalseStartGuard = true;
    if (driver.HasParam("fs")) c.FullService = true;
    if (driver.HasParam("mpc")) c.PresetCode = 9;
    if (driver.HasParam("upu")) c.DeferPrices = true;
    if (driver.HasParam("unn")) c.NozzleQueryMode = 1;
    NozzleUpToStart = driver.HasParam("pnu");
    OtherNozzleBlocksStart = driver.HasParam("cm1");
    OverflowLimit = driver.GetIntParam("mo", 10);
}

std::int32_t TNuovoPignonePumpController::GetLiftedNozzle()
{
    const int n = connection_ != nullptr ? connection_->NozzleUp() : 0;
    if (n != lastReportedNozzle_) {
        lastReportedNozzle_ = n;
        Log(core::kLogLevelLog, rtl::Format("%d.%d: rn: %d", {Number(), Nozzle(), n}));
    }
    return n;
}

void TNuovoPignonePumpController::LogDeviceState(std::uint8_t ds)
{
    if (!core::WillLog(core::kLogLevelLog)) return;
    Log(core::kLogLevelLog, rtl::Format("%d.%d: %s", {Address(), Nozzle(), NPLoggedStateName(ds)}));
}

void TNuovoPignonePumpController::StartByCustomer()
{
    Limited = false;
    Dispensed = 0;
    Dose = 0;
    NextTransaction();
    SetState(psOutput);
}

void TNuovoPignonePumpController::Cycle()
{
    TNPConnection& c = *connection_;
    TakeNewPrice();
    if (c.PollConnection(*this)) {
        // True means the pass went on connection work, so State is left alone. A nozzle raised
        // before the prices are loaded has to be put back.
        NozzlePosition = !c.PricesLoaded && c.NozzleUp() != 0 ? nsMustDown : nsDown;
        return;
    }
    // A cycle that got its answers ends a run of failed ones.
    c.ErrorCount = 0;
    LinkRestored();
    NozzlePosition = c.NozzleStateFor(Nozzle());
    std::uint8_t ds = c.DeviceState();
    LogDeviceState(ds);
    if ((ds == psError || ds == psStoppedDueError) && FollowError(ds)) return;
    switch (State) {
    case psResetting:
    case psIdle:
    case psError:
    case psInputProduct:
        if (State == psResetting) SetState(ProductInput ? psInputProduct : psIdle);
        // Only the lifted nozzle's controller takes a customer's start over.
        if (c.StartedByCustomerActive() && c.DoseNozzle == Nozzle() && State != psError) StartByCustomer();
        break;
    case psStarting:
        if (c.DoseStage == 0) {
            // Each break leaves stage 0 and State psStarting, so the conditions are tried again
            // next cycle.
            if (NozzleUpToStart && c.NozzleStateFor(Nozzle()) != nsUp) break;
            if (OtherNozzleBlocksStart && c.NozzleUp() != 0 && c.NozzleUp() != Nozzle()) break;
            const Currency price = Shared()->Price;
            // The preset is always in money, and 9999.99 serves an open dose. A volume is priced
            // in 64 bits and rounded to nearest: 1500 ml at a raw price of 4567 gives (6850500 +
            // 500) / 1000 = 6851.
            Currency money = Currency::FromDouble(9999.99);
            if (ByMoney) money = DoseAmount;
            else if (Limited || (Dose > 0 && Dose < kOpenDoseMl)) money = Currency::FromRaw((std::int64_t(Dose) * price.Raw() + 500) / 1000);
            c.TotalsRead = false;
            // Nozzle and stage are set only after Preset returns, so one that throws leaves stage
            // 0 and is sent again.
            c.Preset(Nozzle(), money);
            c.DoseNozzle = Nozzle();
            c.DoseStage = 1;
        } else {
            FollowStartedPreset(ds);
        }
        break;
    case psPendingOverflow:
    case psOverflow:
        // A pump still delivering is blocked before its volume is read. OverflowVolume is what the
        // transaction shows beyond Dose.
        if (c.DispensingUnblocked()) c.Block();
        OverflowVolume = c.ReadTransaction() - Dose;
        break;
    default: FollowDelivery(ds); break;
    }
}

void TNuovoPignonePumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled || connection_ == nullptr) return;
    // This test logs a state changed between polls, the one after CycleOnPort a change made by the
    // cycle itself.
    if (State != lastLoggedState_) {
        lastLoggedState_ = State;
        Log(core::kLogLevelExtraLog, rtl::Format("%d.%d: << %s", {Address(), Nozzle(), std::string(PumpStateName(State))}));
    }
    CycleOnPort();
    if (State != lastLoggedState_) {
        lastLoggedState_ = State;
        Log(core::kLogLevelExtraLog, rtl::Format("%d.%d: >> %s", {Address(), Nozzle(), std::string(PumpStateName(State))}));
    }
}

void TNuovoPignonePumpController::DoDisableCustomerStart()
{
    // The set is shared by the address and holds the nozzles whose customer starts are enabled, so
    // removing this one leaves the others alone. Init must have attached the connection first;
    // erasing an absent nozzle does nothing.
    connection_->CustomerStartNozzles.erase(Nozzle());
}

void TNuovoPignonePumpController::DoEnableCustomerStart()
{
    connection_->CustomerStartNozzles.insert(Nozzle());
}

}  // namespace pumps::nuovo_pignone::np3
