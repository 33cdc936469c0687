/*
 * Runs a pump driver on a worker thread and hands its results to the user interface through
 * dispatcher posts. Start launches Run, which opens the port and driver and then polls until told
 * to stop; each outcome arrives in Reported, which moves the state and, at the end, joins the
 * thread and releases the driver. Log lines take the same route into the log, so its contents
 * change on the dispatcher's side and not on the thread that logged them. The log level and the
 * log hook are process-wide and are borrowed for the life of the test object.
 */
#include "configurator/app/pump_link_test.h"

#include <chrono>
#include <cmath>
#include <fstream>

#include "core/base/convert/utils.h"
#include "core/channels/com_port.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"
#include "devices/pumps/pump_types.h"
#include "devices/serial/port_address.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

// The level last chosen in a link test, for the next one.
std::atomic<int> rememberedLevel{2};

void PttLog(int level, const std::string& text)
{
    if (core::GetLogLevel() >= level)
        core::Log(level, "PTT", text);
}

}  // namespace

// ---- Log ----

TLinkTestLog::TLinkTestLog() : store_(std::tmpfile()) {}

TLinkTestLog::~TLinkTestLog()
{
    if (store_)
        std::fclose(store_);
}

void TLinkTestLog::Add(const std::string& line)
{
    view_.push_back(line);
    if (view_.size() > kViewLines)
        view_.pop_front();
    if (store_) {
        std::fwrite(line.data(), 1, line.size(), store_);
        std::fwrite("\r\n", 1, 2, store_);
    }
    ++count_;
}

void TLinkTestLog::Clear()
{
    view_.clear();
    count_ = 0;
    // Closing a tmpfile stream also deletes its file, so starting afresh takes a close and a new
    // file.
    if (store_)
        std::fclose(store_);
    store_ = std::tmpfile();
}

void TLinkTestLog::SaveTo(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw rtl::EFCreateError("Не удалось создать файл " + path);
    if (store_) {
        std::fflush(store_);
        std::rewind(store_);
        char buffer[32768];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, store_)) > 0)
            out.write(buffer, static_cast<std::streamsize>(n));
        // Reading moved the shared file position. Going back to the end lets the next Add append,
        // and C requires a positioning call between reading and writing on one stream.
        std::fseek(store_, 0, SEEK_END);
    }
    if (!out)
        throw rtl::EWriteError("Не удалось записать файл " + path);
}

// ---- Test ----

TPumpLinkTest::TPumpLinkTest(TPumpContext context, std::string params)
    : context_(std::move(context)), params_(std::move(params))
{
    previousLevel_ = core::GetLogLevel();
    core::SetLogLevel(rememberedLevel.load());
    // The hook that was installed before still gets each line first. The line is captured by value
    // because the post runs after this call has returned.
    previousHook_ = core::SetOnLogLine([this](const std::string& line) {
        if (previousHook_)
            previousHook_(line);
        if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull())
            d->Post(target_, [this, line] {
                log_.Add(line);
                if (onLine)
                    onLine(line);
            });
    });
}

TPumpLinkTest::~TPumpLinkTest()
{
    // The worker uses the driver, port and controller, so it must have ended before the members
    // are destroyed. This also covers a test that is still starting: the loop then sees the flag
    // and exits at once.
    if (worker_.joinable()) {
        terminate_ = true;
        worker_.join();
    }
    // The level must be remembered before the previous one is restored, or a choice made during
    // this test would be lost.
    rememberedLevel = core::GetLogLevel();
    core::SetOnLogLine(previousHook_);
    core::SetLogLevel(previousLevel_);
}

void TPumpLinkTest::SetLogLevel(int level) { core::SetLogLevel(level); }
int TPumpLinkTest::LogLevel() const { return core::GetLogLevel(); }

void TPumpLinkTest::Start()
{
    if (state_ != TState::Idle)
        return;
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (worker_.joinable())
        worker_.join();
    failure_.clear();
    // Cleared before the thread exists; a flag left over from the last stop would end the new
    // polling loop immediately.
    terminate_ = false;
    state_ = TState::Starting;
    worker_ = std::thread([this] { Run(); });
}

void TPumpLinkTest::Stop()
{
    // A stop is accepted only while running, so a request made during start-up has no effect. The
    // state returns to Idle later, when the worker's final report arrives.
    if (state_ != TState::Running)
        return;
    state_ = TState::Stopping;
    terminate_ = true;
}

// Worker thread body. It reports 0 once the driver is open, 1 with the error text if opening
// failed, and 2 after the polling loop ends.
void TPumpLinkTest::Run()
{
    auto report = [this](int code, std::string text) {
        if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull())
            d->Post(target_, [this, code, text] { Reported(code, text); });
    };
    try {
        if (!pumps::FindPumpDriverEntry(context_.type))
            throw rtl::Exception("Не найден класс драйвера");
        port_ = serial::CreateComPort(context_.port, context_.channel);
        driver_ = pumps::CreatePumpDriver(context_.type, port_.get(), params_);
        // Raw 100000 is 10.0000 at the four-decimal scale used in SetPrice, the same 10 that
        // method falls back to.
        controller_ = driver_->NewController(context_.pumpNo, context_.side, context_.physAddr, context_.nozzle,
                                             context_.product, rtl::Currency::FromRaw(100000));
        if (!controller_)
            throw rtl::Exception("Не создан экземпляр драйвера");
        driver_->Open(port_->ComNumber());
    } catch (const std::exception& e) {
        // The driver was created on a raw pointer to the port, so it is released before the port.
        controller_ = nullptr;
        driver_.reset();
        port_.reset();
        PttLog(2, e.what());
        report(1, e.what());
        return;
    }
    report(0, {});
    while (!terminate_) {
        try {
            controller_->Poll();
        } catch (const std::exception& e) {
            // A failed poll is logged and the loop goes on, so one link error does not end the
            // test.
            PttLog(2, e.what());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    report(2, {});
}

// Handles the worker's codes on the dispatcher's side. Code 0 activates the controller; the others
// tear everything down, and an ordinary stop carries an empty text, which leaves no failure.
void TPumpLinkTest::Reported(int code, const std::string& text)
{
    if (code == 0) {
        state_ = TState::Running;
        controller_->Activate(rtl::Currency());
    } else {
        // The worker posts this report as its last act, so the join is short. It must precede the
        // resets below, which free what the worker was using.
        if (worker_.joinable())
            worker_.join();
        controller_ = nullptr;
        driver_.reset();
        port_.reset();
        failure_ = text;
        state_ = TState::Idle;
    }
    if (onState)
        onState();
}

std::string TPumpLinkTest::StateText()
{
    if (!controller_)
        return {};
    pumps::PumpStatus status;
    controller_->GetStatus(status);
    std::string text;
    pumps::PumpStateToStr(status.state, status.subState, text);
    return text;
}

std::uint32_t TPumpLinkTest::NozzleColour()
{
    if (!controller_)
        return 0xC0C0C0;  // silver
    pumps::PumpStatus status;
    controller_->GetStatus(status);
    // Bit 1 is tested first, so flags of 3 give red. Colours are in blue-green-red byte order,
    // hence 0x0000FF for red.
    if (status.flags & 2)
        return 0x0000FF;  // red
    if (status.flags & 1)
        return 0x00FF00;  // lime
    return 0x008080;      // olive
}

void TPumpLinkTest::SetPrice(const std::string& text)
{
    if (!controller_)
        return;
    double price = 10;
    if (!core::utils::Str2Dbl(text, price) || !std::isfinite(price))
        price = 10;
    // Currency holds ten-thousandths: 45.5 becomes raw 455000. Rounding keeps a product that lands
    // just under a whole number from losing a unit.
    controller_->SetPrice(rtl::Currency::FromRaw(static_cast<std::int64_t>(std::llround(price * 10000))));
}

void TPumpLinkTest::Reset()
{
    if (controller_)
        controller_->Reset();
}

// Blocks the caller, checking every 100 ms until the counter is settled or the timeout passes. The
// request is carried out by the worker's polling, so a test must be running. On failure litres is
// left untouched.
bool TPumpLinkTest::ReadCounter(double& litres, std::string& error, std::int32_t timeoutMs)
{
    error.clear();
    if (!controller_) {
        error = "Не удалось считать счетчик";
        return false;
    }
    controller_->SetRequest(pumps::prAcquireCounter);
    const auto start = std::chrono::steady_clock::now();
    pumps::PumpStatus status;
    for (;;) {
        controller_->GetStatus(status);
        // The request is taken at the worker's next poll, and its state is
        // published once that poll ends.
        if (!controller_->HasRequest() &&
            (status.counterState == pumps::pcsReady || status.counterState == pumps::pcsUnavailable))
            break;
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (status.counterState == pumps::pcsReady) {
        // The totaliser counts thousandths of a litre: 1234567 gives 1234.567.
        litres = static_cast<double>(status.totaliser) / 1000.0;
        return true;
    }
    error = "Не удалось считать счетчик";
    return false;
}

}  // namespace configurator
