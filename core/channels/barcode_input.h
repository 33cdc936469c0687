// Two ways a scanned code reaches the programs.
//
// Keyboard wedge: a scanner or card reader that types like a keyboard. A
// small modal window collects the characters up to the Enter that ends the
// scan. With the timer in use a scan must begin within 500 ms of the window
// appearing and keep gaps under 200 ms; any longer pause cancels. What the
// window decides lives in TKeyboardBarcodeInputForm; the window layer
// registers a BarcodeInputWindow that shows it and feeds it keys and timer
// ticks.
//
// Serial reader: a background thread polls a serial port, cuts the bytes at
// CR or LF and hands each code to the main thread, waiting until it is
// taken. Port errors never stop the reader; while the port is gone it backs
// off (5 ms doubling up to two seconds) instead of spinning, and says so in
// the log once per outage.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/drivers/nirt_driver.h"
#include "platform/rtl/served_thread.h"

namespace core {

class TComPort;

// The text without its CR and LF characters.
std::string StripCrLf(std::string_view text);

class TKeyboardBarcodeInputForm {
public:
    enum class Outcome { Continue, Ok, Cancelled };

    static constexpr int kFirstKeyTimeoutMs = 500;
    static constexpr int kKeyGapTimeoutMs = 200;

    // Prepares a run: caption, empty collection, the initial text shown.
    void Start(bool magnetic, std::string_view initialText, bool noTimer);
    // The window appeared: the first-key interval starts.
    void Show();
    // One typed character; clipboard gives the clipboard's text for Ctrl+V.
    Outcome KeyPress(char32_t key, const std::function<std::string()>& clipboard);
    // The timer fired: the input is cancelled.
    Outcome TimerFired();
    // The window closed, whatever happened.
    void Finish();
    // The code for a closing outcome; with the Russian layout active the
    // characters become those of the same keys in the Latin layout.
    std::string Result(Outcome outcome, bool russianLayout) const;

    const std::string& Caption() const { return caption_; }
    const std::string& PanelText() const { return panelText_; }
    const std::string& Collected() const { return collected_; }
    bool Executing() const { return executing_; }
    bool UsesTimer() const { return usesTimer_; }
    bool TimerEnabled() const { return timerEnabled_; }
    int TimerIntervalMs() const { return timerIntervalMs_; }

private:
    std::string caption_;
    std::string panelText_;
    std::string collected_;
    bool executing_ = false;
    bool noTimer_ = false;
    bool usesTimer_ = true;
    bool timerEnabled_ = false;
    int timerIntervalMs_ = kFirstKeyTimeoutMs;
};

// The window that shows the form modally (registered by the window layer).
class BarcodeInputWindow {
public:
    virtual ~BarcodeInputWindow() = default;
    // Shows the form until it closes; returns the closing outcome.
    virtual TKeyboardBarcodeInputForm::Outcome ShowModal(TKeyboardBarcodeInputForm& form) = 0;
    // The calling thread's keyboard layout is Russian.
    virtual bool IsRussianLayout() = 0;
};

// Registers the window (nullptr removes it); the caller keeps ownership.
BarcodeInputWindow* SetBarcodeInputWindow(BarcodeInputWindow* window);

// The scanned code, empty when cancelled. Without a registered window
// raises rtl::Exception "Окно ввода штрих-кода недоступно".
std::string ExecuteForBarcodeOrMStrip(bool magnetic, std::string_view initialText, bool noTimer);
std::string ExecuteForBarcode(std::string_view initialText, bool noTimer);
std::string ExecuteForMStrip();
// True while the window is shown.
bool Executing();

class TSerialBarCodeReaderDriver : public TNirtDriver {
public:
    // Configures the port from the parameter text (baud, p, s, bits) and
    // makes port errors carry this driver's name.
    static std::unique_ptr<TSerialBarCodeReaderDriver> CreateWithCommDriver(TComPort* port, bool ownsPort,
                                                                            std::string_view params);
    ~TSerialBarCodeReaderDriver() override;

    std::string DriverName() const override { return "Считыватель штрих-кода"; }
    // Opens the port; a plain port (channel 0) gets DTR raised.
    void OpenComPort(std::int32_t comNumber);
    // One complete code, or empty; a partial code stays for the next poll.
    std::string Poll();
    void CharInput(char c);
    TComPort* Port() const { return port_; }

private:
    TSerialBarCodeReaderDriver(TComPort* port, bool ownsPort) : port_(port), ownsPort_(ownsPort) {}

    TComPort* port_;
    bool ownsPort_;
    std::string collected_;
    bool codeReady_ = false;
};

class TSerialBarCodeReader {
public:
    using CodeHandler = std::function<void(const std::string& code)>;
    // Runs a call in the main thread and waits for it.
    using HandOver = std::function<void(const std::function<void()>& call)>;
    // Waits the milliseconds unless stopped; false when the reader stops.
    using Waiter = std::function<bool(int millis)>;

    static constexpr int kIdleWaitMs = 250;
    static constexpr int kFirstRetryMs = 5;
    static constexpr int kLongestRetryMs = 2000;

    TSerialBarCodeReader();
    ~TSerialBarCodeReader();

    // Creates the driver over the port and opens it; errors reach the caller.
    void Init(TComPort* port, std::int32_t comNumber, bool ownsPort, std::string_view params);
    void SetOnBarCode(CodeHandler handler) { onBarCode_ = std::move(handler); }
    void SetHandOver(HandOver handOver) { handOver_ = std::move(handOver); }
    void SetWaiter(Waiter waiter) { waiter_ = std::move(waiter); }
    const std::string& LastCode() const { return lastCode_; }
    TSerialBarCodeReaderDriver* Driver() const { return driver_.get(); }

    void Start();
    void Stop();
    // The thread body; runs until Stop or until the waiter says so.
    void Execute();

private:
    void BarCodeReady();
    bool Wait(int millis);

    std::unique_ptr<TSerialBarCodeReaderDriver> driver_;
    std::string lastCode_;
    CodeHandler onBarCode_;
    HandOver handOver_;
    Waiter waiter_;
    rtl::TServedThread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace core
