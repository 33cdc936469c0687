// The tank and valve device server: a thread that polls the automatic fuel
// acceptance controller over Modbus RTU every two seconds, decodes its
// registers into tank, level meter and valve devices, and reports every
// change as a change record to its owner (the automation core).
//
// A cycle: open the port when needed; read the value items (function 4)
// and then the input items (function 2), each list sorted by address and
// grouped; publish what changed. A group grows while the next item starts
// within the current item's registers and the group has fewer than 20
// registers; groups are 110 ms apart. A Modbus error ends the cycle; after
// 15 failed cycles in a row every device reads as not answering until the
// next good cycle.
//
// Value formats (DecodeModbusValue, r0 the first register, r1 the second):
//   0  int32, high word r1, low word r0       (0x2EE0, 0x0000 -> 12000)
//   1  float, high word r1, low word r0       (0x0000, 0x3F80 -> 1.0)
//   2  as 1 with each register's bytes exchanged
//   3  float, high word r0, low word r1       (0x3F80, 0x0000 -> 1.0)
//   4  as 3 with each register's bytes exchanged
//   other 0
// A float pattern that is no finite number (NaN, infinity) reads as 0.
//
// What a reader must know before changing this:
//  1. Publishing holds the server's mutex while the change handler runs;
//     the core's handler waits for the main thread. Whoever stops the
//     server from the main thread therefore must not wait for the mutex:
//     Terminate() is lock-free and the handler gives up its wait once the
//     server is terminated.
//  2. The port is the thread's own; it is created, opened and freed there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/system/named_mutex.h"
#include "devices/serial/modbus_connection.h"
#include "platform/rtl/exceptions.h"

namespace devices {

// The Modbus master lives in the serial layer, shared with the pump
// drivers; these are the names of it the tank automation speaks.
using serial::EModbusConnectionError;
using serial::EModbusLinkError;
using serial::kModbusReadDiscreteInputs;
using serial::kModbusReadInputRegisters;
using serial::TModbusConnection;
using serial::TModbusPDU;
using serial::TModbusRegSet;
using serial::TModbusSerialConnection;

class TPAData;

float DecodeModbusValue(std::int32_t format, std::uint16_t r0, std::uint16_t r1);

struct TPALevelMeterReading {
    std::int32_t Answered = -1;
    std::int32_t Fault = -1;
    float Level = -1;
    float Density = -1;
    bool operator==(const TPALevelMeterReading&) const = default;
};

struct TPATemperatureReading {
    std::int32_t Answered = -1;
    float Temperature = -100;
    std::int32_t Fault = -1;
    bool operator==(const TPATemperatureReading&) const = default;
};

struct TPAValveReading {
    std::int32_t Answered = -1, Fault = -1, Opened = -1, Closed = -1;
    bool operator==(const TPAValveReading&) const = default;
};

struct TPALevelMeterDevice {
    std::int32_t TankNo = 0;
    std::int32_t Index = 1;  // 1 or 2
    std::int32_t LevelReg = 0, DensityReg = 0, FaultReg = 0;
    TPALevelMeterReading Current, Previous;
};

struct TPATankDevice {
    std::int32_t TankNo = 0;
    TPALevelMeterDevice Lm[2];
    std::int32_t TemperatureReg = 0, TemperatureFaultReg = 0;
    TPATemperatureReading Current, Previous;
};

struct TPAValveDevice {
    std::int32_t Number = 0;
    std::int32_t OpenedReg = 0, ClosedReg = 0, FaultReg = 0;
    TPAValveReading Current, Previous;
};

struct TPAChangeRecord {
    explicit TPAChangeRecord(std::int32_t kind) : Kind(kind) {}
    virtual ~TPAChangeRecord() = default;
    std::int32_t Kind;
};

struct TPALevelMeterChange : TPAChangeRecord {
    TPALevelMeterChange() : TPAChangeRecord(100) {}
    std::int32_t TankNo = 0, LmIndex = 0;
    bool LevelPresent = false, DensityPresent = false;
    bool AnsweredChanged = false, FaultChanged = false, LevelChanged = false, DensityChanged = false;
    bool Answered = false, Fault = false;
    float Level = 0, Density = 0;
};

struct TPATemperatureChange : TPAChangeRecord {
    TPATemperatureChange() : TPAChangeRecord(200) {}
    std::int32_t TankNo = 0;
    bool AnsweredChanged = false, Answered = false, RegisterConfigured = false;
    bool TemperatureChanged = false;
    float Temperature = 0;
    bool FaultConfigured = false, FaultChanged = false, Fault = false;
};

struct TPAValveChange : TPAChangeRecord {
    TPAValveChange() : TPAChangeRecord(300) {}
    std::int32_t ValveNo = 0;
    bool AnsweredChanged = false, FaultChanged = false, OpenedChanged = false, ClosedChanged = false;
    bool Answered = false, Fault = false, Opened = false, Closed = false;
};

using TPAChangeHandler = std::function<void(std::unique_ptr<TPAChangeRecord>)>;

class EPADeviceServerError : public rtl::Exception {
public:
    using Exception::Exception;
};

class TPADeviceServer {
public:
    TPADeviceServer();
    virtual ~TPADeviceServer();
    TPADeviceServer(const TPADeviceServer&) = delete;
    TPADeviceServer& operator=(const TPADeviceServer&) = delete;

    // Devices from the tables and the line settings.
    void LoadSettings(TPAData& settings);
    void AddTank(const TPATankDevice& tank);
    void AddValve(const TPAValveDevice& valve);
    void SetChangeHandler(TPAChangeHandler handler) { handler_ = std::move(handler); }

    void Start();
    // Tells the thread to stop (no lock, no wait); the destructor waits.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The parts of a cycle (the thread runs them; tests call them).
    void BuildPollLists();
    // Polls both lists and publishes; a Modbus error counts the failure.
    void RunCycle(TModbusConnection& connection);
    void Publish();
    std::int32_t ErrorCount() const { return errorCount_; }
    std::vector<TPATankDevice> Tanks();
    std::vector<TPAValveDevice> Valves();

    // Line settings (LoadSettings copies them from TPAData).
    std::string ComOrIP = "COM1";
    std::int32_t ComChannel = 0, BaudRate = 9600, DataBits = 8, Parity = 0, StopBits = 0;
    std::int32_t ResponseTimeout = 1000, InterbyteTimeout = 100, Address = 1, DataFormat = 3;

protected:
    // The 110 ms between groups and the 30 ms steps of the cycle wait.
    virtual void Sleep(std::int32_t ms);

private:
    struct PollItem {
        std::int32_t kind;  // 0 level meter, 1 tank temperature, 2 valve
        std::size_t device;
        std::int32_t lm;  // level meter 0 or 1
        std::int32_t index;
        std::int32_t address;
        std::int32_t count;
    };
    void PollList(std::vector<PollItem>& items, bool values, TModbusConnection& connection);
    void Take(const PollItem& item, const TModbusRegSet& set);
    void MarkAll(std::int32_t answered);
    void Log(const std::string& text) const;
    void Execute();

    core::TMutex mutex_;
    std::vector<TPATankDevice> tanks_;
    std::vector<TPAValveDevice> valves_;
    std::vector<PollItem> values_, inputs_;
    TPAChangeHandler handler_;
    std::int32_t errorCount_ = 0;
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    std::mutex waitLock_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace devices
