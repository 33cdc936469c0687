// RTU answers from the line: frame decoding and the read answer check for
// a register and an input request. Input: one byte choosing the request,
// then the frame.
#include <cstddef>
#include <cstdint>

#include "devices/serial/modbus_pdu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    std::uint8_t address = 0;
    serial::TModbusPDU pdu;
    if (serial::DecodeRtuFrame(data + 1, size - 1, address, pdu) != serial::TRtuDecode::Ok) return 0;
    const serial::TModbusPDU request = serial::TModbusPDU::ReadRequest(
        (data[0] & 1) ? 2 : 4, static_cast<std::uint16_t>(data[0] >> 1), static_cast<std::uint16_t>(1 + (data[0] & 0x0F)));
    serial::TModbusRegSet set;
    try {
        serial::ParseReadResponse(request, pdu, set);
        for (std::int32_t a = set.FirstReg(); a < set.FirstReg() + set.Count(); ++a) (void)set.GetValueAt(a);
    } catch (const serial::EModbusConnectionError&) {
    }
    return 0;
}
