// The Puma controller of Logitron dispensers; see the header.
#include "devices/pumps/drivers/logitron/puma_controller.h"

#include "core/base/runtime/log.h"
#include "devices/pumps/drivers/logitron/logitron_connection_list.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::logitron {

namespace {

// Polls a Puma dispenser and turns its records into controller states. PollDevice asks for news
// and passes the answer to Process, which notes what it learnt on the connection as an event, a
// mode and volumes. Manual or Automatic, chosen by the mode, then acts on that event and may
// replace it, while Finish weighs an automatic volume against the dose. SnR, beneath Query and
// Command, keeps the pause between exchanges, retries and counts failures. The rules act on the
// event of the same poll, so Process has to run before them.
constexpr std::int32_t kMarginMl = 10;
constexpr std::int64_t kStatusEveryMs = 200;
constexpr std::int64_t kStopWaitMs = 2000;
constexpr std::int64_t kRiseWithinMs = 800;
constexpr int kRisesToStart = 5;

// The connection holds one event at a time, so a later record overwrites an earlier one. The rules
// mark an end record as handled by writing evEnded.
enum Event { evNone = 0, evEnded = 1, evNozzle = 2, evStartSent = 3, evRunning = 4, evStopSent = 5, evEndRecord = 6 };

// One list for the whole process, built on the first call, so it needs no start-up order with
// other static objects.
TLgtConnectionList<TPumaPumpConnection, TPumaPumpController>& List()
{
    static TLgtConnectionList<TPumaPumpConnection, TPumaPumpController> list;
    return list;
}

std::int64_t Now()
{
    return CurrentLineTiming().TickMs();
}

bool Starts(const std::string& record, char letter)
{
    return !record.empty() && record[0] == letter;
}

}  // namespace

// ---- Connection ----

void TPumaPumpConnection::Fail(const std::string& text, std::int32_t code)
{
    throw EPumaConnectionError(text, code);
}

std::string TPumaPumpConnection::SnR(const std::string& command)
{
    LineTiming& timing = CurrentLineTiming();
    // Waits until more than minSendIntervalMs has passed since the last good exchange. The sleep
    // count bounds the loop as well, so a clock that stands still cannot hold the thread here.
    for (int slept = 0; slept <= minSendIntervalMs && timing.TickMs() - lastExchangeMs <= minSendIntervalMs; ++slept)
        timing.SleepMs(1);
    try {
        TLgtAnswer answer;
        for (int attempt = 1;; ++attempt) {
            try {
                answer = Exchange(command);
                if (answer.bare == kNak) Fail("Получен NAK", kLgtErrBadData);
                break;
            } catch (const EPumaConnectionError&) {
                // Only EPumaConnectionError is tried again; any other driver error goes straight
                // to the outer handler. The last attempt rethrows, so five failed tries raise
                // failedExchanges by one, not five.
                if (attempt >= kLgtAttempts) throw;
            }
        }
        // The acknowledgement comes after the retry loop, so an error raised by it fails the
        // exchange without the command being sent again.
        Acknowledge(answer);
        lastExchangeMs = timing.TickMs();
        failedExchanges = 0;
        return answer.bare != 0 ? std::string(1, answer.bare) : answer.record;
    } catch (const core::EDriverError&) {
        ++failedExchanges;
        throw;
    }
}

std::string TPumaPumpConnection::Query(const std::string& command)
{
    std::string answer = SnR(command);
    // The answer is cut at the first ESC before it is tested, so callers see only the text in
    // front of it.
    const size_t esc = answer.find(kEsc);
    if (esc != std::string::npos) answer.resize(esc);
    // Raised after SnR has returned: a bare ACK is therefore not retried here, and failedExchanges
    // has already gone back to zero.
    if (answer.size() == 1 && answer[0] == kAck) throw core::EDriverError("Вместо ответа получен ACK", kLgtErrBadData);
    return answer;
}

TPumaPumpConnection* AcquirePumaConnection(TPumaPumpController* controller, core::TComChannel* port, int address)
{
    return List().Acquire(controller, port, address, false);
}

void ReleasePumaConnection(TPumaPumpController* controller, TPumaPumpConnection* connection)
{
    List().Release(controller, connection);
}

int PumaConnectionCount()
{
    return List().Count();
}

// ---- Controller ----

TPumaPumpController::TPumaPumpController(TPumpDriver* driver) : TLgtController(driver, " ") {}

TPumaPumpController::~TPumaPumpController()
{
    ReleasePumaConnection(this, connection_);
}

void TPumaPumpController::ReadParams(const std::string& text)
{
    // For example, fueling point 1, nozzle 2 and address 3 give "1-2(3)".
    prefix_ = rtl::Format("%d-%d(%d)", {FuelingPoint(), Nozzle(), Address()});
    ReadSwitches(text);
}

void TPumaPumpController::Connect()
{
    connection_ = AcquirePumaConnection(this, GetPort(), Address());
}

// Stores what a record says and sends nothing. An unknown letter changes nothing, and that
// includes the "C" answer for no news.
void TPumaPumpController::Process(const std::string& r)
{
    TPumaPumpConnection& c = *connection_;
    if (r.empty()) return;
    switch (r[0]) {
    case 'A':
    case 'B': c.event = evNozzle; break;
    case 'D': {
        const std::int64_t now = Now();
        std::int32_t ml = 0;
        // A delivery record that cannot be read is passed over: kept as the
        // last record it would fail every later comparison.
        if (!ReadVolume(r, LgtDeliveryMl, ml)) break;
        if (r != c.lastDelivery) {
            Log("< D " + r.substr(1));
            // The first record after a start or a lost link becomes its own base, so it compares
            // as no rise and sets riseCount to 0.
            if (c.lastDelivery.empty()) c.lastDelivery = r;
            if (ml > LgtDeliveryMl(c.lastDelivery)) {
                // A rise counts only when it follows the previous one within 800 ms; a later one
                // leaves the count alone but restarts the clock. With an old lastRiseMs, record 1
                // is the base, record 2 starts the clock and records 3 to 7 bring the count to 5.
                if (c.riseCount < kRisesToStart && now - c.lastRiseMs <= kRiseWithinMs) ++c.riseCount;
                c.lastRiseMs = now;
            } else {
                c.riseCount = 0;
            }
            c.lastDelivery = r;
        } else if (now - c.lastRiseMs > kRiseWithinMs) {
            c.riseCount = 0;
        }
        // lastDelivery only ever takes records that ReadVolume accepted, so this second reading
        // works on a known good field.
        c.currentVolume = LgtDeliveryMl(c.lastDelivery);
        break;
    }
    case 'F':
        Log("< F " + r.substr(1));
        c.mode = 1;
        // A new end record allows one more "H0" should the controller later be resetting or
        // without a link.
        c.h0Sent = 0;
        c.event = evEndRecord;
        c.endVolumeUnread = !ReadVolume(r, LgtEndMl, c.fVolume);
        // -1 stands for no volume; the flag tells Automatic to use Dispensed instead.
        if (c.endVolumeUnread) c.fVolume = -1;
        c.mVolume = -1;
        break;
    case 'I':
        Log("< I " + r.substr(1));
        c.typeQueryPending = false;
        c.productCodes = LgtProductCodes(r);
        break;
    case 'M':
        Log("< M " + r.substr(1));
        c.mode = 0;
        c.h0Sent = 0;
        c.event = evEndRecord;
        c.fVolume = -1;
        c.endVolumeUnread = !ReadVolume(r, LgtEndMl, c.mVolume);
        if (c.endVolumeUnread) c.mVolume = -1;
        break;
    case 'S': {
        const TLgtStatus s = LgtStatus(r);
        if (r != c.lastStatus) {
            Log("< S " + r.substr(1));
            c.lastStatus = r;
            // Any change in the status text starts the count of rises again, so a manual start
            // needs its rises under one unchanged status.
            c.riseCount = 0;
        }
        c.statusChar = s.statusChar;
        // Another letter here leaves the mode as it was. Likewise a clear running flag does not
        // withdraw evRunning; that stays until something else replaces the event.
        if (s.mode == 'F') c.mode = 1;
        else if (s.mode == 'G') c.mode = 0;
        if (s.flags & kDeliveryRunning) c.event = evRunning;
        break;
    }
    case 'p':
    case 'r':
        Log(std::string("< ") + r[0] + " " + r.substr(1));
        // Positions count from 1: in "r00205" the field at 3 is "02" and the one at 5 is "05",
        // giving 5. Non-digits give 255, which is not negative and so stops PollDevice asking
        // "r02" again, and is not 5, so a start does not wait for the nozzle.
        if (LgtField(r, 3, 2) == "02") {
            const std::string value = LgtField(r, 5, 2);
            c.parameter02 = (value[0] >= '0' && value[0] <= '9' && value[1] >= '0' && value[1] <= '9')
                                ? (value[0] - '0') * 10 + (value[1] - '0')
                                : 255;
        }
        break;
    case 'v':
        Log("< v " + r.substr(1));
        c.version = r;
        break;
    default: break;
    }
}

// Only a conversion error is absorbed; others pass to the caller. On false, ml keeps the value it
// had, because the reader threw before the assignment.
bool TPumaPumpController::ReadVolume(const std::string& record, std::int32_t (*read)(const std::string&),
                                     std::int32_t& ml)
{
    try {
        ml = read(record);
        return true;
    } catch (const rtl::EConvertError& e) {
        ++connection_->unreadVolumes;
        core::Log(core::kLogLevelDefault, "LGT", prefix_ + " ошибка: объем не прочитан: " + e.what());
        return false;
    }
}

// With a limited Dose of 10000, 9980 ends as psStopped, 9990 and 10010 as psOutputComplete, and
// 10020 gives Dispensed 10000, OverflowVolume 20 and psPendingOverflow. A partial volume can raise
// the overflow but never closes the filling, and an overflow state is left standing even by the
// final volume.
void TPumaPumpController::Finish(std::int32_t volume, bool partial)
{
    Dispensed = volume;
    if (Dispensed > Dose + kMarginMl && (Limited || State == psPendingOverflow || State == psOverflow)) {
        OverflowVolume = volume - Dose;
        Dispensed = Dose;
        if (State != psOverflow) SetState(psPendingOverflow);
    }
    if (partial || State == psPendingOverflow || State == psOverflow) return;
    SetState(Limited && Dispensed < Dose - kMarginMl ? psStopped : psOutputComplete);
}

void TPumaPumpController::Stop()
{
    connection_->Stop();
}

void TPumaPumpController::Manual()
{
    TPumaPumpConnection& c = *connection_;
    if (c.event == evEndRecord) {
        // Without a readable volume a filling followed by its deliveries
        // ends with the last of them; one that was never followed has no
        // volume to close with and is left as the error logged it.
        const bool followed = State == psOutput || State == psStopping;
        // With a readable volume even an idle controller closes, so a filling too short to be
        // noticed by its rises is still recorded.
        if (c.endVolumeUnread ? followed
                              : State == psIdle || followed || State == psInputProduct) {
            if (!c.endVolumeUnread) Dispensed = c.mVolume;
            SetState(psOutputComplete);
            Limited = closeWithoutConfirmation;
        }
        // Used up in every state, so an old end record cannot close a later filling.
        c.event = evEnded;
        c.mVolume = -1;
        c.endVolumeUnread = false;
    }
    // The count can reach 5 only while records keep growing, so a volume left on the display does
    // not open a filling.
    if ((State == psIdle || State == psInputProduct) && trackManual && c.riseCount >= kRisesToStart) {
        NextTransaction();
        SetState(psOutput);
        Limited = false;
        Dispensed = c.currentVolume;
    } else if (State == psOutput) {
        Dispensed = c.currentVolume;
    }
}

void TPumaPumpController::Automatic()
{
    TPumaPumpConnection& c = *connection_;
    if (State == psStarting) {
        if (c.event == evRunning) {
            // The order is confirmed by the running flag of a status, not by the sending of the
            // order.
            SetState(psOutput);
        } else if (!(c.parameter02 == 5 && c.event != evNozzle)) {
            SendStart();
            // An unknown mode makes the next poll without news ask "S1", and neither rule set runs
            // until a record restores it. If that status shows no delivery, the order goes out
            // again, except when parameter 02 is 5: then it waits for a new "A" or "B".
            c.mode = -1;
            c.event = evStartSent;
        }
        return;
    }
    if (State != psOutput && State != psStopping && State != psPendingOverflow && State != psOverflow) return;
    if (c.event == evRunning) {
        Finish(c.currentVolume, true);
        if (State != psOutput) Stop();
    } else if (c.event == evEndRecord) {
        // For an unread volume the last Dispensed closes the filling.
        Finish(c.endVolumeUnread ? Dispensed : c.fVolume, false);
        c.event = evEnded;
        c.fVolume = -1;
        c.endVolumeUnread = false;
    } else if (c.event == evStopSent) {
        // No end record came within 2000 ms, so the last known volume is final. After an overflow
        // Dispensed equals Dose, which leaves OverflowVolume unchanged.
        if (Now() >= c.stopTimerEndMs) {
            c.event = evEnded;
            Finish(Dispensed, false);
        }
    }
    // evStopSent keeps the stop from being repeated while its wait runs, unless a new record
    // replaces the event.
    if (State != psOutput && c.event != evStopSent) {
        Stop();
        c.event = evStopSent;
        c.stopTimerEndMs = Now() + kStopWaitMs;
    }
}

void TPumaPumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled || connection_ == nullptr) return;
    TPumaPumpConnection& c = *connection_;
    // Set on each poll, so the connection's log lines name the controller being polled.
    c.logPrefix = prefix_;
    LgtLogState(*this, logged_, prefix_, "< ");
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        std::string answer = c.Query("P");
        // Any other answer is news and goes to Process as it stands, with no second question in
        // this poll.
        if (Starts(answer, 'C')) {
            if (c.version.empty()) {
                answer = c.Query("v");
            } else if (c.typeQueryPending) {
                Log("GetPumpType");
                answer = c.Query("I");
                // Cleared even if the answer was no "I" record, or the type would be asked on
                // every quiet poll and hold back the questions below. If Query throws, it stays
                // pending.
                c.typeQueryPending = false;
            } else if (c.mode < 0 || Now() >= c.statusTimerEndMs) {
                answer = c.Query("S1");
                c.statusTimerEndMs = Now() + kStatusEveryMs;
            } else if (c.statusChar > '1' && c.parameter02 < 0) {
                answer = c.Query("r02");
            } else if (State == psOutput || c.mode == 0) {
                answer = c.Query("C");
            }
        }
        Process(answer);
        LinkRestored();
        // Takes several polls: stop a running delivery, send "H0" once, then leave for idle on a
        // later poll. h0Sent is set after the command returns, so a failed "H0" is sent again.
        if (State == psNoLink || State == psResetting) {
            if (c.event == evRunning) {
                Stop();
            } else if (c.h0Sent != 1) {
                c.Command("H0");
                c.h0Sent = 1;
            } else {
                SetState(ProductInput ? psInputProduct : psIdle);
            }
        }
        if (c.mode == 0) Manual();
        else if (c.mode == 1) Automatic();
        // With parameter 02 at 5 the position follows the event; otherwise it is inferred from the
        // state alone.
        if (c.parameter02 == 5) {
            switch (c.event) {
            case evNone:
            case evEnded: NozzlePosition = nsDown; break;
            case evNozzle:
            case evStartSent:
            case evRunning: NozzlePosition = nsUp; break;
            case evStopSent:
                if (NozzlePosition == nsUp) NozzlePosition = nsMustDown;
                break;
            default: NozzlePosition = nsDown; break;
            }
        } else {
            NozzlePosition = State == psOutput ? nsUp : nsDown;
        }
    } catch (const core::EDriverError& e) {
        if (HandlePollError(e, true)) {
            // The mode and the records are learnt again from the
            // dispenser once it answers.
            c.mode = -1;
            // Emptied so that the next "D" record is a new base and not a rise over a volume from
            // before the loss.
            c.lastDelivery.clear();
            c.lastStatus.clear();
        }
    } catch (const std::exception& e) {
        HandlePollError(e, false);
    }
    // Both handlers fall through to here, so port access is also given back after a failed poll.
    // An early return inside the try would skip it.
    port->ReleaseAccess();
    LgtLogState(*this, logged_, prefix_, "> ");
}

}  // namespace pumps::logitron
