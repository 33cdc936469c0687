// The Bennet driver, the side connection and the hose controller; see the
// header.
#include "devices/pumps/drivers/bennet/bennet_controller.h"

#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/system/crash_trace.h"
#include "core/channels/com_port.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::bennet {

namespace {

constexpr const char* kLogTag = "BT";
// Both limits count failures in a row, as a good answer sets errorCount back to 0. The fifth
// failure reopens the port, and the tenth, the first above 9, reports the link as lost.
constexpr int kReopenAt = 5;
constexpr int kLinkLostAbove = 9;
constexpr std::int32_t kErrNoAnswer = 4;
// Preset for a start without a limit. With two decimals it is 999999 minor units, the most that
// the three BCD bytes of a preset can hold.
constexpr double kOpenPresetMoney = 9999.99;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TBntPumpDriver>(port, params);
}

// Money in its smallest unit: with two decimals 50.25 becomes 5025. Rounding matters because the
// product may land just below the whole number, and cutting it off would lose a unit.
std::int64_t Minor(double money)
{
    double scale = 1;
    for (int i = 0; i < core::ucy::CurrencyDecimals(); ++i) scale *= 10;
    return std::llround(money * scale);
}

// The table follows the order of the hose states and ends with bpsStopped; a new state needs its
// name at the same position.
const char* HoseStateName(int s)
{
    static const char* const kNames[] = {"bpsUnknown", "bpsIdle", "bpsStarting", "bpsClientStarting", "bpsOutput", "bpsStopped"};
    return s >= 0 && s <= bpsStopped ? kNames[s] : "UNKNOWN";
}

}  // namespace

const PumpDriverClass kBntPumpDriverClass{"TBntPumpDriver", &Create};

// ---- Connection ----

std::string TBntConnection::Transact(int command, const std::string& data)
{
    // One complete exchange: request, echo if the line has one, three header bytes, the rest,
    // decoding. Any failure raises. The caller must already hold access to the port, or another
    // exchange could slip in between request and answer.
    const std::string request = BntRequest(address_, command, data);
    auto* com = dynamic_cast<core::TComPort*>(port_);
    // Late bytes of an earlier answer would otherwise be taken for the start of this one.
    if (com != nullptr) com->PurgeComm();
    port_->WriteBuffer(request.data(), static_cast<std::int32_t>(request.size()), -1);
    // Read may deliver fewer bytes than asked, so it is repeated until the count is reached or
    // nothing more comes. The time-out applies to each read, not to the whole answer.
    const auto readAll = [&](std::string& into, std::int32_t count, std::int32_t timeout) {
        into.assign(static_cast<size_t>(count), '\0');
        std::int32_t got = 0;
        while (got < count) {
            const std::int32_t n = port_->Read(into.data() + got, count - got, timeout);
            if (n <= 0) break;
            got += n;
        }
        return got;
    };
    // With an echo our own request comes back first and has to be consumed before the answer. A
    // difference means that something else was sent at the same time.
    if (echo_) {
        std::string echo;
        if (readAll(echo, static_cast<std::int32_t>(request.size()), kBntEchoMs) < static_cast<std::int32_t>(request.size()))
            core::Raise(core::EDriverError("Ошибка чтения зеркала", kErrNoAnswer));
        if (echo != request) core::Raise(core::EDriverError("Несовпадение зеркала (коллизия на линии)", kBntErrCheck));
    }
    std::string header;
    if (readAll(header, 3, readTimeoutMs) < 3) core::Raise(core::EDriverError("Нет ответа", kErrNoAnswer));
    std::string error;
    if (!BntHeader(static_cast<std::uint8_t>(header[0]), static_cast<std::uint8_t>(header[2]), error))
        core::Raise(core::EDriverError(error, kBntErrBadData));
    std::string rest;
    // The third header byte is a count, and one byte more than that follows: with a count of 4,
    // five bytes are read and the frame has eight.
    const int n = static_cast<std::uint8_t>(header[2]);
    if (readAll(rest, n + 1, readTimeoutMs) < n + 1) core::Raise(core::EDriverError("Нет ответа", kErrNoAnswer));
    TBntAnswer answer;
    std::int32_t code = 0;
    if (!BntDecode(header + rest, command, answer, error, code)) core::Raise(core::EDriverError(error, code));
    // Reached only after the whole answer was decoded, so a garbled answer counts towards the
    // error limits just like silence.
    errorCount = 0;
    return answer.data;
}

void TBntConnection::ReadStatus()
{
    TBntStatus s;
    if (!BntReadStatus(Transact(kCmdStatus), s)) core::Raise(core::EDriverError("Неверный ответ о состоянии", kBntErrBadData));
    status = s.word;
    saleVolume = s.saleVolumeMl;
}

void TBntConnection::ReadTotal(int hose)
{
    // Hoses count from 0 on the line but from 1 in the arrays here.
    const std::string data = Transact(kCmdTotal, std::string{0, static_cast<char>(hose - 1)});
    std::int64_t total = 0;
    if (!BntFromBcd(data, 2, 7, total)) core::Raise(core::EDriverError("Неверный ответ о счётчике", kBntErrBadData));
    // The counter is finer than the totals kept here: 12345670000 on the line is stored as
    // 1234567.
    totals[static_cast<size_t>(hose)] = total / 10000;
}

int TBntConnection::ReadArmedHose()
{
    const std::string data = Transact(kCmdReadArmed, std::string{6});
    // 0 stands for "not known" when the answer is too short; Refresh asks again as long as armed
    // is 0.
    return data.size() > 1 ? static_cast<std::uint8_t>(data[1]) : 0;
}

void TBntConnection::ArmNozzle(int hose)
{
    // Cleared first, so that a failed exchange does not leave an old hose number behind. The new
    // value is what the side reports, not what was requested.
    armed = 0;
    Transact(kCmdArmHose, std::string{6, static_cast<char>(hose)});
    armed = ReadArmedHose();
    core::Log(2, kLogTag, rtl::Format("%d: nzl %d armed", {address_, hose}));
}

void TBntConnection::ArmAll()
{
    core::Log(2, kLogTag, rtl::Format("%d: arming all", {address_}));
    Transact(kCmdArmAll);
}

void TBntConnection::Disarm()
{
    core::Log(2, kLogTag, rtl::Format("%d: disarm", {address_}));
    Transact(kCmdDisarm);
    armed = 0;
}

void TBntConnection::DisarmIfArmed()
{
    // Goes by the status word last read. Disarm does not clear the bit in it, so a second call
    // before the next ReadStatus sends the command again.
    if (Has(kArm)) Disarm();
}

void TBntConnection::ClearPrepay()
{
    Transact(kCmdClearPrepay);
    presetHose = 0;
}

void TBntConnection::SetPrice(int hose, Currency price)
{
    // Only notes the price, without using the line; the next Refresh that finds no flow sends it.
    pricesSent = false;
    prices[static_cast<size_t>(hose)] = price;
    priceToSend[static_cast<size_t>(hose)] = true;
}

void TBntConnection::SendPrices()
{
    // Each hose loses its mark only after both of its writes, and pricesSent is set at the very
    // end. If an exchange fails halfway, the next refresh goes on with the hoses still marked.
    Disarm();
    // Command numbers by hose, with entry 0 as filler. They do not rise with the hose number: hose
    // 3 uses 30 and 34, hose 4 uses 29 and 33.
    static const int kOldFirst[] = {0, 27, 28, 30, 29};
    static const int kOldSecond[] = {0, 31, 32, 34, 33};
    for (int h = 1; h <= kHoses; ++h) {
        if (!priceToSend[static_cast<size_t>(h)]) continue;
        const std::string bcd = BntBcd(Minor(prices[static_cast<size_t>(h)].ToDouble()), 2);
        if (old) {
            Transact(kOldFirst[h], bcd);
            Transact(kOldSecond[h], bcd);
        } else {
            Transact(kCmdPrice, std::string{0, static_cast<char>(h - 1)} + bcd);
            Transact(kCmdPrice, std::string{1, static_cast<char>(h - 1)} + bcd);
        }
        priceToSend[static_cast<size_t>(h)] = false;
    }
    pricesSent = true;
}

void TBntConnection::SetPreset(int hose, Currency money)
{
    DisarmIfArmed();
    Transact(kCmdBeforePreset);
    presetHose = hose;
    const std::int64_t minor = Minor(money.ToDouble());
    Transact(kCmdPreset, BntBcd(minor, 3));
    // The preset is read back and compared before the sale can go on. On a mismatch presetSent
    // stays false, and Process sends the preset again while the controller is still starting.
    std::int64_t back = -1;
    if (!BntFromBcd(Transact(kCmdReadPreset), 0, 3, back) || back != minor)
        core::Raise(core::EDriverError(rtl::Format("Предустановка не принята: %d вместо %d", {back, minor}), kBntErrBadData));
    Transact(kCmdInit38);
    Transact(kCmdInit37);
    presetSent = true;
    // An old side arms all hoses together, so this is done only when the lifted one is the hose
    // with the preset. Otherwise arming is left to Refresh.
    if (old && lifted == hose) ArmAll();
}

void TBntConnection::NoteError()
{
    // Compared for equality, so the port is reopened once per run of failures and not on every one
    // after the fifth. A failed reopening is only logged, because this runs inside the exception
    // handler of Process.
    if (++errorCount == kReopenAt) {
        if (auto* com = dynamic_cast<core::TComPort*>(port_)) {
            try {
                com->Reopen();
            } catch (const std::exception& e) {
                core::Log(2, kLogTag, std::string("reopen: ") + e.what());
            }
        }
    }
}

// Hands the cycle to the hose that is really in use. Process(false) skips the refresh, since the
// shared status has just been read, and takes port access while the caller still holds it, so
// access must nest. The result is false in all cases, which ends the caller's own cycle.
bool TBntConnection::OtherHose(TBntPumpController& caller, int hose)
{
    caller.SetState(psInactive);
    caller.PublishStatus();
    TBntPumpController* other = hose >= 1 && hose <= kHoses ? controllers[static_cast<size_t>(hose)] : nullptr;
    if (other != nullptr && other != &caller) {
        other->Process(false);
        other->PublishStatus();
    }
    return false;
}

// Reads the side and moves the hose states on. True lets the caller's Process continue with its
// hose; false ends its cycle, because another hose took over or a command was just sent whose
// effect the next status has to show.
bool TBntConnection::Refresh(TBntPumpController& caller)
{
    ReadStatus();
    if (!initialised) {
        // A side found delivering is not set up yet: it is disarmed, and the hose states stay
        // bpsUnknown until the flow ends.
        if (Has(kFlow)) {
            DisarmIfArmed();
            return false;
        }
        if (Has(kPrepay)) ClearPrepay();
        Transact(kCmdInit37);
        Transact(kCmdInit38);
        // The totals are needed before the first sale, as the end of a delivery is judged by
        // comparing with them.
        for (int h = 1; h <= kHoses; ++h) ReadTotal(h);
        for (int h = 1; h <= kHoses; ++h) hoseState[static_cast<size_t>(h)] = bpsIdle;
        initialised = true;
        ReadStatus();
    }
    if (!pricesSent) {
        // Sending prices disarms the side, so a price change waits for the end of the flow.
        if (Has(kFlow)) {
            DisarmIfArmed();
            return false;
        }
        SendPrices();
        ReadStatus();
    }
    if (core::WillLog(2)) core::Log(2, kLogTag, rtl::Format("%d:%s", {address_, BntStatusNames(status)}));
    if (Has(kError)) {
        const std::string data = Transact(kCmdErrorCode);
        errorCode = data.empty() ? 0 : static_cast<std::uint8_t>(data[0]);
        return true;
    }
    errorCode = 0;
    lifted = BntLiftedHose(status);
    const int own = caller.Nozzle();
    if (Has(kFlow)) {
        const int flowing = BntFlowingHose(status);
        // Flow without a preset is a customer start. If that is not allowed on this hose, the side
        // is disarmed at once.
        if (!Has(kPrepay) && (CustomerStartSuppressed() || !customerStart[static_cast<size_t>(flowing)])) {
            Disarm();
            ReadStatus();
        }
        if (flowing >= 1) hoseState[static_cast<size_t>(flowing)] = bpsOutput;
        return flowing == own ? true : OtherHose(caller, flowing);
    }
    // An unchanged counter means that nothing was delivered, so the volume from the status is not
    // taken as the result of this sale.
    const auto stopped = [&](int hose) {
        const std::int64_t before = totals[static_cast<size_t>(hose)];
        ReadTotal(hose);
        if (totals[static_cast<size_t>(hose)] == before) saleVolume = 0;
    };
    if (Has(kPrepay)) {
        // The preset on the side does not belong to the current start. It must not be delivered;
        // Process sends a new one if the controller is starting.
        if (!presetSent) {
            DisarmIfArmed();
            return true;
        }
        const std::uint8_t st = caller.State;
        const size_t p = static_cast<size_t>(presetHose);
        if (presetHose < 1 || presetHose > kHoses) return true;
        if (Has(kArm)) {
            if (st != psOutput && st != psStarting && st != psResuming) {
                Disarm();
                return false;
            }
            // The hose that may deliver has to be the one with the preset. A newer side is asked
            // which hose is armed and armed anew if it differs; an old side arms all, so there the
            // lifted hose decides.
            if (!old) {
                if (armed == 0) armed = ReadArmedHose();
                if (armed != presetHose) {
                    Disarm();
                    ArmNozzle(presetHose);
                    return false;
                }
            } else if (lifted != presetHose) {
                Disarm();
                return false;
            }
            hoseState[p] = bpsStarting;
            return true;
        }
        if (st == psStarting || st == psResuming) {
            if (hoseState[p] == bpsIdle || hoseState[p] == bpsClientStarting) {
                if (old && lifted == presetHose) ArmAll();
                else ArmNozzle(presetHose);
                return false;
            }
            return true;
        }
        // The counter is read once, on the change to bpsStopped; later polls stop here.
        if (hoseState[p] == bpsStopped) return true;
        stopped(presetHose);
        hoseState[p] = bpsStopped;
        return true;
    }
    if (!Has(kArm)) {
        for (int h = 1; h <= kHoses; ++h) {
            const int s = hoseState[static_cast<size_t>(h)];
            if (s < bpsStarting) continue;
            if (s == bpsStopped) return true;
            stopped(h);
            // A customer who lifted the nozzle and took nothing leaves no sale: the hose returns
            // to idle. After bpsStarting or bpsOutput even a zero volume counts as a stop, so that
            // the controller can finish its transaction.
            if (saleVolume > 0 || s != bpsClientStarting) {
                hoseState[static_cast<size_t>(h)] = bpsStopped;
                return h == own ? true : OtherHose(caller, h);
            }
            hoseState[static_cast<size_t>(h)] = bpsIdle;
            break;
        }
        if (lifted != 0 && !CustomerStartSuppressed() && caller.State == psIdle && customerStart[static_cast<size_t>(lifted)])
            ArmNozzle(lifted);
        return true;
    }
    // Armed without preset or flow is accepted only for the lifted hose. Once the nozzle is hung
    // up, the side is disarmed below, and a later poll without the armed bit settles the hose
    // state.
    if (lifted != 0 && !CustomerStartSuppressed()) {
        if (armed == 0) armed = ReadArmedHose();
        if (armed == lifted) {
            hoseState[static_cast<size_t>(lifted)] = bpsClientStarting;
            return true;
        }
    }
    Disarm();
    return true;
}

// ---- Driver ----

TBntPumpDriver::TBntPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    // On a channel that is no serial port the line settings are left out.
    if (com == nullptr) return;
    com->SetOwnerDriver(this);
    com->SetBaudRate(4800);
    com->SetDataBits(8);
    com->SetParity(core::kParityEven);
    com->SetStopBits(core::kStopBitsOne);
    try {
        com->SetReadTotalTimeout(kBntReadTimeoutMs);
    } catch (const core::EDriverError& e) {
        // Every read passes its own time-out as well.
        core::Log(2, kLogTag, e.what());
    }
    com->SetHasMirror(!HasParam("nm"));
    // Comes last, so that settings in the parameters replace the defaults above.
    serial::SetComPortParamsStr(*com, GetParamsText(), false);
}

const PumpDriverClass& TBntPumpDriver::Class() const
{
    return kBntPumpDriverClass;
}

void TBntPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TBntConnection* TBntPumpDriver::Connection(int address)
{
    auto it = connections_.find(address);
    return it == connections_.end() ? nullptr : it->second.get();
}

TPumpControllerLocal* TBntPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // Both numbers are checked first because the nozzle indexes the per-hose arrays of the
    // connection.
    if (desc.address < 1 || desc.address > 4 || desc.nozzle < 1 || desc.nozzle > kHoses)
        core::Raise(core::EDriverError("Bad pump number", kBntErrBadData));
    auto& slot = connections_[desc.address];
    // All hoses of one address share a connection, and with it the status, the preset and the
    // error count. "old" on any of them therefore applies to the whole side.
    if (!slot) slot = std::make_unique<TBntConnection>(Port(), desc.address, PortHasMirror());
    auto controller = std::make_unique<TBntPumpController>(this, slot.get());
    controller->Init(desc);
    controller->Capabilities = kBntCapabilities;
    controller->SavedState = psResetting;
    const auto hose = static_cast<size_t>(desc.nozzle);
    slot->SetPrice(desc.nozzle, desc.price);
    slot->controllers[hose] = controller.get();
    slot->customerStart[hose] = !CustomerStartSuppressed();
    if (HasParam("old")) slot->old = true;
    return AddController(std::move(controller));
}

void TBntPumpDriver::RemoveController(TPumpControllerLocal* controller)
{
    // The connections keep plain pointers, which OtherHose and DoActivate call through; they have
    // to go before the controller does.
    for (auto& [a, c] : connections_) {
        for (auto& slot : c->controllers) {
            if (slot == controller) slot = nullptr;
        }
    }
    TPumpDriver::RemoveController(controller);
}

// ---- Controller ----

TBntPumpController::TBntPumpController(TBntPumpDriver* driver, TBntConnection* c)
    : TPumpControllerLocal(driver), connection(c), driver_(driver)
{
    Capabilities = kBntCapabilities;
}

std::int32_t TBntPumpController::GetLiftedNozzle()
{
    LockGuard lock(*this);
    return connection->lifted;
}

void TBntPumpController::HoseBackToIdle()
{
    int& s = connection->hoseState[static_cast<size_t>(Hose())];
    // A hose left at bpsStopped would end the new transaction on the next poll. bpsUnknown stays
    // because the side is not set up yet, and bpsOutput because fuel is flowing.
    if (s == bpsStarting || s == bpsClientStarting || s == bpsStopped) s = bpsIdle;
}

void TBntPumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled) return;
    Process(true);
}

void TBntPumpController::OverflowCheck()
{
    // Up to 10 ml above the dose is tolerated. With a dose of 10000, 10010 passes, while 10011
    // gives an overflow of 11 and a dispensed volume of 10000.
    if (!Limited || Dispensed <= Dose + 10) return;
    if (State != psOverflow) SetState(psPendingOverflow);
    OverflowVolume = Dispensed - Dose;
    Dispensed = Dose;
    connection->DisarmIfArmed();
}

void TBntPumpController::Process(bool full)
{
    core::TComChannel* port = GetPort();
    try {
        // Every way out below has to release the access again, the early returns included. If it
        // cannot be acquired, there is nothing to release.
        port->AcquireAccess(true);
    } catch (const std::exception&) {
        return;
    }
    TBntConnection& c = *connection;
    try {
        if (full && !c.Refresh(*this)) {
            port->ReleaseAccess();
            return;
        }
        LinkRestored();
        const auto hose = static_cast<size_t>(Hose());
        if (core::WillLog(2))
            core::Log(2, kLogTag, rtl::Format("%d: %s (%s)", {c.address(), std::string(PumpStateName(State)), HoseStateName(c.hoseState[hose])}));
        if (c.hoseState[hose] == bpsUnknown) {
            if (c.status & kFlow) NozzlePosition = nsMustDown;
            port->ReleaseAccess();
            return;
        }
        if (State == psResetting) {
            // The reset drops whatever the side still holds, preset first and then arming, before
            // the hose counts as idle again.
            Limited = false;
            c.presetSent = false;
            if (c.status & kPrepay) c.ClearPrepay();
            c.DisarmIfArmed();
            if (ProductInput) {
                SetState(psInputProduct);
            } else {
                SetState(psIdle);
                c.customerStart[hose] = IsCustomerStartEnabled();
            }
            c.hoseState[hose] = bpsIdle;
        }
        // The price of an activation or change reaches the side with the
        // next refresh.
        bool priceSent;
        Currency price;
        {
            auto s = Shared();
            priceSent = s->PriceSent;
            price = s->NewPrice;
        }
        if (!priceSent) {
            c.SetPrice(Hose(), price);
            auto s = Shared();
            s->Price = price;
            s->PriceSent = true;
        }
        NozzlePosition = c.lifted == Hose() ? nsUp : nsDown;
        if (c.errorCode != 0) {
            SetErrorText(rtl::Format("BT-%.2x", {c.errorCode}));
            // The range comparisons depend on the order of the pump states; a state inserted
            // between these would change what counts as running.
            const bool running = State == psOutput || State == psStarting || (State >= psStopping && State <= psOutputComplete) ||
                                 (State >= psPausing && State <= psOverflow);
            if (!running) SetState(psError);
            else if (State != psPendingOverflow && State != psOverflow) SetState(psStoppedDueError);
        }
        const int hs = c.hoseState[hose];
        if (hs == bpsOutput) {
            // Repeated on each poll until the flow has really ended; only then does the hose state
            // change and the sale get its result.
            if (State == psStopping || State == psPausing) {
                c.DisarmIfArmed();
            } else {
                Dispensed = static_cast<std::int32_t>(c.saleVolume);
                if (State != psOverflow) {
                    if (c.status & kArm) {
                        if (State != psOutput && !(c.status & kPrepay)) {
                            // A customer start carries no dose: without this
                            // its first litres would count as an overflow.
                            NextTransaction();
                            Limited = false;
                            Dose = 0;
                        }
                        SetState(psOutput);
                    } else if (State != psResuming) {
                        // Flow is reported but the side is no longer armed: a pause, unless a
                        // resume was requested, in which case the hose is armed again.
                        SetState(psPaused);
                    } else if (c.old && c.lifted == Hose()) {
                        c.ArmAll();
                    } else {
                        c.ArmNozzle(Hose());
                    }
                }
                OverflowCheck();
            }
        } else if (hs >= bpsIdle && hs <= bpsClientStarting) {
            // Stopped before anything flowed, so the transaction ends here with a volume of 0.
            if (hs == bpsIdle && State == psStopping) {
                SetState(Limited ? psStopped : psOutputComplete);
                Dispensed = 0;
            }
            // An old side gets its preset only when this nozzle is lifted, because arming there
            // covers all hoses.
            if (State == psStarting && !c.presetSent && (!c.old || c.lifted == Hose())) {
                double money = kOpenPresetMoney;
                // The side takes presets in money. A dose by volume is converted with the price
                // per litre: 10000 ml at 50.00 gives 500.00.
                if (Limited) money = ByMoney ? DoseAmount.ToDouble() : Dose * c.prices[hose].ToDouble() / 1000.0;
                c.SetPreset(Hose(), Currency::FromDouble(money));
            }
            if (State == psStopping || State == psPausing) c.DisarmIfArmed();
        } else if (hs == bpsStopped) {
            switch (State) {
            case psOutput: case psStarting: case psStopping: case psPaused: case psPausing: case psPendingOverflow:
            case psOverflow: case psInactive:
                // The final volume decides the result. With a dose of 10000, 9990 is psStopped,
                // 10005 is psOutputComplete and 10011 is an overflow. Without a limit the sale is
                // complete at any volume.
                Dispensed = static_cast<std::int32_t>(c.saleVolume);
                if (!Limited) {
                    SetState(psOutputComplete);
                } else if (Dispensed < Dose) {
                    SetState(psStopped);
                } else {
                    OverflowCheck();
                    if (State != psPendingOverflow && State != psOverflow) SetState(psOutputComplete);
                }
                break;
            // The controller has moved on from the sale, so the hose becomes free for the next
            // one.
            default: c.hoseState[hose] = bpsIdle; break;
            }
        }
    } catch (const core::EDriverError& e) {
        core::Log(2, kLogTag, rtl::Format("%d: %s", {c.address(), std::string(e.what())}));
        // Only driver errors count towards reopening the port and losing the link; other
        // exceptions are just logged.
        c.NoteError();
        if (c.errorCount > kLinkLostAbove) LinkLost();
    } catch (const std::exception& e) {
        core::Log(2, kLogTag, rtl::Format("%d: %s", {c.address(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

void TBntPumpController::DoReset()
{
    if (ProductInput) connection->customerStart[static_cast<size_t>(Hose())] = false;
    if (State == psInactive || State == psDisabled) return;
    int& s = connection->hoseState[static_cast<size_t>(Hose())];
    // bpsUnknown is kept, as only the set-up in Refresh may end it. The commands to the side
    // follow when Process sees psResetting.
    if (s != bpsUnknown) s = bpsIdle;
    TPumpControllerLocal::DoReset();
}

void TBntPumpController::DoStart()
{
    // Makes Process send a new preset and Refresh ignore one still on the side.
    connection->presetSent = false;
    HoseBackToIdle();
    TPumpControllerLocal::DoStart();
}

void TBntPumpController::DoRestart()
{
    connection->presetSent = false;
    HoseBackToIdle();
    TPumpControllerLocal::DoRestart();
}

void TBntPumpController::DoResume()
{
    // Unlike a start, a resume leaves presetSent alone, so the sale continues on the preset
    // already on the side.
    HoseBackToIdle();
    TPumpControllerLocal::DoResume();
}

void TBntPumpController::DoActivate()
{
    // One hose per side can be active, so the others are set inactive and published before this
    // one takes over.
    for (TBntPumpController* other : connection->controllers) {
        if (other == nullptr || other == this) continue;
        other->SetState(psInactive);
        other->PublishStatus();
    }
    TPumpControllerLocal::DoActivate();
}

void TBntPumpController::DoSetPrice()
{
    // The base call comes first because the price is read from the shared state after it. Setting
    // PriceSent keeps Process from queuing the same price again.
    TPumpControllerLocal::DoSetPrice();
    Currency price;
    {
        auto s = Shared();
        price = s->Price;
        s->PriceSent = true;
    }
    connection->SetPrice(Hose(), price);
}

void TBntPumpController::Light(int on)
{
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        // The light shares its command with arming and is told apart by the first byte, 4 instead
        // of 6. A failure is logged but does not count as a link error.
        connection->Transact(kCmdArmHose, std::string{4, static_cast<char>(on)});
    } catch (const std::exception& e) {
        core::Log(2, kLogTag, rtl::Format("%d: %s", {connection->address(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

void TBntPumpController::DoTurnLightOn()
{
    Light(1);
}

void TBntPumpController::DoTurnLightOff()
{
    Light(0);
}

void TBntPumpController::DoAcquireCounter()
{
    // No exchange takes place: the value is the one read at set-up or at the end of the last
    // delivery, so it is ready at once.
    Totaliser = connection->totals[static_cast<size_t>(Hose())];
    CounterState = pcsReady;
}

void TBntPumpController::DoDisableCustomerStart()
{
    TPumpControllerLocal::DoDisableCustomerStart();
    connection->customerStart[static_cast<size_t>(Hose())] = false;
}

void TBntPumpController::DoEnableCustomerStart()
{
    TPumpControllerLocal::DoEnableCustomerStart();
    connection->customerStart[static_cast<size_t>(Hose())] = true;
}

void TBntPumpController::DoDisable()
{
    // PollDevice skips a disabled controller, so the side has to be disarmed right here. If that
    // fails, the controller stays disabled all the same.
    SetState(psDisabled);
    connection->customerStart[static_cast<size_t>(Hose())] = false;
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        connection->DisarmIfArmed();
    } catch (const std::exception& e) {
        core::Log(2, kLogTag, rtl::Format("%d: %s", {connection->address(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

}  // namespace pumps::bennet
