/*
 * Carries the bill acceptor's events into the money path and the application's orders back to the
 * acceptor. Handle drops events while no money path is bound, and Unbind, which the destructor
 * also runs, removes the handler before it clears the pointers. StopAndWait blocks its caller but
 * keeps running the main thread's queue, so banknote events can still reach the money path
 * meanwhile.
 */
#include "station/terminal/pt_acceptor.h"

#include <chrono>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "devices/station/cash/bill_acceptor.h"

namespace station::terminal {

TPtAcceptorPort::TPtAcceptorPort(devices::TBillAcceptor& acceptor, TPtAcceptorWaits waits)
    : acceptor_(acceptor), waits_(std::move(waits))
{
}

TPtAcceptorPort::~TPtAcceptorPort() { Unbind(); }

void TPtAcceptorPort::Bind(TPtMoney& money, TPtApp& app)
{
    money_ = &money;
    app_ = &app;
    acceptor_.SetEventHandler([this](const devices::TBillAcceptorEvent& e) { Handle(e); });
}

void TPtAcceptorPort::Unbind()
{
    if (money_) acceptor_.SetEventHandler({});
    money_ = nullptr;
    app_ = nullptr;
}

void TPtAcceptorPort::Handle(const devices::TBillAcceptorEvent& event)
{
    if (!money_) return;
    if (auto* s = dynamic_cast<const devices::TBillStackedEvent*>(&event)) {
        money_->OnBanknote(s->Value);
    } else if (auto* st = dynamic_cast<const devices::TStateInfoEvent*>(&event)) {
        // The last argument is the acceptor's state at the time of handling, not when the event
        // was raised.
        money_->OnStateInfo(st->Kind, st->Text, st->StateCode, st->SubCode, !acceptor_.IsIdle());
        if (waits_.stateEvent) waits_.stateEvent();
    } else if (auto* c = dynamic_cast<const devices::TDropCassetteEvent*>(&event)) {
        money_->OnCassette(c->Removed, c->RemovalTime);
    }
}

bool TPtAcceptorPort::Connected() { return acceptor_.IsConnected(); }

bool TPtAcceptorPort::HasError() { return acceptor_.HasError(); }

void TPtAcceptorPort::Accept(bool on)
{
    accepting_ = on;
    if (on) acceptor_.EnableAcceptance();
    else acceptor_.DisableAcceptance();
}

void TPtAcceptorPort::SetCashCount(std::int32_t count, bool overThreshold)
{
    acceptor_.SetCashCount(count, overThreshold);
}

void TPtAcceptorPort::Sleep(std::int32_t ms)
{
    if (waits_.sleep) waits_.sleep(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::int64_t TPtAcceptorPort::NowMs()
{
    return waits_.clockMs ? waits_.clockMs() : core::monotime::Micros() / 1000;
}

void TPtAcceptorPort::StopAndWait()
{
    // An acceptor that is away or already idle gets no wait, not even the one for a late banknote.
    if (!acceptor_.IsReady() || acceptor_.IsIdle()) {
        accepting_ = false;
        return;
    }
    acceptor_.DisableAcceptance();
    accepting_ = false;
    struct TFrame {
        const std::function<void(bool)>& show;
        explicit TFrame(const std::function<void(bool)>& s) : show(s)
        {
            if (show) show(true);
        }
        // Closes the frame on each way out, the early return and exceptions included.
        ~TFrame()
        {
            if (show) show(false);
        }
    } frame(waits_.waitFrame);
    auto process = [this] {
        if (waits_.processMessages) waits_.processMessages();
    };
    while (acceptor_.IsReady() && !acceptor_.IsIdle()) {
        process();
        Sleep(50);
    }
    if (!acceptor_.IsReady()) return;
    // A banknote the acceptor took just before it stopped still reaches the
    // main thread as an event: wait for it a little.
    const rtl::Currency before = app_ ? app_->InsertedCash() : rtl::Currency();
    // The amount is compared with that after the acceptor went idle, so notes counted earlier do
    // not end this wait. Without a bound application the full 2000 ms pass.
    const std::int64_t until = NowMs() + 2000;
    while (NowMs() < until) {
        process();
        if (app_ && app_->InsertedCash() != before) break;
        Sleep(50);
    }
}

}  // namespace station::terminal
