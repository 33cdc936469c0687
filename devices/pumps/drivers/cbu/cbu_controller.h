// The central control unit of a bulk loading rack (pump type 49, "ЦБУ") on
// Modbus RTU at 9600 baud, even parity. The unit serves several loading
// posts; each post is a fuelling point with its own controller, and the
// posts behind one slave share one connection, which reads and writes the
// post's registers (cbu_registers.h) through the serial layer's Modbus
// master.
//
// One poll of a post: the status block (the unit's identification first,
// once), the indicator bits from the post's sensors, then one step by the
// unit's status and the controller's state:
//
//   ready 0 --dose, command 16--> armed 16 --command 32 when the start is
//   allowed--> loading 32 --dose reached--> finished 80 --command 0--> 0
//   loading 32 --command 48--> stopped or paused 48 --64, 32--> loading
//   any --fault--> 96 (error codes read once, the post in error)
//
// A start is allowed only while the post starts or resumes, and then only
// with "cs" while grounding and the riser's working position are reported
// and neither the gangway's parked position nor overfill is, or with "cfo"
// when the operator forced it for this poll. Volumes are whole litres.
//
// Failures: every failed operation (no answer, a bad CRC, an exception
// answer, a register that is no digits) counts in the connection; the fifth
// in a row reopens the port, the eleventh loses the link and the unit is
// identified again when it answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/cbu/cbu_registers.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"
#include "devices/serial/modbus_connection.h"

namespace pumps::cbu {

class TCbuPumpConnection : public serial::TModbusSerialConnection {
public:
    TCbuPumpConnection(core::TComChannel* port, std::uint8_t address);

    std::string GetLogTag() const override { return "CBU"; }
    // "%.2x.%d: text" with the slave address and the current block.
    void Log(int level, const std::string& text) const override;

    // The identification when unknown, then the status block.
    void Refresh();
    // In ml.
    std::int64_t ReadTotaliser();
    std::int64_t ReadVolume();
    void ReadErrors();
    void Command(std::uint16_t command);
    // Command 0 to the post's command register; b becomes the block.
    void SelectPost(int block);
    // ml / 1000 into the dose registers.
    void WriteDose(std::int64_t ml);
    void ForgetIdentification() { UnitType = 0xFF; }

    int Block = 1;
    TCbuStatusBlock Last;
    std::int64_t Volume = 0;
    std::int64_t Totaliser = 0;
    std::uint16_t Error1 = 0;
    std::uint16_t Error2 = 0;
    std::uint8_t UnitType = 0xFF;
    std::uint16_t Version1 = 0;
    std::uint16_t Version2 = 0;
    // Failed operations in a row, and all of them.
    int FailCount = 0;
    int Failures = 0;
    // Controllers holding the connection (under the list's lock).
    int References = 0;

private:
    template <class Op>
    void Run(Op op);
    void ReadRegisters(std::uint16_t reg, std::uint16_t count, std::uint16_t* values);
    std::int64_t ReadDigits(std::uint16_t reg, std::uint16_t count);
    void LogChanges();

    struct Logged {
        int status = -1;
        int inputs = -1;
        int outputs = -1;
        std::int64_t volume = -1;
        std::int64_t totaliser = -1;
        std::int64_t errors = -1;
        int type = -1;
        std::int64_t versions = -1;
    } logged_;
};

// The connection of the slave at address on the port, shared by the
// controllers that take it; created on first use, freed with the last
// release.
TCbuPumpConnection* GetConnection(core::TComChannel* port, std::uint8_t address);
void ReleaseConnection(TCbuPumpConnection* connection);

class TCbuPumpDriver : public TPumpDriver {
public:
    TCbuPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseLitres * 1000); }
};

extern const PumpDriverClass kCbuPumpDriverClass;

class TCbuPumpController : public TPumpControllerLocal {
public:
    explicit TCbuPumpController(TCbuPumpDriver* driver);
    ~TCbuPumpController() override;

    void InitCbu(const PumpControllerDesc& desc);
    void PollDevice() override;
    void DoForceOutput() override { ForceRequested = true; }
    void CounterRead() override;

    TCbuPumpConnection* Connection() const { return connection_; }
    bool StartAllowed() const;

    bool ForceAllowed = false;
    bool AutoStart = false;
    bool ForceRequested = false;
    bool DoseWritten = false;

private:
    void Step();
    void UpdateVolume();
    void EndCheck();
    // Between 6 (starting) and 16 (overflow), or output.
    bool Delivering() const;
    void LogLine(int level, const std::string& text) const;
    void StateLine(char mark);

    TCbuPumpDriver* driver_;
    TCbuPumpConnection* connection_ = nullptr;
    struct Logged {
        std::string state;
        std::string volume;
        std::string overflow;
        std::string counter;
    } logged_;
};

}  // namespace pumps::cbu
