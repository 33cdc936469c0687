// What a Vimo terminal's driver asks of the host, and the thread that asks.
//
// The driver thread steps the terminal and must not call the host itself
// for the five requests below (open order, order paid, order cancelled,
// card status, refund performed): the host may take as long as it needs.
// It hands the request to the terminal's callback thread and waits until
// the callback object has performed it.
//
//   driver thread                      callback thread
//   PutRequest ---- state 1 (put) ---> takes it: state 2
//   waits on the condition             callback.PerformRequest(request)
//   <------------- state 3 (done) ---- (or result 2 when unsupported)
//
// What a reader must know before changing this:
//  1. Only one request is current; a second PutRequest before the first is
//     done is refused (PerformRequest answers 1) and leaves the first alone.
//  2. The thread's lock is never held while the host works on a request.
//  3. A wait for the host ends when the terminal stops (Stop): the waiting
//     driver gets 1, and the answer that arrives later is dropped and
//     logged, so a host that never answers cannot hold the terminal's
//     shutdown.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "drivers/vimo/vimo_order.h"

namespace vimo {

enum TVimoRequestType : std::int32_t {
    kRequestOpenOrder = 1,
    kRequestOrderPayed = 2,
    kRequestOrderCancelled = 3,
    kRequestQueryCardStatus = 4,
    kRequestRefundPerformed = 5,
};

// The result a request gets when no one performs it.
constexpr std::int32_t kRequestUnsupported = 2;
// PerformRequest's answer when the request could not be handed over.
constexpr std::int32_t kRequestRefused = 1;

class TVimoRequest {
public:
    virtual ~TVimoRequest() = default;
    virtual std::int32_t GetRequestType() const = 0;
    virtual void DoClear() {}

    std::int32_t Result = 0;
};

class TVimoOrderRequest : public TVimoRequest {
public:
    std::uint32_t CardId = 0;
    std::string CardNumber;
    TVimoOrder* Order = nullptr;
};

class TVimoOpenOrderRequest : public TVimoOrderRequest {
public:
    std::int32_t GetRequestType() const override { return kRequestOpenOrder; }
};

class TVimoOrderPayedRequest : public TVimoOrderRequest {
public:
    std::int32_t GetRequestType() const override { return kRequestOrderPayed; }
    // A fresh copy of the bytes; none for a size of 0 or no data.
    void CopyData(std::int32_t size, const void* data);

    rtl::Currency Price;
    core::ucy::Quantas Volume = 0;
    rtl::Currency Amount;
    std::string Receipt;
    std::vector<std::uint8_t> RefundData;
};

class TVimoOrderCancelledRequest : public TVimoOrderRequest {
public:
    std::int32_t GetRequestType() const override { return kRequestOrderCancelled; }
};

// A card's pending refund as the host holds it.
class TVimoRefundCardParams {
public:
    std::int32_t GetDataSize() const { return static_cast<std::int32_t>(Data.size()); }
    const std::uint8_t* GetData() const { return Data.data(); }
    void Clear();
    // "Ошибка драйвера\r\nНе заданы данные для возврата" for a size with no
    // data.
    void CopyData(std::int32_t size, const void* data);

    std::int32_t RefundId1 = 0, RefundId2 = 0;
    std::int32_t Product = 0;
    rtl::Currency Price;
    core::ucy::Quantas Volume = 0;
    std::vector<std::uint8_t> Data;
};

class TVimoRefundRelaitedRequest : public TVimoRequest {
public:
    std::uint32_t CardId = 0;
    std::string CardNumber;
    TVimoRefundCardParams* Refund = nullptr;
};

// Card statuses the host answers.
enum TVimoCardStatus : std::uint8_t {
    kCardStatusUnknown = 0,
    kCardStatusOk = 1,
    kCardStatusRefused = 2,
    kCardStatusStolen = 3,
    kCardStatusRefund = 4,
};

class TVimoRequestQueryCardStatus : public TVimoRefundRelaitedRequest {
public:
    std::int32_t GetRequestType() const override { return kRequestQueryCardStatus; }

    std::uint8_t CardStatus = kCardStatusUnknown;
    std::int32_t CardVersion = 0;
    std::int32_t Issuer = 0;
    std::int32_t AccountNumber = 0;
    std::int32_t ClientCode = 0;
};

class TVimoRefundPerformedRequest : public TVimoRefundRelaitedRequest {
public:
    std::int32_t GetRequestType() const override { return kRequestRefundPerformed; }

    std::string Receipt;
    std::int32_t AccountNumber = 0;
    std::int32_t ClientCode = 0;
};

class TVimoCallback {
public:
    virtual ~TVimoCallback() = default;
    virtual bool SupportsRequest(std::int32_t type) = 0;
    virtual bool PerformRequest(TVimoRequest& request) = 0;
};

// One event per request type and a default event for the rest.
class TCustomVimoCallback : public TVimoCallback {
public:
    using TEvent = std::function<void(TCustomVimoCallback& sender, TVimoRequest& request)>;

    bool SupportsRequest(std::int32_t type) override;
    // False, with the result 2, when no event takes the request.
    bool PerformRequest(TVimoRequest& request) override;

    TEvent OnDefault;
    TEvent OnRequest[6];  // by type; 0 unused

private:
    const TEvent* EventFor(std::int32_t type) const;
};

class TVimoCallbackThread {
public:
    using TLog = std::function<void(int level, const std::string& text)>;

    // Starts running at once.
    explicit TVimoCallbackThread(TVimoCallback* callback, TLog log = {});
    ~TVimoCallbackThread();
    TVimoCallbackThread(const TVimoCallbackThread&) = delete;
    TVimoCallbackThread& operator=(const TVimoCallbackThread&) = delete;

    TVimoCallback* GetCallback();
    bool SupportsRequest(std::int32_t type);
    bool PutRequest(TVimoRequest& request);
    // The request's result once the host has answered; 1 when it could not
    // be handed over or the thread stopped while the host worked on it.
    std::int32_t PerformRequest(TVimoRequest& request);
    // The current request's type and state, or (-1, 0) with none.
    std::pair<std::int32_t, std::uint8_t> GetCurrRequestInfo();
    void SetCurrentRequestState(std::uint8_t state);
    // Ends a driver's wait and the thread; a request the host is working on
    // finishes, its answer dropped.
    void Stop();

private:
    void Execute();

    std::mutex lock_;
    std::condition_variable changed_;
    TVimoCallback* callback_;
    TVimoRequest* current_ = nullptr;
    std::uint8_t state_ = 0;
    bool stopping_ = false;
    // The request whose waiting driver has gone.
    TVimoRequest* abandoned_ = nullptr;
    TLog log_;
    std::thread thread_;
};

// What the driver thread steps.
class IVimoSteppedDriver {
public:
    virtual ~IVimoSteppedDriver() = default;
    virtual void UpdateState() = 0;
    virtual void ShutDown() = 0;
};

// Steps the attached drivers in turn, a short pause between them, until
// stopped; then shows each its shut-down page.
class TVimoDriverThread {
public:
    using TSleep = std::function<void(std::int32_t ms)>;

    // Created suspended: Resume starts it.
    explicit TVimoDriverThread(TSleep sleep = {});
    ~TVimoDriverThread();
    TVimoDriverThread(const TVimoDriverThread&) = delete;
    TVimoDriverThread& operator=(const TVimoDriverThread&) = delete;

    void AttachDriver(IVimoSteppedDriver* driver);
    // False with no drivers or past the last; nullptr in starts at the first.
    bool GetNextDriver(IVimoSteppedDriver*& driver, bool& isLast);
    void Resume();
    // Terminates and waits; the drivers' ShutDown has run when it returns.
    void TerminateAndWait();
    // One pass over the drivers (exceptions ignored), and the final one.
    void StepAll();
    void ShutDownAll();

private:
    void Execute();
    void Pause(std::int32_t ms);

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<IVimoSteppedDriver*> drivers_;
    TSleep sleep_;
    bool terminated_ = false;
    std::thread thread_;
};

}  // namespace vimo
