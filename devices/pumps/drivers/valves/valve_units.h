// Valve-control units (УУЗК): small devices on a serial line that switch
// outputs (tank valves, a weigher's blocking valve) and report discrete
// inputs (a dispenser's grounding sensor). Every caller obtains a driver
// through TCCDDriver::CreateCCDDriver, opens it, polls it and reads states
// between polls; the forecourt's channel controllers, the maker's pump
// controller and the weigher driver all go through here.
//
//   type  name             class                address
//   0     "<НЕТ>"          none                 -
//   1     "Гранит-К"       TGraniteKCCDDriver   the caller's
//   2     "Гранит-2К"      TGranite2KCCDDriver  the caller's
//   3     "Гранит-2Г"      TGranite2gDriver     the caller's
//   4     "Модуль K8-Р"    TGranite2gDriver     always 1
//   5     "Модуль K8-Д"    Tk8dCCDDriver        always 1
//   any type with the key demo: TDemoCCDDriver
//
// Frames are the maker's device frames with the sync byte 0x15:
//   15 <address> <L = 1 + data> <command> <data...> <CRC-8 over 1..L+2>
//
// Valve and input states are the codes 0..7 below. A real unit starts
// "unknown", goes online at its first good cycle and reads "noLink" after
// four failed cycles in a row (Гранит-2Г: outputs at four, inputs from
// five, and the port is reopened at the third).
//
// What a reader must know before changing this:
//  1. Poll never lets an exception out: it logs and counts it. The caller
//     serialises every call on one driver against Poll; a cycle holds the
//     port's access lock from its first request to its last answer, so
//     drivers sharing a line never interleave.
//  2. A Гранит-2К valve command counts as delivered only on a checked
//     answer ('P', or 'T' with code 1); any other answer fails the cycle
//     and the command is sent again, so the valve reads opening or
//     closing until the unit has really taken it.
//  3. The driver never owns its port.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>

#include "devices/serial/nirt_frame.h"

namespace core {
class TComPort;
}

namespace pumps::valves {

constexpr std::uint8_t kValveUnknown = 0;
constexpr std::uint8_t kValveOff = 1;
constexpr std::uint8_t kValveOn = 2;
constexpr std::uint8_t kValveCantOn = 3;
constexpr std::uint8_t kValveCantOff = 4;
constexpr std::uint8_t kValveOpening = 5;
constexpr std::uint8_t kValveClosing = 6;
constexpr std::uint8_t kValveNoLink = 7;

constexpr std::uint8_t kUnitNone = 0;
constexpr std::uint8_t kUnitGraniteK = 1;
constexpr std::uint8_t kUnitGranite2K = 2;
constexpr std::uint8_t kUnitGranite2G = 3;
constexpr std::uint8_t kUnitK8R = 4;
constexpr std::uint8_t kUnitK8D = 5;

constexpr std::uint8_t kValveSyncByte = 0x15;

// Unit type names by type code (the configurator lists them from 1).
extern const std::array<const char*, 6> kUnitTypeNames;
// Valve (and input) states by code: identifiers and captions.
extern const std::array<const char*, 8> kValveStateIds;
extern const std::array<const char*, 8> kValveStateCaptions;

class TccFrame : public serial::TNirtFrame {
public:
    TccFrame() { InitFrame(); }
    std::uint8_t SyncByte() const override { return kValveSyncByte; }
};

class TGranite2gFrame : public serial::TNirtFrame {
public:
    TGranite2gFrame() { InitFrame(); }
    std::uint8_t SyncByte() const override { return kValveSyncByte; }
};

class TCCDDriver : public core::TNirtDriver {
public:
    // The driver of a unit type, not yet opened; nullptr for a type without
    // one. The key demo gives the demo driver for any type (port may then be
    // nullptr). A bad cc, prm, io or ii value raises.
    static std::unique_ptr<TCCDDriver> CreateCCDDriver(std::uint8_t type, core::TComPort* port, std::int32_t address,
                                                       const std::string& params);

    // n counts from 1.
    virtual std::uint8_t GetValveState(std::int32_t n) = 0;
    virtual void SetValve(std::int32_t n, bool on) = 0;
    virtual std::uint8_t GetInletStatus(std::int32_t n);
    virtual std::int32_t GetInletValue(std::int32_t n);
    // Sets the line and opens the port of that number.
    virtual void OpenPort(std::int32_t portNumber) = 0;
    // One exchange cycle; never raises.
    virtual void Poll() {}
    // "" without an error, else "title;short text;long text".
    virtual std::string GetErrorText(std::int32_t n) = 0;
    virtual bool IsOnline() = 0;
    // A Poll is wanted soon.
    virtual bool HasPendingChanges() { return false; }
    virtual bool ValidateTimeout(std::int32_t value, std::string& message);
    virtual void SetTimeout(std::int32_t /*value*/) {}

protected:
    // Writes a line under the tag "CCD" when the log level takes it.
    static void LogLine(int level, const std::string& text);
    // Request and answer with the units' first-byte wait.
    static void Exchange(core::TComPort& port, serial::TNirtFrame& request, serial::TNirtFrame& answer);
};

class TDemoCCDDriver : public TCCDDriver {
public:
    std::string DriverName() const override { return "Demo CCD"; }
    std::uint8_t GetValveState(std::int32_t n) override;
    void SetValve(std::int32_t n, bool on) override;
    void OpenPort(std::int32_t) override {}
    std::string GetErrorText(std::int32_t) override { return {}; }
    bool IsOnline() override { return true; }

private:
    std::uint32_t on_ = 0;
};

// What the drivers of the serial units keep and do alike: the port, the
// unit's address and the parameter text, whether the unit answers and its
// failures in a row, the line and the request frame.
class TSerialCCDDriver : public TCCDDriver {
public:
    // Sets the line (9600 8N1, then the parameter text's keys) and opens
    // the port.
    void OpenPort(std::int32_t portNumber) override;
    bool IsOnline() override { return online_; }

protected:
    TSerialCCDDriver(core::TComPort& port, std::int32_t address, std::string params)
        : port_(port), address_(address), params_(std::move(params))
    {
    }
    // The unit's address, the command and the data into request, its
    // CRC set (so that a logged frame shows it).
    void BuildRequest(serial::TNirtFrame& request, std::uint8_t command, std::initializer_list<std::uint8_t> data) const;

    core::TComPort& port_;
    std::int32_t address_;
    std::string params_;
    bool online_ = false;
    int failures_ = 0;
};

class TGraniteKCCDDriver : public TSerialCCDDriver {
public:
    TGraniteKCCDDriver(core::TComPort& port, std::int32_t address, std::string params);
    std::string DriverName() const override { return "Драйвер УУЗК"; }
    std::uint8_t GetValveState(std::int32_t n) override;
    void SetValve(std::int32_t n, bool on) override;
    // The line was set when the driver was made.
    void OpenPort(std::int32_t portNumber) override;
    void Poll() override;
    std::string GetErrorText(std::int32_t n) override;

    static constexpr int kOfflineFailures = 4;

private:
    int TwoBits(std::int32_t n) const;
    std::string Suffix() const;

    std::uint32_t wanted_ = 0;
    std::uint32_t reported_ = 0;
    std::uint8_t status_ = 0;
    bool allOffConfirmed_ = false;
    std::int32_t par_ = -1;
    TccFrame request_;
    TccFrame answer_;
};

class TGranite2KCCDDriver : public TSerialCCDDriver {
public:
    // Raises for a cc without a value, not a number or outside 1..256.
    TGranite2KCCDDriver(core::TComPort& port, std::int32_t address, std::string params);
    std::string DriverName() const override { return "Драйвер Гранит-2К"; }
    std::uint8_t GetValveState(std::int32_t n) override;
    void SetValve(std::int32_t n, bool on) override;
    void Poll() override;
    std::string GetErrorText(std::int32_t n) override;

    static constexpr int kOfflineFailures = 4;
    std::int32_t ValveCount() const { return count_; }

private:
    static bool Valid(std::int32_t n) { return n >= 1 && n <= 256; }
    void Send(std::uint8_t command, std::initializer_list<std::uint8_t> data);
    [[noreturn]] void RaiseAnswer();
    bool SendPendingValves();

    std::int32_t count_ = 4;
    bool logFrames_ = false;
    bool parGiven_ = false;
    bool parValid_ = false;
    std::int32_t par_ = 0;
    std::array<std::uint8_t, 256> sent_{};
    std::array<std::uint8_t, 256> wanted_{};
    std::array<std::uint8_t, 256> status_{};
    TccFrame request_;
    TccFrame answer_;
};

class TGranite2gDriver : public TSerialCCDDriver {
public:
    // Raises for a prm, io or ii without a value or not hexadecimal.
    TGranite2gDriver(core::TComPort& port, std::int32_t address, std::string params);
    std::string DriverName() const override { return "Драйвер Гранит-2Г/УСО/К8"; }
    std::uint8_t GetValveState(std::int32_t n) override;
    void SetValve(std::int32_t n, bool on) override;
    std::uint8_t GetInletStatus(std::int32_t n) override;
    void Poll() override;
    std::string GetErrorText(std::int32_t) override { return {}; }
    bool HasPendingChanges() override { return pending_; }
    bool ValidateTimeout(std::int32_t value, std::string& message) override;
    void SetTimeout(std::int32_t value) override;
    virtual bool IsK8Mode() const { return k8_; }

    const std::string& LogPrefix() const { return prefix_; }
    static constexpr int kNoLinkFailures = 4;
    static constexpr int kReopenFailure = 3;

protected:
    // The bits of input group: count bits ending at bit index last of the
    // input bytes (bit 0 of byte 0 is input 1).
    std::uint32_t InputBits(std::int32_t last, std::int32_t count) const;
    int Failures() const { return failures_; }

private:
    static bool Valid(std::int32_t n) { return n >= 1 && n <= 32; }
    void Send(std::uint8_t command, std::initializer_list<std::uint8_t> data);

    std::string prefix_;
    bool pending_ = true;
    std::uint32_t wanted_ = 0;
    std::uint32_t changed_ = 0;
    std::uint32_t readBack_ = 0;
    std::array<std::uint8_t, 256> inputs_{};
    bool param0Confirmed_ = true;
    bool prmGiven_ = false;
    std::uint32_t prm_ = 0;
    std::uint32_t io_ = 0;
    std::uint32_t ii_ = 0;
    bool timeoutConfirmed_ = true;
    std::int32_t timeout_ = 0;
    bool k8_ = false;
    TGranite2gFrame request_;
    TGranite2gFrame answer_;
};

class Tk8dCCDDriver : public TGranite2gDriver {
public:
    Tk8dCCDDriver(core::TComPort& port, std::int32_t address, std::string params);
    std::uint8_t GetInletStatus(std::int32_t n) override;
    std::int32_t GetInletValue(std::int32_t n) override;
    bool IsK8Mode() const override { return true; }

    std::int32_t BitsPerInput() const { return bitsPerInput_; }
    std::int32_t OnValue() const { return onValue_; }
    std::int32_t OffValue() const { return offValue_; }

private:
    std::int32_t bitsPerInput_ = 1;
    std::uint32_t valueMask_ = 1;
    std::int32_t onValue_ = 1;
    std::int32_t offValue_ = 0;
};

}  // namespace pumps::valves
