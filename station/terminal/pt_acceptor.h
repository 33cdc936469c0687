// The terminal's bill acceptor: the station's acceptor thread seen through
// the application's port, its events handed to the money path, and the stop
// that waits for a banknote still on its way into the cash box.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/currency.h"
#include "station/terminal/pt_money.h"

namespace devices {
class TBillAcceptor;
struct TBillAcceptorEvent;
}  // namespace devices

namespace station::terminal {

struct TPtAcceptorWaits {
    // Runs what the main thread has queued (acceptor events among them).
    std::function<void()> processMessages;
    std::function<void(std::int32_t ms)> sleep;  // empty: the thread sleeps
    std::function<std::int64_t()> clockMs;       // empty: the monotonic clock
    // The window's wait frame "Пожалуйста, подождите..." shown or closed.
    std::function<void(bool shown)> waitFrame;
    // The acceptor told its state (a banknote being checked, refused, a
    // fault): the window's cash screen counts its time from now again.
    std::function<void()> stateEvent;
};

class TPtAcceptorPort final : public IPtBillAcceptor, public IPtAcceptorState {
public:
    TPtAcceptorPort(devices::TBillAcceptor& acceptor, TPtAcceptorWaits waits);
    ~TPtAcceptorPort() override;
    TPtAcceptorPort(const TPtAcceptorPort&) = delete;
    TPtAcceptorPort& operator=(const TPtAcceptorPort&) = delete;

    // The acceptor's events go to the money path (and the application's
    // inserted cash is what the late-banknote wait watches).
    void Bind(TPtMoney& money, TPtApp& app);
    void Unbind();
    void Handle(const devices::TBillAcceptorEvent& event);

    bool Connected() override;
    bool HasError() override;
    void Accept(bool on) override;
    // Stops accepting, waits until the acceptor is idle and then at most
    // 2000 ms more for a banknote already taken in; leaves at once when the
    // acceptor goes away.
    void StopAndWait() override;
    void SetCashCount(std::int32_t count, bool overThreshold) override;

private:
    void Sleep(std::int32_t ms);
    std::int64_t NowMs();

    devices::TBillAcceptor& acceptor_;
    TPtAcceptorWaits waits_;
    TPtMoney* money_ = nullptr;
    TPtApp* app_ = nullptr;
    bool accepting_ = false;
};

}  // namespace station::terminal
