// Bill acceptor emulator; see bill_acceptor_emulator.h.
#include "devices/station/cash/bill_acceptor_emulator.h"

namespace devices {

namespace {
// Plays a bill acceptor without a device: a click builds its event on the stack and calls the
// handler before the click method returns. Enabling acceptance makes the window through the
// installed factory, if there is one, and shows it; disabling hides it but keeps it for the next
// time. The accept request, kept in the base class under its lock, decides whether note clicks
// count and whether the window may close.
TBillAcceptorEmulator::WindowFactory& Factory()
{
    static TBillAcceptorEmulator::WindowFactory factory;
    return factory;
}
}  // namespace

void TBillAcceptorEmulator::SetWindowFactory(WindowFactory factory)
{
    Factory() = std::move(factory);
}

TBillAcceptorEmulator::TBillAcceptorEmulator() : TBillAcceptor(2, 1, 0, 0, "") {}

TBillAcceptorEmulator::~TBillAcceptorEmulator()
{
    DisableAcceptance();
    window_.reset();
}

bool TBillAcceptorEmulator::IsIdle()
{
    std::lock_guard<std::mutex> guard(Lock());
    return !AcceptRequested();
}

void TBillAcceptorEmulator::SetEventHandler(TBillAcceptorEventHandler handler)
{
    handler_ = std::move(handler);
}

void TBillAcceptorEmulator::EnableAcceptance()
{
    // Without a factory the window stays null and only the flags change. A window once made is
    // never replaced.
    if (!window_ && Factory()) window_ = Factory()(*this);
    if (window_) window_->ShowAtOrigin();
    windowShown_ = true;
    std::lock_guard<std::mutex> guard(Lock());
    SetAcceptRequested(true);
}

void TBillAcceptorEmulator::DisableAcceptance()
{
    {
        // The lock ends before the window is hidden: a window that calls MayCloseWindow meanwhile
        // would otherwise deadlock on the same mutex.
        std::lock_guard<std::mutex> guard(Lock());
        if (!AcceptRequested()) return;
        SetAcceptRequested(false);
    }
    if (window_) window_->HideWindow();
    windowShown_ = false;
}

bool TBillAcceptorEmulator::MayCloseWindow()
{
    return IsIdle();
}

void TBillAcceptorEmulator::AddDiagnostics(TDeviceDiagnosticsList& list)
{
    if (!cassetteRemoved_) return;
    auto rec = std::make_unique<TDeviceDiagnosticsRecord>(TDeviceType::dtBillAcceptor, "<Эмуляция>", "1");
    rec->SignificanceLevel = TDiagnosticSignificanceLevel::dslAttentionRequired;
    rec->Description = "Кассета купюроприемника отсутствует";
    rec->Recommendations = "Проверить, санкционированно ли снятие кассеты";
    rec->Time = removalTime_;
    list.Add(std::move(rec));
}

void TBillAcceptorEmulator::ClickNote(std::int32_t value)
{
    if (IsIdle()) return;
    TBillStackedEvent event(value);
    if (handler_) handler_(event);
}

void TBillAcceptorEmulator::ClickCassette()
{
    cassetteRemoved_ = !cassetteRemoved_;
    // Stamped on removal only, so the event for putting the box back carries the time it was taken
    // out.
    if (cassetteRemoved_) removalTime_ = rtl::Now();
    if (window_) window_->Refresh();
    TDropCassetteEvent event;
    event.Removed = cassetteRemoved_;
    event.RemovalTime = removalTime_;
    if (handler_) handler_(event);
}

}  // namespace devices
