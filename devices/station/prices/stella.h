// The roadside price sign: price and clock units on one serial line, driven
// by one worker thread that takes one request at a time.
//
// Frames are the device frame with the sync byte 0x13; a frame of an odd
// byte count goes out with its CRC byte repeated, so an even count leaves:
//   01 attribute + five characters   price or fill pattern
//   1A hour minute second            clock (plain bytes)
//   22 value                         brightness; 55 asks, answer 23 mode level
//
// Request kinds: 0 full update, 1 clocks, 2 brightness query, 3 settings,
// 4 prices only. Events (unit progress, query progress, request finished)
// run through the thread's event runner, the main thread by default; the
// worker waits for them.
//
// What a reader must know before changing this:
//  1. On a line that hears itself the echo is read for every byte sent, the
//     repeated CRC byte included, so its echo never reaches the answer.
//  2. Waits (pacing, gap, retry pause) are a timing record: the device's
//     values by default, small ones in tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/station/prices/price_display_driver.h"
#include "platform/rtl/currency.h"

namespace devices {

NR_DECLARE_EXCEPTION(ERequestAborted, rtl::Exception);

constexpr std::int32_t kStellaUnset = 2147483647;
constexpr std::uint8_t kStellaShowPrice = 0x01;
constexpr std::uint8_t kStellaSetClock = 0x1A;
constexpr std::uint8_t kStellaBrightness = 0x22;
constexpr std::uint8_t kStellaBrightnessAnswer = 0x23;
constexpr std::uint8_t kStellaBrightnessQuery = 0x55;

struct TStellaTiming {
    std::int32_t gapMs = 50;
    std::int32_t firstByteMs = 5000;
    std::int32_t nextByteMs = 1200;
    std::int32_t paceMs = 1000;
    std::int32_t retryPauseMs = 600;
    std::int32_t echoMs = 20;
};

struct TStellaUnit {
    std::int32_t tag = 0;
    std::int32_t address = -1;
    std::int32_t type = -1;  // 1 clock, 2 price
    std::int32_t fuel = -1;
    std::int32_t ht = kStellaUnset;
    std::int32_t bc = kStellaUnset;
    std::int32_t e = 0;
    std::int32_t iss = -1;
    std::int32_t fst = -1;
    std::int32_t fss = -1;
    std::uint8_t Attribute() const;
};

// One unit as the unit text and the control text carry it (keys with the
// unit number as suffix: a2, bc2, ...), every key as written: the sign
// panel shows and writes back what is there, the thread takes the units it
// can drive. A key without a number reads as absent.
struct TStellaUnitText {
    std::optional<std::int32_t> tag, address, type, fuel, ht, bc, ist, iss, fst, fss;
    bool e = false;
};
// Units 1, 2, ... while a unit has any of u, a, t, f.
std::vector<TStellaUnitText> ReadStellaUnitTexts(const std::string& unitText, const std::string& controlText);
// The units the thread drives: those up to the first without address, type
// or (for a price) fuel, invalid ones skipped.
std::vector<TStellaUnit> ParseStellaUnits(const std::string& unitText, const std::string& controlText);
// Five characters of a price at the currency decimals ("45.60", " 7.50").
std::string StellaPriceText(rtl::Currency price, int decimals);
// "-- --" for ht 1, "__ __" otherwise.
std::string StellaFillText(std::int32_t ht);
// The bytes that go out for a frame: L + 4, plus the CRC again when odd.
std::vector<std::uint8_t> StellaWireBytes(serial::TNirtFrame& frame);
// Brightness answer: mode and percent; raises driver error 1 for any other
// answer.
void ParseBrightnessAnswer(const serial::TNirtFrame& answer, std::int32_t& mode, std::int32_t& percent);
// Reads one answer with per-byte waits and the abort check; raises the
// driver errors of the receive (4 no answer, 3 bad data or length, 1 CRC).
void ReceiveStellaAnswer(core::TComChannel& port, serial::TNirtFrame& answer, const TStellaTiming& timing,
                         const std::function<void()>& checkAbort);

class TStellaConnection : public core::TNirtDriver {
public:
    TStellaConnection(core::TComPort& port, std::int32_t address, const TStellaTiming& timing)
        : port_(port), address_(address), timing_(timing)
    {
    }
    std::string DriverName() const override { return "Табло цен"; }
    // One command with up to four attempts; the answer frame afterwards.
    const TMyFrame& Exchange(std::uint8_t command, const std::vector<std::uint8_t>& data);
    std::function<void()> CheckAbort;
    // Attempts that failed with a driver error in the last Exchange.
    std::int32_t FailedAttempts() const { return failedAttempts_; }

private:
    void ExchangeOnce();

    core::TComPort& port_;
    std::int32_t address_;
    const TStellaTiming& timing_;
    TMyFrame request_;
    TMyFrame answer_;
    std::int64_t lastExchange_ = 0;
    std::int32_t failedAttempts_ = 0;
};

struct TStellaQueryEntry {
    std::int32_t address = 0;
    std::int32_t ht = kStellaUnset;
    std::int32_t bc = kStellaUnset;
    std::int32_t percent = 0;
    std::int32_t mode = 0;
};

struct TStellaRequest {
    std::int32_t kind = 0;
    std::vector<std::int32_t> codes;
    std::vector<rtl::Currency> prices;
    std::vector<std::int32_t> iss;
    std::vector<std::int32_t> fss;
    std::vector<TStellaQueryEntry> entries;
};

// What the workstation's price sign panel sees of the thread (the pylon);
// nothing is installed by default. Units are told apart by their address.
class IStellaPanel {
public:
    virtual ~IStellaPanel() = default;
    virtual void UnitProgress(const TStellaUnit& unit, const std::string& error, std::int32_t status) = 0;
    virtual void QueryProgress(const TStellaUnit& unit, const std::string& error, const TStellaQueryEntry& entry,
                               std::int32_t status) = 0;
    virtual void RequestFinished() = 0;
};

// What the price sign panel drives: one request at a time, its abort, and
// where the thread's events go (nullptr: nowhere).
class IStellaThread {
public:
    virtual ~IStellaThread() = default;
    virtual bool IsRequestPending() = 0;
    virtual void PostRequest(std::unique_ptr<TStellaRequest> request) = 0;
    virtual void AbortRequest() = 0;
    virtual void SetPanel(IStellaPanel* panel) = 0;
};

class TStellaThread : public IStellaThread {
public:
    using EventRunner = std::function<void(const std::function<void()>&)>;
    // Parses the units and starts the thread; the port is owned.
    TStellaThread(std::unique_ptr<core::TComPort> port, const std::string& unitText, const std::string& controlText,
                  TStellaTiming timing = {});
    ~TStellaThread();
    TStellaThread(const TStellaThread&) = delete;
    TStellaThread& operator=(const TStellaThread&) = delete;

    static void OpenPort(core::TComPort& port, std::int32_t portNumber);
    void OpenPort(std::int32_t portNumber) { OpenPort(*port_, portNumber); }
    void PostRequest(std::unique_ptr<TStellaRequest> request) override;
    bool IsRequestPending() override;
    void AbortRequest() override { abort_ = true; }
    // Ends the thread and waits for it.
    void Terminate();
    // Tells the thread to end without waiting; WaitFor then tells whether
    // it ended within ms.
    void RequestStop();
    bool WaitFor(std::int32_t ms);

    const std::vector<TStellaUnit>& Units() const { return units_; }
    // The events. The runner (main thread by default) runs each event and
    // returns when it has run; the panel is looked up when the event runs,
    // so one closed in the main thread meanwhile is never called.
    void SetPanel(IStellaPanel* panel) override { panel_ = panel; }
    void SetEventRunner(EventRunner runner) { runner_ = std::move(runner); }
    // Tests: the current time for the clock units.
    std::function<std::tm()> Clock;

private:
    void Run();
    void UpdateUnits(TStellaRequest& request);
    void QueryUnits(TStellaRequest& request);
    void Pace();
    void CheckAbort();
    void Send(TStellaConnection& unit, std::uint8_t command, const std::vector<std::uint8_t>& data);
    void SendPrice(std::size_t unit, const TStellaRequest& request);
    void Fire(const std::function<void()>& event);
    void UnitProgress(const std::string& error);

    TStellaTiming timing_;
    std::unique_ptr<core::TComPort> port_;
    std::vector<TStellaUnit> units_;
    std::vector<std::unique_ptr<TStellaConnection>> connections_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::unique_ptr<TStellaRequest> pending_;
    TStellaRequest* running_ = nullptr;
    bool busy_ = false;
    std::atomic<bool> abort_{false};
    std::atomic<bool> terminated_{false};
    bool done_ = false;
    std::condition_variable doneSignal_;
    bool firstCommand_ = true;
    bool sent_ = false;
    std::size_t current_ = 0;
    std::int32_t status_ = 0;
    std::atomic<IStellaPanel*> panel_{nullptr};
    EventRunner runner_;
    std::thread worker_;
};

}  // namespace devices
