// The Iron Systems driver, connection and controller; see the header.
#include "devices/pumps/drivers/iron/iron_controller.h"

#include <cmath>
#include <map>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::iron {
namespace {

// Runs fuellings on Iron boards by polling. PollDevice takes the port, lets the shared connection
// ask for the board's status and send whatever that status calls for, then derives the
// controller's state and dispensed volume from what the connection stored. Price changes and
// starts send nothing themselves: they mark connection fields, and a later poll acts on them.
// Connections live in one map under a lock, made by CreateController and erased with their last
// controller.
constexpr const char* kLogTag = "IRSY";
constexpr std::uint32_t kCapabilities =
    kCapTotaliserTwoDecimals | kCapQuantum10 | kCapTotaliserReadable | kCapMoneyDose;
// Used both ways around the dose. With a dose of 20000 ml, an ended fuelling of 19990 to 20010 is
// complete, 19989 counts as stopped and 20011 as overflow.
constexpr std::int32_t kSlackMl = 10;
// Compared for equality, so a growing run of failures reopens the port once, while the link-loss
// limit holds for every failure from the eighth on. The count belongs to the connection, so
// failures of all nozzles sharing it add up.
constexpr int kReopenAtFailures = 4;
constexpr int kLinkLostAtFailures = 8;
constexpr std::int64_t kCounterWaitMs = 5000;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TIronSystemsPumpDriver>(port, params);
}

// The lock covers the map and the reference counts; polling does not take it. Controllers keep raw
// pointers to the connections, which stay valid while other entries come and go.
struct Connections {
    std::mutex lock;
    std::map<std::uint32_t, std::unique_ptr<TIronSystemsConnection>> map;
};

Connections& All()
{
    static Connections all;
    return all;
}

std::uint32_t Hundredths(Currency value)
{
    // Rounds because a product can land just under the whole number: 0.29 * 100 is 28.999... as a
    // double and must give 29, not 28.
    const double h = std::llround(value.ToDouble() * 100);
    return h < 0 ? 0 : static_cast<std::uint32_t>(h);
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    // Without the cast to an unsigned byte, values from 0x80 up would turn negative where char is
    // signed and print as long FFFF... numbers.
    for (char ch : bytes) out += rtl::Format("%.2X ", {int(static_cast<std::uint8_t>(ch))});
    return out;
}

}  // namespace

const PumpDriverClass kIronSystemsPumpDriverClass{"TIronSystemsPumpDriver", &Create};

int IronConnectionCount()
{
    std::lock_guard<std::mutex> l(All().lock);
    return static_cast<int>(All().map.size());
}

// ---- Connection ----

void TIronSystemsConnection::Log(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, kLogTag, rtl::Format("%d: %s", {Address, text}));
}

// The caller must hold the port's access, as PollDevice and CounterRead do; nothing here locks.
// Faults are logged and passed on, so that Poll can count them.
std::vector<std::uint8_t> TIronSystemsConnection::Exchange(int position, std::uint8_t command,
                                                           const std::vector<std::uint8_t>& data)
{
    const std::string request = Request(Address, position, command, data);
    // Drops bytes left from an exchange that broke off, which would otherwise be read as the start
    // of this answer.
    if (auto* com = dynamic_cast<core::TComPort*>(Port)) com->ClearInputBuffer();
    Log(core::kLogLevelFullLog, ">> " + Hex(request));
    try {
        Port->Write(request.data(), static_cast<std::int32_t>(request.size()), -1);
        auto answer = ReadAnswer(*Port, ByteTimeoutMs);
        Log(core::kLogLevelFullLog, "<< " + Hex(std::string(answer.begin(), answer.end())));
        return answer;
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, e.what());
        throw;
    }
}

void TIronSystemsConnection::Reset()
{
    // The prices themselves stay and go out again at the next status 1. ErrorCount stays too, so
    // the link remains lost until a status answer clears it.
    PriceSent = {};
    Totals = {-1, -1, -1, -1};
    Status = 0;
    PrevStatus = 0;
    Volume = 0;
    // The start totals stay: a fuelling that runs on through the loss
    // still ends with the volume its totaliser shows.
}

void TIronSystemsConnection::ReadTotal(int position)
{
    const auto a = Exchange(position, kCmdTotal);
    // The result code is judged before the full length, so a refusal of one byte reports the
    // board's own error and not a wrong length.
    if (a.empty()) core::Raise(core::EDriverError("ошибка: неверная длина ответного сообщения", kIronError));
    CheckResult(a[0]);
    if (a.size() < 5) core::Raise(core::EDriverError("ошибка: неверная длина ответного сообщения", kIronError));
    Totals[static_cast<size_t>(position)] = ReadBigEndian(a, 1, 4);
}

// Settles the volume of an ended fuelling. With a start total of 100000 and a dose of 20000, an
// end total of 120010 gives 20010 and one of 105000, an early stop, gives 5000; 120500 exceeds the
// slack, so the board's volume is asked for instead. A customer start has dose 0, so its flag
// bypasses the comparison.
void TIronSystemsConnection::FinishTotals(int position, std::int32_t dose)
{
    ReadTotal(position);
    const auto k = static_cast<size_t>(position);
    const bool trusted = StartTotals[k] >= 0 && (Totals[k] - StartTotals[k] - dose <= kSlackMl || CustomerStarted);
    if (trusted) Volume = static_cast<std::int32_t>(Totals[k] - StartTotals[k]);
    // The end total becomes the next start total, and clearing Started keeps a repeated status 1
    // from settling the same fuelling again.
    StartTotals[k] = Totals[k];
    Started = false;
    if (!trusted) {
        // The board's volume stands, but the last one read may be from
        // before the fuelling's last step: take its final one.
        const auto v = Exchange(position, kCmdVolume);
        if (v.size() >= 5) {
            CheckResult(v[1]);
            Volume = static_cast<std::int32_t>(ReadBigEndian(v, 2, 3));
        }
    }
}

bool TIronSystemsConnection::CustomerStart(TIronSystemsPumpController& c)
{
    if (c.State != psIdle || !c.CustomerStartEnabled) return false;
    // Started is set before the total is read again, so that reading leaves StartTotals at the
    // value from before this fuelling.
    Started = true;
    CustomerStarted = true;
    c.BeginCustomerStart();
    Volume = 0;
    Totals[static_cast<size_t>(c.Position())] = -1;
    return true;
}

// Sends both limits for a start. A volume dose also gets its money value: price 48.50 and 20000 ml
// give 48.50 * 20000 / 10 = 97000 hundredths, that is 970.00. A start without limit sends the
// largest dose and money 0.
void TIronSystemsConnection::SendDoses(TIronSystemsPumpController& c)
{
    const int pos = c.Position();
    const Currency price = Prices[static_cast<size_t>(pos)];
    std::uint32_t volume = 0;
    std::uint32_t money = 0;
    if (!c.Limited) {
        Log(core::kLogLevelLog, "запуск без лимита");
        volume = static_cast<std::uint32_t>(c.GetMaxDose().Count());
    } else if (c.ByMoney) {
        Log(core::kLogLevelLog, rtl::Format("запуск на сумму %.2f", {c.DoseAmount.ToDouble()}));
        volume = static_cast<std::uint32_t>(c.Dose);
        money = Hundredths(c.DoseAmount);
    } else {
        Log(core::kLogLevelLog, rtl::Format("запуск на %d", {c.Dose}));
        volume = static_cast<std::uint32_t>(c.Dose);
        money = static_cast<std::uint32_t>(std::llround(price.ToDouble() * c.Dose / 10.0));
    }
    // The two commands take opposite byte orders. A refused volume raises before the money is
    // sent, and an empty answer makes at(0) throw, which Poll turns into a driver error.
    CheckResult(Exchange(pos, kCmdVolumeDose, BigEndian32(volume)).at(0));
    CheckResult(Exchange(pos, kCmdMoneyDose, LittleEndian32(money)).at(0));
}

void TIronSystemsConnection::PollStatus(TIronSystemsPumpController& c)
{
    const int pos = c.Position();
    const auto k = static_cast<size_t>(pos);
    const auto a = Exchange(pos, kCmdStatus);
    // Any intact status answer ends the run of failures, even if a later exchange in this poll
    // fails.
    ErrorCount = 0;
    NozzleBits = a.empty() ? 0 : a[0];
    // Byte 0 holds the nozzle bits and the statuses follow by position. An answer with fewer than
    // four bytes, or without this position's byte, reads as status 0.
    const int status = static_cast<size_t>(pos) + 1 < a.size() && a.size() + 5 > 8 ? a[k + 1] : 0;
    // PrevStatus moves only on a real change, so it holds the last different status: after 3, 3,
    // 7, 1 it is 3, and the end of the fuelling is still seen.
    if (status != 7 && status != Status) {
        PrevStatus = Status;
        Status = status;
    }
    const std::uint8_t state = c.FuellingState();
    switch (Status) {
        case 1:
            if (Hundredths(Prices[k]) != 0 && !PriceSent[k]) {
                const auto r = Exchange(pos, kCmdPrice, BigEndian32(Hundredths(Prices[k])));
                // A refused price raises nothing here; it stays unsent and is tried again at the
                // next poll with status 1.
                PriceSent[k] = !r.empty() && (r[0] == 0 || r[0] == 0x20);
            }
            // Must come before the doses: DoStart empties the total, so this reading becomes the
            // start total just before delivery begins.
            if (Totals[k] < 0) {
                ReadTotal(pos);
                if (!Started) StartTotals[k] = Totals[k];
            }
            if (PrevStatus == 3 && Started) FinishTotals(pos, c.Dose);
            // The doses go again on each poll that finds status 1 while the controller is still
            // starting.
            if (c.State == psStarting) {
                Started = true;
                CustomerStarted = false;
                SendDoses(c);
            }
            break;
        case 2: {
            Log(core::kLogLevelLog, "перезапуск прерванной транзакции");
            const auto money = static_cast<std::uint32_t>(std::llround(Prices[k].ToDouble() * c.Dose / 10.0));
            CheckResult(Exchange(pos, kCmdMoneyDose, LittleEndian32(money)).at(0));
            break;
        }
        case 3:
            // Other states reach the else branch. A controller that is stopping or has a pending
            // overflow is not idle, so no customer start applies and the board is told to end the
            // fuelling.
            if (state == psOutput || state == psStarting) {
                const auto v = Exchange(pos, kCmdVolume);
                if (v.size() < 5)
                    core::Raise(core::EDriverError("ошибка: неверная длина ответного сообщения", kIronError));
                CheckResult(v[1]);
                Volume = static_cast<std::int32_t>(ReadBigEndian(v, 2, 3));
            } else if (!CustomerStart(c)) {
                CheckResult(Exchange(pos, kCmdEnd).at(0));
                FinishTotals(pos, c.Dose);
            }
            break;
        case 8:
            CustomerStart(c);
            break;
        default:
            break;
    }
}

void TIronSystemsConnection::Poll(TIronSystemsPumpController& c)
{
    try {
        PollStatus(c);
    } catch (const core::EDriverError&) {
        ++ErrorCount;
        throw;
    } catch (const std::out_of_range&) {
        ++ErrorCount;
        // Raised from inside a handler, this does not enter the handler above, so the failure
        // counts once.
        core::Raise(core::EDriverError("ошибка: неверная длина ответного сообщения", kIronError));
    }
}

// ---- Driver ----

TIronSystemsPumpDriver::TIronSystemsPumpDriver(core::TComChannel* port, const std::string& params)
    : TPumpDriver(port, params)
{
    if (auto* com = dynamic_cast<core::TComPort*>(port)) {
        com->SetReadTotalTimeout(1000);
        com->SetBaudRate(38400);
        com->SetParity(core::kParityNone);
        com->SetStopBits(core::kStopBitsOne);
        com->SetDataBits(8);
        com->SetHasMirror(false);
        // Comes last so that the driver's parameter text can override the line defaults set above.
        serial::SetComPortParamsStr(*com, GetParamsText(), false);
    }
}

const PumpDriverClass& TIronSystemsPumpDriver::Class() const { return kIronSystemsPumpDriverClass; }

void TIronSystemsPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TPumpControllerLocal* TIronSystemsPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    if (desc.nozzle < 1 || desc.nozzle > 4)
        core::Raise(core::EDriverError(rtl::Format("Номер пистолета вне допустимых пределов: %d", {desc.nozzle}),
                                       core::kDrvErrBadData));
    if (desc.address < 0 || desc.address > 255)
        core::Raise(
            core::EDriverError(rtl::Format("Адрес вне допустимых пределов: %d", {desc.address}), core::kDrvErrBadData));
    auto controller = std::make_unique<TIronSystemsPumpController>(this);
    controller->Init(desc);
    controller->Capabilities = kCapabilities;
    // Only hides the totaliser from counter requests; the poll still reads it to work out volumes.
    if (HasParam("nc")) controller->Capabilities &= ~kCapTotaliserReadable;
    controller->MinDose = GetIntParam("msd", 1000);

    auto* com = dynamic_cast<core::TComPort*>(Port());
    const int side = 0;
    // Port number, channel and address sit in separate bit fields: port 45, channel 0, address 3
    // gives 0x2D00030. Address 255 fills 0xFF0 and still fits its 12 bits, and a channel up to 255
    // stays clear of the port. The nozzle is left out, which is what lets the nozzles of a board
    // share a connection.
    const std::uint32_t key = (static_cast<std::uint32_t>(com ? com->ComNumber() : 0) << 20) +
                              (static_cast<std::uint32_t>(com ? com->GetChannelNumber() : 0) << 12) +
                              ((static_cast<std::uint32_t>(desc.address) * 16 + side) & 0xFFF);
    TIronSystemsConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> l(All().lock);
        auto& slot = All().map[key];
        if (!slot) {
            slot = std::make_unique<TIronSystemsConnection>();
            slot->Key = key;
            slot->Side = side;
            slot->Address = desc.address;
        }
        slot->Port = Port();
        ++slot->RefCount;
        connection = slot.get();
    }
    // Needs Init to have run, since Attach finds its price slot through the nozzle number.
    controller->Attach(connection);
    return AddController(std::move(controller));
}

// ---- Controller ----

TIronSystemsPumpController::TIronSystemsPumpController(TIronSystemsPumpDriver* driver) : TPumpControllerLocal(driver) {}

TIronSystemsPumpController::~TIronSystemsPumpController()
{
    // Null if the controller goes away before Attach; it then holds no reference to give back.
    if (Connection == nullptr) return;
    std::lock_guard<std::mutex> l(All().lock);
    if (--Connection->RefCount <= 0) All().map.erase(Connection->Key);
}

void TIronSystemsPumpController::Attach(TIronSystemsConnection* connection)
{
    Connection = connection;
    const auto k = static_cast<size_t>(Position());
    Connection->Prices[k] = Shared()->Price;
    Connection->PriceSent[k] = false;
}

void TIronSystemsPumpController::BeginCustomerStart()
{
    NextTransaction();
    // With Limited false the zero dose below is not a limit: the overflow check is skipped and
    // SendDoses asks for the largest dose.
    Limited = false;
    SetState(psStarting);
    {
        auto s = Shared();
        s->Price = s->NewPrice;
    }
    Dose = 0;
    DoseAmount = Currency();
    Dispensed = 0;
}

Millilitres TIronSystemsPumpController::GetMinDose()
{
    // A parameter value of 0 hands the choice back to the base class.
    return MinDose != 0 ? Millilitres(MinDose) : TPumpControllerLocal::GetMinDose();
}

void TIronSystemsPumpController::DoSetPrice()
{
    auto s = Shared();
    s->Price = s->NewPrice;
    Connection->Prices[static_cast<size_t>(Position())] = s->Price;
    // The connection's flag says whether the board has the price; the shared one is set at once,
    // before the poll has sent it.
    Connection->PriceSent[static_cast<size_t>(Position())] = false;
    s->PriceSent = true;
}

void TIronSystemsPumpController::DoStart()
{
    Connection->Volume = 0;
    // Makes the next status 1 read the totaliser afresh instead of reusing the value of an earlier
    // fuelling.
    Connection->Totals[static_cast<size_t>(Position())] = -1;
    TPumpControllerLocal::DoStart();
}

void TIronSystemsPumpController::DoRestart()
{
    Connection->Volume = 0;
    Connection->Totals[static_cast<size_t>(Position())] = -1;
    TPumpControllerLocal::DoRestart();
}

void TIronSystemsPumpController::DoAcquireCounter()
{
    if ((Capabilities & kCapTotaliserReadable) == 0) {
        CounterState = pcsUnavailable;
    } else if (Connection->Totals[static_cast<size_t>(Position())] >= 0) {
        Totaliser = Connection->Totals[static_cast<size_t>(Position())];
        CounterState = pcsReady;
    } else {
        CounterAskedMs = CurrentLineTiming().TickMs();
        CounterState = pcsAcquiring;
    }
}

// Fetches the total itself if no poll has done so. Being outside PollDevice it takes the port
// here, and since it bypasses Poll its failures are logged but do not count towards link loss.
void TIronSystemsPumpController::CounterRead()
{
    const auto k = static_cast<size_t>(Position());
    if (Connection->Totals[k] < 0) {
        try {
            GetPort()->AcquireAccess(true);
            try {
                Connection->ReadTotal(Position());
            } catch (...) {
                GetPort()->ReleaseAccess();
                throw;
            }
            GetPort()->ReleaseAccess();
        } catch (const std::exception& e) {
            if (core::WillLog(core::kLogLevelLog))
                core::Log(core::kLogLevelLog, kLogTag,
                          rtl::Format("%d/%d: ошибка при получении счетчика: %s", {Address(), Nozzle(), e.what()}));
        }
    }
    // Checked before the time, so a total that has just arrived is used even after the wait has
    // run out.
    if (Connection->Totals[k] >= 0) {
        Totaliser = Connection->Totals[k];
        CounterState = pcsReady;
    } else if (CurrentLineTiming().TickMs() - CounterAskedMs > kCounterWaitMs) {
        CounterState = pcsUnavailable;
    }
}

void TIronSystemsPumpController::PollDevice()
{
    TIronSystemsConnection& conn = *Connection;
    bool locked = false;
    try {
        GetPort()->AcquireAccess(true);
        locked = true;
        conn.Poll(*this);
        const int status = conn.Status;
        if (status != 0 && status != 5 && status != 6) {
            LinkRestored();
            if (State == psNoLink || State == psResetting) SetState(ProductInput ? psInputProduct : psIdle);
            NozzlePosition = (conn.NozzleBits & PositionBit()) != 0 ? nsUp : nsDown;
            if (State == psStarting && status == 3) SetState(psOutput);
            // Stands before the volume update, so a limited stop keeps the volume of the previous
            // poll. An unlimited one stays stopping and ends as complete below.
            if (Limited && State == psStopping && status != 3) SetState(psStopped);
            if (State == psOutput || State == psStopping) {
                Dispensed = conn.Volume;
                const bool ended = status == 1 && conn.PrevStatus == 3;
                // For a dose of 20000, a volume of 20050 is shown as 20000 with an overflow of 50.
                if (Limited && Dispensed > Dose + kSlackMl) {
                    OverflowVolume = Dispensed - Dose;
                    Dispensed = Dose;
                    if (State != psOverflow) SetState(psPendingOverflow);
                    // The state is now pending overflow, so this second poll takes the branch that
                    // tells the board to end.
                    if (status == 3) conn.Poll(*this);
                } else if (ended) {
                    if (!Limited) {
                        SetState(psOutputComplete);
                    } else if (Dispensed >= Dose - kSlackMl) {
                        conn.Poll(*this);
                        Dispensed = conn.Volume;
                        SetState(psOutputComplete);
                    } else {
                        SetState(psStopped);
                    }
                }
            }
            if (State == psPendingOverflow || State == psOverflow) OverflowVolume = conn.Volume - Dose;
        }
    } catch (const std::exception& e) {
        if (core::WillLog(core::kLogLevelLog))
            core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: %s", {Address(), e.what()}));
        // Poll has already counted its own driver errors; this counts a failure to get the port at
        // all.
        if (!locked) ++conn.ErrorCount;
        if (conn.ErrorCount == kReopenAtFailures) {
            if (auto* com = dynamic_cast<core::TComPort*>(GetPort())) {
                try {
                    com->Reopen();
                } catch (const std::exception& r) {
                    if (core::WillLog(core::kLogLevelLog))
                        core::Log(core::kLogLevelLog, kLogTag, std::string("reopen: ") + r.what());
                }
            }
        }
        if (conn.ErrorCount >= kLinkLostAtFailures) {
            conn.Reset();
            LinkLost();
        }
    }
    // Released on both paths and only after a reopen, so the port is not handed on in the middle
    // of it.
    if (locked) GetPort()->ReleaseAccess();
}

}  // namespace pumps::iron
