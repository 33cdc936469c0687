// Arbitrary line bytes as КУП answers: the frame check ends in an answer or
// a refusal without reading past the bytes, and a controller's polls over
// them (echo on and off) end without an exception reaching the poller.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/livny/livny_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::PollOverBytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::livny;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (char letter : {'D', 'S', 'X', 'Q'}) {
        TLivnyAnswer a;
        if (CheckAnswer(bytes, 3, letter, a) == TAnswerResult::Ok &&
            (static_cast<int>(a.data.size()) != AnswerDataLength(letter) || size < a.data.size() + 7))
            std::abort();
    }
    const char* keys = size > 0 && (data[0] & 1) ? "asn;tls;nd0:50" : "hit;fbr";
    PollOverBytes<TLivnyPumpDriver, TLivnyPumpController>(data, size, [keys](bool) { return keys; }, 3, 1);
    return 0;
}
