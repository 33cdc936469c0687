// Write answers (functions 6 and 16), slave id reports (17) and the
// slave's handling of a received request. Input: one byte choosing what
// the frame after it is, then the frame.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/serial/modbus_pdu.h"
#include "devices/serial/modbus_slave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t choice = data[0] % 4;
    if (choice == 3) {
        // A request as the slave hears it; its answer must decode.
        serial::TModbusSlave slave(1);
        slave.SetSlaveIdReport({0x31, 0xFF, {0x00, 0x01}});
        const std::string answer = slave.AnswerFrame(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        std::uint8_t address = 0;
        serial::TModbusPDU pdu;
        if (!answer.empty() &&
            serial::DecodeRtuFrame(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size(), address, pdu) !=
                serial::TRtuDecode::Ok)
            __builtin_trap();
        return 0;
    }
    std::uint8_t address = 0;
    serial::TModbusPDU pdu;
    if (serial::DecodeRtuFrame(data + 1, size - 1, address, pdu) != serial::TRtuDecode::Ok) return 0;
    try {
        if (choice == 0) {
            serial::ParseWriteResponse(serial::TModbusPDU::WriteSingleRequest(271, 0x0010), pdu);
        } else if (choice == 1) {
            serial::TModbusRegSet set;
            set.SetFirstReg(302);
            set.SetCount(4);
            serial::ParseWriteResponse(serial::WriteMultipleRequest(set), pdu);
        } else {
            serial::TModbusSlaveIdReport report;
            serial::ParseSlaveIdResponse(pdu, report);
            for (std::size_t i = 0; i + 2 <= report.Data.size(); ++i) (void)report.ReadWord(i);
            (void)report.ReadData(0, report.Data.size());
        }
    } catch (const serial::EModbusConnectionError&) {
    }
    return 0;
}
