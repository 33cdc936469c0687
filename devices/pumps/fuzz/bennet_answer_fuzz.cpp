// Arbitrary line bytes as Bennet answers: the checks end in an answer or a
// refusal, the status and digit readers take numbers or nothing, and the
// side's transactions over the bytes end in an answer or a driver error,
// never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/bennet/bennet_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::bennet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int command : {0, 1, 25, 47}) {
        TBntAnswer a;
        std::string error;
        std::int32_t code = 0;
        if (BntDecode(bytes, command, a, error, code)) {
            if (a.data.size() > static_cast<std::size_t>(kMaxAnswerData) || a.command != command) std::abort();
        } else if (error.empty() || (code != kBntErrCheck && code != kBntErrBadData)) {
            std::abort();
        }
    }
    TBntStatus s;
    if (BntReadStatus(bytes, s) && (s.saleVolumeMl < 0 || s.saleVolumeMl > 100000000)) std::abort();
    std::int64_t v = 0;
    if (BntFromBcd(bytes, 0, 7, v) && (v < 0 || v > 99999999999999)) std::abort();
    BytesPort port(data, size);
    TBntConnection connection(&port, 1, false);
    for (int i = 0; i < 4; ++i) {
        try {
            connection.ReadStatus();
            connection.ReadTotal(1 + i);
            if (connection.totals[static_cast<std::size_t>(1 + i)] < 0) std::abort();
        } catch (const core::EDriverError&) {
        }
    }
    return 0;
}
