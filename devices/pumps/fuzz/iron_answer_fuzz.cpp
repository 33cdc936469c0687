// Arbitrary line bytes as Iron Systems board answers: the reader must end
// in the answer's data or a driver error, and the data never holds more
// than its length byte allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/iron/iron_frame.h"
#include "devices/pumps/fuzz/line_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::iron;
    pumps::fuzzing::BytesPort port(data, size);
    for (int i = 0; i < 8; ++i) {
        try {
            const auto answer = ReadAnswer(port, 0);
            if (answer.size() > 255) std::abort();
            if (!answer.empty()) {
                try {
                    CheckResult(answer[0]);
                } catch (const core::EDriverError&) {
                }
                (void)ReadBigEndian(answer, 1, 4);
            }
        } catch (const core::EDriverError&) {
        }
    }
    return 0;
}
