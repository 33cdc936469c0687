// The shared dispenser link; see the header.
#include "devices/pumps/drivers/bachmann/bachmann_connection.h"

#include <cmath>
#include <map>
#include <mutex>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::bachmann {

namespace {

// Keeps one dispenser's link alive through exchanges on a shared port: each takes the port's
// access, opens the adapter channel, polls, lets the kind of answer choose the state change and
// the next request, and closes the channel. A request is not answered in the call that sends it:
// it waits in Pending until a later exchange settles, repeats or drops it. Start, stop and light
// commands only queue a request, inside a wrapper that opens and closes the channel in the same
// way. Running pulse counts come from the adapter or the port, final volumes and totals from the
// dispenser. A mutex-guarded registry owns the connections by key.
constexpr std::int32_t kStatusTimeoutMs = 1000;
constexpr std::int32_t kRequestTimeoutMs = 5000;
constexpr std::int32_t kInitTimeoutMs = 10000;
constexpr std::int64_t kAckEveryMs = 5000;
constexpr std::int64_t kSilenceMs = 30000;
constexpr std::int64_t kRejectHoldOffMs = 200;
constexpr std::int64_t kFailHoldOffMs = 100;
constexpr std::int64_t kStartSpacingMs = 10000;
constexpr std::int64_t kStopSpacingMs = 6000;
constexpr std::int64_t kPulseEveryMs = 1000;
// Repetitions is raised before it is compared with this, so 1 and 2 lead to another try and 3
// drops the request.
constexpr int kSends = 3;
// Compared for equality, so a run of failures reopens the port once, at the fifth; the sixth and
// later ones do not until Errors has gone back to zero.
constexpr int kReopenAt = 5;
// Used for the log only: with Expected at 5000 the overrun line appears from a count of 5021.
constexpr std::int32_t kOverrunSlack = 20;
constexpr int kLightExchanges = 10;

// Time stamps and deadlines here all come from this one tick source, so they can be compared.
// kNever is the lowest 64-bit value: test for it before subtracting, or the difference overflows.
std::int64_t Now()
{
    return CurrentLineTiming().TickMs();
}

struct Registry {
    std::mutex lock;
    std::map<std::int32_t, std::unique_ptr<TBachmannPumpConnection>> map;
};

// The function-local static is built at the first call, and the language makes that construction
// thread-safe.
Registry& TheRegistry()
{
    static Registry r;
    return r;
}

// Gives -1 for an exception that carries no driver code, so the log switches fall to their default
// and print the exception's own text.
int DriverCode(const std::exception& e)
{
    const auto* d = dynamic_cast<const core::EDriverError*>(&e);
    return d != nullptr ? d->ErrorCode() : -1;
}

// Releases the port's access on every way out.
class AccessScope {
public:
    explicit AccessScope(core::TComChannel& port) : port_(port) { port_.AcquireAccess(true); }
    ~AccessScope() { port_.ReleaseAccess(); }
    // A copy would release the same access a second time in its destructor.
    AccessScope(const AccessScope&) = delete;
    AccessScope& operator=(const AccessScope&) = delete;

private:
    core::TComChannel& port_;
};

}  // namespace

// The port is borrowed, not owned, and SetPort may exchange it later. The address is cut to one
// byte for the adapter frames, while Address keeps the full value for the log.
TBachmannPumpConnection::TBachmannPumpConnection(core::TComChannel* port, bool variant, bool mirror, int address)
    : Port(port),
      Address(address),
      Variant(variant),
      Mirror(mirror),
      open_(kAdapterOpen, static_cast<std::uint8_t>(address)),
      close_(kAdapterClose, static_cast<std::uint8_t>(address)),
      clear_(kAdapterClear, static_cast<std::uint8_t>(address)),
      read_(kAdapterRead, static_cast<std::uint8_t>(address)),
      identify_(kAdapterIdentify, 0)
{
}

void TBachmannPumpConnection::Log(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, "BHM", text);
}

// Chosen when the channel was already open, so the failure is put down to the dispenser.
// LogAdapterError maps the same codes to the adapter's texts for failures before that point.
void TBachmannPumpConnection::LogPumpError(const std::exception& e) const
{
    switch (DriverCode(e)) {
    case kErrCheck: Log(core::kLogLevelLog, "ОШИБКА E6: НЕСОВПАДЕНИЕ СRC ПРИ ПРИЕМЕ ОТ ТРК"); break;
    case kErrBadData: Log(core::kLogLevelLog, "ОШИБКА E6: ПРИНЯТЫ НЕПРАВИЛЬНЫЕ ДАННЫЕ ПРИ ПРИЕМЕ ОТ ТРК"); break;
    case 4:
    case core::kChErrNoAnswer: Log(core::kLogLevelLog, "ОШИБКА E4: НЕТ ОТВЕТА ОТ ТРК"); break;
    default: Log(core::kLogLevelLog, e.what()); break;
    }
}

void TBachmannPumpConnection::LogAdapterError(const std::exception& e) const
{
    switch (DriverCode(e)) {
    case kErrCheck: Log(core::kLogLevelLog, "ОШИБКА E5: НЕСОВПАДЕНИЕ СRC ПРИ ПРИЕМЕ ОТ ПРОТОКОЛЕРА"); break;
    case kErrBadData: Log(core::kLogLevelLog, "ОШИБКА E5: ПРИНЯТЫ НЕПРАВИЛЬНЫЕ ДАННЫЕ ПРИ ПРИЕМЕ ОТ ПРОТОКОЛЕРА"); break;
    case 4:
    case core::kChErrNoAnswer: Log(core::kLogLevelLog, "ОШИБКА E3: НЕТ ОТВЕТА ОТ ПРОТОКОЛЕРА"); break;
    default: Log(core::kLogLevelLog, e.what()); break;
    }
}

// Callers use this inside their own error handling, so a failing reopen is logged and swallowed
// here and the first error still reaches them. A channel that is not a TComPort is only counted.
void TBachmannPumpConnection::NoteError()
{
    ++Errors;
    if (Errors == kReopenAt) {
        if (auto* com = dynamic_cast<core::TComPort*>(Port)) {
            try {
                com->Reopen();
            } catch (const std::exception& e) {
                Log(core::kLogLevelLog, std::string("reopen: ") + e.what());
            }
        }
    }
}

// Takes ownership and replaces whatever request was pending, without touching Repetitions or
// HoldOff. With send false, SendTime stays kNever, which OnEot treats as run out, so the next EOT
// transmits the request.
void TBachmannPumpConnection::Queue(std::unique_ptr<TIPacket> packet, std::int32_t timeoutMs, bool send)
{
    Pending = std::move(packet);
    PendingTimeout = timeoutMs;
    SendTime = kNever;
    if (send) SendPending(timeoutMs);
}

void TBachmannPumpConnection::SendPending(std::int32_t timeoutMs)
{
    if (!Pending) return;
    // The sequence bits are written at each transmission, not when the packet is built, because VS
    // and VR may have moved while it waited. Only the lowest bit counts, giving the character 0 or
    // 1.
    Pending->SetChar(2, static_cast<char>('0' + (VS & 1)));
    Pending->SetChar(3, static_cast<char>('0' + (VR & 1)));
    SendTime = kNever;
    PendingTimeout = timeoutMs;
    // The request carries VR itself, so a successful send also restarts the acknowledgement clock
    // and the separate RR can wait.
    if (Transmit(*Pending, *Port, Mirror)) {
        SendTime = Now();
        AckTime = SendTime;
    } else {
        // SendTime is still kNever here, so once the pause is over the next EOT sends the request
        // again without waiting for its timeout.
        HoldOff = Now() + kFailHoldOffMs;
    }
}

// Needs an open channel and the port's access from the caller. After a failed try it ends the
// transmission, polls once, throws that answer away and pauses 50 ms; after three failed tries it
// gives false and changes no link state.
bool TBachmannPumpConnection::SendReset(const TPacket& packet)
{
    SendBlocks(*EotPacket(), *Port, Mirror, 0);
    for (int i = 0; i < kSends; ++i) {
        if (Transmit(packet, *Port, Mirror)) return true;
        SendBlocks(*EotPacket(), *Port, Mirror, 0);
        PollDispenser(*Port, Mirror);
        CurrentLineTiming().SleepMs(50);
    }
    return false;
}

void TBachmannPumpConnection::RequestStatus()
{
    Queue(std::make_unique<TIPacket>(pkStatusRequest, Variant), kStatusTimeoutMs, true);
}

// A counter request already under way is left alone: queueing it again would restart its timeout.
// Any other pending request is replaced.
void TBachmannPumpConnection::RequestCounters()
{
    if (Pending && Pending->Kind() == pkCounterRequest) return;
    Queue(std::make_unique<TIPacket>(pkCounterRequest, Variant), kRequestTimeoutMs, true);
}

// The flag is an out parameter because this call may throw. The caller's catch block reads it to
// decide whether the adapter or the dispenser failed, and whether there is a channel to close.
void TBachmannPumpConnection::OpenChannel(bool& opened)
{
    opened = false;
    if (Direct) {
        opened = true;
        SendBlocks(*EotPacket(), *Port, Mirror, 0);
        auto* com = dynamic_cast<core::TComPort*>(Port);
        // On a direct line without the impulse counter the call ends here and Pulses keeps its old
        // value.
        if (!Rs485i || com == nullptr) return;
        // Clearing comes before reading, otherwise the count of the previous filling would be
        // taken for the new one.
        if (ClearPending) {
            com->ClearImpulseCounter();
            ClearPending = false;
        }
        // One impulse stands for 10 ml before the factor: 250 impulses give 2500 with a factor of
        // 1.0 and 1250 with 0.5. The result is rounded to the nearest whole number.
        const auto pulses = static_cast<std::int32_t>(std::lround(com->ReadImpulseCounter() * 10.0 * PulseFactor));
        if (pulses != Pulses)
            Log(core::kLogLevelFullLog, rtl::Format("%d.%d.%d.%d: cd: %d", {com->ComNumber() + 1, com->GetChannelNumber(),
                                                                             Address, Nozzle, pulses}));
        Pulses = pulses;
        return;
    }
    try {
        // ClearPending falls only after the adapter's count was checked against zero. If the
        // exchange throws, the flag stays set and the next opening clears again.
        if (ClearPending) {
            AdapterExchange(*Port, clear_, &answer_, Mirror);
            if (AdapterCount(answer_, *Port) != 0) Port->RaiseException(kErrBadData, "счётчик не сброшен");
            ClearPending = false;
        }
        AdapterExchange(*Port, open_, &answer_, Mirror);
        Pulses = AdapterCount(answer_, *Port);
        PulseTime = Now();
        // Expected is 0 when no volume was ordered, which turns the check off.
        if (Expected > 0 && Pulses > Expected + kOverrunSlack)
            Log(core::kLogLevelLog, rtl::Format("%d !!: cur:%d max:%d", {Address, Pulses, Expected}));
        // Set before the EOT goes out, so that a failure while sending it still makes the caller
        // close the channel.
        opened = true;
        SendBlocks(*EotPacket(), *Port, Mirror, 0);
        Log(core::kLogLevelFullLog, rtl::Format("%d: канал открыт: (%d)", {Address, Pulses}));
    } catch (const std::exception&) {
        Log(core::kLogLevelLog, rtl::Format("ОШИБКА ПРИ ОТКРЫТИИ КАНАЛА %d", {Address}));
        throw;
    }
}

// Tries twice with 100 ms between; the second failure goes to the caller. A direct line has no
// adapter channel, so nothing is sent.
void TBachmannPumpConnection::CloseChannel()
{
    if (Direct) return;
    for (int attempt = 1;; ++attempt) {
        try {
            AdapterExchange(*Port, close_, &answer_, Mirror);
            Log(core::kLogLevelFullLog, rtl::Format("канал закрыт: %d", {Address}));
            return;
        } catch (const std::exception& e) {
            LogAdapterError(e);
            Log(core::kLogLevelLog, rtl::Format("ОШИБКА ПРИ ЗАКРЫТИИ КАНАЛА %d (ПОПЫТКА: %d)", {Address, attempt}));
            if (attempt >= 2) throw;
            CurrentLineTiming().SleepMs(100);
        }
    }
}

// A failure in the opening or in f is counted, logged for the side that failed and thrown on. The
// access scope is declared first, so the port is released only after the channel was closed.
template <typename F>
void TBachmannPumpConnection::WithChannel(F&& f)
{
    AccessScope access(*Port);
    bool opened = false;
    try {
        OpenChannel(opened);
        f();
    } catch (const std::exception& e) {
        NoteError();
        if (opened) LogPumpError(e);
        else LogAdapterError(e);
        if (opened) {
            // A second failure while closing is dropped, so that the caller gets the exception
            // that started it.
            try {
                CloseChannel();
            } catch (const std::exception&) {
            }
        }
        throw;
    }
    // Stands outside the try block: inside it, a failing close would enter the catch block and be
    // closed once more.
    CloseChannel();
}

bool TBachmannPumpConnection::Exchange()
{
    // During a hold-off the line is not touched at all, not even polled, and the caller sees the
    // same result as for an uneventful exchange.
    if (HoldOff != kNever && HoldOff > Now()) return true;
    AccessScope access(*Port);
    auto* vexa = Port->IsVexa4() ? dynamic_cast<core::TComPort*>(Port) : nullptr;
    if (Direct && vexa != nullptr) {
        try {
            // Rs485i makes OpenChannel read the port's impulse counter. Once set it stays set; the
            // version is asked on each direct exchange, but the log line appears once.
            if (vexa->HardwareVersion() >= 10) {
                if (!rs485iLogged_) {
                    Log(core::kLogLevelLog, rtl::Format("%d: COM%d-C4-%d: RS-485I",
                                                        {Address, vexa->ComNumber() + 1, vexa->GetChannelNumber()}));
                    rs485iLogged_ = true;
                }
                Rs485i = true;
            }
        } catch (const std::exception& e) {
            NoteError();
            Log(core::kLogLevelLog, rtl::Format("%d: ошибка: %s", {Address, std::string(e.what())}));
            throw;
        }
    }
    bool result = true;
    bool opened = false;
    // Tells the catch block that the bad answer has already gone through NoteError.
    bool counted = false;
    try {
        OpenChannel(opened);
        const PacketPtr answer = PollDispenser(*Port, Mirror);
        if (answer->Kind() == pkBad) {
            NoteError();
            counted = true;
        } else {
            // A readable EOT proves that the line works and clears Errors, but it is no news from
            // the dispenser. LastAnswer therefore stays, and a dispenser that sends nothing but
            // EOT still runs into the silence limit.
            Errors = 0;
            if (answer->Kind() != pkEot) LastAnswer = Now();
            const bool info = answer->IsInformation();
            if (info || answer->Kind() == pkRR) {
                if (info) {
                    const auto& ip = static_cast<const TIPacket&>(*answer);
                    // VR is the number expected next: after an answer with N(S) 1 it becomes 0.
                    // The answer's N(R) tells which number the dispenser expects from this side,
                    // so VS is taken from it.
                    VR = (ip.NS() + 1) & 1;
                    VS = ip.NR() & 1;
                    if (!Ack) Ack = std::make_unique<TSpacket>(ip.Channel(), VR);
                    Ack->SetChannel(ip.Channel());
                    Ack->SetNR(VR);
                    // Makes the RR due at once. If a request goes out first, SendPending sets the
                    // time and the separate RR is spared.
                    AckTime = kNever;
                } else if (answer->Channel() == 1) {
                    VS = static_cast<const TSpacket&>(*answer).NR() & 1;
                }
                // Settling is by channel alone: an RR on the pending request's channel ends the
                // wait just as an information answer does.
                if (Pending && answer->Channel() == Pending->Channel()) {
                    Repetitions = 0;
                    HoldOff = kNever;
                    // An RR confirms the request but brings no status, so the stored one counts as
                    // stale and an idle EOT will ask for it.
                    if (answer->IsSupervisory()) StatusValid = false;
                    Pending.reset();
                } else if (info) {
                    // News on another channel leaves the request pending but wipes its send time,
                    // so the next EOT repeats it at once with a fresh count, unless the switch
                    // below replaces it.
                    Repetitions = 0;
                    HoldOff = kNever;
                    SendTime = kNever;
                    PendingTimeout = 0;
                }
            }
            switch (answer->Kind()) {
            case pkEot: OnEot(result); break;
            case pkResetRequest: OnResetRequest(*answer, result); break;
            case pkRR:
                if (answer->Channel() == 1 && !Pending && !LinkUp()) {
                    VS = static_cast<const TSpacket&>(*answer).NR() & 1;
                    Queue(std::make_unique<TIPacket>(pkStatusRequest, Variant), kRequestTimeoutMs, true);
                }
                break;
            case pkReject:
                if (Pending) {
                    // The same counter serves the timeouts in OnEot, so rejects and missing
                    // answers use up one allowance together.
                    ++Repetitions;
                    if (Repetitions < kSends) {
                        Log(core::kLogLevelLog, rtl::Format("Повтор %d (ввиду reject)", {Repetitions}));
                        HoldOff = Now() + kRejectHoldOffMs;
                    } else {
                        Log(core::kLogLevelLog, "Отмена пакета - 3 повтора");
                        Pending.reset();
                        Repetitions = 0;
                        HoldOff = kNever;
                        SendTime = kNever;
                        PendingTimeout = 0;
                    }
                }
                break;
            case pkIdentAnswer:
                if (answer->Channel() != 0) break;
                // The totals are taken over before the master init is queued, so the volume of an
                // interrupted filling is already worked out when the link comes up.
                ApplyIdent(static_cast<const TIPacket&>(*answer));
                Queue(MakeMasterInit(Variant, core::utils::CurrMult()), kInitTimeoutMs, true);
                break;
            case pkStatusAnswer:
                result = false;
                OnStatus(static_cast<const TIPacket&>(*answer));
                break;
            case pkOutputDataAnswer: {
                result = false;
                // One filling is booked once: later copies of the answer are ignored until a
                // status of 1 clears the flag in OnStatus.
                if (OutputDataReceived) break;
                OutputDataReceived = true;
                SendTime = kNever;
                PendingTimeout = 0;
                const auto& ip = static_cast<const TIPacket&>(*answer);
                if (ip.OutputNozzle() == FuellingNozzle) {
                    OutputVolume = ip.OutputVolume();
                    // PrepareStart clears Accounted and the first booking sets it, so a total
                    // grows once per filling. The arrays have nine slots and slot 0 is not used
                    // for a nozzle, hence the range of 1 to 8.
                    if (!Accounted && FuellingNozzle >= 1 && FuellingNozzle <= kMaxNozzles) {
                        Accounted = true;
                        LocalTotals[static_cast<size_t>(FuellingNozzle)] += OutputVolume;
                    }
                }
                if (Status != 3) StatusValid = false;
                break;
            }
            case pkCounterAnswer: {
                const auto& ip = static_cast<const TIPacket&>(*answer);
                CountersValid = true;
                CountersRequested = false;
                TotalsKnown = true;
                // The connection keeps eight nozzles; further groups go.
                const int count = std::min(ip.TotalCount(), kMaxNozzles);
                for (int n = 1; n <= count; ++n) {
                    DispenserTotals[static_cast<size_t>(n)] = ip.Total(n);
                    LocalTotals[static_cast<size_t>(n)] = ip.Total(n);
                }
                // The local totals were just overwritten with the dispenser's, so an output data
                // answer that follows must not add its volume on top.
                Accounted = true;
                SendTime = kNever;
                PendingTimeout = 0;
                // While the totals were unknown, OnStatus hid the status as -1; this request
                // brings the real one.
                RequestStatus();
                break;
            }
            default:
                if (answer->IsInformation()) {
                    SendTime = kNever;
                    PendingTimeout = 0;
                }
                break;
            }
        }
    } catch (const std::exception& e) {
        if (!counted) NoteError();
        if (opened) LogPumpError(e);
        else LogAdapterError(e);
        if (opened) {
            try {
                CloseChannel();
            } catch (const std::exception&) {
            }
        }
        throw;
    }
    // Outside the try block for the same reason as in WithChannel.
    CloseChannel();
    return result;
}

// The order of the checks is the priority, and a branch that sends returns, so one EOT leads to
// one job. Pending work comes first, then the volume of an ended filling, the acknowledgement, the
// silence check and the routine requests.
void TBachmannPumpConnection::OnEot(bool& result)
{
    const std::int64_t now = Now();
    if (Pending) {
        // With a send at tick 10000 and a timeout of 5000, EOTs before 15000 change nothing. A
        // request that never went out has no send time and is sent straight away.
        if (SendTime != kNever && now < SendTime + PendingTimeout) return;
        ++Repetitions;
        if (Repetitions < kSends) {
            Log(core::kLogLevelLog, rtl::Format("Повтор %d (нет ответа)", {Repetitions}));
            HoldOff = kNever;
            SendPending(PendingTimeout);
            return;
        }
        Log(core::kLogLevelLog, "3 повтора - отмена пакета");
        // After the drop the code runs on, so this same EOT can already serve the next job.
        Pending.reset();
        Repetitions = 0;
        HoldOff = kNever;
        SendTime = kNever;
    }
    if (!Pending && !OutputDataReceived && (Status == 4 || Status == 5)) {
        Queue(std::make_unique<TIPacket>(pkOutputDataRequest, Variant), kRequestTimeoutMs, true);
        return;
    }
    if (Ack && (AckTime == kNever || now - AckTime > kAckEveryMs)) {
        if (Transmit(*Ack, *Port, Mirror)) AckTime = Now();
        return;
    }
    // Until a first answer has come there is no time to measure from, and the silence check stays
    // off.
    if (LastAnswer != kNever && now - LastAnswer > kSilenceMs) {
        if (Link == lsUp) Link = lsDown;
        Pending.reset();
        result = false;
        SendReset(TUPacket(true, 1));
        // Starts a new silence period, so the reset goes out once per 30 s and not on every
        // further EOT.
        LastAnswer = Now();
        return;
    }
    if (!Pending && LinkUp()) {
        if (CountersRequested) RequestCounters();
        else if (Status == -1 || !StatusValid) RequestStatus();
    }
}

void TBachmannPumpConnection::OnResetRequest(const TPacket& answer, bool& result)
{
    result = false;
    // Both sides number from zero after a reset, so the bits are cleared before anything else is
    // sent.
    VS = 0;
    VR = 0;
    if (!SendReset(TUPacket(false, answer.Channel()))) return;
    if (answer.Channel() == 1) {
        Link = lsUp;
        // A request that was pending is kept; with its send time wiped, the next EOT sends it
        // again under the new numbering.
        SendTime = kNever;
        PendingTimeout = 0;
        HoldOff = kNever;
        return;
    }
    Link = lsDown;
    // The follow-up depends on what the dispenser says next: a status of 9 leads to an
    // identification request, anything else to a master reset. It is queued unsent, on the channel
    // that asked for the reset.
    const PacketPtr again = PollDispenser(*Port, Mirror);
    int kind = pkMasterReset;
    if (again->IsInformation()) {
        const auto& ip = static_cast<const TIPacket&>(*again);
        VS = ip.NR() & 1;
        VR = (ip.NS() + 1) & 1;
        if (ip.Kind() == pkStatusAnswer && ip.Status() == 9) kind = pkIdentRequest;
    }
    auto request = std::make_unique<TIPacket>(kind, Variant);
    request->SetChannel(answer.Channel());
    Queue(std::move(request), kRequestTimeoutMs, false);
}

void TBachmannPumpConnection::OnStatus(const TIPacket& answer)
{
    StatusValid = true;
    Status = answer.Status();
    Nozzle = answer.StatusNozzle();
    if (Status == 8) {
        // With the link in this state LinkUp is false, so the controllers see -1 whatever Status
        // holds.
        Link = lsStatus8;
        return;
    }
    if (Status == 9 || answer.Channel() == 0) {
        if (Link == lsUp) Link = lsDown;
        Pending.reset();
        auto request = std::make_unique<TIPacket>(pkIdentRequest, Variant);
        request->SetChannel(answer.Channel());
        Queue(std::move(request), kRequestTimeoutMs, true);
        return;
    }
    // Requests from before the link came up are dropped, so they cannot run on into the new
    // session.
    if (Link != lsUp) {
        Pending.reset();
        Link = lsUp;
        SendTime = kNever;
        PendingTimeout = 0;
        HoldOff = kNever;
    }
    if (!TotalsKnown) {
        // With the link up but the totals missing, -1 keeps the controllers from acting, and the
        // next idle EOT asks for the counters first.
        Status = -1;
        CountersRequested = true;
        return;
    }
    switch (Status) {
    case 1: OutputDataReceived = false; break;
    // The dispenser has taken the start, so a later start need not wait out the 10 s spacing.
    // NextStop is released below in the same way once the filling has ended.
    case 2: NextStart = kNever; break;
    case 3:
    case 4:
    case 5:
        NextStop = kNever;
        if (!OutputDataReceived)
            Queue(std::make_unique<TIPacket>(pkOutputDataRequest, Variant), kRequestTimeoutMs, true);
        break;
    default: break;
    }
}

// Recovers a filling whose output data never arrived, from the growth of the nozzle's total. With
// 120000 remembered and 125000 reported, OutputVolume becomes 5000; no growth gives -1, volume
// unknown.
void TBachmannPumpConnection::ApplyIdent(const TIPacket& answer)
{
    const bool nozzleKnown = FuellingNozzle >= 1 && FuellingNozzle <= kMaxNozzles;
    // Has to be read before the loop below overwrites the local totals.
    const std::int64_t remembered = Accounted || !nozzleKnown ? 0 : LocalTotals[static_cast<size_t>(FuellingNozzle)];
    const int count = std::min(answer.TotalCount(), kMaxNozzles);
    for (int n = 1; n <= count; ++n) {
        LocalTotals[static_cast<size_t>(n)] = answer.Total(n);
        DispenserTotals[static_cast<size_t>(n)] = answer.Total(n);
    }
    if (!Accounted && nozzleKnown) {
        const std::int64_t v = LocalTotals[static_cast<size_t>(FuellingNozzle)] - remembered;
        OutputVolume = v <= 0 ? -1 : static_cast<std::int32_t>(v);
    }
    Accounted = true;
    TotalsKnown = true;
    CountersValid = true;
    CountersRequested = false;
}

// Returns silently while a request is pending or the last start is under 10 s old, so it may be
// called on each poll. The spacing ends early when OnStatus sees a status of 2.
void TBachmannPumpConnection::StartOutput(int nozzle, std::int32_t volume, int flag, bool noPreset, bool byMoney,
                                          rtl::Currency money, rtl::Currency price)
{
    if (Pending || (NextStart != kNever && Now() < NextStart)) return;
    const auto divide = [this](rtl::Currency value) {
        // Integer arithmetic that drops the remainder: a raw value of 500000 with a divisor of
        // 100000, meaning 10.0, gives 50000. A divisor of zero or below counts as one.
        return rtl::Currency::FromRaw(value.Raw() * 10000 / (PriceDivisor > 0 ? PriceDivisor : 10000));
    };
    WithChannel([&] {
        std::int64_t preset = 0;
        int kind = 0;
        if (byMoney) {
            preset = std::min<std::int64_t>(core::utils::CurrToUnits(divide(money)), kMaxPresetMl);
            kind = 2;
        } else {
            // The volume goes out in steps of 10 ml, so 25000 ml is sent as 2500 and single
            // millilitres are lost. The cap applies before the division.
            preset = std::min(volume, kMaxPresetMl) / 10;
            kind = 1;
        }
        // Comes last because it overrides both kinds; the preset number is still passed along.
        if (noPreset) kind = 0;
        Queue(MakeStartOutput(Variant, nozzle, core::utils::CurrToUnits(divide(price)), preset, kind, flag, Light), kRequestTimeoutMs,
              true);
        NextStart = Now() + kStartSpacingMs;
    });
}

// Repeated calls are harmless to the line: nothing is sent while a request is pending or within 6
// s of the last stop, unless a status of 3, 4 or 5 has released the spacing.
void TBachmannPumpConnection::SendStop()
{
    if (Pending || (NextStop != kNever && Now() < NextStop)) return;
    WithChannel([&] {
        Queue(MakeControl(Variant, true, Light), kRequestTimeoutMs, true);
        NextStop = Now() + kStopSpacingMs;
    });
}

void TBachmannPumpConnection::SetLight(bool on)
{
    // The pending request goes first; a dispenser that never answers
    // must not hold the poller here for ever.
    for (int i = 0; i < kLightExchanges; ++i) {
        const bool waiting = Pending && SendTime != kNever && Now() < SendTime + PendingTimeout;
        if (!waiting && HoldOff == kNever) break;
        Exchange();
    }
    // Stored as well as sent, because later start and stop packets carry the light's state too.
    Light = on ? 1 : 0;
    WithChannel([&] { Queue(MakeControl(Variant, false, Light), kRequestTimeoutMs, true); });
}

// Asks only the adapter, without opening a channel or polling the dispenser, so it is far shorter
// than an exchange.
void TBachmannPumpConnection::ReadPulses()
{
    AccessScope access(*Port);
    try {
        AdapterExchange(*Port, read_, &answer_, Mirror);
        Pulses = AdapterCount(answer_, *Port);
        PulseTime = Now();
        if (Expected > 0 && Pulses > Expected + kOverrunSlack)
            Log(core::kLogLevelLog, rtl::Format("!!: cur:%d max:%d", {Pulses, Expected}));
    } catch (const std::exception& e) {
        NoteError();
        LogAdapterError(e);
        throw;
    }
}

// Has to run before the start request. An OutputVolume of -1 marks the result as unknown, and
// ClearPending makes the next channel opening clear the counter, so no line access is needed here.
void TBachmannPumpConnection::PrepareStart(std::int32_t expected, int nozzle)
{
    CountersValid = false;
    Pulses = 0;
    PulseTime = kNever;
    OutputVolume = -1;
    Expected = expected;
    Accounted = false;
    FuellingNozzle = nozzle;
    ClearPending = true;
}

// Status 2 is the only one in which the pulses are worth reading. While ClearPending is set, the
// counter still holds the previous filling.
bool TBachmannPumpConnection::ShouldReadPulses() const
{
    // After a failed exchange the line is failing: the next exchange's
    // opening reads the pulses, and one cycle's failure counts once.
    if (Direct || DispenserStatus() != 2 || ClearPending || Errors > 0) return false;
    // OpenChannel stamps PulseTime too, so an exchange within the last second makes a separate
    // reading needless.
    return PulseTime == kNever || Now() - PulseTime > kPulseEveryMs;
}

// The pointer is borrowed from the registry, and null means no connection for this key. The lock
// covers the lookup, not the use of the connection afterwards.
TBachmannPumpConnection* FindConnection(std::int32_t key)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    const auto it = r.map.find(key);
    return it == r.map.end() ? nullptr : it->second.get();
}

// An existing connection under the same key is destroyed by the assignment, and pointers to it
// become invalid; look it up with FindConnection first.
TBachmannPumpConnection* AddConnection(std::int32_t key, std::unique_ptr<TBachmannPumpConnection> connection)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    auto& slot = r.map[key];
    slot = std::move(connection);
    return slot.get();
}

// Destroys the connections, so no controller may use its pointer after this.
void ClearConnections()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.map.clear();
}

}  // namespace pumps::bachmann
