// The connecting side's way to its server: attempts until one is taken,
// with the status window's lines and the pauses between them. The
// secondary workstation and the warehouse program's local store connect to
// the main computer this way, so a client started before its main computer
// waits for it, says so, and can be given up.
//
// One attempt: the TCP connection (its time-out), then the keyed handshake
// (TNetworkRequestor::Open). What follows it:
//   taken     -> "Произошло подсоединение к главному компьютеру ..." logged,
//                the window goes, the call returns;
//   refused   -> logged, EAbort with the refusal's message (no more attempts);
//   busy      -> "Сервер занят. Пауза...", the next attempt after BusyPauseMs;
//   a fault   -> the window shows, "ОШИБКА: <text>", the next attempt after
//                FailurePauseMs ("Пауза...").
// Given up (the window's "Отмена" or Cancelled) while an attempt or a pause
// runs -> EAbort "Соединие с главным рабочим местом отменено".
//
// In the main thread the attempt runs on a worker thread while the
// dispatcher keeps the windows served (the window paints, its button
// works); the worker hands nothing to the main thread, so it is joined
// plainly. Elsewhere the attempt runs in the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/link/connection_status.h"
#include "core/link/nw_link_comm.h"

namespace rtl {
class UiDispatcher;
}

namespace core {

struct TLinkConnectSettings {
    std::string Host;
    std::uint16_t Port = 0;
    // The server's kind as the lines name it ("АЗС", "Магазин"); empty:
    // "Соединение с компьютером ...".
    std::string ServerKindName;
    std::string Key;
    std::uint8_t WorkstationType = 0;
    std::int32_t ConnectMs = 30000;
    std::int32_t BusyPauseMs = 3000;
    std::int32_t FailurePauseMs = 5000;
    // 0: attempts go on until one is taken; otherwise the last of this many
    // raises its fault (a busy server's as "Сервер занят").
    int MaxAttempts = 0;
    // The window's state (not owned); none: no window.
    TConnectionStatus* Status = nullptr;
    // Every line of the window goes here as well (the program log).
    std::function<void(const std::string&)> Lines;
    // Asked while an attempt or a pause runs: true gives the connection up
    // (a stop signal).
    std::function<bool()> Cancelled;
    // The main thread's dispatcher, served while the connection waits.
    rtl::UiDispatcher* Dispatcher = nullptr;
};

inline constexpr char kConnectCancelledText[] = "Соединие с главным рабочим местом отменено";
inline constexpr char kServerBusyText[] = "Сервер занят";

// Connects the requestor (wsid in and out as in TNetworkRequestor::Open).
void ConnectToServer(TNetworkRequestor& requestor, const TLinkConnectSettings& settings, std::uint8_t& wsid);

// The window's line of one attempt.
std::string AttemptLine(const TLinkConnectSettings& settings, int attempt);

}  // namespace core
