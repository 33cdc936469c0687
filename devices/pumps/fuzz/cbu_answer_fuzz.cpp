// Answers of the loading-rack unit as the driver reads them: an RTU frame
// checked against a holding-register read of the status block, the volume
// or the totaliser, then the block decoded or the digits read. Input: one
// byte choosing the read, then the frame.
#include <cstddef>
#include <cstdint>

#include "devices/pumps/drivers/cbu/cbu_registers.h"
#include "devices/serial/modbus_pdu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    std::uint8_t address = 0;
    serial::TModbusPDU pdu;
    if (serial::DecodeRtuFrame(data + 1, size - 1, address, pdu) != serial::TRtuDecode::Ok) return 0;
    static const std::uint16_t kReads[3][2] = {
        {pumps::cbu::kStatusRegister, pumps::cbu::kStatusCount},
        {pumps::cbu::kVolumeRegister, pumps::cbu::kVolumeCount},
        {pumps::cbu::kTotaliserRegister, pumps::cbu::kTotaliserCount},
    };
    const auto& read = kReads[data[0] % 3];
    const int block = 1 + (data[0] >> 2) % 4;
    const serial::TModbusPDU request = serial::TModbusPDU::ReadRequest(
        serial::kModbusReadHoldingRegisters, pumps::cbu::BlockRegister(block, read[0]), read[1]);
    serial::TModbusRegSet set;
    try {
        serial::ParseReadResponse(request, pdu, set);
    } catch (const serial::EModbusConnectionError&) {
        return 0;
    }
    std::uint16_t values[6] = {};
    for (std::uint16_t i = 0; i < read[1]; ++i) values[i] = set.GetValue(i);
    if (read[1] == pumps::cbu::kStatusCount) {
        (void)pumps::cbu::DecodeStatusBlock(values);
    } else {
        std::int64_t value = -1;
        if (pumps::cbu::DecodeDigits(values, read[1], value) && (value < 0 || value >= 1000000000000LL)) __builtin_trap();
    }
    return 0;
}
