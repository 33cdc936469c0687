// The controllers of Scheidt&Bachmann IFSF dispensers over LON behind the
// adapter and the IFSF frame decoder: the input as what the network
// delivers (lon_bytes.h), through the polls of two nozzles of one fuelling
// point and the station's requests, ends without an exception leaving a
// poll, a crash or a read past a buffer. The second run closes the point
// after each output and keeps the previous transactions.
#include <cstddef>
#include <cstdint>

#include "devices/pumps/drivers/lon/sb_lon_controller.h"
#include "devices/pumps/fuzz/lon_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 8192) return 0;
    pumps::fuzzing::PollLonOverBytes<pumps::lon::TSBLonPumpDriver>(data, size, "");
    pumps::fuzzing::PollLonOverBytes<pumps::lon::TSBLonPumpDriver>(data, size, "rpc:1;cpt:0;fix1:1");
    return 0;
}
