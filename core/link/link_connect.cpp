/*
 * Connects a requestor to the server, trying again after a failure or a busy answer until it is
 * accepted, rejected, cancelled or out of attempts. ConnectToServer runs the loop and opens and
 * closes the status; TConnection carries out a single attempt or wait for it. In the main thread
 * an attempt runs on a worker while the dispatcher serves the window; elsewhere, or without a
 * dispatcher, it runs in the caller's thread. A cancel and a rejection leave as EAbort and are not
 * retried.
 */
#include "core/link/link_connect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/channels/tcp_channel.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/ui_dispatcher.h"

namespace core {

namespace {

// How often a wait looks at the window's button and the stop signal, and
// moves the bar.
constexpr std::int32_t kLookMs = 100;

// Holds references only, so it must not outlive the requestor and settings given to
// ConnectToServer, on whose stack it lives.
class TConnection {
public:
    TConnection(TNetworkRequestor& requestor, const TLinkConnectSettings& settings)
        : requestor_(requestor), s_(settings)
    {
    }

    void Line(const std::string& text) const
    {
        if (s_.Status) s_.Status->AddLine(text);
        if (s_.Lines) s_.Lines(text);
    }

    // Two sources can ask for the end: the window's button through Status, and the caller's own
    // Cancelled function. Either may be missing.
    bool GivenUp() const { return (s_.Status && s_.Status->Cancelled()) || (s_.Cancelled && s_.Cancelled()); }

    [[noreturn]] void Cancel() const
    {
        requestor_.Trace("Connect to main computer is cancelled by user");
        throw rtl::EAbort(kConnectCancelledText);
    }

    bool Serving() const { return s_.Dispatcher && s_.Dispatcher->InMainThread(); }

    // Waits until done() or the time comes, the window served; gives up
    // with the cancel when asked to.
    void WaitUntil(std::int64_t untilMs, const std::function<bool()>& done) const
    {
        for (;;) {
            if (GivenUp()) Cancel();
            const std::int64_t now = LinkNowMs();
            if (s_.Status) s_.Status->Tick(now);
            if ((done && done()) || now >= untilMs) return;
            // Short steps keep the cancel and the bar responsive: with 250 ms left the dispatcher
            // waits 100, 100 and 50. Without it a sleep lasts at most 20 ms, because nothing can
            // wake it when done() turns true.
            const auto step = static_cast<std::int32_t>(std::min<std::int64_t>(kLookMs, untilMs - now));
            if (Serving())
                s_.Dispatcher->WaitUntil(
                    done ? done : [] { return false; }, step);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(step, 20)));
        }
    }

    // The TCP connection and the handshake; in the main thread on a worker
    // while the window is served.
    TLinkOpenResult Attempt(int attempt, std::uint8_t& wsid) const
    {
        requestor_.Trace("Connecting to main computer, attempt " + std::to_string(attempt) + "...");
        std::atomic<bool> abandon{false};
        // Taken before the worker starts: asked on the worker, Serving() would be false and the
        // connect callback would call GivenUp there.
        const bool serving = Serving();
        const auto open = [&] {
            auto socket = std::make_unique<TClientSocket>();
            socket->connect(s_.Host, s_.Port, s_.ConnectMs, [&] {
                // On a worker only the flag is looked at: the button and
                // the stop signal belong to the main thread.
                if (abandon || (!serving && GivenUp())) throw rtl::EAbort(kConnectCancelledText);
            });
            requestor_.Trace("Connected");
            return requestor_.Open(std::move(socket), wsid, s_.WorkstationType, s_.Key, s_.ConnectMs);
        };
        if (!serving) return open();
        TLinkOpenResult result;
        std::exception_ptr failure;
        std::atomic<bool> done{false};
        rtl::UiDispatcher& d = *s_.Dispatcher;
        std::thread worker([&] {
            try {
                result = open();
            } catch (...) {
                failure = std::current_exception();
            }
            // Set after result or failure is written, and before Wake, so that the woken main
            // thread finds the attempt finished.
            done = true;
            d.Wake();
        });
        const auto finished = [&done] { return done.load(); };
        bool cancelled = false;
        try {
            while (!done) WaitUntil(LinkNowMs() + 1000, finished);
        } catch (const rtl::EAbort&) {
            cancelled = true;
            // The flag makes the connect callback throw on the worker. The wait after it has no
            // time limit, because the worker still uses this function's locals, wsid and the
            // requestor; a worker already in Open finishes that first.
            abandon = true;
            d.WaitUntil(finished);
        }
        worker.join();
        // Checked before failure, so that a cancel is reported as such even when the worker ended
        // with an error of its own.
        if (cancelled) {
            // A connection the worker made in the meantime goes unused.
            if (requestor_.Connected()) requestor_.TNetworkRequestor::Disconnect();
            Cancel();
        }
        // Brings the worker's exception into the calling thread, where ConnectToServer handles it
        // like one from a direct call.
        if (failure) std::rethrow_exception(failure);
        return result;
    }

private:
    TNetworkRequestor& requestor_;
    const TLinkConnectSettings& s_;
};

}  // namespace

std::string AttemptLine(const TLinkConnectSettings& settings, int attempt)
{
    if (!settings.ServerKindName.empty())
        return rtl::Format("Соединение с %s-сервером на компьютере %s, порт %d (попытка №%d)",
                           {settings.ServerKindName, settings.Host, int{settings.Port}, attempt});
    return rtl::Format("Соединение с компьютером %s, порт %d (попытка №%d)",
                       {settings.Host, int{settings.Port}, attempt});
}

void ConnectToServer(TNetworkRequestor& requestor, const TLinkConnectSettings& settings, std::uint8_t& wsid)
{
    const TConnection c(requestor, settings);
    TConnectionStatus* status = settings.Status;
    const std::string first =
        settings.Host.empty() ? "Поиск основного компьютера..." : "Соединение с компьютером " + settings.Host;
    if (status) status->Begin(LinkNowMs(), first);
    if (settings.Lines) settings.Lines(first);
    // Its destructor ends the status on every way out, by return or by exception.
    struct TEnd {
        TConnectionStatus* status;
        ~TEnd()
        {
            if (status) status->End();
        }
    } end{status};
    // Attempts get wsid by reference and may change it, so each one starts again from the number
    // first asked for.
    const std::uint8_t asked = wsid;
    std::int64_t nextAttempt = 0;
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) {
            // The pause counts from the end of the previous attempt: a failure at 20000 with a
            // pause of 5000 sets nextAttempt to 25000.
            c.Line("Пауза...");
            if (status) status->StartWaiting(LinkNowMs(), nextAttempt);
            c.WaitUntil(nextAttempt, {});
            if (status) status->EndWaiting();
        }
        // The first attempt has no wait before it, so a cancel that is already set is noticed
        // here.
        if (c.GivenUp()) c.Cancel();
        c.Line(AttemptLine(settings, attempt));
        // With MaxAttempts 3 the third attempt is the last; with 0 or less there is no last one.
        const bool last = settings.MaxAttempts > 0 && attempt >= settings.MaxAttempts;
        wsid = asked;
        TLinkOpenResult open;
        try {
            if (status) status->StartWaiting(LinkNowMs(), LinkNowMs() + settings.ConnectMs);
            open = c.Attempt(attempt, wsid);
            if (status) status->EndWaiting();
        } catch (const rtl::EAbort&) {
            // Stands before the general handler, which would otherwise report a cancel as a
            // failure and try again.
            throw;
        } catch (const std::exception& e) {
            if (status) {
                status->EndWaiting();
                status->ShowNow();
            }
            c.Line(std::string("ОШИБКА: ") + e.what());
            requestor.Trace(std::string("Error during connect attempt: ") + e.what());
            // The last attempt passes the original exception to the caller, after the line and the
            // trace are written.
            if (last) throw;
            nextAttempt = LinkNowMs() + settings.FailurePauseMs;
            continue;
        }
        // A refusal is final whatever attempts are left; its reason becomes the text of the
        // exception.
        if (open.Outcome == TLinkOpenResult::Rejected) {
            const std::string message = RejectionMessage(open.Reason);
            core::Log(kLogLevelDefault, "NW/CLT", message);
            throw rtl::EAbort(message);
        }
        // The server was reached but has no room now, so this pause has its own length, and the
        // last attempt raises the busy text.
        if (open.Outcome == TLinkOpenResult::Busy) {
            c.Line("Сервер занят. Пауза...");
            if (last) throw rtl::Exception(kServerBusyText);
            nextAttempt = LinkNowMs() + settings.BusyPauseMs;
            continue;
        }
        break;
    }
    core::Log(kLogLevelLog, "NW/CLT",
              "Произошло подсоединение к главному компьютеру (версия протокола: " +
                  std::to_string(requestor.Welcome().ProtocolVersion) + ")");
    // Reached only after an accepted handshake, so a failed connection leaves the requestor's host
    // unchanged.
    requestor.SetHost(settings.Host);
}

}  // namespace core
