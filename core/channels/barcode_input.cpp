// Barcode input: the keyboard-wedge form's decisions, its registration with
// the window layer, and the serial reader with its polling thread.
#include "core/channels/barcode_input.h"

#include <algorithm>
#include <atomic>
#include <fstream>

#include "core/base/system/crash_trace.h"
#include "core/base/convert/kbd_layout.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/base/money/marking_codes.h"
#include "core/channels/com_port.h"
#include "core/drivers/parameters_string.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

std::atomic<BarcodeInputWindow*> g_window{nullptr};
TKeyboardBarcodeInputForm* g_form = nullptr;  // created on first use, main thread only

bool DebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stoi(line.substr(10)) != 0;
    return false;
}

const TLogStream& BarcodeLog()
{
    static const TLogStream stream("BR", true);
    return stream;
}

}  // namespace

std::string StripCrLf(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

void TKeyboardBarcodeInputForm::Start(bool magnetic, std::string_view initialText, bool noTimer)
{
    noTimer_ = noTimer;
    usesTimer_ = !noTimer && !DebuggerAttached();
    caption_ = magnetic ? "Ввод магинтной карты (ESC - отмена)" : "Ввод штрих-кода (ESC - отмена)";
    executing_ = true;
    collected_.clear();
    panelText_ = BarcodeDisplayString(initialText);
    timerEnabled_ = false;
}

void TKeyboardBarcodeInputForm::Show()
{
    timerIntervalMs_ = kFirstKeyTimeoutMs;
    timerEnabled_ = usesTimer_;
}

TKeyboardBarcodeInputForm::Outcome TKeyboardBarcodeInputForm::KeyPress(char32_t key,
                                                                         const std::function<std::string()>& clipboard)
{
    Outcome outcome = Outcome::Continue;
    switch (key) {
    case 22:  // Ctrl+V
        if (!usesTimer_ && clipboard)
            collected_ += StripCrLf(clipboard());
        break;
    case 13:
    case 10: outcome = Outcome::Ok; break;
    case 27: outcome = Outcome::Cancelled; break;
    case 8:
        if (!collected_.empty()) {
            size_t cut = collected_.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(collected_[cut]) & 0xC0) == 0x80)
                --cut;
            collected_.erase(cut);
        }
        break;
    default: rtl::codec::AppendUtf8(collected_, key); break;
    }
    if (outcome == Outcome::Continue)
        panelText_ = BarcodeDisplayString(collected_);
    timerEnabled_ = false;
    timerIntervalMs_ = kKeyGapTimeoutMs;
    timerEnabled_ = usesTimer_;
    return outcome;
}

TKeyboardBarcodeInputForm::Outcome TKeyboardBarcodeInputForm::TimerFired()
{
    return Outcome::Cancelled;
}

void TKeyboardBarcodeInputForm::Finish()
{
    executing_ = false;
    timerEnabled_ = false;
}

std::string TKeyboardBarcodeInputForm::Result(Outcome outcome, bool russianLayout) const
{
    if (outcome != Outcome::Ok)
        return {};
    return russianLayout ? utils::XlatRusStringToEng(collected_) : collected_;
}

BarcodeInputWindow* SetBarcodeInputWindow(BarcodeInputWindow* window)
{
    return g_window.exchange(window);
}

std::string ExecuteForBarcodeOrMStrip(bool magnetic, std::string_view initialText, bool noTimer)
{
    BarcodeInputWindow* window = g_window.load();
    if (!window) {
        Log("Barcode", "Окно ввода штрих-кода недоступно");
        Raise(rtl::Exception("Окно ввода штрих-кода недоступно"));
    }
    if (!g_form)
        g_form = new TKeyboardBarcodeInputForm();  // kept for the program's life, as the window is
    TKeyboardBarcodeInputForm& form = *g_form;
    form.Start(magnetic, initialText, noTimer);
    TKeyboardBarcodeInputForm::Outcome outcome = TKeyboardBarcodeInputForm::Outcome::Cancelled;
    try {
        outcome = window->ShowModal(form);
    } catch (...) {
        form.Finish();
        throw;
    }
    form.Finish();
    return form.Result(outcome, outcome == TKeyboardBarcodeInputForm::Outcome::Ok && window->IsRussianLayout());
}

std::string ExecuteForBarcode(std::string_view initialText, bool noTimer)
{
    return ExecuteForBarcodeOrMStrip(false, initialText, noTimer);
}

std::string ExecuteForMStrip()
{
    return ExecuteForBarcodeOrMStrip(true, {}, false);
}

bool Executing()
{
    return g_form && g_form->Executing();
}

std::unique_ptr<TSerialBarCodeReaderDriver> TSerialBarCodeReaderDriver::CreateWithCommDriver(TComPort* port,
                                                                                           bool ownsPort,
                                                                                           std::string_view params)
{
    std::unique_ptr<TSerialBarCodeReaderDriver> driver(new TSerialBarCodeReaderDriver(port, ownsPort));
    const TParametersString p{std::string(params)};
    port->SetBaudRate(p.GetIntParam("baud", 9600));
    const std::string parity = p.GetParam("p", "n");
    if (!parity.empty()) {
        switch (parity[0]) {
        case 'e': port->SetParity(kParityEven); break;
        case 'o': port->SetParity(kParityOdd); break;
        case 'm': port->SetParity(kParityMark); break;
        case 's': port->SetParity(kParitySpace); break;
        default: break;
        }
    }
    const std::string stop = p.GetParam("s", "1");
    port->SetStopBits(stop == "2" ? kStopBitsTwo : stop == "1.5" || stop == "1,5" ? kStopBitsOnePointFive : kStopBitsOne);
    port->SetDataBits(p.GetParam("bits", "8") == "7" ? 7 : 8);
    port->SetOwnerDriver(driver.get());
    return driver;
}

TSerialBarCodeReaderDriver::~TSerialBarCodeReaderDriver()
{
    if (port_)
        port_->SetOwnerDriver(nullptr);
    if (ownsPort_)
        delete port_;
}

void TSerialBarCodeReaderDriver::OpenComPort(std::int32_t comNumber)
{
    port_->Open(comNumber);
    if (port_->GetChannelNumber() == 0)
        port_->SetDTR();
}

std::string TSerialBarCodeReaderDriver::Poll()
{
    port_->AcquireAccess(false);
    struct Release {
        TComPort* port;
        ~Release() { port->ReleaseAccess(); }
    } release{port_};
    while (!codeReady_) {
        char c = 0;
        if (port_->Read(&c, 1, 50) != 1)
            break;
        CharInput(c);
    }
    if (!codeReady_)
        return {};
    std::string code = std::move(collected_);
    collected_.clear();
    codeReady_ = false;
    return code;
}

void TSerialBarCodeReaderDriver::CharInput(char c)
{
    if (c == '\r' || c == '\n') {
        if (!collected_.empty())
            codeReady_ = true;
        return;
    }
    collected_ += c;
    if (WillLog(kLogLevelLog))
        BarcodeLog().Log(kLogLevelLog, collected_);
}

TSerialBarCodeReader::TSerialBarCodeReader()
    : handOver_([](const std::function<void()>& call) { DoInUI(call); })
{
}

TSerialBarCodeReader::~TSerialBarCodeReader()
{
    Stop();
}

void TSerialBarCodeReader::Init(TComPort* port, std::int32_t comNumber, bool ownsPort, std::string_view params)
{
    driver_ = TSerialBarCodeReaderDriver::CreateWithCommDriver(port, ownsPort, params);
    driver_->OpenComPort(comNumber);
}

void TSerialBarCodeReader::Start()
{
    {
        std::lock_guard<std::mutex> l(lock_);
        stopping_ = false;
    }
    thread_.Start([this] { Execute(); });
}

void TSerialBarCodeReader::Stop()
{
    {
        std::lock_guard<std::mutex> l(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A code read as the reader stops waits for the main thread, which
    // serves it while it waits here.
    thread_.Join();
}

bool TSerialBarCodeReader::Wait(int millis)
{
    if (waiter_)
        return waiter_(millis);
    std::unique_lock<std::mutex> l(lock_);
    wake_.wait_for(l, std::chrono::milliseconds(millis), [this] { return stopping_; });
    return !stopping_;
}

void TSerialBarCodeReader::BarCodeReady()
{
    if (onBarCode_)
        onBarCode_(lastCode_);
}

void TSerialBarCodeReader::Execute()
{
    int retryMs = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> l(lock_);
            if (stopping_)
                return;
        }
        int waitMs = 0;
        try {
            const std::string code = driver_->Poll();
            if (retryMs > 0) {
                Log("BR", "Считыватель штрих-кода: порт снова доступен");
                retryMs = 0;
            }
            if (!code.empty()) {
                lastCode_ = code;
                handOver_([this] { BarCodeReady(); });
                continue;
            }
            waitMs = kIdleWaitMs;
        } catch (const std::exception& e) {
            // A gone port fails at once on every poll: back off so that the
            // reader does not spin while it waits for the device.
            if (retryMs == 0)
                Log("BR", std::string("Считыватель штрих-кода: ошибка опроса порта: ") + e.what());
            retryMs = retryMs == 0 ? kFirstRetryMs : std::min(retryMs * 2, kLongestRetryMs);
            waitMs = retryMs;
        }
        if (!Wait(waitMs))
            return;
    }
}

}  // namespace core
