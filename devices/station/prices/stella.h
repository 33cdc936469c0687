// The roadside price sign: price and clock units on one serial line, driven
// by one worker thread that takes one request at a time.
//
// Frames are the device frame with the sync byte 0x13; a frame of an odd
// byte count goes out with its CRC byte repeated, so an even count leaves:
//   01 attribute + five characters   price or fill pattern
//   1A hour minute second            clock (plain bytes)
//   22 value                         brightness; 55 asks, answer 23 mode level
//   1E (to 255, no answer)           every unit shows its UID
//   20 (to 255) UID high, low, addr  the unit of that UID takes the address;
//                                    its answer's first data byte is its type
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
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/station/prices/price_display_driver.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/served_thread.h"

namespace devices {

NR_DECLARE_EXCEPTION(ERequestAborted, rtl::Exception);

constexpr std::int32_t kStellaUnset = 2147483647;
constexpr std::uint8_t kStellaShowPrice = 0x01;
constexpr std::uint8_t kStellaSetClock = 0x1A;
constexpr std::uint8_t kStellaBrightness = 0x22;
constexpr std::uint8_t kStellaBrightnessAnswer = 0x23;
constexpr std::uint8_t kStellaBrightnessQuery = 0x55;
constexpr std::uint8_t kStellaShowUid = 0x1E;
constexpr std::uint8_t kStellaSetAddress = 0x20;
constexpr std::uint8_t kStellaBroadcast = 0xFF;

struct TStellaTiming {
    std::int32_t gapMs = 50;
    std::int32_t firstByteMs = 5000;
    std::int32_t nextByteMs = 1200;
    std::int32_t paceMs = 1000;
    std::int32_t retryPauseMs = 600;
    std::int32_t echoMs = 20;
    // Between the five show-UID broadcasts.
    std::int32_t showUidPauseMs = 600;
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
// The writer beside it: unit n's u, a, t, f, e, ist, fst go into the unit
// text, bc, ht, iss, fss into the control text, each key that has a value
// (f and e only for a price unit, t 2), the units one after the other.
// Read back, the units come out as they went in (e stands for itself).
void WriteStellaUnitTexts(const std::vector<TStellaUnitText>& units, std::string& unitText, std::string& controlText);
// One unit as the configurator's pylon frame and the workstation's pylon
// panel edit it: every key of the two texts (a -1 reads as absent), the
// icon section of a unit read with "e" but without "ist" as type 1 in
// state 1, "ЭКТО" shown when it is so, and the price and brightness the
// windows work with (not stored in the texts).
//
// "e" is written back only for a unit that carries it (read with it, or
// given it by whoever edits the row): the pylon's driver drives the icon
// section only when the flag is present, so a read-then-write cycle never
// switches on a section a unit does not have.
struct TStellaUnitRow {
    std::optional<std::int32_t> uid, addr, unitType, fuelCode;
    std::optional<std::int32_t> hideType, pdm;
    std::optional<std::int32_t> iconSectionType, iconSectionState;
    std::optional<std::int32_t> fuelSectionType, fuelSectionState;
    bool ekto = false;   // the icon section shown as present
    bool flagE = false;  // "e" goes into the unit text
    std::optional<std::int64_t> fuelPrice;  // 1/10000 money units
    std::optional<std::int32_t> brightness;  // percent, as read
};
std::vector<TStellaUnitRow> ReadStellaUnitRows(const std::string& unitText, const std::string& controlText);
void WriteStellaUnitRows(const std::vector<TStellaUnitRow>& rows, std::string& unitText, std::string& controlText);
// The section flags byte a price unit's price goes out with (an absent
// value counts as 0): bit 0 for an icon section of type 1 in state 1 or a
// fuel section of type 2 in state 2, bit 7 for a fuel section of type 1 or
// 2 in state 1.
std::uint8_t StellaSectionFlags(const TStellaUnitRow& row);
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
// The set-address answer: the unit's type, its first data byte; driver
// error 3 for an answer without data, where the byte read would be the CRC.
std::int32_t ParseSetAddressAnswer(const serial::TNirtFrame& answer);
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

    // The unit programming steps of the configurator, each one Exchange
    // (show UID aside) to the unit's address or the broadcast address.
    // A price as five characters at the currency decimals after the
    // section flags byte.
    void SetPrice(std::uint8_t sectionFlags, rtl::Currency price);
    void SetTime(std::int32_t hours, std::int32_t minutes, std::int32_t seconds);
    // Every unit on the line shows its UID: five broadcasts, no answers.
    void ShowUid();
    // The unit of that UID takes the new address; its type comes back.
    std::int32_t SetAddress(std::int32_t uid, std::int32_t newAddress);
    // Brightness value (kStellaBrightnessQuery reads): the unit's signed
    // brightness correction and its brightness in percent.
    void Brightness(std::uint8_t value, std::int32_t& correction, std::int32_t& percent);

private:
    void ExchangeOnce(bool answer = true);
    void Prepare(std::uint8_t address, std::uint8_t command, const std::vector<std::uint8_t>& data);
    const TMyFrame& Repeat();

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
    rtl::TServedThread worker_;
};

}  // namespace devices
