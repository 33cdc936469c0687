#include "drivers/vimo/vimo_requests.h"

#include <chrono>
#include <exception>

#include "core/base/system/crash_trace.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace vimo {

std::string OrderKindName(std::int32_t kind)
{
    switch (kind) {
    case kOrderNone:
        return "None";
    case kOrderVolume:
        return "Объем";
    case kOrderMoney:
        return "Сумма";
    case kOrderFullTank:
        return "Полный бак";
    default:
        return "#" + rtl::IntToStr(kind);
    }
}

void TVimoOrder::Clear()
{
    Pump = -1;
    Product = -1;
    ProductName.clear();
    FullTankMark = 0;
    Kind = kOrderNone;
    Volume = -1;
    Amount = rtl::Currency::FromRaw(-rtl::Currency::kScale);
    Accepted = false;
    CardId = 0;
    AccountNumber = -1;
    ClientCode = 0;
    Receipt.clear();
}

void TVimoOrderPayedRequest::CopyData(std::int32_t size, const void* data)
{
    RefundData.clear();
    if (size > 0 && data) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        RefundData.assign(bytes, bytes + size);
    }
}

void TVimoRefundCardParams::Clear()
{
    RefundId1 = RefundId2 = 0;
    Product = 0;
    Price = rtl::Currency();
    Volume = 0;
    Data.clear();
}

void TVimoRefundCardParams::CopyData(std::int32_t size, const void* data)
{
    if (size > 0 && !data) core::Raise(rtl::Exception("Ошибка драйвера\r\nНе заданы данные для возврата"));
    Data.clear();
    if (size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        Data.assign(bytes, bytes + size);
    }
}

const TCustomVimoCallback::TEvent* TCustomVimoCallback::EventFor(std::int32_t type) const
{
    if (type >= 1 && type <= 5 && OnRequest[type]) return &OnRequest[type];
    return OnDefault ? &OnDefault : nullptr;
}

bool TCustomVimoCallback::SupportsRequest(std::int32_t type) { return EventFor(type) != nullptr; }

bool TCustomVimoCallback::PerformRequest(TVimoRequest& request)
{
    const TEvent* event = EventFor(request.GetRequestType());
    if (!event) {
        request.Result = kRequestUnsupported;
        return false;
    }
    (*event)(*this, request);
    return true;
}

TVimoCallbackThread::TVimoCallbackThread(TVimoCallback* callback, TLog log)
    : callback_(callback), log_(std::move(log)), thread_([this] { Execute(); })
{
}

TVimoCallbackThread::~TVimoCallbackThread()
{
    Stop();
    if (thread_.joinable()) thread_.join();
}

TVimoCallback* TVimoCallbackThread::GetCallback()
{
    std::lock_guard<std::mutex> guard(lock_);
    return callback_;
}

bool TVimoCallbackThread::SupportsRequest(std::int32_t type)
{
    TVimoCallback* callback = GetCallback();
    return callback && callback->SupportsRequest(type);
}

bool TVimoCallbackThread::PutRequest(TVimoRequest& request)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_ || !callback_ || (state_ != 0 && state_ < 3)) return false;
    current_ = &request;
    state_ = 1;
    changed_.notify_all();
    return true;
}

std::int32_t TVimoCallbackThread::PerformRequest(TVimoRequest& request)
{
    if (!PutRequest(request)) return kRequestRefused;
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return state_ >= 3 || stopping_; });
    if (state_ >= 3) return request.Result;
    // The host is still at it: whatever it answers later goes nowhere.
    if (state_ == 2) abandoned_ = current_;
    else {
        current_ = nullptr;
        state_ = 0;
    }
    return kRequestRefused;
}

std::pair<std::int32_t, std::uint8_t> TVimoCallbackThread::GetCurrRequestInfo()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!current_) return {-1, 0};
    return {current_->GetRequestType(), state_};
}

void TVimoCallbackThread::SetCurrentRequestState(std::uint8_t state)
{
    std::lock_guard<std::mutex> guard(lock_);
    state_ = state;
    changed_.notify_all();
}

void TVimoCallbackThread::Stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    changed_.notify_all();
}

void TVimoCallbackThread::Execute()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stopping_ || (current_ && state_ == 1); });
        if (stopping_ && !(current_ && state_ == 1)) return;
        if (stopping_) {
            // Nobody waits for it any more.
            current_ = nullptr;
            state_ = 0;
            return;
        }
        TVimoRequest* request = current_;
        TVimoCallback* callback = callback_;
        state_ = 2;
        guard.unlock();
        try {
            if (callback && callback->SupportsRequest(request->GetRequestType()))
                callback->PerformRequest(*request);
            else
                request->Result = kRequestUnsupported;
        } catch (const std::exception& e) {
            request->Result = kRequestRefused;
            if (log_) log_(1, std::string("Ошибка запроса к хосту: ") + e.what());
        }
        guard.lock();
        if (abandoned_ == request) {
            if (log_)
                log_(1, rtl::Format("Ответ хоста на запрос %d пришел после остановки терминала и отброшен",
                                    {request->GetRequestType()}));
            abandoned_ = nullptr;
            current_ = nullptr;
            state_ = 0;
            return;
        }
        state_ = 3;
        changed_.notify_all();
    }
}

TVimoDriverThread::TVimoDriverThread(TSleep sleep) : sleep_(std::move(sleep)) {}

TVimoDriverThread::~TVimoDriverThread() { TerminateAndWait(); }

void TVimoDriverThread::AttachDriver(IVimoSteppedDriver* driver)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (IVimoSteppedDriver* d : drivers_)
        if (d == driver) return;
    drivers_.push_back(driver);
}

bool TVimoDriverThread::GetNextDriver(IVimoSteppedDriver*& driver, bool& isLast)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (drivers_.empty()) return false;
    std::size_t next = 0;
    if (driver) {
        for (std::size_t i = 0; i < drivers_.size(); ++i)
            if (drivers_[i] == driver) {
                next = i + 1;
                break;
            }
    }
    if (next >= drivers_.size()) return false;
    driver = drivers_[next];
    isLast = next + 1 == drivers_.size();
    return true;
}

void TVimoDriverThread::Resume()
{
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Execute(); });
}

void TVimoDriverThread::TerminateAndWait()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        terminated_ = true;
        wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void TVimoDriverThread::Pause(std::int32_t ms)
{
    if (sleep_) {
        sleep_(ms);
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return terminated_; });
}

void TVimoDriverThread::StepAll()
{
    IVimoSteppedDriver* driver = nullptr;
    bool last = false;
    while (GetNextDriver(driver, last)) {
        try {
            driver->UpdateState();
        } catch (...) {
        }
        if (!last) Pause(5);
    }
}

void TVimoDriverThread::ShutDownAll()
{
    IVimoSteppedDriver* driver = nullptr;
    bool last = false;
    while (GetNextDriver(driver, last)) {
        try {
            driver->ShutDown();
        } catch (...) {
        }
        if (!last) Pause(5);
    }
}

void TVimoDriverThread::Execute()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (terminated_) break;
        }
        StepAll();
        Pause(5);
    }
    ShutDownAll();
}

}  // namespace vimo
