// The controllers of Tokheim IFSF dispensers over LON behind the adapter
// and the IFSF frame decoder: the input as what the network delivers
// (lon_bytes.h), through the polls of two nozzles of one fuelling point and
// the station's requests, ends without an exception leaving a poll, a crash
// or a read past a buffer. The second run takes money doses, a price
// multiplier and divisor and leaves the transaction buffers as they are.
#include <cstddef>
#include <cstdint>

#include "devices/pumps/drivers/lon/tokheim_lon_controller.h"
#include "devices/pumps/fuzz/lon_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 8192) return 0;
    pumps::fuzzing::PollLonOverBytes<pumps::lon::TTokheimLonPumpDriver>(data, size, "");
    pumps::fuzzing::PollLonOverBytes<pumps::lon::TTokheimLonPumpDriver>(data, size, "am:1;pm:10;pd:100;an:3;dct:1");
    return 0;
}
