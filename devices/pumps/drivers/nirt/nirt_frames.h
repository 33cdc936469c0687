// The command set of the maker's own pump controller on its device frames
// (serial::TNirtFrame): the request frames with their field layouts, the
// answer classes chosen by the answer's command, the status byte and the
// result code a status query derives from it, and the exchange of one
// request and its answer on the line. Controllers (nirt_controller.h) run
// the pump state machine on top; nothing here keeps state between frames.
//
// Field layouts (data positions count from the byte after the command;
// least significant byte first throughout, BCD two digits a byte):
//
//   request                      cmd   data
//   start by volume              01    [0..2] dose /10 ml BCD, [3..4] price BCD
//   start by volume, long        29    [0..3] dose ml, [4..5] price u16
//   start by amount              0F    [0..2] amount BCD, [3..4] price BCD
//   start by amount, long        2B    [0..3] amount u32, [4..5] price u16
//   read parameter               0B    [0] number
//   write parameter              0A    [0] number, [1..] value
//   set totaliser (litres)       06    [0..2] litres BCD
//   set totaliser (10 ml)        06    [0..4] tens of ml BCD
//   confirm / resume             0E/04 [0] transaction number
//   start with parameters        41    [0..2] dose /10 ml BCD, [3..4] number
//                                      (4 digits) BCD, [5..7] number (6) BCD
//   start with parameters, long  2D    [0..3] dose ml, [4..5], [6..8] as above
//   confirm with stamp           42    [0..2] dose /10 ml BCD, [3] transaction,
//                                      [4..9] packed date-time
//   confirm with stamp, long     2E    [0..3] dose ml, [4] transaction,
//                                      [5..10] packed date-time
//   set and report totaliser     36    [0..4] tens of ml BCD, [5..8] u32
//
//   answer  class                header  data before the status bytes
//   50 P    status               0       -
//   51 Q    dose                 4       [0] transaction, [1..3] volume /10 ml BCD
//   65 e    long dose            5       [0] transaction, [1..4] volume ml u32
//   52 R    totaliser            3       [0..2] litres BCD (or [0..4] tens of ml)
//   54 T    error                1       [0] error code
//   63 c    order by volume      4       [0] nozzle index from 0, [1..3] volume BCD
//   64 d    order by amount      4       [0] nozzle index from 0, [1..3] amount BCD
//   read without a class: 55 U parameter ([0] number, [1..] value),
//   5F _ temperature ([0..1] signed half degrees), 66 f protocol version
//
// Example: a start for 12,345 ml at 45.67 from address 5 is
//   11 05 06 01 34 12 00 67 45 <crc>
// (1234 tens of ml; the 5 ml remainder is dropped).
//
// Status byte: bits 0..2 the state code; 0x08 beyond the order (in dose
// answers) or, for another nozzle of a multi-nozzle device, a request to
// become the active one; 0x10 the nozzle is lifted; 0x20 ended by a fault
// (dose answers) or battery; 0x40 power; 0x80 the status is not valid.
//
// Every answer is checked before a field is read: an unknown command or an
// answer too short for its fields is a driver error (code 3), never data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/serial/nirt_frame.h"
#include "platform/rtl/currency.h"

namespace core {
class TComPort;
}

namespace pumps::nirt {

using rtl::Currency;
using serial::TNirtFrame;
using serial::TSimpleFrame;

// Request commands.
constexpr std::uint8_t kCmdStart = 0x01;
constexpr std::uint8_t kCmdGoAhead = 0x02;
constexpr std::uint8_t kCmdStop = 0x03;
constexpr std::uint8_t kCmdResume = 0x04;
constexpr std::uint8_t kCmdStatus = 0x05;
constexpr std::uint8_t kCmdSetCounter = 0x06;
constexpr std::uint8_t kCmdCounter = 0x07;
constexpr std::uint8_t kCmdSetParam = 0x0A;
constexpr std::uint8_t kCmdGetParam = 0x0B;
constexpr std::uint8_t kCmdConfirm = 0x0E;
constexpr std::uint8_t kCmdStartByCost = 0x0F;
constexpr std::uint8_t kCmdTemperature = 0x1B;
constexpr std::uint8_t kCmdLight = 0x25;
constexpr std::uint8_t kCmdRefuse = 0x27;
constexpr std::uint8_t kCmdLongStart = 0x29;
constexpr std::uint8_t kCmdLongStatus = 0x2A;
constexpr std::uint8_t kCmdLongStartByCost = 0x2B;
constexpr std::uint8_t kCmdVersion = 0x2C;
constexpr std::uint8_t kCmdLongStartWithParams = 0x2D;
constexpr std::uint8_t kCmdLongConfirmStamp = 0x2E;
constexpr std::uint8_t kCmdSetAndReportCounter = 0x36;
constexpr std::uint8_t kCmdStartWithParams = 0x41;
constexpr std::uint8_t kCmdConfirmStamp = 0x42;

// The device parameter that holds the flow rate.
constexpr std::uint8_t kParamFlow = 0x65;

// Answer commands.
constexpr std::uint8_t kAnsStatus = 0x50;       // P
constexpr std::uint8_t kAnsDose = 0x51;         // Q
constexpr std::uint8_t kAnsCounter = 0x52;      // R
constexpr std::uint8_t kAnsError = 0x54;        // T
constexpr std::uint8_t kAnsParam = 0x55;        // U
constexpr std::uint8_t kAnsTemperature = 0x5F;  // _
constexpr std::uint8_t kAnsOrderVolume = 0x63;  // c
constexpr std::uint8_t kAnsOrderAmount = 0x64;  // d
constexpr std::uint8_t kAnsLongDose = 0x65;     // e
constexpr std::uint8_t kAnsVersion = 0x66;      // f

// Status byte bits.
constexpr std::uint8_t kStateMask = 0x07;
constexpr std::uint8_t kStatusBeyondOrder = 0x08;
constexpr std::uint8_t kStatusNozzleUp = 0x10;
constexpr std::uint8_t kStatusFault = 0x20;
constexpr std::uint8_t kStatusPower = 0x40;
constexpr std::uint8_t kStatusInvalid = 0x80;

// Result codes of a status query beyond the state codes 0..7.
constexpr int kResultFinished = 1000;
constexpr int kResultOverflow = 1001;
constexpr int kResultFault = 1002;
constexpr int kResultMissing = 1003;
constexpr int kResultOrder = 1004;

// The largest values of the short fields.
constexpr std::int64_t kMaxShortVolumeMl = 9999990;
constexpr std::int64_t kMaxShortPriceUnits = 9999;
constexpr std::int64_t kMaxShortAmountUnits = 999999;

// Money <-> the device's minor units (currency decimals of the region).
std::int64_t MoneyToUnits(Currency money);
Currency UnitsToMoney(std::int64_t units);

class TStartRequestFrame : public TNirtFrame {
public:
    TStartRequestFrame() { InitFrame(); }
    void InitFrame() override;
    // A value beyond the field raises a driver error rather than being cut
    // to its low digits (the device would deliver another dose).
    virtual void SetDose(std::int64_t ml);
    virtual std::int64_t GetDose() const;
    virtual void SetPrice(Currency price);
    virtual Currency GetPrice() const;
};

class TSetLongDozeRequestFrame : public TStartRequestFrame {
public:
    TSetLongDozeRequestFrame() { InitFrame(); }
    void InitFrame() override;
    void SetDose(std::int64_t ml) override;
    std::int64_t GetDose() const override;
    void SetPrice(Currency price) override;
    Currency GetPrice() const override;
};

class TStartByCostRequestFrame : public TNirtFrame {
public:
    TStartByCostRequestFrame() { InitFrame(); }
    void InitFrame() override;
    virtual void SetAmount(Currency amount);
    virtual Currency GetAmount() const;
    virtual void SetPrice(Currency price);
    virtual Currency GetPrice() const;
};

class TSetLongCostRequestFrame : public TStartByCostRequestFrame {
public:
    TSetLongCostRequestFrame() { InitFrame(); }
    void InitFrame() override;
    void SetAmount(Currency amount) override;
    Currency GetAmount() const override;
    void SetPrice(Currency price) override;
    Currency GetPrice() const override;
};

class TGetParamFrame : public TNirtFrame {
public:
    explicit TGetParamFrame(std::uint8_t number = 0)
    {
        InitFrame();
        SetDataByteAt(0, number);
    }
    void InitFrame() override;
};

class TSetCounterFrame : public TNirtFrame {
public:
    TSetCounterFrame() { InitFrame(); }
    void InitFrame() override;
    // Litres (ml / 1000).
    virtual void SetCounter(std::int64_t ml);
};

class TSetMlCounterFrame : public TSetCounterFrame {
public:
    TSetMlCounterFrame() { InitFrame(); }
    void InitFrame() override;
    // Tens of ml.
    void SetCounter(std::int64_t ml) override;
};

class TFrameWithTransNo : public TNirtFrame {
public:
    explicit TFrameWithTransNo(std::uint8_t command)
    {
        InitFrame();
        SetCommand(command);
    }
    void InitFrame() override;
    void SetTransNo(std::uint8_t number) { SetDataByteAt(0, number); }
};

// Start with parameters: the dose and two numbers the device keeps with
// the transaction (4 and 6 digits).
TNirtFrame StartWithParamsFrame(bool longFrames, std::int64_t doseMl, std::int64_t number4, std::int64_t number6);
// Confirm a transaction with the volume and a packed date-time stamp.
TNirtFrame ConfirmWithStampFrame(bool longFrames, std::int64_t volumeMl, std::uint8_t transNo, std::uint64_t stamp);
// Write n value bytes of a parameter (the frame's length follows them).
TNirtFrame SetParamFrame(std::uint8_t number, const std::string& value);
// Set the totaliser (tens of ml) and have the device report it back.
TNirtFrame SetAndReportCounterFrame(std::int64_t ml, std::uint32_t word);
// The temperature of a 5F answer in whole degrees (half degrees truncated
// toward zero); a driver error for an answer too short for it.
int TemperatureFromAnswer(const TNirtFrame& answer);

// ---- Answers ----

class TResponseFrame {
public:
    explicit TResponseFrame(const TNirtFrame& frame) : frame_(frame) {}
    virtual ~TResponseFrame() = default;
    // Data bytes in front of the status bytes.
    virtual int HeaderSize() const { return 0; }
    const TNirtFrame& Frame() const { return frame_; }
    std::uint8_t Command() const { return frame_.GetCommand(); }
    // The last data byte (a one-side controller's status).
    std::uint8_t StatusByte() const;
    // Nozzle n (from 1) of a multi-nozzle device; 0 when absent.
    bool HasSideStatus(int n) const;
    std::uint8_t SideStatus(int n) const;
    int StatusCount() const { return frame_.GetDataLength() - HeaderSize(); }

protected:
    const TNirtFrame& frame_;
};

class TDozeResponseFrame : public TResponseFrame {
public:
    using TResponseFrame::TResponseFrame;
    int HeaderSize() const override { return 4; }
    std::uint8_t TransNo() const { return frame_.GetDataByteAt(0); }
    // ml; a bad BCD digit raises serial::EBadBcdData.
    virtual std::int64_t GetDose() const;
};

class TLongDozeResponseFrame : public TDozeResponseFrame {
public:
    using TDozeResponseFrame::TDozeResponseFrame;
    int HeaderSize() const override { return 5; }
    // Rounded down to whole tens of ml, as the short form counts.
    std::int64_t GetDose() const override;
};

class TCounterResponseFrame : public TResponseFrame {
public:
    using TResponseFrame::TResponseFrame;
    int HeaderSize() const override { return 3; }
};

class TErrorResponseFrame : public TResponseFrame {
public:
    using TResponseFrame::TResponseFrame;
    int HeaderSize() const override { return 1; }
    std::uint8_t ErrorCode() const { return frame_.GetDataByteAt(0); }
};

class TRequestDoseResponseFrame : public TResponseFrame {
public:
    using TResponseFrame::TResponseFrame;
    int HeaderSize() const override { return 4; }
    int NozzleIndex() const { return frame_.GetDataByteAt(0); }
    bool ByAmount() const { return Command() == kAnsOrderAmount; }
    // ml for an order by volume, minor units for one by amount.
    std::int64_t Ordered() const;
};

// The answer class of the frame's command. An unknown command, or data too
// short for the class's header and statusBytes status bytes, raises a
// driver error (code 3): a foreign or cut answer is never read as fields.
std::unique_ptr<TResponseFrame> ResponseFrameFor(const TNirtFrame& frame, int statusBytes = 1);

bool IsDoseAnswer(const TResponseFrame& answer);
bool IsOrderAnswer(const TResponseFrame& answer);

// The result code of a status query from an answer and the status byte
// that belongs to the controller: the state code, 1000..1002 for a dose
// answer with state code 0 (beyond the order, ended by a fault, finished),
// 1004 for an order. overflowCounts: bit 0x08 means beyond the order
// (false in the large-dose mode of a one-side controller).
int StatusResult(const TResponseFrame& answer, std::uint8_t status, bool overflowCounts);

// The 48-bit stamp of the confirm-with-stamp commands.
std::uint64_t PackDateTime(int year, int month, int day, int hour, int minute, int second);

// One request and its answer on the line the caller holds: RTS up and
// 1.5 ms, the frame, with echo the echo checked within 100 ms (a differing
// echo drops RTS, pauses 100 ms, purges and raises code 2; a short one
// raises 264), without echo a busy wait for the bytes to leave; RTS down
// and 3 ms; the answer with 50 ms for its header. A port that turns the
// direction itself gets no RTS and no waits. Errors are driver errors.
// On a shared line an answer from another address is another device's:
// it is refused (code 3) unless it carries the request's address or
// deviceAddress (a multi-nozzle device may answer with its own).
void ExchangeFrame(core::TComPort& port, bool echo, TNirtFrame& request, TNirtFrame& answer, int deviceAddress = -1);

}  // namespace pumps::nirt
