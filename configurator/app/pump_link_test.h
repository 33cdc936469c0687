// The pump link test ("Тест соединения с ТРК") without its window: the
// pump's own driver on its port with the parameter string the dialog would
// save, one controller polled by a worker thread, the states and actions of
// the dialog, and the driver's log kept for the view and for "Сохранить".
//
// The worker reports through dispatcher posts in place of window messages.
// The log view keeps its last 1000 lines; the full log since the last
// "Очистить" goes to a temporary file, so a night at the fullest log level
// keeps memory flat and "Сохранить" still writes every line.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "configurator/app/device_params.h"
#include "core/base/runtime/log.h"
#include "platform/rtl/ui_dispatcher.h"

namespace core {
class TComPort;
}
namespace pumps {
class TPumpDriver;
class TPumpControllerLocal;
}  // namespace pumps

namespace configurator {

// The lines of the log: the last kViewLines in memory, all of them in a
// temporary file.
class TLinkTestLog {
public:
    static constexpr std::size_t kViewLines = 1000;
    TLinkTestLog();
    ~TLinkTestLog();
    void Add(const std::string& line);
    const std::deque<std::string>& View() const { return view_; }
    std::size_t Count() const { return count_; }
    void Clear();
    // Every line since the last Clear, each followed by CR LF.
    void SaveTo(const std::string& path) const;

private:
    std::deque<std::string> view_;
    std::FILE* store_ = nullptr;
    std::size_t count_ = 0;
};

class TPumpLinkTest {
public:
    enum class TState { Idle, Starting, Running, Stopping };

    // Installs the log hook and the remembered link-test log level (2 at
    // first); the destructor stops a running test and puts both back.
    TPumpLinkTest(TPumpContext context, std::string params);
    ~TPumpLinkTest();

    void Start();
    void Stop();
    TState State() const { return state_; }
    // The start failure's text (empty after a start that succeeded).
    const std::string& Failure() const { return failure_; }

    // "Пуск"/"Стоп" and the actions' enabling.
    std::string StartStopCaption() const { return state_ == TState::Running ? "Стоп" : "Пуск"; }
    bool StartStopEnabled() const { return state_ == TState::Idle || state_ == TState::Running; }
    bool ResetEnabled() const { return state_ == TState::Running && controller_; }
    bool SetPriceEnabled() const { return state_ == TState::Running && controller_; }
    bool ReadCounterEnabled() const { return SetPriceEnabled(); }

    // The controller's state text; empty without a controller.
    std::string StateText();
    // Red (flag bit 1), lime (bit 0), olive, silver without a controller.
    std::uint32_t NozzleColour();

    // A price text that is not a number sets 10.
    void SetPrice(const std::string& text);
    void Reset();
    // The totaliser in litres, or "Не удалось считать счетчик" in error.
    bool ReadCounter(double& litres, std::string& error, std::int32_t timeoutMs = 10000);

    // Log level 0..4 for the whole process, remembered for the next test.
    void SetLogLevel(int level);
    int LogLevel() const;
    TLinkTestLog& Log() { return log_; }
    // Called on the main thread for each line received (the view's update).
    std::function<void(const std::string& line)> onLine;
    // Called on the main thread when the state changed.
    std::function<void()> onState;

private:
    void Run();
    void Reported(int code, const std::string& text);

    TPumpContext context_;
    std::string params_;
    rtl::PostTarget target_;
    std::atomic<TState> state_{TState::Idle};
    std::string failure_;
    std::thread worker_;
    std::atomic<bool> terminate_{false};
    std::unique_ptr<core::TComPort> port_;
    std::unique_ptr<pumps::TPumpDriver> driver_;
    pumps::TPumpControllerLocal* controller_ = nullptr;
    core::LogLineHook previousHook_;
    int previousLevel_ = 1;
    TLinkTestLog log_;
};

}  // namespace configurator
